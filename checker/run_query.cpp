// A query run: `modelCheck` and `runQuery` take a job from its compilation to its status, its
// diagnostic traces and the result text of quantitative queries. The status reads the engine's
// verdict against how the search approximated the state space: an over-approximation may hold
// states that do not exist, an under-approximation may miss some.
#include "checker/model_checker.h"

#include "base/data_allocator.h"
#include "base/statistics.h"
#include "compiler/compiler.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "modeldoc/kind.h"
#include "pipeline/strategy_interface.h"
#include "storage/css.h"

#include <sstream>

namespace checker {

namespace {
constexpr const char* CANNOT_CHECK_SYSTEM = "$Property_cannot_be_checked_on_this_system";
constexpr const char* URGENT_CLOCK_GUARDS = "$Clock_guards_are_not_allowed_on_urgent_edges";
constexpr const char* APPROXIMATE_UNDER =
    "$Cannot_use_under-approximation_for_system_with_expressions_over_clock_differences_and_non-zero_assignments_to_clocks";

// The encoded clock bound "< infinity" a sup record keeps when no bound was met.
constexpr int32_t UNBOUNDED = 2147483646;

constexpr const char* ELLIPSIS = "\u2026";
constexpr const char* INFINITY_SIGN = "\u221e";

// "[] …" or "<> …" for the path of a probability query.
std::string pathText(PropertyType type)
{
    const bool box = type == PT_PROBA_GE_BOX || type == PT_PROBA_ESTIMATE_BOX;
    return std::string(box ? "[] " : "<> ") + ELLIPSIS;
}
}  // namespace

void ModelChecker::requireZoneSystem() const
{
    const System& compiled = *getSystem();
    if (compiled.features().fpClocks || compiled.features().fpClockRates) throw LogicError(CANNOT_CHECK_SYSTEM);
    if (document.hasUrgentClockGuards()) throw LogicError(URGENT_CLOCK_GUARDS);
}

bool ModelChecker::reportWithTrace(const CannotEvaluateExpression& fault, AbstractJob& target)
{
    const int32_t index = fault.getIndex();
    if (traceStore == nullptr || index < 0 || index >= traceStore->size()) return false;
    // The error result carries the trace to the state whose step met the fault, and the
    // error itself as the document's last error, where the request loop would have put it.
    target.setTraces(traceStore->createTrace(index), nullptr);
    document.addError(fault.getPosition(), fault.what(), fault.getContext());
    target.setStatus(Verdict::ERROR);
    return true;
}

Verdict verdict(PropertyType type, bool result, bool over, bool under)
{
    switch (query::outcomeReading(type)) {
    case query::OutcomeReading::counterexample:
        if (result) return over ? Verdict::MAYBE_NOT_SATISFIED : Verdict::NOT_SATISFIED;
        return under ? Verdict::MAYBE_SATISFIED : Verdict::SATISFIED;
    case query::OutcomeReading::game:
        if (result) return over || under ? Verdict::MAYBE_SATISFIED : Verdict::SATISFIED;
        return under || over ? Verdict::MAYBE_NOT_SATISFIED : Verdict::NOT_SATISFIED;
    case query::OutcomeReading::witness:
    case query::OutcomeReading::quantitative: break;
    }
    if (result) return over ? Verdict::MAYBE_SATISFIED : Verdict::SATISFIED;
    return under ? Verdict::MAYBE_NOT_SATISFIED : Verdict::NOT_SATISFIED;
}

std::string supInfText(const AbstractJob& job, const std::vector<pipeline::SupInfRecord>& records)
{
    const bool sup = job.query.type == PT_SUP;
    const QORL::expression_t& values = job.query.formula[1];
    std::ostringstream head;
    std::ostringstream body;
    head << (sup ? "sup: " : "inf: ");
    for (uint32_t i = 0; i < values.getSize() && i < records.size(); ++i) {
        const pipeline::SupInfRecord& record = records[i];
        if (i > 0) head << ", ";
        body << values[i].toString();
        if (!values[i].getType().is(QORL::CLOCK)) {
            const int32_t value = sup ? record.lower : record.upper;
            head << value;
            body << (sup ? " <= " : " >= ") << value << "\n";
        } else if (!record.found) {
            head << "???";
            body << " ???\n";
        } else if (sup && record.lower == UNBOUNDED) {
            head << INFINITY_SIGN;
            body << " < " << INFINITY_SIGN << "\n";
        } else {
            // Encoded bounds: the value shifted left by one, the low bit set when non-strict.
            const int32_t bound = sup ? record.lower : record.upper;
            const bool nonStrict = (bound & 1) != 0;
            head << (bound >> 1);
            body << (sup ? (nonStrict ? " <= " : " < ") : (nonStrict ? " >= " : " > ")) << (bound >> 1) << "\n";
        }
    }
    head << ":\n";
    return head.str() + body.str();
}

std::string ModelChecker::quantitativeText(const AbstractJob& target, bool result) const
{
    const PropertyType type = target.query.type;
    std::ostringstream text;
    switch (type) {
    case PT_PROBA_GE_BOX:
    case PT_PROBA_GE_DIAMOND:
        // A test stopped before its decision tells only the runs it made (the feedback).
        if (target.undecided) break;
        if (result) {
            text << "H0: Pr(" << pathText(type) << ") >= " << target.probabilityBound + options.upperDelta
                 << "\nwith confidence " << 1 - options.beta << ".\n";
        } else {
            text << "H1: Pr(" << pathText(type) << ") <= " << target.probabilityBound - options.lowerDelta
                 << "\nwith confidence " << 1 - options.alpha << ".\n";
        }
        break;
    case PT_PROBA_ESTIMATE_BOX:
    case PT_PROBA_ESTIMATE_DIAMOND:
        if (result) {
            text << "Pr(" << pathText(type) << ") in ";
            printInterval(text, target.estimate);
        }
        break;
    case PT_PROBA_COMPARE:
        if (target.undecided) break;
        text << "Pr(" << ELLIPSIS << ")/Pr(" << ELLIPSIS << ") " << (result ? ">= " : "<= ")
             << (result ? options.u1 : options.u0) << " with confidence " << 1 - options.alpha << ".\n";
        break;
    case PT_PROBA_EXPECTED:
        if (result) {
            text << (target.maximize != 0 ? "E(max) = " : "E(min) = ");
            printEstimate(text, target.estimate);
            text << "\n";
        }
        break;
    case PT_MITL:
        if (result) {
            text << "Pr(MITL) in ";
            printInterval(text, target.estimate);
            text << ".\n";
        }
        break;
    default: break;
    }
    return text.str();
}

void ModelChecker::giveBackSearch(bool failed) noexcept
{
    // Read before the root's lists empty the store. A trace is replayed and written after the
    // search, which then needs the room the store took.
    const bool large = (store != nullptr && store->getTable().bucketCount() > keptStoreBuckets) ||
                       (dataAllocator != nullptr && dataAllocator->poolCount() > 1);
    const bool traced = traceStore != nullptr;
    // A small search answered without a trace stays readable until the next one, which takes
    // its emptied store again.
    if (!failed && !large && !traced) return;
    root.reset();
    traceStore.reset();
    if (store != nullptr && store.use_count() == 1) store.reset();
    // The zones of a store live in the allocator's pools, which only its end gives back.
    if (store == nullptr && dataAllocator != nullptr && dataAllocator.use_count() == 1) dataAllocator.reset();
}

void ModelChecker::modelCheck(const std::shared_ptr<AbstractJob>& target)
{
    stopReason = nullptr;
    // A scenario is searched for only once rewritten over its observer, in a model of its own.
    if (target->query.type == PT_SCENARIO && target->query.formula.getKind() == QORL::SCENARIO) {
        checkScenario(target);
        return;
    }
    // The query's helper variables are static: they are made only after the dynamic part of
    // the last run is gone, or they would take the indices of its variables.
    reset();
    compileProperty(*target);
    ExtrapolationInfo bounds;
    target->visitCompiled(bounds);
    runQuery(bounds, target);
    if (options.testAlpha > 0) testExpectation(*target);
}

void ModelChecker::runQuery(const ExtrapolationInfo& bounds, const std::shared_ptr<AbstractJob>& target)
{
    reset();
    const std::string& strategyName = target->query.strategyName;
    if (!strategyName.empty()) {
        options.generateStrategy = StrategyGeneration::WINNING_OF_ALL_STATES;
        strategies.erase(strategyName);
    }
    if (system != nullptr && !target->isStatistical()) requireZoneSystem();
    job = target;
    target->setStatus(Verdict::RUNNING);
    const PropertyType type = target->query.type;
    const bool hasDeadlock = target->query.formula.containsDeadlock();
    supInfRecords.clear();
    message.clear();
    // Lower/upper extrapolation keeps only a simulation of each zone: valuations it adds may
    // lie where a strategy's zones, cut at constants that bounds leave out, allow what no
    // real valuation of the zone is allowed. Under a strategy the exploration keeps the
    // location's maximal constants, as the game that made the strategy does.
    const bool allowLUHere = query::isSafetyOrReachability(type) && !hasDeadlock && target->query.subjections.empty();
    setup(bounds, allowLUHere);
    compileProperty(*target);

    const bool under = options.stateRepresentation == StateRepresentation::BIT_STATE_HASHING ||
                       options.exploration == ExplorationMode::RANDOMIZED;
    const Extrapolation extrapolation = plan.appliedExtrapolation();
    const bool approximate = plan.differenceConstraints
                                 ? (hasNonZeroClockResets && options.exploration != ExplorationMode::RANDOMIZED) ||
                                       extrapolation == Extrapolation::LOCATION_BASED ||
                                       extrapolation == Extrapolation::LOWER_UPPER
                                 : extrapolation == Extrapolation::LOWER_UPPER && !allowLUHere;
    if (approximate && under) {
        target->fail(APPROXIMATE_UNDER);
        return;
    }
    bool over =
        approximate || (options.stateRepresentation == StateRepresentation::CONVEX_HULL && traceStore == nullptr);

    CheckResult outcome;
    try {
        outcome = check();
    } catch (const CannotEvaluateExpression& fault) {
        if (!query::searchesLoadedModel(type) || approximate || !reportWithTrace(fault, *target)) throw;
        return;
    }
    if (outcome.traceEnd && !approximate && traceStore != nullptr) {
        const int32_t end = *outcome.traceEnd;
        target->setTraces(traceStore->createTrace(end),
                          outcome.loopEnd ? traceStore->createTrace(end, *outcome.loopEnd) : nullptr);
    }
    if (system->features().usesStopwatches) over = true;

    const Verdict status = verdict(type, outcome.result, over, under);
    target->setStatus(status);
    if (type == PT_SUP || type == PT_INF) {
        message = supInfText(*target, supInfRecords);
    } else if (query::isQuantitative(type)) {
        message += quantitativeText(*target, outcome.result);
    }
    if (!strategyName.empty() && (status == Verdict::SATISFIED || status == Verdict::MAYBE_SATISFIED)) {
        strategies[strategyName] = getLastStrategy();
    }
}

}  // namespace checker
