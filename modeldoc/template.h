// Templates: timed automata (locations, branchpoints, edges) and live sequence charts
// (instance lines, messages, conditions, updates), with the operations that add them.
//
// A template record is an instance record (itself at the root of its instantiation chain),
// then a declarations block whose frame is the template's scope, then its own sequences.
// Every element is added in place at the end of a sequence that never moves its elements,
// and gets a symbol whose user pointer designates it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "modeldoc/chart.h"
#include "modeldoc/declarations.h"
#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/instance.h"
#include "modeldoc/position.h"
#include "modeldoc/symbol.h"

namespace QORL {

struct location_t
{
    symbol_t uid;            ///< of type LOCATION, wrapped in COMMITTED or URGENT by the builder
    expression_t invariant;  ///< may be replaced by the type checker's rewritten invariant
    expression_t exponentialRate;
    expression_t costRate;  ///< set by the type checker from the invariant
    std::int32_t nr = 0;    ///< index in the template's locations
};

struct branchpoint_t
{
    symbol_t uid;         ///< of type BRANCHPOINT
    std::int32_t nr = 0;  ///< index in the template's branchpoints
};

/// An edge; exactly one of src and srcBranchpoint is set, likewise for the target.
struct edge_t
{
    std::int32_t nr = 0;
    bool controllable = false;
    std::string actionName;
    location_t* src = nullptr;
    branchpoint_t* srcBranchpoint = nullptr;
    location_t* dst = nullptr;
    branchpoint_t* dstBranchpoint = nullptr;
    frame_t select;      ///< the select variables; set by the builder
    expression_t guard;  ///< the four labels are set by the builder; empty when absent
    expression_t assign;
    expression_t sync;
    expression_t prob;
    /// Values of the select variables in an edge instance made by the compiler; empty in the
    /// document.
    std::vector<std::int32_t> selectValues;
};

struct template_t : instance_t, declarations_t
{
    symbol_t init;  ///< the initial location (set by the builder)
    std::deque<location_t> locations;
    std::deque<branchpoint_t> branchpoints;
    std::deque<edge_t> edges;
    bool isTA = true;  ///< a timed automaton, or else a chart
    std::deque<instance_line_t> instanceLines;
    std::deque<message_t> messages;
    std::deque<update_t> updates;
    std::deque<condition_t> conditions;
    std::string type;  ///< the chart's type text
    std::string mode;  ///< the chart's mode text, e.g. "invariant"
    bool hasPrechart = false;
    bool isDynamic = false;
    std::int32_t dynamicIndex = 0;  ///< index among the document's dynamic templates
    bool isDefined = false;         ///< a dynamic template whose body was given after its declaration
    /// Expressions compiled once per instance of a dynamic template: the compiler appends a
    /// member access met inside a quantifier over the template; its index is its number.
    std::vector<expression_t> instanceExpressions;

    template_t() = default;
    template_t(const template_t&) = delete;
    template_t& operator=(const template_t&) = delete;

    /// Adds a location and its LOCATION symbol to the template's frame. Throws
    /// errDuplicateDefinition when the frame already declared the name; the location and its
    /// symbol stay added.
    location_t* addLocation(const std::string& name, expression_t invariant, expression_t exponentialRate,
                            position_t position);
    /// As addLocation, for a branchpoint.
    branchpoint_t* addBranchpoint(const std::string& name, position_t position);
    /// An edge between two locations or branchpoints (told apart by the symbols' types),
    /// numbered one above the last edge.
    edge_t* addEdge(const symbol_t& source, const symbol_t& target, bool controllable, std::string actionName);
    /// A new instance line without symbol; the builder sets it.
    instance_line_t* addInstanceLine();
    /// The symbols designate instance lines.
    message_t* addMessage(const symbol_t& source, const symbol_t& target, std::int32_t location, bool prechart);
    update_t* addUpdate(const symbol_t& instance, std::int32_t location, bool prechart);
    condition_t* addCondition(const std::vector<symbol_t>& anchors, std::int32_t location, bool prechart, bool hot);
    /// The chart's regions: one per message, then one per condition not placed with a
    /// message, then one per update placed with neither.
    std::vector<lsc_region_t> getRegions() const;
    /// A chart whose mode is "invariant"; false for every timed automaton.
    bool isInvariantChart() const { return !isTA && mode == "invariant"; }
};

}  // namespace QORL
