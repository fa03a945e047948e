// Records of live sequence charts: instance lines, messages, updates and conditions placed at
// vertical locations, and the regions and cuts into which the query translation divides them.
//
// The symbol of an instance line carries the instance_line_t as its user pointer; messages,
// updates and conditions point at their lines. Regions and cuts are values made on demand:
// they refer to the template's elements without owning them and must not outlive it.
#pragma once

#include <cstdint>
#include <vector>

#include "modeldoc/expression.h"
#include "modeldoc/instance.h"

namespace QORL {

struct lsc_region_t;

/// An instance line of a chart: an instance record with its number in the chart.
struct instance_line_t : instance_t
{
    std::int32_t instanceNr = 0;  ///< index in the template's instance lines

    /// The regions of the list that involve this line, sorted by location (ties keep the
    /// list's order).
    std::vector<lsc_region_t> filterRegions(const std::vector<lsc_region_t>& regions) const;

    friend bool operator==(const instance_line_t& a, const instance_line_t& b) noexcept
    {
        return a.instanceNr == b.instanceNr;
    }
    friend bool operator<(const instance_line_t& a, const instance_line_t& b) noexcept
    {
        return a.instanceNr < b.instanceNr;
    }
};

struct message_t
{
    std::int32_t nr = -1;        ///< one more than the previous message's; -1 marks "no message"
    std::int32_t location = -1;  ///< vertical position in the chart
    instance_line_t* src = nullptr;
    instance_line_t* dst = nullptr;
    expression_t label;  ///< a synchronisation; set by the builder
    bool isInPrechart = false;
};

struct update_t
{
    std::int32_t nr = -1;  ///< -1 marks "no update"
    std::int32_t location = -1;
    instance_line_t* instance = nullptr;  ///< the line it sits on
    expression_t label;
    bool isInPrechart = false;
};

struct condition_t
{
    std::int32_t nr = -1;  ///< -1 marks "no condition"
    std::int32_t location = -1;
    std::vector<instance_line_t*> anchors;
    expression_t label;
    bool isInPrechart = false;
    bool isHot = false;
};

/// The elements of a chart at one location. An absent element is a shared placeholder whose
/// nr is -1, so the three pointers are never null.
struct lsc_region_t
{
    std::int32_t nr = -1;  ///< the region's index among the chart's regions
    const message_t* message = &noMessage;
    const condition_t* condition = &noCondition;
    const update_t* update = &noUpdate;

    bool hasMessage() const noexcept { return message->nr != -1; }
    bool hasCondition() const noexcept { return condition->nr != -1; }
    bool hasUpdate() const noexcept { return update->nr != -1; }

    /// The location of the message, else of the condition, else of the update; -1 when empty.
    std::int32_t getLocation() const noexcept;
    /// The prechart flag of the first present element in the same order; false when empty.
    bool isInPrechart() const noexcept;

    inline static const message_t noMessage{};
    inline static const condition_t noCondition{};
    inline static const update_t noUpdate{};
};

/// A cut through a chart: the regions observed so far.
struct lsc_cut_t
{
    std::int32_t nr = 0;  ///< assigned by the query translation
    std::vector<lsc_region_t> regions;

    /// Every region is in the prechart; true for an empty cut.
    bool isInPrechart() const noexcept;
    bool isInPrechartWith(const lsc_region_t& region) const noexcept;
    /// Removes every region whose nr equals the region's nr, keeping the order of the others.
    void erase(const lsc_region_t& region);
    /// The same number of regions, and every region of other has a nr found in this cut.
    bool equals(const lsc_cut_t& other) const;
};

}  // namespace QORL
