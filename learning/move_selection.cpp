// Picking a move among weighed candidates: greedily (the best weight, more visits first, an
// edge before waiting at a tie, uniformly among what is left) or at random by weight. All
// draws come from the strategy's own generator. A run that comes back, at one instant, to a
// state the strategy moved from at once waits there where the wait leads to a move of its
// own, else takes a move it has not taken from there yet (InstantStates).
#include "learning/abstract_learning_strategy.h"

#include "model/edge.h"
#include "model/transition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace learning {

namespace {

// A wait move waits at most x.
CandidateMove capped(CandidateMove c, double x)
{
    if (c.edge == nullptr) {
        c.delay = std::min(c.delay, x);
    }
    return c;
}

}  // namespace

std::pair<Edge*, double> AbstractLearningStrategy::nextMove(const ConcreteState& state, double)
{
    candidateMoves(state, moves);
    const double sum = predict(moves, state, moves.maxDelay);
    const std::pair<Edge*, double> move = choose(moves, moves.maxDelay, sum);
    const auto wait =
        std::find_if(moves.moves.begin(), moves.moves.end(), [](const CandidateMove& c) { return c.edge == nullptr; });
    const bool listed = wait != moves.moves.end();
    if (move.first == nullptr) {
        return listed ? waitingMove(state) : move;
    }
    // Time may pass here: a wait is listed, or nothing but time is ahead.
    const bool timePasses = listed || moves.endlessWait;
    // The move alone, and no time to pass: there is no other way.
    if (!timePasses && moves.moves.size() < 2) {
        return move;
    }
    metNow.follow(state);
    if (move.first->branchKey != 0) {
        metNow.noteChance();
    }
    // A loop through a branch point may come back by chance, and leave the next time.
    if (metNow.chance()) {
        return move;
    }
    const size_t kept = metNow.find(state);
    if (kept == InstantStates::NONE) {
        const auto edges = static_cast<size_t>(std::count_if(moves.moves.begin(), moves.moves.end(),
                                                             [](const CandidateMove& c) { return c.edge != nullptr; }));
        metNow.add(state, move.first, edges);
        return move;
    }
    // Back where the run stood at this instant: whatever the weights say, the edges taken
    // from here loop without time (a loop is worth what the state is worth, so it ties with
    // the way out, or beats it by a discount). In turn:
    // - it lets time pass where the wait leads to a move of its own, the first time in this
    //   run that it comes back to this discrete state;
    // - else it takes the best edge it has not taken from here at this instant (the first
    //   among equals, in listing order: no draw), recorded as its choice; a wait is worth
    //   what the state is worth too where it only leads the run round to it again (the
    //   opponent's move, or a decision where it loops again), and so is no way out;
    // - else, while another state kept at this instant has an edge not taken yet, it walks
    //   its loops on, taking the edges it took from here in turn (the last taken first), to
    //   reach it;
    // - else it lets time pass: to its next move, or without end, as in a run without a
    //   strategy; where no time passes, the loop goes on.
    // The state stays kept: asked again before time passes, the strategy goes on from there.
    const CandidateMove waiting = listed ? *wait : CandidateMove{0.0, nullptr, 1.0, 0, 0.0, 0};
    const std::pair<Edge*, double> later = timePasses ? waitingMove(state) : std::pair<Edge*, double>{nullptr, 0.0};
    if (later.first != nullptr && !metNow.waitedFrom(state)) {
        metNow.noteWait(state);
        lastChoice = waiting;
        waited = true;
        return later;
    }
    untried.clear();
    for (const CandidateMove& c : moves.moves) {
        if (c.edge != nullptr && !metNow.took(kept, c.edge)) {
            untried.push_back(c);
        }
    }
    if (!untried.empty()) {
        bestCandidates(untried, moves.maxDelay, best);
        const CandidateMove& other = best.empty() ? untried.front() : best.front();
        metNow.take(kept, other.edge);
        lastChoice = other;
        return {other.edge, other.delay};
    }
    if (!metNow.walkedRound() && metNow.untriedLeft()) {
        Edge* const again = metNow.walk(kept);
        const auto listedAgain = std::find_if(moves.moves.begin(), moves.moves.end(),
                                              [&](const CandidateMove& c) { return c.edge == again; });
        if (listedAgain != moves.moves.end()) {
            lastChoice = *listedAgain;
            return {again, listedAgain->delay};
        }
    }
    if (timePasses) {
        lastChoice = waiting;
        waited = true;
        return later;
    }
    return move;
}

std::pair<Edge*, double> AbstractLearningStrategy::chooseMove(const CandidateMoves& candidates, double maxDelay,
                                                              double sum, uint64_t count, bool greedyWhenNaN)
{
    lastChoice = CandidateMove{};
    if (candidates.moves.empty()) {
        return {nullptr, 0.0};
    }
    if (candidates.moves.size() == 1) {
        return {candidates.moves[0].edge, candidates.moves[0].delay};
    }
    const bool greedy = (greedyWhenNaN && std::isnan(sum)) || deterministic || count < explorationThreshold;
    const CandidateMove c =
        greedy ? greedyCandidate(candidates.moves, maxDelay) : randomCandidate(candidates.moves, sum, maxDelay);
    lastChoice = c;
    if (c.edge == nullptr) {
        waited = true;
    }
    return {c.edge, c.delay};
}

double AbstractLearningStrategy::bestCandidates(const std::vector<CandidateMove>& candidates, double x,
                                                std::vector<CandidateMove>& kept)
{
    kept.clear();
    double top = -std::numeric_limits<double>::infinity();
    uint64_t topVisits = 0;
    for (const CandidateMove& p : candidates) {
        if (std::isnan(p.weight) || p.weight < top) {
            continue;
        }
        if (p.weight > top || p.visits > topVisits) {
            kept.clear();
        } else if (p.edge == nullptr) {
            // A tie: waiting joins only an empty list.
            if (!kept.empty()) {
                continue;
            }
        } else if (!kept.empty() && kept.back().edge == nullptr) {
            // A tie: an edge displaces waiting.
            kept.clear();
        }
        kept.push_back(p);
        if (p.edge == nullptr && p.delay > x && x == 0.0) {
            kept.back().delay = 0.0;
        }
        top = p.weight;
        topVisits = p.visits;
    }
    return top;
}

CandidateMove AbstractLearningStrategy::greedyCandidate(const std::vector<CandidateMove>& candidates, double x)
{
    if (candidates.size() == 1) {
        return capped(candidates[0], x);
    }
    const double w = bestCandidates(candidates, x, best);
    if (best.size() == 1) {
        return best[0];
    }
    return randomCandidate(best, static_cast<double>(best.size()) * w, x);
}

CandidateMove AbstractLearningStrategy::randomCandidate(const std::vector<CandidateMove>& candidates, double S,
                                                        double x)
{
    if (candidates.empty()) {
        return CandidateMove{};
    }
    if (candidates.size() == 1) {
        return capped(candidates[0], x);
    }
    // An infinite or NaN sum cannot be drawn below: the pick is uniform then.
    if (!(S > 0.0) || !std::isfinite(S)) {
        const uint32_t i = random.uniformUpTo(static_cast<uint32_t>(candidates.size() - 1));
        return capped(candidates[i], x);
    }
    const double r = random.uniformBelow(S);
    double sum = 0.0;
    for (const CandidateMove& c : candidates) {
        if (c.weight > 0.0) {
            sum += c.weight;
        }
        if (sum >= r) {
            return c;
        }
    }
    return candidates.back();
}

pipeline::ActionWindow AbstractLearningStrategy::actionInterval(const ConcreteState& state,
                                                                const Transition& transition)
{
    candidateMoves(state, moves);
    predict(moves, state, moves.maxDelay);
    bestCandidates(moves.moves, moves.maxDelay, best);
    Edge* const first = transition.edges[0];
    // A transition through any branch of a listed branch point is that move.
    const auto found =
        std::find_if(best.begin(), best.end(), [&](const CandidateMove& c) { return sameMove(c.edge, first); });
    constexpr double largest = std::numeric_limits<double>::max();
    pipeline::ActionWindow window;
    if (transition.isControllable()) {
        if (found != best.end()) {
            window = {largest, 0.0, found->delay, true};
        }
        return window;
    }
    return {largest, 0.0, found != best.end() ? found->delay : largest, true};
}

}  // namespace learning
