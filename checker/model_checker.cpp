// The model checker's preparation of a query: compilation, optimality criterion, cost
// functions, extrapolation bounds and kind, the registry and the search root.
#include "checker/model_checker.h"

#include "base/exceptions.h"
#include "checker/internal/option_values.h"
#include "checker/job_progress_filter.h"
#include "compiler/compiler.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "modeldoc/document.h"
#include "pipeline/broadcast_successor_filter.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/liveness_transition_filter.h"
#include "pipeline/successor_filter.h"
#include "pipeline/symmetry_filter.h"
#include "query/channel_table.h"
#include "pipeline/sorting_filters.h"
#include "query/property_builder.h"
#include "storage/bit_state_passed_waiting_list.h"
#include "storage/ch_passed_waiting_list.h"
#include "storage/css.h"
#include "storage/css_passed_waiting_list.h"
#include "storage/discrete_storage.h"
#include "storage/passed_lists.h"
#include "storage/sweep_line_passed_waiting_list.h"
#include "vm/program.h"

#include <cstdlib>

namespace checker {

namespace {
using namespace option_values;

// A sorting stage drawing from the session's seed, so that a random order is reproduced by
// the seed option (the stages are made after `setup` published the options).
template <typename Sorting>
std::unique_ptr<pipeline::Connectable> createSeededSorting(pipeline::FilterConfiguration*)
{
    auto filter = std::make_unique<Sorting>();
    filter->seed(static_cast<uint32_t>(currentOptions.seed));
    return filter;
}
constexpr int32_t INFINITE_COST = 1073741823;


// The query builders' view of a compiled system's channels; keeps the system alive.
class SystemChannels final : public ChannelTable
{
public:
    explicit SystemChannels(std::shared_ptr<const System> system) : system(std::move(system)) {}
    bool allChannelsBroadcast() const override
    {
        for (const ChannelLibrary::Channel& channel : system->channels) {
            if (!channel.broadcast) return false;
        }
        return true;
    }

private:
    std::shared_ptr<const System> system;
};

constexpr const char* NO_CRITERION_MESSAGE =
    "$Cannot_use_search_order_based_on_an_optimality_criterion_without_an_optimality_criterion";
constexpr const char* DIFFERENCE_CONSTRAINTS_MESSAGE =
    "$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints";
constexpr const char* REPRESENTATION_MESSAGE = "Representation not supported";

bool present(const char* name) { return std::getenv(name) != nullptr; }

int32_t valueOf(const std::shared_ptr<Variable>& variable, const SymbolicState& state)
{
    SymbolicEvalContext context(const_cast<SymbolicState*>(&state));
    return variable->evaluate(context);
}
}  // namespace

Options currentOptions;
System* currentSystem = nullptr;
std::shared_ptr<Variable> depthVariable;
std::shared_ptr<Variable> distanceVariable;

bool sweepLineDisabled()
{
    static const bool disabled = present("TOLMAR_DISABLE_SWEEPLINE");
    return disabled;
}

bool symmetryDisabled()
{
    static const bool disabled = present("TOLMAR_DISABLE_SYMMETRY");
    return disabled;
}

int32_t timeLowerBound(const SymbolicState& state)
{
    int32_t least = INFINITE_COST;
    const uint32_t time = static_cast<uint32_t>(state.system->timeClock);
    for (const dbm::zone_t& zone : state.zone) {
        // (0, time) bounds -time from above: its negation is the lower bound.
        const int32_t lower = -(static_cast<int32_t>(zone(0, time)) >> 1);
        if (lower < least) least = lower;
    }
    return least;
}

int32_t depthCost(const SymbolicState& state) { return valueOf(depthVariable, state); }

int32_t distanceCost(const SymbolicState& state) { return valueOf(distanceVariable, state); }

bool canUseLU(const AbstractJob* job, bool allowLU, bool hasDifferenceConstraints)
{
    if (job == nullptr) return true;
    if (job->query.formula.containsDeadlock()) return false;
    const System* system = currentSystem;
    if (system != nullptr && (system->hasPriorities || system->broadcastClockGuards || system->copiesClocks)) {
        return false;
    }
    if (!allowLU || hasDifferenceConstraints) return false;
    return job->query.type <= PT_LEADS_TO;
}

std::unique_ptr<pipeline::Connectable> createPassedList(pipeline::FilterConfiguration*)
{
    switch (currentOptions.stateRepresentation) {
    case 0:
    case 1: return storage::CSSPassedList::create();
    case 2: return storage::BitStatePassedList::create();
    case 3: return storage::CHPassedList::create();
    default: throw Bug(REPRESENTATION_MESSAGE);
    }
}

std::unique_ptr<pipeline::Connectable> createPassedWaitingList(pipeline::FilterConfiguration*)
{
    // The list reads the code when it is set; the codes live as long as the program.
    static const int32_t orderCodes[] = {0, 1, 2};
    const int32_t order = currentOptions.searchOrder;
    const int32_t* code = nullptr;
    switch (order) {
    case 0: code = &orderCodes[0]; break;
    case 1:
    case 2:
    case 4: code = &orderCodes[1]; break;
    case 3:
    case 5: code = &orderCodes[2]; break;
    default: throw Bug("Order not supported");
    }
    const bool sweepLine =
        !sweepLineDisabled() && currentSystem != nullptr && !currentSystem->progressMeasures.empty();
    std::unique_ptr<pipeline::Connectable> list;
    switch (currentOptions.stateRepresentation) {
    case 0:
    case 1:
        if (sweepLine) {
            list = storage::CSSSweepLinePassedWaitingList::create();
        } else {
            list = storage::CSSPassedWaitingList::create();
        }
        break;
    case 2: list = storage::CSSBitStateHashingPassedWaitingList::create(); break;
    case 3:
        if (sweepLine) {
            list = storage::CHSweepLinePassedWaitingList::create();
        } else {
            list = storage::CHPassedWaitingList::create();
        }
        break;
    default: throw Bug(REPRESENTATION_MESSAGE);
    }
    pipeline::send(*list, pipeline::key::STATE_ORDER, code);
    return list;
}

ModelChecker::ModelChecker(QORL::Document& document, const Options& options) : document(document), options(options)
{
}

ModelChecker::~ModelChecker()
{
    teardown();
}

const std::shared_ptr<System>& ModelChecker::getSystem() const
{
    if (system == nullptr) throw RuntimeException("System requested when not initialized");
    return system;
}

void ModelChecker::release()
{
    if (system != nullptr) system->destruct();
    root.reset();
    SymbolicState::setCostFunction(nullptr);
}

void ModelChecker::reset()
{
    if (system != nullptr) system->clearDynamic();
}

void ModelChecker::teardown()
{
    // A start state belongs to the system's pool: it goes back before the pool goes, even
    // when someone else still holds the job.
    if (job != nullptr && job->startState != nullptr) {
        job->startState->release();
        job->startState = nullptr;
    }
    job.reset();
    release();
    compiler.reset();
    system.reset();
    currentSystem = nullptr;
    if (ownsInternedTransitions) Transition::clearInterned();
}

void ModelChecker::load()
{
    try {
        setup(ExtrapolationInfo(), true);
    } catch (const CannotEvaluateExpression& e) {
        document.addError(e.getPosition(), e.what(), e.getContext());
    } catch (const CompileError& e) {
        document.addError(e.getPosition(), e.what(), "");
    } catch (const LogicError&) {
        // Options refused once the model compiled (a search order that needs an optimality
        // criterion) are refused query by query; the model stays loaded.
        if (system == nullptr) throw;
    }
}

std::shared_ptr<const ChannelTable> ModelChecker::channelTable() const
{
    if (system == nullptr) return nullptr;
    return std::make_shared<SystemChannels>(system);
}

std::shared_ptr<PropertyBuilder> ModelChecker::makePropertyBuilder()
{
    return PropertyBuilder::create(document, channelTable());
}

void ModelChecker::setOptions(const Options& next)
{
    if (!binds_same_model(options, next)) {
        throw Bug("Setting invalidating options on the modelchecker object, please report");
    }
    options = next;
}

void ModelChecker::reseedModel(uint32_t seed)
{
    if (compiler != nullptr && compiler->program != nullptr) {
        compiler->program->random.reseed(seed);
    }
}

void ModelChecker::stop(const char* reason)
{
    stopReason = reason;
    if (runningRoot != nullptr) pipeline::send(*runningRoot, pipeline::key::STOP, reason);
    if (nested != nullptr) nested->stop(reason);
}

std::shared_ptr<pipeline::Path> ModelChecker::findSuccessor(const SymbolicState& start,
                                                            const std::shared_ptr<pipeline::Trace>& trace,
                                                            const std::shared_ptr<Expression>& goal)
{
    return pipeline::findSuccessor(filterConfiguration, start, trace, goal, nullptr, nullptr);
}

void ModelChecker::setup(const ExtrapolationInfo& bounds, bool allowLUArgument)
{
    // A prepared checker keeps its system for every later query.
    if (system == nullptr) {
        try {
            compileModel();
        } catch (...) {
            teardown();
            throw;
        }
    }

    const int8_t order = options.searchOrder;
    criterion = options.optimalityCriterion;
    if (order >= 0 && order <= 2) {
        if (options.diagnosticTrace != OPTIMAL_TRACE) criterion = NO_CRITERION;
    } else if (order == 3 || order == 4) {
        if (criterion == NO_CRITERION) throw LogicError(NO_CRITERION_MESSAGE);
    } else if (order == 5) {
        system->addDistanceVariable();
    }
    if (criterion == SHORTEST) system->addDepthCounter();

    system->simultaneousUpdates = options.modest;
    hasNonZeroClockResets = compiler->hasNonZeroClockResets();
    allowLU = allowLUArgument;

    // The variables the cost functions read are looked up before they can be called.
    depthVariable = system->getVariable("#depth");
    distanceVariable = system->getVariable("#dist");
    stopCost = pruningCost = nullptr;
    SymbolicState::setCostFunction(nullptr);
    if (criterion == FASTEST) {
        stopCost = pruningCost = &timeLowerBound;
    } else if (criterion == SHORTEST) {
        stopCost = pruningCost = &depthCost;
        SymbolicState::setCostFunction(&depthCost);
    }

    queryBounds = bounds;
    computeExtrapolationBounds(false);

    ExtrapolationInfo differences = extrapolationInfo;
    if (!system->fpClocks && !system->fpClockRates) system->accept(differences);
    hasDifferenceConstraints = !differences.differences.empty();

    const int8_t requested = options.extrapolation;
    uint8_t kind = 0;
    if (hasDifferenceConstraints) {
        if (criterion == FASTEST || criterion == SLOWEST) throw LogicError(DIFFERENCE_CONSTRAINTS_MESSAGE);
        kind = static_cast<uint8_t>(requested != 0 ? requested : static_cast<int8_t>(DIFFERENCE));
    } else if (requested != 0) {
        kind = static_cast<uint8_t>(requested);
    } else {
        // canUseLU reads the system's flags through currentSystem.
        currentSystem = system.get();
        kind = canUseLU(job.get(), allowLU, false) ? LOWER_UPPER : LOCATION_BASED;
    }
    configure(kind);

    currentOptions = options;
    currentSystem = system.get();

    if (options.diagnosticTrace != 0) {
        traceStore = std::make_shared<pipeline::MemoryTraceStore>();
    } else {
        traceStore.reset();
    }

    root.reset();
    root = pipeline::stageAs<pipeline::ReachabilityFilter>(filterConfiguration.create(pipeline::name::REACHABILITY_FILTER));
    if (root == nullptr) throw Bug("No reachability filter");
    configureRoot(*root);
}

void ModelChecker::computeExtrapolationBounds(bool exactTimeClock)
{
    extrapolationInfo = ExtrapolationInfo();
    extrapolationInfo.merge(queryBounds);
    if (exactTimeClock) extrapolationInfo.updateUpper(static_cast<uint32_t>(system->timeClock), INFINITE_COST);
    for (const std::shared_ptr<Process>& process : system->processes) {
        process->computeLocationBounds(*system, extrapolationInfo);
    }
}

void ModelChecker::exposeTimeClock()
{
    rebuildRoot(true);
}

void ModelChecker::rebuildRoot(bool exactTimeClock)
{
    computeExtrapolationBounds(exactTimeClock);
    if (options.diagnosticTrace != 0) traceStore = std::make_shared<pipeline::MemoryTraceStore>();
    root.reset();
    // The old root's stages left the job's telemetry: a "Load" entry the job keeps is gone.
    if (job != nullptr) job->resetLoadProbe();
    root = pipeline::stageAs<pipeline::ReachabilityFilter>(filterConfiguration.create(pipeline::name::REACHABILITY_FILTER));
    if (root == nullptr) throw Bug("No reachability filter");
    configureRoot(*root);
}

void ModelChecker::compileModel()
{
    compiler = std::make_unique<Compiler>(document);
    const std::shared_ptr<System> first = compiler->compile(0);
    const auto clocks = static_cast<int32_t>(first->clocks.size() + first->hybridClocks.size());
    system = compiler->compile(clocks);
    system->declaredIntVariables = system->intVariables.size();
    ++compileCount;
    system->initialise();
}

void ModelChecker::configure(uint8_t kind)
{
    filterConfiguration = pipeline::FilterConfiguration();
    filterConfiguration.setFactory(pipeline::name::PROGRESS_FILTER, &JobProgressFilter<SymbolicState>::create);
    // The random depth-first orders reorder each state's successors before they are stored.
    if (options.searchOrder == 2) {
        filterConfiguration.setFactory(pipeline::name::SORTING_FILTER, &createSeededSorting<pipeline::RandomSortingFilter>);
    } else if (options.searchOrder == 4) {
        filterConfiguration.setFactory(pipeline::name::SORTING_FILTER, &createSeededSorting<pipeline::CostSortingFilter>);
    }
    // CSP stages are registered here once they exist; until then the default stages serve.
    registerSuccessorStages();
    switch (kind) {
    case 0: throw Bug("Unreachable");
    case NO_EXTRAPOLATION: filterConfiguration.remove(pipeline::name::EXTRAPOLATION_FILTER); break;
    case DIFFERENCE:
        filterConfiguration.alias(pipeline::name::EXTRAPOLATION_FILTER, pipeline::name::DIFFERENCE_EXTRAPOLATION_FILTER);
        break;
    case LOCATION_BASED:
        if (options.optimalityCriterion == FASTEST && (job == nullptr || job->query.subjections.empty())) {
            filterConfiguration.alias(pipeline::name::EXTRAPOLATION_FILTER,
                                      canUseLU(job.get(), allowLU, hasDifferenceConstraints)
                                          ? pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER
                                          : pipeline::name::DIFFERENCE_EXTRAPOLATION_FILTER);
        } else {
            filterConfiguration.alias(pipeline::name::EXTRAPOLATION_FILTER, pipeline::name::LOCAL_EXTRAPOLATION_FILTER);
        }
        break;
    case LOWER_UPPER:
        filterConfiguration.alias(pipeline::name::EXTRAPOLATION_FILTER, pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER);
        break;
    default: break;
    }
    filterConfiguration.alias(pipeline::name::ZARN_EXTRAPOLATION_FILTER, pipeline::name::EXTRAPOLATION_FILTER);
    filterConfiguration.setFactory(pipeline::name::PASSED_WAITING_LIST, &createPassedWaitingList);
    filterConfiguration.setFactory(pipeline::name::PASSED_LIST, &createPassedList);
}

void ModelChecker::registerSuccessorStages()
{
    // Symmetry reduction changes the states a trace would have to replay through.
    if (compiler->hasScalarsets() && !symmetryDisabled() && options.diagnosticTrace == 0) {
        filterConfiguration.setFactory(pipeline::name::SYMMETRY_FILTER, &pipeline::SymmetryFilter::create);
    }
    if (system->hasPriorities) {
        filterConfiguration.alias(pipeline::name::COPY_FILTER, pipeline::name::PRIORITY_FILTER);
    }
    if (system->broadcastClockGuards) {
        filterConfiguration.setFactory(pipeline::name::SUCCESSOR_FILTER, &pipeline::SuccessorFilterBroadcast::create);
    }
    // The liveness searches list a state's transitions already cut by priorities and split
    // by guarded receivers, and take them under the condition attached (scenario queries are
    // leads-to checks too).
    const bool liveness = job != nullptr && (job->query.type == PT_EG || job->query.type == PT_AF ||
                                             job->query.type == PT_LEADS_TO || job->query.type == PT_SCENARIO);
    if (liveness && (system->hasPriorities || system->broadcastClockGuards)) {
        using pipeline::SpecialLivenessTransitionFilter;
        const pipeline::FilterConfiguration::Factory transitions =
            !system->hasPriorities        ? &SpecialLivenessTransitionFilter::createBroadcast
            : system->broadcastClockGuards ? &SpecialLivenessTransitionFilter::createPriorityBroadcast
                                           : &SpecialLivenessTransitionFilter::createPriority;
        filterConfiguration.setFactory(pipeline::name::TRANSITION_FILTER_LIVENESS, transitions);
        filterConfiguration.setFactory(pipeline::name::SUCCESSOR_FILTER_LIVENESS, &pipeline::BlockingSuccessorFilter::create);
    }
}

void ModelChecker::configureRoot(pipeline::Connectable& target)
{
    if (dataAllocator == nullptr) dataAllocator = std::make_shared<base::DataAllocator>();
    if (discreteStorage == nullptr) {
        discreteStorage = storage::createDiscreteStorage(system, options.discreteCompression);
    }
    auto css = std::make_shared<storage::CSS>(system, options.stateRepresentation == 1, dataAllocator, discreteStorage);
    pipeline::send(target, storage::key::COLOR_STATE_SET, css.get());
    pipeline::send(target, pipeline::key::SYSTEM, system.get());
    pipeline::send(target, pipeline::key::TRACESTORE, traceStore.get());
    pipeline::send(target, pipeline::key::EXPRESSION_INFO, &extrapolationInfo);
    pipeline::send(target, pipeline::key::SILENT, &options.silenceProgress);
    pipeline::send(target, pipeline::key::PRUNING, pruningCost);
    pipeline::send(target, pipeline::key::PASSEDSIZE, &options.hashtableSize);
    pipeline::send(target, pipeline::key::SPACEOPT, &options.statespaceConsumption);
    pipeline::send(target, pipeline::key::SCALARSET_INFO, &compiler->getScalarsetInfo());
    extrapolateLU = options.extrapolation != 0 ? options.extrapolation == LOWER_UPPER : allowLU;
    pipeline::send(target, pipeline::key::EXTRAPOLATE_LU, &extrapolateLU);
    if (options.searchOrder == 3) {
        pipeline::send(target, pipeline::key::PRIORITYFUNCTION, pruningCost);
    } else if (options.searchOrder == 5) {
        pipeline::send(target, pipeline::key::PRIORITYFUNCTION, distanceCost);
    }
}

}  // namespace checker
