// ModelChecker: the driver of the symbolic engine for one loaded document. It compiles the
// document once (twice in a row: the second compilation sees the clock count of the first),
// keeps the System across queries, and before every search rebuilds its stage registry for
// the options and the query (`configure`) and builds the search root with a fresh state
// store (`configureRoot`).
//
// `setup` plans the search (checker/search_plan.h: criterion, cost functions, extrapolation
// bounds and kind) without writing anything, then applies the plan in one place: the
// checker's members, the system's cost variables, the registry and its search context, which
// the list factories read from the registry they are given, and the process-wide view of
// that context (the states' cost function) for the readers that have no registry: the
// states' relations. A refused plan changes nothing. A checker whose search a
// nested checker interrupted publishes its own context again when the nested one is gone.
#pragma once

#include "base/data_allocator.h"
#include "base/options.h"
#include "checker/search_plan.h"
#include "model/extrapolation_info.h"
#include "modeldoc/position.h"
#include "pipeline/abstract_job.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/reachability_filter.h"
#include "pipeline/trace_replay.h"
#include "pipeline/trace_store.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CannotEvaluateExpression;
class ChannelTable;
class ClockSupExpr;
class Compiler;
class PropertyBuilder;
class System;
class SymbolicState;
class Variable;
namespace QORL {
class Document;
}
namespace storage {
class CSS;
class DiscreteStorage;
}  // namespace storage
namespace pipeline {
class StrategyInterface;
}

namespace checker {

enum class Engine : uint8_t;

// Makes the context's cost function the process-wide cost function of `SymbolicState`.
void publishSearchContext(const pipeline::SearchContext& context);

// Presence of TOLMAR_DISABLE_SWEEPLINE / TOLMAR_DISABLE_SYMMETRY at start-up.
bool sweepLineDisabled();
bool symmetryDisabled();

// Cost functions of states (the fastest trace's is pipeline::timeLowerBound): the value of
// the state's system's depth counter or distance variable, which it must have.
int32_t depthCost(const SymbolicState& state);
int32_t distanceCost(const SymbolicState& state);

// The factory registered as "passed-waiting-list": a list in the order and representation
// of the registry's search context, a sweep-line list when its system has progress measures
// (unless TOLMAR_DISABLE_SWEEPLINE was present).
std::unique_ptr<pipeline::Connectable> createPassedWaitingList(pipeline::FilterConfiguration* registry);
// The factory registered as "passed-list": the passed list of the representation of the
// registry's search context.
std::unique_ptr<pipeline::Connectable> createPassedList(pipeline::FilterConfiguration* registry);

// The job's verdict for an engine's outcome (result: it found what it looked for), given
// whether the search over- or under-approximated the state space.
Verdict verdict(PropertyType type, bool result, bool over, bool under);
// The result text of a sup or inf query from its records: the head of values, then one line
// per value expression.
std::string supInfText(const AbstractJob& job, const std::vector<pipeline::SupInfRecord>& records);

class ModelChecker : public std::enable_shared_from_this<ModelChecker>
{
public:
    // A fresh load of the checker's model, in a document of its own; faults of the model are
    // errors of that document.
    using ModelLoader = std::function<std::unique_ptr<QORL::Document>()>;

    // The document outlives the checker.
    ModelChecker(QORL::Document& document, const Options& options);
    virtual ~ModelChecker();
    ModelChecker(const ModelChecker&) = delete;
    ModelChecker& operator=(const ModelChecker&) = delete;

    // Prepares the system (compiling it the first time) and the search root for the current
    // job, or for none. When the compilation fails the checker is back to unprepared; a query
    // or option refused on a compiled model leaves it compiled. The error passes on.
    virtual void setup(const ExtrapolationInfo& bounds, bool allowLU);
    // The plan the last `setup` applied.
    const SearchPlan& getPlan() const { return plan; }
    // Runs the model's destructor hooks, drops the root and the global cost function.
    virtual void release();
    // Forgets what spawned processes added during the last run.
    virtual void reset();
    // The text accompanying the last result; a derived checker may report a value once.
    virtual std::string getMessage() { return message; }

    // Compiles right after parsing; compilation faults become errors of the document.
    void load();
    // Replaces the options; refuses (Bug) a record under which the compiled model would not serve.
    void setOptions(const Options& options);
    // Re-seeds the modelling language's generator of the compiled model (its random
    // functions); nothing before the model is compiled.
    void reseedModel(uint32_t seed);
    // Where scenario queries get the model they compose their observer into; the loaded
    // document is never changed. Without one, scenario queries fail (Bug).
    void setModelLoader(ModelLoader loader) { modelLoader = std::move(loader); }
    // A new query builder over the document; it checks broadcast-only queries against the
    // compiled system's channels (no check before the first compilation).
    virtual std::shared_ptr<PropertyBuilder> makePropertyBuilder();
    // Records the reason and forwards "verifier:STOP" to the running search, if any (also to
    // the search of a composed scenario model).
    void stop(const char* reason);

    // The trace replay over this checker's registry.
    std::shared_ptr<pipeline::Path> findSuccessor(const SymbolicState& start,
                                                  const std::shared_ptr<pipeline::Trace>& trace,
                                                  const std::shared_ptr<Expression>& goal);

    // Throws RuntimeException before the first compilation.
    const std::shared_ptr<System>& getSystem() const;
    // Refuses, as LogicError, a system that zones cannot represent: clocks that hold or run at
    // doubles, or clock guards on urgent edges (a zone cannot stop time where such a guard
    // begins to hold). The queries that need zones and the symbolic simulator ask it.
    void requireZoneSystem() const;
    pipeline::FilterConfiguration& getFilterConfiguration() { return filterConfiguration; }
    QORL::Document& getDocument() { return document; }
    std::map<std::string, std::shared_ptr<pipeline::StrategyInterface>>& getStrategies() { return strategies; }
    pipeline::ReachabilityFilter* getRoot() { return root.get(); }
    const Options& getOptions() const { return options; }
    bool differenceConstraints() const { return plan.differenceConstraints; }
    pipeline::CostFunction getPruningCost() const { return plan.pruningCost; }

    // The job of the next `setup`.
    void setJob(std::shared_ptr<AbstractJob> next) { job = std::move(next); }
    const std::shared_ptr<AbstractJob>& getJob() const { return job; }

    // Replaces the job's compiled expressions and numbers by those of its formula.
    virtual void compileProperty(AbstractJob& target);
    // The operands of a formula that hold a run bound: the bound's kind (a time, a step count
    // or a clock) and its value.
    struct BoundOperands
    {
        uint32_t kind;
        uint32_t value;
    };
    // The bound after the number of runs: probability, expectation and simulation queries.
    static constexpr BoundOperands BOUND_AFTER_RUNS{1, 2};
    // The bound that opens the formula: the first of a comparison of probabilities, and the
    // learning queries.
    static constexpr BoundOperands LEADING_BOUND{0, 1};
    // The second bound of a comparison of probabilities.
    static constexpr BoundOperands SECOND_COMPARED_BOUND{4, 5};
    // Reads the run bound at the operands of the job's formula into the job.
    void compileBound(AbstractJob& target, BoundOperands operands);
    // The sup/inf records of the current query; empty for other queries.
    const std::vector<pipeline::SupInfRecord>& getSupInfRecords() const { return supInfRecords; }

    // An engine's outcome: its verdict and the trace store indices of the state ending the
    // diagnostic trace and of the end of the loop that follows it (a liveness witness).
    struct CheckResult
    {
        CheckResult() = default;
        explicit CheckResult(bool result, std::optional<int32_t> traceEnd = std::nullopt,
                             std::optional<int32_t> loopEnd = std::nullopt)
            : result(result), traceEnd(traceEnd), loopEnd(loopEnd)
        {
        }
        bool result = false;
        std::optional<int32_t> traceEnd;  // none: no diagnostic trace
        std::optional<int32_t> loopEnd;   // none: the trace has no loop
    };
    // A trace store index as the engines report it, -1 meaning none.
    static std::optional<int32_t> storeIndex(int32_t index)
    {
        return index == -1 ? std::nullopt : std::optional<int32_t>(index);
    }
    // Runs the prepared job by its property type; QueryError for a query that the options
    // or the available engines cannot answer, Bug for a type without a runner.
    virtual CheckResult check();
    // Searches with the checker's root; a sup/inf search (supInf) always reports true.
    // InterruptedException with the reason when `stop` was called during the search.
    // The fastest trace is searched with the time clock exact only once the goal is known to
    // be reachable.
    CheckResult checkReachability(bool supInf);
    // Sup and inf queries (sup_inf_search.cpp): a clock whose value is asked for is
    // extrapolated at a finite bound, doubled until its value is exact or, for a sup, known to
    // be unbounded; other values as checkReachability(true) finds them. Every search ends.
    CheckResult checkSupInf();
    // E[] and A<> (checkLiveness), leads-to and rewritten scenario queries (checkLeadsTo,
    // around the checker's root): the result is whether a run was found, with its trace (the
    // end of the run's prefix and of its loop). A stop ends the search without an exception.
    CheckResult checkLiveness();
    CheckResult checkLeadsTo();
    // The statistical runners and the randomized one: the engine from the table of
    // checker/engines.h (QueryError naming it when none is installed) runs once from the
    // initial concrete state (simulations and randomized exploration from the job's start
    // state, when it has one); the result is the engine's verdict. A stop ends the run
    // early without an exception.
    CheckResult checkProbability();
    CheckResult checkProbabilityComparison();
    CheckResult checkExpectation();
    CheckResult simulate();
    CheckResult checkMitl();
    CheckResult checkRandomized();
    // The strategy a runner sends its engine for the job; none for the symbolic checker.
    virtual std::shared_ptr<pipeline::StrategyInterface> findStrategy(const AbstractJob& target);
    // The strategy kept under the name that the job's k-th "under" clause (or, for
    // imitation, its imitated strategy) gives. A name whose query kept none (its game was
    // lost, or the model was compiled again since) is a fault of the query: CompileError
    // "Strategy '<name>' does not exist", placed at the name in the query text.
    std::shared_ptr<pipeline::StrategyInterface> subjectedStrategy(const AbstractJob& target, size_t k) const;
    std::shared_ptr<pipeline::StrategyInterface> imitatedStrategy(const AbstractJob& target) const;

    // Takes the job to its answer: compiles it, collects its clock constants, runs it, and in
    // test mode compares the outcome with the query's expectation. A scenario query is
    // answered by `checkScenario`. The search's root and stores stay for the caller to read
    // until `giveBackSearch`.
    void modelCheck(const std::shared_ptr<AbstractJob>& target);
    // What a search made for itself goes after a failed query, a query answered with a trace
    // (its replay and reply come next) or a search that grew its store large (more than
    // keptStoreBuckets buckets or one pool of the data allocator): the root and its lists, the
    // trace store, and the state store with the allocator's pools when nothing else holds
    // them. Kept, they held such a search's memory through the requests after it, which then
    // ran out where alone they fit. Otherwise they stay until the next search, which takes the
    // emptied store again: made anew for every query, it cost sessions of many small queries
    // 8-13% more CPU time (its pages faulted in again).
    void giveBackSearch(bool failed) noexcept;
    static constexpr size_t keptStoreBuckets = size_t{1} << 20;
    // Answers a scenario query on a fresh load of the model with the chart's observer composed
    // into it, checked by a checker of its own as the leads-to lmin --> lmax of the observer.
    // The job comes back with its verdict and the message, its own formula, and neither
    // compiled expressions nor traces (they belong to the composed model). Failures of the
    // composition pass on; the loaded model stays as it was in every case.
    void checkScenario(const std::shared_ptr<AbstractJob>& target);
    // On a checker over a fresh load of the model: compiles it, composes the observer of the
    // job's chart into it, types and compiles the composed document, and rewrites the job's
    // formula over the observer. A fault of the composed document is raised as
    // std::runtime_error with its message.
    void composeObserver(AbstractJob& target);
    // Prepares, compiles and checks the job; sets its status, traces, the result text and a
    // named strategy. A fault of the model met by a traced search ends the job with the
    // error status, the fault as the document's last error and the trace to the state that
    // met it; untraced, the fault passes on.
    void runQuery(const ExtrapolationInfo& bounds, const std::shared_ptr<AbstractJob>& target);
    // Writes one line on standard error comparing the job's outcome with its expectation;
    // always true (the test is settled).
    bool testExpectation(const AbstractJob& target) const;
    // The strategy of the last query; none for the symbolic checker.
    virtual std::shared_ptr<pipeline::StrategyInterface> getLastStrategy() { return nullptr; }

    // Rebuilds the registry for the extrapolation kind chosen by `setup` (never automatic).
    virtual void configure(Extrapolation kind);
    // Sends the root the shared objects and settings of a search, with a new state store.
    void configureRoot(pipeline::Connectable& root);

    // The number of compilations so far (a prepared checker does not compile again).
    int32_t compilations() const { return compileCount; }

protected:
    // The compiled system's channels for the query builders; empty before the first compilation.
    std::shared_ptr<const ChannelTable> channelTable() const;
    // Runs a liveness engine (a LivenessChecker or LeadsToChecker) from the initial state.
    CheckResult runLivenessEngine(pipeline::CompoundFilter<pipeline::Successor, pipeline::trace_t>& engine,
                                  bool sendFormula);
    // One search with the checker's root, into a MinCostSink when cheapest, else a StopSink.
    CheckResult searchReachability(bool supInf, bool cheapest);
    // One run of the engine's kind with the properties of that kind.
    CheckResult runEngine(Engine kind);
    // The text a quantitative query (other than sup and inf) adds for the engine's verdict.
    std::string quantitativeText(const AbstractJob& target, bool result) const;
    // The initial state, with the zone of the job's start state when it has one; the caller
    // owns it.
    SymbolicState* startingState();
    // The symmetry, priority and broadcast stages the model and the options call for, also
    // those of the liveness searches.
    void registerSuccessorStages();
    // The fault as the job's error with its trace, when it points to a step of the trace
    // store; false (nothing done) otherwise.
    bool reportWithTrace(const CannotEvaluateExpression& fault, AbstractJob& target);
    // Back to unprepared: no root, no compiler, no system, no interned transitions.
    void teardown();
    // A new compiler over the document, the two compilations, the System initialised, the
    // model's facts the plans read.
    void compileModel();
    // `setup` with the --reuse-statespace value the published options carry: compiles when
    // there is no system yet, plans and applies.
    void prepare(const ExtrapolationInfo& bounds, bool allowLU, bool reuseStatespace);
    // The game part of the plan the checker makes; none for the symbolic checker. Only reads.
    virtual std::optional<GamePlan> planGame(const SearchPlan& search) const;
    // Makes the plan the checker's: the system's cost variables, the registry, the search
    // context and its process-wide view, the trace store and the root.
    void apply(const SearchPlan& next);
    // Registers the game stages of the plan's game part; called by `configure` only, for a
    // plan that has one.
    virtual void registerGameStages(const GamePlan& game);
    // extrapolationInfo and every location's bounds from the bounds and the model; with
    // exactTimeClock the time clock is never abstracted (its upper bound infinite).
    void computeExtrapolationBounds(const ExtrapolationInfo& bounds, bool exactTimeClock);
    // The bounds of every location of the static processes, merged.
    ExtrapolationInfo locationBoundsEverywhere() const;
    // For the fastest trace to a goal known to be reachable: the bounds again with the time
    // clock exact, a new trace store and a new root.
    void exposeTimeClock();
    // The extrapolation bounds again from bounds (the time clock exact or not), a new trace
    // store when traces are kept, and a new root; the job forgets the "Load" entry of the old
    // one.
    void rebuildRoot(const ExtrapolationInfo& bounds, bool exactTimeClock);
    // Whether the sup of value (the sup/inf record `record`) is unbounded, bound being at
    // least every constant its clocks are compared with: UnboundedClockSearch from the
    // initial state, for each clock value can name, with a budget of `zones` zones (and the
    // work in proportion), over the query's bounds as the sup search has raised them;
    // nothing when that was not enough to tell, a QueryError when even the largest budget was
    // not.
    std::optional<bool> clockUnbounded(const ClockSupExpr& value, int32_t bound, size_t record, size_t zones,
                                       const ExtrapolationInfo& bounds);
    // The run bound of operand kind with the given value into boundKind and boundValue; a
    // constant bound out of range throws CannotEvaluateExpression with the text invalid.
    void readBound(AbstractJob& target, uint32_t kind, int32_t bound, const std::string& invalid,
                   QORL::position_t position, RunBound& boundKind, int32_t& boundValue);

    QORL::Document& document;
    std::unique_ptr<Compiler> compiler;
    std::shared_ptr<System> system;
    std::map<std::string, std::shared_ptr<pipeline::StrategyInterface>> strategies;
    bool hasNonZeroClockResets = false;
    pipeline::FilterConfiguration filterConfiguration;
    std::vector<pipeline::SupInfRecord> supInfRecords;
    std::string message;
    std::unique_ptr<pipeline::ReachabilityFilter> root;
    std::shared_ptr<AbstractJob> job;
    ExtrapolationInfo extrapolationInfo;
    // The plan the last `setup` applied: the optimality criterion, the cost functions, the
    // query's bounds, the extrapolation and the game part.
    SearchPlan plan;
    // Whether the compiled system holds difference constraints.
    bool modelDifferences = false;
    // The bounds the locations' bounds were last computed from; none before the first
    // computation on the compiled system.
    std::optional<ExtrapolationInfo> locationBoundsOf;
    const char* stopReason = nullptr;
    // The root whose `put` is running; set by the runners.
    pipeline::Connectable* runningRoot = nullptr;
    Options options;
    std::shared_ptr<pipeline::MemoryTraceStore> traceStore;
    // Made by the first search that needs it and kept while a store holds blocks of it;
    // given back with the store (giveBackSearch).
    std::shared_ptr<base::DataAllocator> dataAllocator;
    std::shared_ptr<storage::DiscreteStorage> discreteStorage;
    // The store of the search configured: the successor stages that announce states to it
    // hold no reference of their own. A later search takes it again when it is free, unless
    // giveBackSearch gave it back.
    std::shared_ptr<storage::CSS> store;
    bool storeCompact = false;  // the zone representation of store
    int32_t compileCount = 0;
    ModelLoader modelLoader;
    // The checker of a composed scenario model while it runs; it receives the stops.
    ModelChecker* nested = nullptr;
    // A nested checker leaves the process-wide interned transitions alone: those of the
    // loaded model may still be held.
    bool ownsInternedTransitions = true;
};

}  // namespace checker
