// The model checker's preparation of a query: compilation, optimality criterion, cost
// functions, extrapolation bounds and kind, the registry and the search root.
#include "checker/model_checker.h"

#include "base/exceptions.h"
#include "base/random_generator.h"
#include "checker/job_progress_filter.h"
#include "compiler/compiler.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "modeldoc/document.h"
#include "pipeline/broadcast_successor_filter.h"
#include "pipeline/cost.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/liveness_transition_filter.h"
#include "pipeline/sorting_filters.h"
#include "pipeline/successor_filter.h"
#include "pipeline/symmetry_filter.h"
#include "query/channel_table.h"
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

// A sorting stage drawing from the session's seed, so that a random order is reproduced by
// the seed option (the stages are made after `setup` published the options).
template <typename Sorting>
std::unique_ptr<pipeline::Connectable> createSeededSorting(pipeline::FilterConfiguration* registry)
{
    auto filter = std::make_unique<Sorting>();
    filter->seed(static_cast<uint32_t>(registry->searchContext().options.seed));
    return filter;
}

// The query builders' view of a compiled system's channels; keeps the system alive.
class SystemChannels final : public ChannelTable
{
public:
    explicit SystemChannels(std::shared_ptr<const System> system) : system(std::move(system)) {}
    std::string firstHandshakeChannel() const override
    {
        for (const ChannelLibrary::Channel& channel : system->channels) {
            if (!channel.broadcast) return channel.name;
        }
        return {};
    }

private:
    std::shared_ptr<const System> system;
};

constexpr const char* REPRESENTATION_MESSAGE = "Representation not supported";

// The stage a game substitutes for the search's extrapolation.
const char* extrapolationStage(Extrapolation substituted)
{
    switch (substituted) {
    case Extrapolation::DIFFERENCE: return pipeline::name::DIFFERENCE_EXTRAPOLATION_FILTER;
    case Extrapolation::LOCATION_BASED: return pipeline::name::LOCAL_EXTRAPOLATION_FILTER;
    default: throw Bug("No stage substitutes this extrapolation");
    }
}

bool present(const char* name)
{
    return std::getenv(name) != nullptr;
}

int32_t valueOf(const std::shared_ptr<Variable>& variable, const SymbolicState& state)
{
    SymbolicEvalContext context(const_cast<SymbolicState*>(&state));
    return variable->evaluate(context);
}
}  // namespace

void publishSearchContext(const pipeline::SearchContext& context)
{
    SymbolicState::setCostFunction(context.cost);
}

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

int32_t depthCost(const SymbolicState& state)
{
    return valueOf(state.system->depthCounter(), state);
}

int32_t distanceCost(const SymbolicState& state)
{
    return valueOf(state.system->distanceVariable(), state);
}

std::unique_ptr<pipeline::Connectable> createPassedList(pipeline::FilterConfiguration* registry)
{
    const Options& options = registry->searchContext().options;
    switch (options.stateRepresentation) {
    case StateRepresentation::DBM:
    case StateRepresentation::COMPACT_DBM: return storage::CSSPassedList::create();
    case StateRepresentation::BIT_STATE_HASHING: return storage::BitStatePassedList::create();
    case StateRepresentation::CONVEX_HULL: return storage::CHPassedList::create();
    }
    throw Bug(REPRESENTATION_MESSAGE);
}

std::unique_ptr<pipeline::Connectable> createPassedWaitingList(pipeline::FilterConfiguration* registry)
{
    const Options& options = registry->searchContext().options;
    const System* system = registry->searchContext().system;
    // The list reads the code when it is set; the codes live as long as the program.
    using pipeline::StateOrderCode;
    static constexpr StateOrderCode queue = StateOrderCode::QUEUE;
    static constexpr StateOrderCode stack = StateOrderCode::STACK;
    static constexpr StateOrderCode priority = StateOrderCode::PRIORITY;
    const StateOrderCode* code = nullptr;
    switch (options.searchOrder) {
    case SearchOrder::BREADTH_FIRST: code = &queue; break;
    case SearchOrder::DEPTH_FIRST:
    case SearchOrder::RANDOM_DEPTH_FIRST:
    case SearchOrder::RANDOM_OPTIMAL_DEPTH_FIRST: code = &stack; break;
    case SearchOrder::OPTIMAL_FIRST:
    case SearchOrder::DISTANCE_GUIDED: code = &priority; break;
    }
    if (code == nullptr) throw Bug("Order not supported");
    const bool sweepLine = !sweepLineDisabled() && system != nullptr && !system->layout().progressMeasures.empty();
    std::unique_ptr<pipeline::Connectable> list;
    switch (options.stateRepresentation) {
    case StateRepresentation::DBM:
    case StateRepresentation::COMPACT_DBM:
        if (sweepLine) {
            list = storage::CSSSweepLinePassedWaitingList::create();
        } else {
            list = storage::CSSPassedWaitingList::create();
        }
        break;
    case StateRepresentation::BIT_STATE_HASHING: list = storage::CSSBitStateHashingPassedWaitingList::create(); break;
    case StateRepresentation::CONVEX_HULL:
        if (sweepLine) {
            list = storage::CHSweepLinePassedWaitingList::create();
        } else {
            list = storage::CHPassedWaitingList::create();
        }
        break;
    }
    if (list == nullptr) throw Bug(REPRESENTATION_MESSAGE);
    pipeline::send(*list, pipeline::key::STATE_ORDER, code);
    return list;
}

ModelChecker::ModelChecker(QORL::Document& document, const Options& options) : document(document), options(options) {}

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
    filterConfiguration.searchContext().cost = nullptr;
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
    filterConfiguration.searchContext().system = nullptr;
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
    prepare(bounds, allowLUArgument, options.reuseStatespace);
}

void ModelChecker::prepare(const ExtrapolationInfo& bounds, bool allowLUArgument, bool reuseStatespace)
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
    SearchPlan next = planSearch({.options = options,
                                  .system = *system,
                                  .modelDifferences = modelDifferences,
                                  .job = job.get(),
                                  .bounds = bounds,
                                  .allowLU = allowLUArgument,
                                  .reuseStatespace = reuseStatespace});
    next.game = planGame(next);
    apply(next);
}

std::optional<GamePlan> ModelChecker::planGame(const SearchPlan&) const
{
    return std::nullopt;
}

void ModelChecker::registerGameStages(const GamePlan&) {}

void ModelChecker::apply(const SearchPlan& next)
{
    plan = next;
    if (plan.distanceVariable || plan.depthCounter) {
        // The model grows a variable (once); its locations' bounds are computed again.
        locationBoundsOf.reset();
        if (plan.distanceVariable) system->addDistanceVariable();
        if (plan.depthCounter) system->addDepthCounter();
    }
    system->setSimultaneousUpdates(options.modest);
    hasNonZeroClockResets = compiler->hasNonZeroClockResets();
    computeExtrapolationBounds(plan.bounds, false);
    configure(plan.extrapolation);

    // The search context of the registry, and its process-wide view.
    pipeline::SearchContext& context = filterConfiguration.searchContext();
    context.options = options;
    context.options.reuseStatespace = plan.reuseStatespace;
    context.system = system.get();
    context.cost = plan.stateCost;
    publishSearchContext(context);

    if (options.diagnosticTrace != DiagnosticTrace::NONE) {
        traceStore = std::make_shared<pipeline::MemoryTraceStore>();
    } else {
        traceStore.reset();
    }

    root.reset();
    root = pipeline::stageAs<pipeline::ReachabilityFilter>(
        filterConfiguration.create(pipeline::name::REACHABILITY_FILTER));
    if (root == nullptr) throw Bug("No reachability filter");
    configureRoot(*root);
}

ExtrapolationInfo ModelChecker::locationBoundsEverywhere() const
{
    ExtrapolationInfo everywhere;
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        for (const Location* location : process->locations) {
            if (location != nullptr) everywhere.merge(location->extrapolation);
        }
    }
    return everywhere;
}

void ModelChecker::computeExtrapolationBounds(const ExtrapolationInfo& bounds, bool exactTimeClock)
{
    extrapolationInfo = ExtrapolationInfo();
    extrapolationInfo.merge(bounds);
    if (exactTimeClock)
        extrapolationInfo.updateUpper(static_cast<uint32_t>(system->layout().timeClock), pipeline::INFINITE_COST);
    // The locations' bounds follow from these and the model alone: most queries of a model
    // ask for the bounds of the one before.
    if (locationBoundsOf.has_value() && sameBounds(*locationBoundsOf, extrapolationInfo)) return;
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        process->computeLocationBounds(*system, extrapolationInfo);
    }
    // A clock copied into another hands its value to whichever process reads the copy later,
    // whatever location it is in: the copied clock keeps every bound any location needs of
    // the copy (else a search frees it and the copy takes values it never has). The bounds
    // only grow, up to the model's constants.
    if (system->features().copiesClocks) {
        ExtrapolationInfo everywhere = locationBoundsEverywhere();
        for (;;) {
            for (const std::shared_ptr<Process>& process : system->layout().processes) {
                process->computeLocationBounds(*system, extrapolationInfo, &everywhere);
            }
            ExtrapolationInfo grown = locationBoundsEverywhere();
            if (sameBounds(grown, everywhere)) break;
            everywhere = std::move(grown);
        }
    }
    locationBoundsOf = extrapolationInfo;
}

void ModelChecker::exposeTimeClock()
{
    rebuildRoot(plan.bounds, true);
}

void ModelChecker::rebuildRoot(const ExtrapolationInfo& bounds, bool exactTimeClock)
{
    computeExtrapolationBounds(bounds, exactTimeClock);
    if (options.diagnosticTrace != DiagnosticTrace::NONE) traceStore = std::make_shared<pipeline::MemoryTraceStore>();
    root.reset();
    // The old root's stages left the job's telemetry: a "Load" entry the job keeps is gone.
    if (job != nullptr) job->resetLoadProbe();
    root = pipeline::stageAs<pipeline::ReachabilityFilter>(
        filterConfiguration.create(pipeline::name::REACHABILITY_FILTER));
    if (root == nullptr) throw Bug("No reachability filter");
    configureRoot(*root);
}

void ModelChecker::compileModel()
{
    compiler = std::make_unique<Compiler>(document);
    locationBoundsOf.reset();
    // Hybrid clocks are numbered down from the count of all clocks, which only a compilation
    // tells: a model with them compiles a second time with that count (the first System is
    // gone before the second is made, so that a large model is not held twice at the peak of
    // its load). A model without them compiles once.
    const uint32_t firstSeed = base::RandomGenerator::getSeedCounter();
    system = compiler->compile(0);
    const uint32_t seedsTaken = base::RandomGenerator::getSeedCounter() - firstSeed;
    const auto clocks = static_cast<int32_t>(system->layout().clocks.size() + system->layout().hybridClocks.size());
    if (system->layout().hybridClocks.empty() && seedsTaken == 1) {
        // Seeded runs draw what they drew when every model compiled twice: the program takes
        // the seed a second compilation's program took, and the counter passes it.
        compiler->program->random.reseed(firstSeed + 1);
        base::RandomGenerator::setSeedCounter(firstSeed + 2);
        system->setClockLimit(static_cast<uint64_t>(clocks));
    } else {
        system.reset();
        system = compiler->compile(clocks);
    }
    system->markDeclaredInts();
    ++compileCount;
    system->initialise();
    // Models with doubles in their clock constraints or rates have their constraints
    // collected by no one.
    ExtrapolationInfo differences;
    if (!system->features().fpClocks && !system->features().fpClockRates) system->accept(differences);
    modelDifferences = !differences.differences.empty();
}

void ModelChecker::configure(Extrapolation kind)
{
    // The stages are registered afresh; the search context `setup` is filling stays.
    pipeline::SearchContext context = std::move(filterConfiguration.searchContext());
    filterConfiguration = pipeline::FilterConfiguration();
    filterConfiguration.searchContext() = std::move(context);
    filterConfiguration.setFactory(pipeline::name::PROGRESS_FILTER, &JobProgressFilter<SymbolicState>::create);
    // The random depth-first orders reorder each state's successors before they are stored.
    if (options.searchOrder == SearchOrder::RANDOM_DEPTH_FIRST) {
        filterConfiguration.setFactory(pipeline::name::SORTING_FILTER,
                                       &createSeededSorting<pipeline::RandomSortingFilter>);
    } else if (options.searchOrder == SearchOrder::RANDOM_OPTIMAL_DEPTH_FIRST) {
        filterConfiguration.setFactory(pipeline::name::SORTING_FILTER,
                                       &createSeededSorting<pipeline::CostSortingFilter>);
    }
    // CSP stages are registered here once they exist; until then the default stages serve.
    registerSuccessorStages();
    switch (kind) {
    case Extrapolation::AUTOMATIC: throw Bug("Unreachable");
    case Extrapolation::NONE: filterConfiguration.remove(pipeline::name::EXTRAPOLATION_FILTER); break;
    case Extrapolation::DIFFERENCE:
        filterConfiguration.alias(pipeline::name::EXTRAPOLATION_FILTER,
                                  pipeline::name::DIFFERENCE_EXTRAPOLATION_FILTER);
        break;
    case Extrapolation::LOCATION_BASED:
        if (options.optimalityCriterion == OptimalityCriterion::FASTEST &&
            (job == nullptr || job->query.subjections.empty())) {
            filterConfiguration.alias(pipeline::name::EXTRAPOLATION_FILTER,
                                      canUseLU(*system, job.get(), plan.allowLU, plan.differenceConstraints)
                                          ? pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER
                                          : pipeline::name::DIFFERENCE_EXTRAPOLATION_FILTER);
        } else {
            filterConfiguration.alias(pipeline::name::EXTRAPOLATION_FILTER, pipeline::name::LOCAL_EXTRAPOLATION_FILTER);
        }
        break;
    case Extrapolation::LOWER_UPPER:
        filterConfiguration.alias(pipeline::name::EXTRAPOLATION_FILTER, pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER);
        break;
    }
    // A game's forward exploration may extrapolate otherwise than the search.
    const std::optional<Extrapolation> substituted = plan.game ? plan.game->substitutedExtrapolation : std::nullopt;
    filterConfiguration.alias(pipeline::name::ZARN_EXTRAPOLATION_FILTER,
                              substituted ? extrapolationStage(*substituted) : pipeline::name::EXTRAPOLATION_FILTER);
    filterConfiguration.setFactory(pipeline::name::PASSED_WAITING_LIST, &createPassedWaitingList);
    filterConfiguration.setFactory(pipeline::name::PASSED_LIST, &createPassedList);
    if (plan.game) registerGameStages(*plan.game);
}

void ModelChecker::registerSuccessorStages()
{
    // Symmetry reduction changes the states a trace would have to replay through.
    if (compiler->hasScalarsets() && !symmetryDisabled() && options.diagnosticTrace == DiagnosticTrace::NONE) {
        filterConfiguration.setFactory(pipeline::name::SYMMETRY_FILTER, &pipeline::SymmetryFilter::create);
    }
    if (system->features().hasPriorities) {
        filterConfiguration.alias(pipeline::name::COPY_FILTER, pipeline::name::PRIORITY_FILTER);
    }
    if (system->features().broadcastClockGuards) {
        filterConfiguration.setFactory(pipeline::name::SUCCESSOR_FILTER, &pipeline::SuccessorFilterBroadcast::create);
    }
    // The liveness searches list a state's transitions already cut by priorities and split
    // by guarded receivers, and take them under the condition attached (scenario queries are
    // leads-to checks too).
    const bool liveness = job != nullptr && query::isLivenessSearch(job->query.type);
    if (liveness && (system->features().hasPriorities || system->features().broadcastClockGuards)) {
        using pipeline::SpecialLivenessTransitionFilter;
        const pipeline::FilterConfiguration::Factory transitions =
            !system->features().hasPriorities         ? &SpecialLivenessTransitionFilter::createBroadcast
            : system->features().broadcastClockGuards ? &SpecialLivenessTransitionFilter::createPriorityBroadcast
                                                      : &SpecialLivenessTransitionFilter::createPriority;
        filterConfiguration.setFactory(pipeline::name::TRANSITION_FILTER_LIVENESS, transitions);
        filterConfiguration.setFactory(pipeline::name::SUCCESSOR_FILTER_LIVENESS,
                                       &pipeline::BlockingSuccessorFilter::create);
    }
}

void ModelChecker::configureRoot(pipeline::Connectable& target)
{
    if (dataAllocator == nullptr) dataAllocator = std::make_shared<base::DataAllocator>();
    if (discreteStorage == nullptr) {
        discreteStorage = storage::createDiscreteStorage(system, options.discreteCompression);
    }
    const bool compact = options.stateRepresentation == StateRepresentation::COMPACT_DBM;
    // The store of the search before, when nothing else holds it, serves again: its table and
    // pools need not grow (and fault their pages in) a second time.
    std::shared_ptr<storage::CSS> css;
    if (store != nullptr && store.use_count() == 1 && store->size() == 0 && storeCompact == compact) {
        css = std::move(store);
        css->reuse();
    } else {
        store.reset();
        css = std::make_shared<storage::CSS>(system, compact, dataAllocator, discreteStorage);
        storeCompact = compact;
    }
    pipeline::send(target, storage::key::COLOR_STATE_SET, css.get());
    pipeline::send(target, pipeline::key::STATE_PREFETCH, static_cast<const pipeline::StatePrefetch*>(css.get()));
    store = std::move(css);
    pipeline::send(target, pipeline::key::SYSTEM, system.get());
    pipeline::send(target, pipeline::key::TRACESTORE, traceStore.get());
    pipeline::send(target, pipeline::key::EXPRESSION_INFO, &extrapolationInfo);
    pipeline::send(target, pipeline::key::SILENT, &options.silenceProgress);
    pipeline::send(target, pipeline::key::PRUNING, plan.pruningCost);
    pipeline::send(target, pipeline::key::PASSEDSIZE, &options.hashtableSize);
    pipeline::send(target, pipeline::key::SPACEOPT, &options.statespaceConsumption);
    pipeline::send(target, pipeline::key::SCALARSET_INFO, &compiler->getScalarsetInfo());
    pipeline::send(target, pipeline::key::EXTRAPOLATE_LU, &plan.extrapolateLU);
    if (options.searchOrder == SearchOrder::OPTIMAL_FIRST) {
        pipeline::send(target, pipeline::key::PRIORITYFUNCTION, plan.pruningCost);
    } else if (options.searchOrder == SearchOrder::DISTANCE_GUIDED) {
        pipeline::send(target, pipeline::key::PRIORITYFUNCTION, distanceCost);
    }
}

}  // namespace checker
