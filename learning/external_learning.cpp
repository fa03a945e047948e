// ExternalLearning: loading the plug-in and forwarding to its functions. The library is
// opened once per strategy made by the factory and never closed: copies keep calling into
// it, and a plug-in may keep state of its own beyond its learners.
#include "learning/external_learning.h"

#include "learning/strategy_file.h"

#include "model/edge.h"
#include "model/exceptions.h"
#include "model/transition.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <utility>

namespace learning {

namespace {

const char* const libraryVariable = "TOLMAR_EXTERNAL_LEARNER_LIBRARY";
const char* const noLibrary = "No external library for learning provided";
const char* const notLoaded = "Could not load library for external learning '";

// The function of the library named as the declaration; null when it exports none.
#define TOLMAR_FIND_HOOK(library, hook) reinterpret_cast<decltype(&hook)>(dlsym(library, #hook))
// Both macros are undefined after loadHooks. Because names are spelled from the declared
// identifiers, a function renamed in the header makes the casts above fail to compile instead of
// silently missing at run time.
#define TOLMAR_HOOK_NAME(hook) #hook

// One line of the report of missing functions.
void noteMissing(std::string& report, bool missing, const std::string& name, const std::string& path)
{
    if (missing) {
        // Only the outer quotes are added here, so a caller naming alternatives closes and reopens
        // them itself: passing a' or 'b gives 'a' or 'b'.
        report += "Could not find '" + name + "' in '" + path + "'\n";
    }
}

// Resolves everything up front, so that a strategy which exists can call its required hooks
// without testing them; only the two sample handlers may still be null afterwards.
ExternalLearnerHooks loadHooks()
{
    const char* const variable = std::getenv(libraryVariable);
    if (variable == nullptr || *variable == '\0') {
        throw Bug(noLibrary);
    }
    const std::string path(variable);
    // Immediate binding makes a library with unresolved functions fail here, where it becomes a
    // Bug, rather than in the middle of a training run.
    void* const library = dlopen(path.c_str(), RTLD_NOW);
    if (library == nullptr) {
        throw Bug(notLoaded + path + "'");
    }
    ExternalLearnerHooks hooks;
    hooks.alloc = TOLMAR_FIND_HOOK(library, tolmar_external_learner_alloc);
    hooks.dealloc = TOLMAR_FIND_HOOK(library, tolmar_external_learner_dealloc);
    hooks.print = TOLMAR_FIND_HOOK(library, tolmar_external_learner_print);
    hooks.clone = TOLMAR_FIND_HOOK(library, tolmar_external_learner_clone);
    hooks.sampleHandler = TOLMAR_FIND_HOOK(library, tolmar_external_learner_sample_handler);
    hooks.onlineSampleHandler = TOLMAR_FIND_HOOK(library, tolmar_external_learner_online_sample_handler);
    hooks.predict = TOLMAR_FIND_HOOK(library, tolmar_external_learner_predict);
    hooks.flush = TOLMAR_FIND_HOOK(library, tolmar_external_learner_flush);

    // Collected rather than thrown at the first gap, so one attempt tells the plug-in's writer
    // about every missing function.
    std::string report;
    noteMissing(report, hooks.alloc == nullptr, TOLMAR_HOOK_NAME(tolmar_external_learner_alloc), path);
    noteMissing(report, hooks.dealloc == nullptr, TOLMAR_HOOK_NAME(tolmar_external_learner_dealloc), path);
    noteMissing(report, hooks.print == nullptr, TOLMAR_HOOK_NAME(tolmar_external_learner_print), path);
    noteMissing(report, hooks.clone == nullptr, TOLMAR_HOOK_NAME(tolmar_external_learner_clone), path);
    // One of the two sample handlers is enough.
    noteMissing(report, hooks.sampleHandler == nullptr && hooks.onlineSampleHandler == nullptr,
                std::string(TOLMAR_HOOK_NAME(tolmar_external_learner_sample_handler)) + "' or '" +
                    TOLMAR_HOOK_NAME(tolmar_external_learner_online_sample_handler),
                path);
    noteMissing(report, hooks.flush == nullptr, TOLMAR_HOOK_NAME(tolmar_external_learner_flush), path);
    noteMissing(report, hooks.predict == nullptr, TOLMAR_HOOK_NAME(tolmar_external_learner_predict), path);
    if (!report.empty()) {
        throw Bug(report);
    }
    return hooks;
}

#undef TOLMAR_FIND_HOOK
#undef TOLMAR_HOOK_NAME

}  // namespace

// When loadHooks throws, construction ends there and the destructor does not run, so no learner
// can be released through missing hooks.
ExternalLearning::ExternalLearning(System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy,
                                   bool minimize)
    : AbstractLearningStrategy(system, std::move(underStrategy), minimize), hooks(loadHooks())
{
}

// The numbers are copied along with the learner, since the clone knows actions only by the numbers
// its original was given. The handle starts out null and is set in the body, after hooks has been
// copied.
ExternalLearning::ExternalLearning(const ExternalLearning& other)
    : AbstractLearningStrategy(other), edgeIndex(other.edgeIndex), hooks(other.hooks)
{
    if (other.handle != nullptr) {
        handle = hooks.clone(other.handle);
    }
}

ExternalLearning::~ExternalLearning()
{
    if (handle != nullptr) {
        hooks.dealloc(handle);
    }
}

// Overwrites the handle without releasing it, so it may be called only while the handle is null,
// as forward and predict ensure. With three listed edges the numbers are 0 to 2 for edges and 3
// for waiting, and alloc is told 4.
void ExternalLearning::allocate(uint64_t stateCount, uint64_t pointCount)
{
    const std::vector<Edge*> listed = fileActionEdges(*system);
    // Waiting has a number of its own, after the edges.
    handle = hooks.alloc(minimize, stateCount, pointCount, listed.size() + 1);
    for (const auto& [action, number] : numberActions(listed)) {
        edgeIndex[action] = number;
    }
}

void ExternalLearning::swap(AbstractLearningStrategy& other)
{
    // Checked before the base swaps anything, so a strategy of another kind leaves both sides
    // untouched.
    ExternalLearning& same = strategyOfKind<ExternalLearning>(&other);
    AbstractLearningStrategy::swap(other);
    std::swap(handle, same.handle);
    edgeIndex.swap(same.edgeIndex);
    // Hooks travel with the handle: a learner must be called and released by the library that made
    // it.
    std::swap(hooks, same.hooks);
}

void ExternalLearning::forget()
{
    if (handle != nullptr) {
        hooks.dealloc(handle);
    }
    // Null keeps the destructor from releasing the learner twice and makes the next sample or
    // prediction allocate again. The numbers stay, and restrictTransition weighs numbered actions
    // 0 meanwhile.
    handle = nullptr;
}

std::unique_ptr<AbstractLearningStrategy> ExternalLearning::copy() const
{
    // The copy constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<AbstractLearningStrategy>(new ExternalLearning(*this));
}

// Serves both handlers, whose signatures are identical.
void ExternalLearning::forward(decltype(&tolmar_external_learner_sample_handler) hook, const LearningSample& s)
{
    // Tested before allocating, so a sample nobody receives does not create a learner.
    if (hook == nullptr) {
        return;
    }
    if (handle == nullptr) {
        allocate(s.from.length, s.fromPoint.length);
    }
    // The number is looked up only after allocate, which fills edgeIndex.
    hook(handle, edgeIndex[s.action], s.from.values.get(), s.fromPoint.values.get(), s.to.values.get(),
         s.toPoint.values.get(), s.value);
}

void ExternalLearning::addSample(const LearningSample& sample, const Options*)
{
    forward(hooks.sampleHandler, sample);
}

void ExternalLearning::addOnlineSample(const LearningSample& sample, const Options*)
{
    forward(hooks.onlineSampleHandler, sample);
}

void ExternalLearning::updateDistribution()
{
    if (handle != nullptr) {
        hooks.flush(handle);
    }
}

void ExternalLearning::updateDistribution(const StateKey&, FilterBase&) {}

Regressor* ExternalLearning::operator[](const StateKey&)
{
    // What was learned sits behind the handle, not in regressors per state.
    return nullptr;
}

// Reads the state from keyBuffer and pointBuffer, so the caller must fill both first and have a
// learner. A weight of 2.5 passes, while -0.5 becomes 0.
double ExternalLearning::weightOf(uint64_t number) const
{
    const double w = hooks.predict(handle, deterministic, number, keyBuffer.get(), pointBuffer.get());
    return std::isfinite(w) && w >= 0.0 ? w : 0.0;
}

double ExternalLearning::predict(CandidateMoves& candidates, const ConcreteState& state, double)
{
    evaluateVariables(state, stateVariables, keyBuffer.get());
    if (!deterministic) {
        ++predictionCount;
    }
    evaluateVariables(state, pointVariables, pointBuffer.get());
    if (handle == nullptr) {
        // A prediction may come before any sample; the counts then come from the variable lists
        // instead of a sample's lengths.
        allocate(stateVariables.size(), pointVariables.size());
    }
    double sum = 0.0;
    for (CandidateMove& c : candidates.moves) {
        c.weight = weightOf(edgeIndex[actionOf(Edge::actionRepresentative(c.edge))]);
        sum += c.weight;
    }
    return sum;
}

bool ExternalLearning::restrictTransition(SymbolicState& z, const Transition& transition)
{
    symbolicCandidateMoves(z, moves);
    if (moves.moves.empty()) {
        return false;
    }
    Edge* const action = Edge::actionRepresentative(transition.edges[0]);
    // A single candidate is decided without asking the plug-in.
    if (moves.moves.size() == 1) {
        return Edge::actionRepresentative(moves.moves[0].edge) == action;
    }
    evaluateVariables(z, stateVariables, keyBuffer.get());
    evaluateVariables(z, pointVariables, pointBuffer.get());
    // Lies below every cleaned weight, so even a first candidate of weight 0 becomes the best, and
    // an action that is not among the candidates never equals it.
    const double none = -std::numeric_limits<double>::infinity();
    double best = none;
    double actionWeight = none;
    const Edge* bestEdge = nullptr;
    for (CandidateMove& c : moves.moves) {
        Edge* const representative = Edge::actionRepresentative(c.edge);
        // Uses find, so that a mere question adds no entry; an action without a number keeps its
        // preset weight, cleaned like the plug-in's.
        const auto found = edgeIndex.find(actionOf(representative));
        double w = c.weight;
        if (found != edgeIndex.end()) {
            w = handle != nullptr ? weightOf(found->second) : 0.0;
        } else if (!std::isfinite(w) || w < 0.0) {
            w = 0.0;
        }
        // Stored back because the loop checks below read the candidates against best.
        c.weight = w;
        if (w > best) {
            best = w;
            bestEdge = c.edge;
        }
        // A null bestEdge means that waiting holds the best so far; an edge that ties takes over.
        // With waiting 2, edge a 2 and edge b 1, bestEdge ends as a.
        if (w == best && bestEdge == nullptr) {
            bestEdge = c.edge;
        }
        if (representative == action) {
            actionWeight = w;
        }
    }
    // What runs do where their best edges loop without time.
    if (action == nullptr ? waitsAfterLoop(moves, best) : movesOnAfterLoop(moves, best, transition.edges[0])) {
        return true;
    }
    // In that example, unless the loop rule has already accepted, a is allowed while waiting and b
    // are refused.
    return actionWeight == best && !(action == nullptr && bestEdge != nullptr);
}

void ExternalLearning::writeRegressors(std::ostream& os, const ActionNumbers&)
{
    // Allocated by the plug-in with new[].
    const std::unique_ptr<char[]> text(hooks.print(handle));
    if (text != nullptr) {
        os << text.get();
    } else {
        // Marks the failure on the stream itself, where the writer of the file can detect it; the
        // newline below is then not written.
        os.setstate(std::ios::badbit);
    }
    os << '\n';
    os.flush();
}

std::pair<Edge*, double> ExternalLearning::choose(const CandidateMoves& candidates, double maxDelay, double weightSum)
{
    return chooseMove(candidates, maxDelay, weightSum, predictionCount, false);
}

}  // namespace learning
