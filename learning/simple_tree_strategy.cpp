// The imported strategy: loading a file, tying its actions to the model's edges, and
// weighing, choosing and restricting moves by the file's values.
#include "learning/simple_tree_strategy.h"

#include "learning/strategy_file.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/transition.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace learning {

namespace {

constexpr const char* NOT_SUPPORTED = " not supported for imported strategy";
constexpr const char* WAIT_NAME = "WAIT";
// Narrowed to 32 bits in weigh, this becomes 4294967295, the number for which SimpleTree::value
// gives NaN, so an edge stored as unmatched ends up with no value without a test of its own.
constexpr uint64_t UNMATCHED = std::numeric_limits<uint64_t>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Being noreturn, it lets callers that must return a value, such as copy, end with this call and
// no return statement.
[[noreturn]] void notSupported(const char* operation)
{
    throw Bug(std::string(operation) + NOT_SUPPORTED);
}

// The printed form is the key that ties an edge to the file: it has to equal an action name
// character for character, or the edge stays unmatched.
std::string edgeText(const Edge& edge)
{
    std::ostringstream text;
    edge.print(text, 0);
    return text.str();
}

// The first position of name among names; UNMATCHED when it stands nowhere.
uint64_t firstPosition(const std::vector<std::string>& names, const std::string& name)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return UNMATCHED;
}

std::string count(std::size_t n, const char* what)
{
    return std::to_string(n) + " " + what;
}

}  // namespace

// The base is initialised before the members, so minimize is read from the parameter before that
// parameter is moved into the member of the same name.
SimpleTreeStrategy::SimpleTreeStrategy(System* system, SimpleTree tree)
    : AbstractLearningStrategy(system, nullptr, tree.minimize), tree(std::move(tree))
{
}

SimpleTreeStrategy::~SimpleTreeStrategy() = default;

// Fills actionIndex, which weigh later searches. An edge whose text the file lacks is reported and
// still gets an entry, holding UNMATCHED, so loading goes on.
void matchStrategyActions(SimpleTreeStrategy& strategy)
{
    const std::vector<std::string>& names = strategy.tree.actions();
    const std::vector<Edge*> listed = fileActionEdges(*strategy.system);
    for (Edge* edge : listed) {
        const std::string text = edgeText(*edge);
        const uint64_t position = firstPosition(names, text);
        if (position == UNMATCHED) {
            std::cerr << "Could not match \"" << text << "\"" << std::endl;
            strategy.unmatchedActions.push_back(text);
        }
        strategy.actionIndex[actionOf(edge)] = position;
    }
    // Values stand under the representatives of the actions, as the learners keep them.
    for (Edge* edge : listed) {
        // emplace leaves an existing entry alone: a representative that is itself listed keeps its
        // own number, and otherwise the first listed edge it stands for provides one.
        strategy.actionIndex.emplace(actionOf(Edge::actionRepresentative(edge)), strategy.actionIndex[actionOf(edge)]);
    }
    // Waiting is the null edge and has no printed text, so it is matched by its fixed name.
    // Without that name no entry is made, and weigh treats waiting as having no value.
    const uint64_t wait = firstPosition(names, WAIT_NAME);
    if (wait != UNMATCHED) strategy.actionIndex[actionOf(nullptr)] = wait;
}

// The number of listed edges plus one bounds the action numbers: with five edges, 0 to 5 are
// accepted and 6 is refused while parsing.
std::shared_ptr<SimpleTreeStrategy> loadSimpleTreeStrategy(System* system, std::istream& in,
                                                           const ExpressionList& stateExpressions,
                                                           const ExpressionList& pointExpressions,
                                                           const NameList& stateNames, const NameList& pointNames)
{
    // The model's actions are its listed edges and the wait move.
    SimpleTree tree =
        SimpleTree::parse(in, false, false, 0.0, fileActionEdges(*system).size() + 1, &stateNames, &pointNames);
    // The tree reads one value per variable of the file from the query's buffers.
    const std::size_t states = tree.stateVariables().size();
    const std::size_t points = tree.pointVariables().size();
    if (states != stateExpressions.size() || points != pointExpressions.size()) {
        throw std::runtime_error("The strategy file has " + count(states, "state variables") + " and " +
                                 count(points, "point variables") + ", the query maps " +
                                 std::to_string(stateExpressions.size()) + " and " +
                                 std::to_string(pointExpressions.size()));
    }
    // The tree is moved from here on, so its sizes are taken before and the matching works on the
    // strategy's own tree.
    auto strategy = std::make_shared<SimpleTreeStrategy>(system, std::move(tree));
    matchStrategyActions(*strategy);
    strategy->setStateVariables(stateExpressions, stateNames);
    strategy->setPointVariables(pointExpressions, pointNames);
    return strategy;
}

// The values come from the file and are not learned further, so this and the other operations that
// would change them throw Bug.
void SimpleTreeStrategy::forget()
{
    notSupported("forget");
}

std::unique_ptr<AbstractLearningStrategy> SimpleTreeStrategy::copy() const
{
    notSupported("copy");
}

void SimpleTreeStrategy::addSample(const LearningSample&, const Options*)
{
    notSupported("addSample");
}

void SimpleTreeStrategy::addOnlineSample(const LearningSample&, const Options*)
{
    notSupported("addOnlineSample");
}

void SimpleTreeStrategy::updateDistribution()
{
    notSupported("updateDistribution");
}

void SimpleTreeStrategy::updateDistribution(const StateKey&, FilterBase&)
{
    notSupported("updateDistribution");
}

Regressor* SimpleTreeStrategy::operator[](const StateKey&)
{
    throw Bug(std::string("Element access") + NOT_SUPPORTED);
}

// Reads keyBuffer and pointBuffer, so both must already hold the variables of the state being
// weighed. Visits serve as a flag here: 1 for a value found in the tree, 0 for none.
void SimpleTreeStrategy::weigh(CandidateMoves& candidates) const
{
    // The far end of the scale: a move without a value can't beat one with a finite value,
    // whichever direction is better.
    const double worst = minimize ? infinity : -infinity;
    for (CandidateMove& c : candidates.moves) {
        const auto found = actionIndex.find(actionOf(Edge::actionRepresentative(c.edge)));
        // An edge without an action of the file, or waiting in a file without "WAIT".
        const double v = found == actionIndex.end()
                             ? std::numeric_limits<double>::quiet_NaN()
                             : tree.value(keyBuffer.get(), pointBuffer.get(), static_cast<uint32_t>(found->second));
        // NaN must not stay as a weight, as each comparison with it is false and the move could
        // neither win nor tie.
        if (std::isnan(v)) {
            c.weight = worst;
            c.visits = 0;
        } else {
            c.weight = v;
            c.visits = 1;
        }
    }
}

// The result is always NaN; the effect is the weights left in candidates for choose. With fewer
// than two moves nothing is weighed, since choose then doesn't look at weights.
double SimpleTreeStrategy::predict(CandidateMoves& candidates, const ConcreteState& state, double)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (candidates.moves.size() < 2) return none;
    if (!deterministic) ++predictionCount;
    evaluateVariables(state, stateVariables, keyBuffer.get());
    evaluateVariables(state, pointVariables, pointBuffer.get());
    weigh(candidates);
    return none;
}

// Tells whether the transition is one the strategy would take from z. Without candidates nothing
// is allowed, and a single candidate is allowed whatever its value.
bool SimpleTreeStrategy::restrictTransition(SymbolicState& z, const Transition& transition)
{
    symbolicCandidateMoves(z, moves);
    evaluateVariables(z, stateVariables, keyBuffer.get());
    evaluateVariables(z, pointVariables, pointBuffer.get());
    if (moves.moves.empty()) return false;
    weigh(moves);
    const auto isAction = [&](const CandidateMove& c) { return sameMove(c.edge, transition.edges[0]); };
    if (moves.moves.size() == 1) return isAction(moves.moves[0]);

    double lo = infinity;
    double hi = -infinity;
    for (const CandidateMove& c : moves.moves) {
        if (c.visits == 0) continue;
        lo = std::min(lo, c.weight);
        hi = std::max(hi, c.weight);
    }
    // If no move has a value, this is still the starting infinity, which equals the weight weigh
    // gave them, so all such edges tie as best.
    const double target = minimize ? lo : hi;
    for (const CandidateMove& c : moves.moves) {
        // Each tied edge is allowed: with costs 4, 7 and 4 both edges of cost 4 pass. Waiting is
        // left to the loop rules below.
        if (c.weight == target && c.edge != nullptr && isAction(c)) return true;
    }
    // What runs do where their best edges loop without time.
    return transition.edges[0] == nullptr ? waitsAfterLoop(moves, target)
                                          : movesOnAfterLoop(moves, target, transition.edges[0]);
}

// The action numbers passed in are ignored because the text goes out with the numbers the file
// itself used.
void SimpleTreeStrategy::writeRegressors(std::ostream& os, const ActionNumbers&)
{
    tree.print_c(os, "");
}

// Expects weights already set by predict. A best move that is an edge is returned directly; if
// waiting is best, the greedy selection decides.
std::pair<Edge*, double> SimpleTreeStrategy::choose(const CandidateMoves& candidates, double maxDelay, double)
{
    lastChoice = CandidateMove{};
    const std::vector<CandidateMove>& moves = candidates.moves;
    if (moves.empty()) return {nullptr, 0.0};
    if (moves.size() == 1) return {moves[0].edge, moves[0].delay};

    double best = minimize ? infinity : -infinity;
    const CandidateMove* chosen = nullptr;
    // Starts at 0 so that moves weighing exactly the starting infinity, those without a value,
    // also enter the draw: the first is always taken, the second replaces it with probability 1/2.
    uint32_t ties = 0;
    for (const CandidateMove& p : moves) {
        if (minimize ? p.weight < best : p.weight > best) {
            chosen = &p;
            best = p.weight;
            ties = 1;
        } else if (p.weight == best) {
            // Each of k tied moves ends up chosen with probability 1/k.
            if (random.uniformUpTo(ties) == 0) chosen = &p;
            ++ties;
        }
    }
    if (chosen != nullptr && chosen->edge != nullptr) {
        lastChoice = *chosen;
        return {chosen->edge, chosen->delay};
    }
    // The greedy selection keeps the highest weights: the best ones of a tree that
    // maximises; a tree that minimises is ranked by its weights negated, or its worst edge
    // would be taken wherever waiting is best.
    CandidateMove greedy;
    // Costs 3 and 8 become -3 and -8, so the highest is the cheapest, and an unknown move's
    // infinity becomes the lowest. The copy is needed because candidates is const.
    if (minimize) {
        ranked.assign(moves.begin(), moves.end());
        for (CandidateMove& c : ranked) c.weight = -c.weight;
        greedy = greedyCandidate(ranked, maxDelay);
        // Turned back so that lastChoice holds the cost as the file gives it.
        greedy.weight = -greedy.weight;
    } else {
        greedy = greedyCandidate(moves, maxDelay);
    }
    lastChoice = greedy;
    if (greedy.edge == nullptr) waited = true;
    return {greedy.edge, greedy.delay};
}

}  // namespace learning
