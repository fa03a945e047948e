// Laws 2, 3, 4 and 8 between the engines (engine_laws.h): statistical runs, simulate
// trajectories and randomized exploration reach nothing the symbolic checker rules out and
// stay below sup, on the random networks, on them rewritten with reference updates and a
// stopped clock, and on the networks tied at their invariants' ends.
#include "server/tests/engine_laws.h"

#include "base/random_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace engine_laws {
namespace {

// The short runs: networks 1 to RUNS_RUN for the statistical runs (each network costs several
// times more than the offers), 1 to TIES_RUN of the networks tied at their invariants' ends.
constexpr unsigned RUNS_RUN = 10;
constexpr unsigned TIES_RUN = 10;

struct RunBudget
{
    int simulations = 10;      // simulate trajectories
    double bound = 20;         // the time bound of every run
    double exploration = 0.3;  // seconds of randomized exploration
};

// What the runs of one test checked, printed at its end: how often each engine answered in
// full, and how often it stopped at an error (whose state was checked when it named one).
struct RunCoverage
{
    unsigned simulated = 0, estimated = 0, explored = 0, stopped = 0, stoppedStates = 0, withTarget = 0;
};
RunCoverage coverage;

// A model text rewritten before the laws read it; the identity when empty.
using Rewrite = std::function<std::string(const std::string&)>;

class RunLaws
{
public:
    // form: the form the runs follow (RUNS unless a test draws networks of its own kind);
    // deadlocksOnly: a run may stop at a time-lock only where the symbolic checker finds a
    // deadlock (on networks where nothing else stops time).
    RunLaws(unsigned seed, const RandomNetwork& network, const Rewrite& rewrite = {},
            const RandomNetwork::Form& form = RUNS, bool deadlocksOnly = false)
        : seed(seed),
          network(network),
          runs(rewritten(network.xml(form), rewrite)),
          rewrites(bool(rewrite)),
          deadlocksOnly(deadlocksOnly)
    {
        if (network.spawns) twin = std::make_unique<Session>(rewritten(network.xml(RUNS_STATIC), rewrite));
    }

    std::vector<Violation> check(const RunBudget& budget)
    {
        Session& symbolic = twin ? *twin : runs;
        if (!runs.loaded() || !symbolic.loaded()) {
            fail(0, Violation::ANSWER, "the model does not load: " + runs.errors + symbolic.errors);
            return violations;
        }
        never = unreachableLocations(symbolic, true);
        for (const std::string& location : never) target += (target.empty() ? "" : " || ") + location;
        // Clocks apart: a sup of one may not end.
        bounded = network.intNames;
        std::vector<std::string> clocks;
        for (int c = 0; c < network.globalClocks(); ++c) clocks.push_back(network.clockNames[static_cast<size_t>(c)]);
        bounded.insert(bounded.end(), clocks.begin(), clocks.end());
        const std::vector<double> clockSup = supremum(symbolic, clocks, 5);
        sup.insert(sup.end(), clockSup.begin(), clockSup.end());
        bound = std::to_string(static_cast<int>(budget.bound));
        simulate(budget.simulations);
        if (!target.empty()) {
            ++coverage.withTarget;
            estimate();
        }
        // Randomized exploration takes no model that spawns.
        if (!network.spawns) explore(budget.exploration);
        return violations;
    }

private:
    static std::string rewritten(const std::string& xml, const Rewrite& rewrite)
    {
        return rewrite ? rewrite(xml) : xml;
    }

    void fail(int law, Violation::Kind kind, const std::string& what, char letter = '?', const std::string& query = "")
    {
        Violation v;
        v.law = law;
        v.kind = kind;
        v.what = what;
        v.letter = letter;
        v.query = query;
        violations.push_back(v);
    }

    // The values of "sup" of the expressions, checked within the time; infinity for each when
    // it does not answer.
    std::vector<double> supremum(Session& symbolic, const std::vector<std::string>& expressions, double seconds)
    {
        std::string query = "sup: ";
        for (size_t k = 0; k < expressions.size(); ++k) query += (k == 0 ? "" : ", ") + expressions[k];
        const Answer answer = symbolic.check(query, seconds);
        // A rewritten network stops a clock, which the checker over-approximates: its sup (M)
        // still bounds every value from above.
        const bool answered = answer.letter == 'T' || (rewrites && answer.letter == 'M');
        std::vector<double> values;
        if (answered) values = supValues(answer);
        if (!answered || values.size() != expressions.size()) {
            fail(3, Violation::ANSWER, query + " answers " + answer.letter + " " + answer.text, answer.letter, query);
            values.assign(expressions.size(), infinity);
        }
        return values;
    }

    // The locations "E<>" answers F for; every location of the static processes into
    // `locations`, and (with `integers`) the sup of every integer into `sup`. One sup of the
    // locations (1 where one is reached) finds the candidates, which "E<>" then answers each.
    std::set<std::string> unreachableLocations(Session& symbolic, bool integers)
    {
        locations.clear();
        for (const RandomNetwork::Process& process : network.processes) {
            for (size_t l = 0; l < process.locations.size(); ++l) {
                locations.push_back(process.name + ".L" + std::to_string(l));
            }
        }
        std::vector<std::string> asked = locations;
        if (integers) asked.insert(asked.end(), network.intNames.begin(), network.intNames.end());
        const std::vector<double> values = supremum(symbolic, asked, 60);
        std::set<std::string> result;
        std::string any;
        for (size_t k = 0; k < locations.size(); ++k) {
            if (values[k] == 0) any += (any.empty() ? "" : " || ") + locations[k];
        }
        const Answer answer = any.empty() ? Answer{} : symbolic.check("E<> " + any);
        for (size_t k = 0; k < locations.size() && !any.empty(); ++k) {
            if (values[k] != 0) continue;
            if (answer.letter == 'F') {
                result.insert(locations[k]);
                continue;
            }
            const std::string query = "E<> " + locations[k];
            const Answer alone = symbolic.check(query);
            if (alone.letter == 'F') {
                result.insert(locations[k]);
            } else {
                fail(2, Violation::ANSWER,
                     query + " answers " + alone.letter + " " + alone.text + " where sup answers 0", alone.letter,
                     query);
            }
        }
        if (integers) sup.assign(values.begin() + static_cast<std::ptrdiff_t>(locations.size()), values.end());
        return result;
    }

    // A statistical query stopped by an error reached nothing more; a time-lock or Zeno error
    // names the state where its run stopped, which the symbolic checker must reach. Statistical
    // runs refuse priorities; other errors (an invariant that a target breaks) are refusals.
    bool stopped(const Answer& answer, const std::string& query)
    {
        if (answer.letter != 'E' && answer.letter != 'L') return false;
        ++coverage.stopped;
        if (std::getenv("TOLMAR_LAW_TRACE") != nullptr)
            std::cerr << "STOPPED " << answer.text.substr(0, 60) << std::endl;
        const size_t state = answer.text.find("State:");
        if (state != std::string::npos) {
            ++coverage.stoppedStates;
            Session& symbolic = twin ? *twin : runs;
            const std::string region = regionQuery(printedValuation(network, answer.text.substr(state)));
            if (!reachable(symbolic, region, regions)) {
                fail(2, Violation::RUN_REACHED,
                     query + " stops in a state where the symbolic checker never is (E<> " + region +
                         " is F): " + answer.text);
            } else if (deadlocksOnly && answer.text.rfind("Time-lock error", 0) == 0 &&
                       !reachable(symbolic, region + " && deadlock", regions)) {
                fail(2, Violation::RUN_REACHED,
                     query + " stops at a time-lock where the symbolic checker finds a move (E<> " + region +
                         " && deadlock is F): " + answer.text);
            }
        } else if (answer.text.find("Priorities are not supported") != std::string::npos) {
            if (!network.hasPriorities())
                fail(2, Violation::ANSWER, query + " answers " + answer.text, answer.letter, query);
        } else if (answer.letter == 'L') {
            fail(2, Violation::ANSWER, query + " gives no answer in time", answer.letter, query);
        }
        return true;
    }

    // Simulate trajectories: no point in a location never reached, no value above its sup.
    void simulate(int runsWanted)
    {
        std::vector<std::string> observed = locations;
        observed.insert(observed.end(), bounded.begin(), bounded.end());
        std::string query = "simulate[<=" + bound + "; " + std::to_string(runsWanted) + "]{";
        for (size_t k = 0; k < observed.size(); ++k) query += (k == 0 ? "" : ", ") + observed[k];
        query += "}";
        base::RandomGenerator::setSeedCounter(seed);
        const Answer answer = runs.check(query);
        if (stopped(answer, query)) return;
        ++coverage.simulated;
        const auto& result = std::get<protocol::SMCResult>(answer.result);
        std::set<std::string> shown;
        for (const protocol::Plot& plot : result.plots) {
            const auto* simulation = std::get_if<protocol::SimulationPlot>(&plot);
            if (simulation == nullptr) continue;
            for (const ObservedSeries& series : simulation->simulation->series) {
                const auto at = std::find(observed.begin(), observed.end(), series.name);
                if (at == observed.end()) continue;
                shown.insert(series.name);
                const size_t k = static_cast<size_t>(at - observed.begin());
                const bool location = k < locations.size();
                const double limit = location ? (never.count(series.name) != 0 ? 0.0 : 1.0)
                                              : sup[k - locations.size()] + 1e-9 * (1 + sup[k - locations.size()]);
                for (size_t r = 0; r < series.runs.size(); ++r) {
                    for (const auto& [time, value] : series.runs[r].points) {
                        if (value <= limit) continue;
                        fail(location ? 2 : 3, location ? Violation::RUN_REACHED : Violation::ABOVE_SUP,
                             "run " + std::to_string(r) + " of " + query + " shows " + series.name + " = " +
                                 number(value) + " at time " + number(time) +
                                 (location ? ", a location never reached" : ", above its sup"));
                        break;
                    }
                }
            }
        }
        if (shown.size() != observed.size()) fail(2, Violation::ANSWER, query + " leaves out some of its values");
    }

    // A probability estimate: no run reaches a location never reached.
    void estimate()
    {
        const std::string query = "Pr[<=" + bound + "](<> (" + target + "))";
        base::RandomGenerator::setSeedCounter(seed);
        const Answer answer = runs.check(query);
        if (stopped(answer, query)) return;
        ++coverage.estimated;
        const auto& result = std::get<protocol::SMCResult>(answer.result);
        if (result.interval.estimate > 0) {
            fail(2, Violation::RUN_REACHED,
                 query + " answers " + answer.text + ": some run reaches a location never reached");
        }
    }

    // Randomized exploration walks until its time is up; it never finds a location never
    // reached (on its own form, which keeps the network's priorities and channels).
    void explore(double seconds)
    {
        Session symbolic(network.xml(EXPLORED));
        std::string unreached;
        for (const std::string& location : unreachableLocations(symbolic, false)) {
            unreached += (unreached.empty() ? "" : " || ") + location;
        }
        if (unreached.empty()) return;
        Session explored(network.xml(EXPLORED), "--exploration 1 --rdepth 64 --rtimeout 1");
        base::RandomGenerator::setSeedCounter(seed);
        const std::string query = "E<> " + unreached;
        const Answer answer = explored.check(query, seconds);
        if (answer.letter != 'E') ++coverage.explored;
        if (answer.letter == 'T' || answer.letter == 'M') {
            fail(2, Violation::RUN_REACHED,
                 "randomized exploration answers " + std::string(1, answer.letter) + " to " + query);
        } else if (answer.letter == 'E') {
            stopped(answer, query);
        }
    }

    const unsigned seed;
    const RandomNetwork& network;
    Session runs;
    // The model was rewritten (withReferencesAndAStopwatch): the checker over-approximates it.
    const bool rewrites;
    const bool deadlocksOnly;
    std::unique_ptr<Session> twin;
    std::vector<Violation> violations;
    std::vector<std::string> locations;
    std::set<std::string> never;
    std::string target;
    std::vector<std::string> bounded;
    std::vector<double> sup;
    std::string bound;
    std::map<std::string, bool> regions;
};

TEST(EngineLaws, RunsReachNothingTheCheckerRulesOutAndStayBelowSup)
{
    checkLaw(
        2, RUNS_RUN,
        [](unsigned seed, const RandomNetwork& network) { return RunLaws(seed, network).check(RunBudget{}); },
        [](const RandomNetwork& network) { return network.xml(RUNS); });
    std::cout << "simulations " << coverage.simulated << ", locations never reached in " << coverage.withTarget
              << " networks: estimates " << coverage.estimated << ", explorations " << coverage.explored
              << "; stopped by errors " << coverage.stopped << " times, " << coverage.stoppedStates
              << " of them in a state checked\n";
}

// The form law 8 runs its networks in: every channel a broadcast one, no escapes (which would
// let a process leave before its invariant's end).
const RandomNetwork::Form TIED{.nonStrict = true, .broadcastOnly = true, .priorities = false};

TEST(EngineLaws, RunsTiedAtInvariantEndsStopAtTimeLocksOnlyInDeadlocks)
{
    coverage = {};
    checkLaw(
        8, TIES_RUN,
        [](unsigned seed, const RandomNetwork& network) {
            return RunLaws(seed, network, {}, TIED, true).check(RunBudget{});
        },
        [](const RandomNetwork& network) { return network.xml(TIED); }, tiedNetworkOfSeed);
    std::cout << "tied networks: simulations " << coverage.simulated << ", estimates " << coverage.estimated
              << "; stopped by errors " << coverage.stopped << " times, " << coverage.stoppedStates
              << " of them in a state checked\n";
}

// The network with every update written through functions with reference parameters (an
// integer's new value by put, a clock's by restart), and its first clock stopped in L1 of P0
// (x' == 0), a location the other processes' invariants and guards do not know of: a step
// into or out of L1 changes the rate at which their bounds on x come, whatever its update.
// The symbolic checker over-approximates stopped clocks, so what it rules out stays ruled out.
std::string withReferencesAndAStopwatch(const std::string& xml)
{
    std::string out = xml;
    const std::string functions = " void put(int[0," + std::to_string(RandomNetwork::RANGE - 1) +
                                  "] &amp;r, int v) { r = v; } void restart(clock &amp;c, int v) { c = v; }";
    out.insert(out.find("</declaration>"), functions);
    const std::regex assignment(R"(^(\w+) = (.*)$)");
    const std::string open = "<label kind=\"assignment\">";
    for (size_t at = out.find(open); at != std::string::npos; at = out.find(open, at)) {
        at += open.size();
        const size_t end = out.find("</label>", at);
        std::string text;
        std::istringstream parts(out.substr(at, end - at));
        for (std::string part; std::getline(parts, part, ',');) {
            part.erase(0, part.find_first_not_of(' '));
            std::smatch m;
            if (std::regex_match(part, m, assignment)) {
                const std::string name = m[1];
                const bool clock = name.size() == 1 && std::string("xyzw").find(name) != std::string::npos;
                part = (clock ? "restart(" : "put(") + name + ", " + m[2].str() + ")";
            }
            text += (text.empty() ? "" : ", ") + part;
        }
        out.replace(at, end - at, text);
    }
    const std::string l1 = "<name>L1</name>";
    const size_t p0 = out.find("<template><name>P0</name>");
    const size_t name = out.find(l1, p0);
    if (p0 != std::string::npos && name != std::string::npos) {
        const size_t after = name + l1.size();
        const std::string invariant = "<label kind=\"invariant\">";
        if (out.compare(after, invariant.size(), invariant) == 0) {
            out.insert(out.find("</label>", after), " &amp;&amp; x' == 0");
        } else {
            out.insert(after, invariant + "x' == 0</label>");
        }
    }
    return out;
}

TEST(EngineLaws, RunsThroughReferenceUpdatesAndAStoppedClockKeepTheLaws)
{
    // Law 4: laws 2 and 3 on the rewritten networks (the known faults' repros are not rewritten).
    checkLaw(
        4, RUNS_RUN,
        [](unsigned seed, const RandomNetwork& network) {
            return RunLaws(seed, network, withReferencesAndAStopwatch).check(RunBudget{});
        },
        [](const RandomNetwork& network) { return withReferencesAndAStopwatch(network.xml(RUNS)); });
}

}  // namespace
}  // namespace engine_laws
