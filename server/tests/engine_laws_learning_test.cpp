// Law 9 between the engines (engine_laws.h): learning without a strategy to follow, on games
// with lower-bound targets, stops at a time-lock only where the symbolic checker finds a
// deadlock and finds a strategy whose runs reach a location plain runs reach.
#include "server/tests/engine_laws.h"
#include "server/tests/engine_laws_play.h"

#include "base/random_generator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine_laws {
namespace {

// What law 9 checked, printed at the end of the test.
struct LearningCoverage
{
    // goals: locations plain runs reach that were learned for; stopped: learnings stopped by
    // a time-lock or Zeno behaviour; outOfTime: learnings without an answer in time; missed:
    // learnings that found no strategy for a goal plain runs reach in fewer than half of
    // their runs (the short training may not meet it); played: learned strategies whose runs
    // were estimated.
    unsigned games = 0, goals = 0, learned = 0, stopped = 0, zeno = 0, outOfTime = 0, missed = 0, played = 0;
};
LearningCoverage learningCoverage;

// Networks 1 to LEARNING_RUN for law 9: scripts/engine-laws runs the long series.
constexpr unsigned LEARNING_RUN = 20;

// The runs of a statistical answer that reached its goal ("(k/n runs) Pr(...)"); -1 unread.
long reachedRuns(const Answer& answer)
{
    const auto* statistical = std::get_if<protocol::SMCResult>(&answer.result);
    if (statistical == nullptr) return -1;
    const std::string& message = statistical->message;
    const size_t open = message.find('(');
    if (open == std::string::npos || message.find('/', open) == std::string::npos) return -1;
    return std::strtol(message.c_str() + open + 1, nullptr, 10);
}

// The message of a statistical answer.
std::string statisticalMessage(const Answer& answer)
{
    const auto* statistical = std::get_if<protocol::SMCResult>(&answer.result);
    return statistical == nullptr ? "" : statistical->message;
}

std::vector<Violation> checkLearning(unsigned seed, const RandomNetwork& drawn)
{
    std::vector<Violation> violations;
    const auto fail = [&](const std::string& what, const Answer& answer, const std::string& query) {
        Violation v;
        v.law = 9;
        v.kind = Violation::ANSWER;
        v.what = what;
        v.letter = answer.letter;
        v.query = query;
        violations.push_back(v);
    };
    if (drawn.spawns) return violations;
    const RandomNetwork network = asGame(seed, drawn);
    const std::string xml = network.xml(RUNS);
    Session symbolic(xml);
    if (!symbolic.loaded()) return violations;
    Session model(xml, LEARNING_OPTIONS);
    const std::vector<std::string> reached = reachedLocations(network, symbolic);
    if (reached.empty()) return violations;
    ++learningCoverage.games;
    std::map<std::string, bool> regions;
    const std::string goal = reached[(seed * 17u + 1u) % reached.size()];
    base::RandomGenerator::setSeedCounter(seed);
    const std::string plain = "Pr[<=10; 200](<> " + goal + ")";
    const Answer runs = model.check(plain, 30);
    // Runs stopped by errors are law 2's; a goal plain runs do not reach leaves nothing owed.
    if (runs.letter == 'E' || runs.letter == 'L' || reachedRuns(runs) <= 0) return violations;
    ++learningCoverage.goals;
    // A goal that half of the plain runs reach is met by the exploring learner's short
    // training too; a rarer one it may miss by chance, and then finds no strategy.
    const bool common = reachedRuns(runs) >= 100;
    const auto missed = [&](const std::string& what, const Answer& answer, const std::string& asked) {
        if (common) {
            fail(what, answer, asked);
        } else {
            ++learningCoverage.missed;
        }
    };
    const std::string query = "strategy L = maxPr [<=10] : <> " + goal;
    base::RandomGenerator::setSeedCounter(seed);
    const Answer learned = model.check(query, 120);
    ++learningCoverage.learned;
    if (learned.letter == 'L') {
        ++learningCoverage.outOfTime;
        return violations;
    }
    if (learned.letter == 'E') {
        if (learned.text.rfind(LEARNING_MISSED_GOAL, 0) == 0) {
            missed(query + " answers " + learned.text + ", where " + plain + " reaches it in " +
                       std::to_string(reachedRuns(runs)) + " runs",
                   learned, query);
            return violations;
        }
        const size_t state = learned.text.find("State:");
        const bool timeLock = learned.text.rfind("Time-lock error", 0) == 0;
        const bool zeno = learned.text.rfind("Probably Zeno behavior", 0) == 0;
        if (state == std::string::npos || !(timeLock || zeno)) {
            fail(query + " answers " + learned.text, learned, query);
            return violations;
        }
        ++learningCoverage.stopped;
        const std::string region = regionQuery(printedValuation(network, learned.text.substr(state)));
        if (zeno) {
            ++learningCoverage.zeno;
            if (!reachable(symbolic, region, regions))
                fail(query + " stops where the symbolic checker never is (E<> " + region + " is F): " + learned.text,
                     learned, query);
        } else if (!reachable(symbolic, region + " && deadlock", regions)) {
            fail(query + " stops at a time-lock where the symbolic checker finds a move (E<> " + region +
                     " && deadlock is F): " + learned.text,
                 learned, query);
        }
        return violations;
    }
    if (learned.letter != 'T') {
        missed(query + " answers " + learned.letter + " " + learned.text + ", where " + plain + " reaches it in " +
                   std::to_string(reachedRuns(runs)) + " runs",
               learned, query);
        return violations;
    }
    const std::string under = "Pr[<=10; 200](<> " + goal + ") under L";
    base::RandomGenerator::setSeedCounter(seed);
    const Answer played = model.check(under, 60);
    ++learningCoverage.played;
    if (played.letter == 'L') return violations;
    if (played.letter == 'E') {
        fail(under + " answers " + played.text, played, under);
    } else if (reachedRuns(played) <= 0) {
        fail(under + " reaches it in no run (" + statisticalMessage(played) + "), where " + plain + " reaches it in " +
                 std::to_string(reachedRuns(runs)) + " runs",
             played, under);
    }
    return violations;
}

TEST(EngineLaws, LearningOnLowerBoundTargetsReachesWhatRunsReach)
{
    learningCoverage = {};
    checkLaw(
        9, LEARNING_RUN, [](unsigned seed, const RandomNetwork& network) { return checkLearning(seed, network); },
        [](const RandomNetwork& network) { return network.xml(RUNS); }, lowerBoundNetworkOfSeed);
    std::cout << "learning games " << learningCoverage.games << ": goals plain runs reach " << learningCoverage.goals
              << ", learnings " << learningCoverage.learned << ", stopped by errors " << learningCoverage.stopped
              << " (" << learningCoverage.zeno << " as Zeno behaviour), out of time " << learningCoverage.outOfTime
              << ", without a strategy for a rarer goal " << learningCoverage.missed << ", learned strategies played "
              << learningCoverage.played << "\n";
}

}  // namespace
}  // namespace engine_laws
