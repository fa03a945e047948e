// `Translator`: the document builder under the observer composition of scenario queries.
//
// It adds to a parsed model, through the builder's own operations and the document's adders,
// what an observer of a live sequence chart needs: global variables and channel copies, private
// template copies, explicit processes for process sets, and the observer's locations and edges.
// The building blocks here are shared by the passes of `Composer` (composer.h).
//
// Names the composition adds are made unique by appending "_o" while they resolve; the six name
// members hold the final names. Failures are std::logic_error with plain texts
// (query/messages.h) and leave in the document whatever was added before them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/chart.h"
#include "modeldoc/document.h"
#include "modeldoc/expression.h"
#include "modeldoc/instance.h"
#include "modeldoc/symbol.h"
#include "modeldoc/template.h"
#include "parser/builder/document_builder.h"

class Compiler;
class System;
class Process;

/// The text followed by the decimal digits of the number ("id", 12 gives "id12").
std::string numberedName(const std::string& text, std::int32_t number);

class Translator : public QORL::DocumentBuilder
{
public:
    /// A builder over the document (no library search paths). The compiler evaluates instance
    /// arguments; scenario is the chart's instance record; system is the model compiled from
    /// the document. Compiler, scenario and document must outlive the translator.
    Translator(QORL::Document& document, Compiler* compiler, QORL::instance_t* scenario,
               std::shared_ptr<System> system);
    ~Translator() override;

    // ---- Assignments and comparisons over named variables ----
    /// name = value; "Unresolved symbol" when the name does not resolve.
    virtual QORL::expression_t makeAssign(const std::string& name, std::int32_t value);
    virtual QORL::expression_t addAssign(const QORL::expression_t& update, const std::string& name, std::int32_t value);
    /// name == value; "Unresolved symbol" when the name does not resolve.
    virtual QORL::expression_t makeEquals(const std::string& name, std::int32_t value);
    virtual QORL::expression_t addEquals(const QORL::expression_t& guard, const std::string& name, std::int32_t value);

    // ---- Guards and updates ----
    /// The condition alone when the guard is empty or the constant 1, else guard && condition.
    QORL::expression_t joinGuard(const QORL::expression_t& guard, const QORL::expression_t& condition);
    /// The assignment alone when the update is empty or any constant, else update, assignment.
    QORL::expression_t joinUpdate(const QORL::expression_t& update, const QORL::expression_t& assignment);
    QORL::expression_t makeBoolAssign(const std::string& name, bool value);
    QORL::expression_t addBoolAssign(const QORL::expression_t& update, const std::string& name, bool value);
    /// The flag, or its negation for polarity false.
    QORL::expression_t makeFlagTest(const std::string& name, bool polarity);
    QORL::expression_t addFlagTest(const QORL::expression_t& guard, const std::string& name, bool polarity);
    /// src = 0, dst = 0 under the current names.
    QORL::expression_t makeSrcDstReset();

    // ---- Declarations in the global block ----
    /// Declares an int[-32768,32767] variable; srcName and dstName first grow by "_o" while
    /// they resolve (the caller passes the member itself).
    void declareIntVariable(std::string& name);
    /// Declares a bool with the initial value; mayFireName and nxtCmtName grow like srcName.
    void declareBoolVariable(std::string& name, bool initial);
    /// The copy channel of the synchronisation's channel under the name: a copy this
    /// composition declared earlier is reused; a name taken by anything else grows by the
    /// suffix until it is free or names such a copy. A new copy is a plain channel with the
    /// array dimensions of the copied channel.
    QORL::symbol_t ensureChannel(const QORL::expression_t& sync, std::string name);
    /// Whether the name ends with the suffix: a copy channel's name, once the suffix is fixed.
    bool hasCopySuffix(const std::string& name) const;
    /// Whether the symbol is a channel copy declared by ensureChannel.
    bool isChannelCopy(const QORL::symbol_t& symbol) const { return channelCopies.count(symbol) != 0; }

    // ---- Instantiation and monitored channels ----
    /// Replaces, in place, every identifier of a parameter bound by the instance: a reference
    /// parameter by its argument, any other by the constant its argument evaluates to; each
    /// argument is first instantiated over the instance's own parameters.
    void substituteArguments(QORL::expression_t& expression, const QORL::instance_t& instance,
                             bool referencesOnly = false);
    /// A deep copy in which only reference parameters are replaced by their (instantiated)
    /// arguments: the storage an expression names, with the process's own constants kept.
    QORL::expression_t instantiateReferences(const QORL::expression_t& expression, const QORL::instance_t& instance);
    /// A deep copy with the instance's arguments substituted.
    QORL::expression_t instantiate(const QORL::expression_t& expression, const QORL::instance_t& instance);
    /// Whether some message of the chart uses the channel: any element of a channel array the
    /// message uses, or a channel that prints as the message's channel.
    bool isMessageChannel(const QORL::expression_t& channel) const;

    // ---- Template edges ----
    /// Whether at least two processes of the document have the template.
    bool isSharedTemplate(const QORL::template_t* templ) const;
    /// Whether the current template has an edge between the named locations: any edge for an
    /// empty sync, else one with an equal sync and the guard 1.
    bool hasEdge(const std::string& source, const std::string& target, const QORL::expression_t& sync);
    /// Removes from the current template every edge between the named locations with an equal
    /// sync and the guard 1; the others keep their order and numbers.
    void removeEdge(const std::string& source, const std::string& target, const QORL::expression_t& sync);
    static void removeEdgesNumbered(QORL::template_t& templ, std::int32_t number);
    /// Whether an expression of the list has an operand 0 that prints as the expression's.
    static bool containsSameOperand(const std::vector<QORL::expression_t>& list, const QORL::expression_t& expression);

    // ---- Observer location names ----
    std::string initialLocationName() const;
    /// The name of the next location of the current template for a cut, and its number.
    std::pair<std::string, std::int32_t> cutLocationName(bool prechartComplete, bool chartComplete);
    std::string locationName(std::int32_t number) const;
    /// Commits the location when the region is the first of the list and has no message.
    void commitSilentStep(const QORL::lsc_region_t& region, std::int32_t number,
                          const std::vector<QORL::lsc_region_t>& list);

    // ---- Scenario preparation and template copies ----
    /// Resets the names, declares src and dst, maps the chart's instance lines onto
    /// processes, expands process sets, numbers the processes, copies the regions and gives
    /// every process that shares its template a private copy.
    void prepareScenario();
    /// Opens a timed-automaton template with the source's parameters, local variables and
    /// (re-parsed) functions; it stays the builder's current template.
    void beginTemplateFrom(const QORL::template_t& source, const std::string& name);
    /// A private copy of the template named process name + "Template" (the name grows in place):
    /// locations with their flags, invariants and rates, branchpoints, and edges with every
    /// select variable and label, each label re-bound to the copy's own declarations.
    QORL::template_t* copyTemplate(const QORL::template_t& source, std::string& processName);

    // ---- Instance lines and process sets ----
    /// Names every instance line after the process it stands for ("T(1,2)"); throws
    /// "$No_such_TA_process: %1%" when the compiled system has no such process.
    void checkInstanceLines();
    /// Replaces every process set of the document by one process per member ("T1_2" for
    /// T(1,2)), an instance of what the set instantiates, and renames the lines naming them.
    void expandProcessSets();
    /// The arguments of a member of a process set: the decimals between the brackets of its
    /// compiled name, in parameter order; "Error in Translator::getMapping()." when they are
    /// no list of decimals.
    std::vector<QORL::expression_t> getMapping(const Process& process);
    /// Declares name = templateName(arguments) and gives the record the unbound count.
    QORL::instance_t* addInstance(const std::string& name, const std::string& templateName,
                                  const std::vector<QORL::expression_t>& arguments, std::uint64_t unbound);

    // ---- Observer automaton: cut locations (observer_construction.cpp) ----
    /// The initial location, every cut reachable from it depth first, and lmax -> initial.
    /// std::logic_error for a chart without regions.
    void buildCutLocations();
    /// Declares the locations of the cuts below the cut and the edges into them; the cut is
    /// restored except its number. std::logic_error for a cut that is not complete and has no
    /// enabled region.
    void exploreCut(QORL::lsc_cut_t& cut);
    /// The regions that may be observed after the cut: the first waiting region of each line
    /// that no line waits for otherwise, prechart regions before the main chart, conditions
    /// and updates before messages.
    std::vector<QORL::lsc_region_t> enabledRegions(const QORL::lsc_cut_t& cut) const;
    /// Guard, synchronisation and update of the edge that observes the region.
    void labelRegionEdge(QORL::edge_t& edge, const QORL::lsc_region_t& region);
    /// src == i && dst == j for the numbers of the message's processes (0 for a line that
    /// names none).
    QORL::expression_t makeEndpointGuard(const QORL::message_t& message);
    /// Whether the cut is in the prechart together with its first enabled region; a cut
    /// without enabled region is not.
    bool inPrechartPhase(const QORL::lsc_cut_t& cut) const;

    // ---- Observer restarts and violations (observer_violations.cpp) ----
    /// Labels the edge with the message: the endpoint guard, the src/dst reset (each on
    /// request) and the message's synchronisation. Nothing for the "no message" placeholder.
    void labelMessageEdge(QORL::edge_t& edge, const QORL::message_t& message, bool withGuard, bool withReset);
    /// Sets negatedDisjuncts to the negation of the condition as disjuncts of conjunctions.
    void negateCondition(const QORL::expression_t& condition);
    /// Edges back to "lpmin" for the chart's messages not expected next in the prechart.
    void addPrechartResets();
    /// Edges back to the initial location for every way an enabled cold condition fails.
    void addColdExits();
    /// "Err" and the edges to it: unexpected messages and failed hot conditions of the main chart.
    void addErrorLocation();
    /// Self-loops on "lpmin" for every message of the chart (invariant charts).
    void addInvariantRestarts();

    // ---- Message endpoints and ignore loops (message_endpoints.cpp) ----
    /// Self-loops on every non-committed observer location that receive what the chart does
    /// not talk about on each monitored channel.
    void addIgnoreLoops();
    /// The instantiated synchronisations of the processes' edges, one per channel text (array
    /// elements indexed over a range: one per index value).
    std::vector<QORL::expression_t> collectSynchronisations();
    /// Whether no message of the list has the message's pair of process numbers.
    bool isNewEndpointPair(const QORL::message_t& message, const std::vector<const QORL::message_t*>& list) const;

    /// The arguments the instance binds itself, in parameter order.
    static std::vector<QORL::expression_t> ownArguments(const QORL::instance_t& instance);

    // ---- State (the observer composition's members) ----
    std::vector<std::pair<QORL::lsc_cut_t, std::int32_t>> cutLocations;  ///< in cut order
    Compiler* compiler;                                                  ///< not owned
    QORL::instance_t* scenario;                                          ///< the chart's instance record; not owned
    QORL::instance_t* observer = nullptr;                                ///< the observer process's instance record
    std::shared_ptr<System> system;
    std::map<std::string, std::int32_t> processNumbers;  ///< 1-based position in the process list
    std::string observerTemplateName = "obsTATemplate";
    std::string srcName = "src";
    std::string dstName = "dst";
    std::string nxtCmtName = "nxtCmt";
    std::string mayFireName = "mayFire";
    std::string suffix = "_o";
    std::int32_t lminIndex = -1;
    std::int32_t lmaxIndex = -1;
    std::int32_t errIndex = -1;
    std::vector<QORL::lsc_region_t> regions;
    std::vector<QORL::expression_t> negatedDisjuncts;

protected:
    /// The symbol of the name in the current scope; "Unresolved symbol" when there is none.
    QORL::symbol_t resolve(const std::string& name) const;
    /// The number of the process of that name; 0 for a name that is no process.
    std::int32_t processNumber(const std::string& name) const;
    /// The declarations of the source template (after its parameters) onto the target's
    /// declarations of the same names, where they differ.
    static std::map<QORL::symbol_t, QORL::symbol_t> localCorrespondence(const QORL::template_t& source,
                                                                        const QORL::template_t& target);
    /// A copy of a chart label bound to the observer template's declarations.
    QORL::expression_t observerCopy(const QORL::expression_t& label) const
    {
        return label.cloneDeepMapping(chartSymbols);
    }
    /// Adds an edge of the observer (not controllable, action "SKIP") between the named
    /// locations with the labels (empty ones stay empty); the edge, or null when the builder
    /// could not make it (reported by the builder).
    QORL::edge_t* addObserverEdge(const std::string& source, const std::string& target, const QORL::expression_t& guard,
                                  const QORL::expression_t& sync, const QORL::expression_t& update);
    /// Index in cutLocations of the first cut equal to the cut; -1 when none.
    std::int32_t findCut(const QORL::lsc_cut_t& cut) const;

    /// The chart's declarations onto the observer template's (set when the template is opened).
    std::map<QORL::symbol_t, QORL::symbol_t> chartSymbols;
    /// The chart template of the scenario.
    const QORL::template_t& chart() const { return *scenario->templ; }

private:
    std::set<QORL::symbol_t> channelCopies;  ///< declared by ensureChannel
};
