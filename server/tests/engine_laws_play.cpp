// The play of a won game's strategy: see engine_laws_play.h.
#include "server/tests/engine_laws_play.h"

#include "base/random_generator.h"
#include "concrete/errors.h"
#include "concrete/timed_transition.h"
#include "concrete/trace_generator.h"
#include "games/strategy.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "model/variable.h"
#include "pipeline/simulation_job.h"
#include "pipeline/strategy_interface.h"
#include "server/engine_session.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace engine_laws {

StrategyCoverage strategyCoverage;

namespace {

class StrategyPlay
{
public:
    // names: a network with the game's clock and variable names, to read an error's state.
    StrategyPlay(unsigned seed, const Game& game, const RandomNetwork& names, int store)
        : seed(seed),
          game(game),
          network(names),
          store(std::to_string(store)),
          model(game.xml, "--strategy-store " + this->store + LEARNING_OPTIONS)
    {
    }

    // Queries that stopped as Zeno behaviour.
    unsigned zenoStops = 0;

    std::vector<Violation> check()
    {
        if (!model.loaded()) {
            fail(Violation::ANSWER, "the game does not load: " + model.errors);
            return violations;
        }
        ++strategyCoverage.games;
        const Answer solved = model.check(solveQuery(), 20);
        // A game the solver refuses, loses or does not decide in time leaves nothing to play.
        if (solved.letter != 'T') return violations;
        ++strategyCoverage.won;
        if (game.explored) explore();
        estimate();
        simulate();
        if (!game.goal.empty()) reach();
        learn();
        staysWhereTheCheckerReaches();
        return violations;
    }

private:
    // The query that solves the game into S.
    std::string solveQuery() const
    {
        return "strategy S = control: " + (game.control.empty() ? "A[] !(" + game.bad + ")" : game.control);
    }

    void fail(Violation::Kind kind, const std::string& what, char letter = '?', const std::string& query = "")
    {
        Violation v;
        v.law = 6;
        v.kind = kind;
        v.what = "store " + store + ": " + what;
        v.letter = letter;
        v.query = query;
        violations.push_back(v);
    }

    // Checks a stopped query: true when it stopped (at an error), failing unless the error
    // is a time-lock or Zeno behaviour in a state the symbolic checker reaches, and for a
    // time-lock in a game that demands it, a state it finds deadlocked. A strategy may win a
    // safety game by stopping time (a time-lock or a Zeno loop of its own), so a time-lock
    // beside an enabled edge is no fault by itself.
    bool stopped(const Answer& answer, const std::string& query)
    {
        if (answer.letter != 'E' && answer.letter != 'L') return false;
        // Runs that approach a strict bound by ever shorter delays until the Zeno test stops
        // them may run out of time on a loaded machine: nothing to judge.
        if (answer.letter == 'L') {
            ++strategyCoverage.playsOutOfTime;
            return true;
        }
        ++strategyCoverage.stopped;
        if (answer.text == "Reached state with invalid invariant") {
            refused(query);
            return true;
        }
        const size_t state = answer.text.find("State:");
        const bool timeLock = answer.text.rfind("Time-lock error", 0) == 0;
        const bool zeno = answer.text.rfind("Probably Zeno behavior", 0) == 0;
        zenoStops += zeno ? 1 : 0;
        if (state == std::string::npos || !(timeLock || zeno)) {
            fail(Violation::ANSWER, query + " answers " + answer.text, answer.letter, query);
            return true;
        }
        judgeStops(query);
        const std::string region = regionQuery(printedValuation(network, answer.text.substr(state)));
        const std::string asked = timeLock && game.lockOnlyAtDeadlock ? region + " && deadlock" : region;
        if (!reachable(model, asked, regions)) {
            fail(Violation::ANSWER,
                 query + " stops where the symbolic checker finds " +
                     (asked != region ? "no deadlock (E<> " : "no state (E<> ") + asked + " is F): " + answer.text,
                 answer.letter, query);
        }
        return true;
    }

    // A run stopped at an invariant its last transition broke. Runs fire what the race
    // chooses without looking at the invariants of the targets, and stop there: an edge of
    // the environment whose target's invariant fails (one the solver counts as no move) ends
    // a run under a strategy as it ends a run without one, and is the model's refusal. A
    // strategy's own move (every edge of it controllable) always lands where it wins, where
    // the invariants hold. The runs are played again until one breaks an invariant, to see
    // whose transition broke it.
    void refused(const std::string& query)
    {
        const std::vector<const Edge*> breaker = invariantBreaker();
        std::string edges;
        bool environment = false;
        for (const Edge* edge : breaker) {
            edges += (edges.empty() ? "" : ", ") + edge->process->name + "." + edge->source->name + "->" +
                     edge->target->name + (edge->controllable ? "" : " (the environment's)");
            environment = environment || !edge->controllable;
        }
        if (breaker.empty()) {
            fail(Violation::ANSWER,
                 query + " stops at an invariant that no run played again under S breaks: Reached state with "
                         "invalid invariant",
                 'E', query);
        } else if (!environment) {
            fail(Violation::ANSWER,
                 query + " stops at an invariant that a move of S breaks (" + edges +
                     "): Reached state with invalid invariant",
                 'E', query);
        } else {
            ++strategyCoverage.refused;
        }
    }

    // Plays up to 300 runs of 20 time units under S again, up to the first that stops at a
    // time-lock or as Zeno behaviour, and judges that stop against S in the state it stops
    // in (a Zeno run costs 100000 steps): at a time-lock S must offer no move now; as Zeno
    // behaviour S must not let time pass there for longer than the Zeno test's measure (the
    // discretization step) where the model lets time pass, unless the environment alone made
    // the transitions (none of the last 1000 was every edge controllable): a strategy may win
    // by stopping time, but not where it could let time pass or move.
    void judgeStops(const std::string& query)
    {
        // Counts the strategy's transitions among the last ones fired.
        class RecentMoves : public BoundedRunController<TimeBound>
        {
        public:
            std::vector<bool> own;
            explicit RecentMoves(const System& system) : BoundedRunController<TimeBound>(system, nullptr, {1, 20}) {}
            void recordTransition(ConcreteState& state, const Transition& transition)
            {
                if (own.size() == 1000) own.erase(own.begin());
                own.push_back(transition.isControllable());
                BoundedRunController<TimeBound>::recordTransition(state, transition);
            }
        };
        System& system = model.system();
        const std::shared_ptr<pipeline::StrategyInterface> strategy =
            model.session.model_checker().getStrategies().at("S");
        base::RandomGenerator::setSeedCounter(seed);
        TraceGenerator generator(system, &model.session.current_options());
        generator.attachStrategy(strategy);
        const std::unique_ptr<ConcreteState> initial = model.session.initial_concrete_state();
        const double measure = model.session.current_options().discretization;
        for (int run = 0; run < 300; ++run) {
            RecentMoves controller(system);
            std::string fault;
            try {
                smc::simulate(generator, *initial, controller);
                continue;
            } catch (const TimeLockError& e) {
                ++strategyCoverage.judged;
                const ConcreteState& at = *generator.latestRunState();
                if (const Edge* move = offeredMove(*strategy, at)) {
                    fault = "a time-lock where S offers " + move->process->name + "." + move->source->name + "->" +
                            move->target->name + ": " + e.what();
                } else if (const std::vector<Transition> allowed = allowedNow(*strategy, at); !allowed.empty()) {
                    fault = "a time-lock where S allows " + describe(system, allowed.front()) + " now: " + e.what();
                }
            } catch (const ZenoError& e) {
                ++strategyCoverage.judged;
                // Where a committed or urgent location or an enabled urgent synchronisation
                // stops time, the model loops without time, whatever S's window says. The
                // state's own test is the model's (the symbolic simulator's and a state's
                // delay limit's); the run's event sampler under test decides urgency apart.
                ConcreteState at(*generator.latestRunState());
                double lower = 0;
                double upper = 0;
                const bool own = std::find(controller.own.begin(), controller.own.end(), true) != controller.own.end();
                if (own && at.canDelay(nullptr) && strategy->delayInterval(at, nullptr, lower, upper) &&
                    lower <= 2e-6 && upper > measure) {
                    fault =
                        "Zeno behaviour of S's moves where S lets " + number(upper) + " time units pass: " + e.what();
                } else if (!at.canDelay(nullptr)) {
                    // No time passes here: the loop is the play's choice among what S allows
                    // now, and every such move must be one the play may take.
                    if (const std::optional<Transition> never = neverProposed(*strategy, at)) {
                        fault = "Zeno behaviour where S allows " + describe(system, *never) +
                                " now, which its play never proposes: " + e.what();
                    }
                }
            } catch (const InvalidStateReachedError&) {
                continue;
            } catch (const ViolatedInvariantError&) {
                // Broken invariants: refused judges them.
                continue;
            }
            if (!fault.empty()) {
                fail(Violation::ANSWER, query + " (run " + std::to_string(run) + " played again) stops at " + fault,
                     'E', query);
            }
            return;
        }
    }

    // The moves of the state that the model can take now (the concrete simulator's offers at
    // delay 0) made of controllable edges only, and that S's zone form allows at the state's
    // valuation (restrictTransition on the smallest zone with integer bounds around it).
    std::vector<Transition> allowedNow(pipeline::StrategyInterface& strategy, const ConcreteState& state)
    {
        System& system = model.system();
        std::vector<Transition> allowed;
        ConcreteSuccessors offers;
        try {
            TraceGenerator offering(system, &model.session.current_options());
            offers = offering.enumerateTransitions(system, state, 0);
        } catch (const std::exception&) {
            return allowed;
        }
        const auto dimension = static_cast<uint32_t>(system.layout().clocks.size());
        for (const TimedTransition& offer : offers.transitions) {
            const Transition move = offer.transition;
            if (offer.ranges.empty() || offer.ranges.front().start > 1e-9 || !move.isControllable()) continue;
            SymbolicState* at = SymbolicState::allocate(system);
            static_cast<DiscreteState&>(*at) = static_cast<const DiscreteState&>(state);
            at->zone = zarn::Strategy::pointZone(state.getClockValuesConst().first, dimension);
            if (strategy.restrictTransition(*at, move)) allowed.push_back(move);
            at->release();
        }
        return allowed;
    }

    // A move S allows now (allowedNow) whose acting edge its play proposes in none of 200
    // asks; none when there is none.
    std::optional<Transition> neverProposed(pipeline::StrategyInterface& strategy, const ConcreteState& state)
    {
        std::set<const Edge*> proposed;
        for (int ask = 0; ask < 200; ++ask) proposed.insert(strategy.nextMove(state, infinity).first);
        for (const Transition& move : allowedNow(strategy, state)) {
            if (proposed.count(move.edges[0]) == 0) return move;
        }
        return std::nullopt;
    }

    // Plays 10 runs of 20 time units under S and asks the symbolic checker, for the region of
    // every state they pass through (after each delay and each transition; 40 regions at the
    // most), whether "E<> region under S" reaches it. A run stopped by an error ends the runs:
    // the queries judge those. The checker asked is the federation store's, in both stores:
    // the decision-diagram store's exploration lets time pass only inside its wait entries,
    // while both stores' plays wait over the whole winning region.
    void staysWhereTheCheckerReaches()
    {
        class Visited : public BoundedRunController<TimeBound>
        {
        public:
            std::function<void(const ConcreteState&)> visit;
            explicit Visited(const System& system) : BoundedRunController<TimeBound>(system, nullptr, {1, 20}) {}
            bool afterDelay(ConcreteState& state, uint64_t process, double d)
            {
                visit(state);
                return BoundedRunController<TimeBound>::afterDelay(state, process, d);
            }
            bool onTransition(ConcreteState& state, const Transition& transition)
            {
                visit(state);
                return BoundedRunController<TimeBound>::onTransition(state, transition);
            }
        };
        System& system = model.system();
        base::RandomGenerator::setSeedCounter(seed);
        TraceGenerator generator(system, &model.session.current_options());
        generator.attachStrategy(model.session.model_checker().getStrategies().at("S"));
        const std::unique_ptr<ConcreteState> initial = model.session.initial_concrete_state();
        std::vector<std::string> visited;
        Visited controller(system);
        controller.visit = [&](const ConcreteState& state) {
            const std::string region = regionQuery(valuationOf(system, state), STRATEGY_TOP);
            if (visited.size() < 40 && std::find(visited.begin(), visited.end(), region) == visited.end()) {
                visited.push_back(region);
            }
        };
        for (int run = 0; run < 10 && visited.size() < 40; ++run) {
            try {
                smc::simulate(generator, *initial, controller);
            } catch (const std::exception&) {
                // Stops: the queries judge them.
                break;
            }
        }
        std::unique_ptr<Session> federations;
        if (store != "0") {
            federations = std::make_unique<Session>(game.xml, "--strategy-store 0");
            if (federations->check(solveQuery(), 20).letter != 'T') return;
        }
        Session& checker = federations ? *federations : model;
        for (const std::string& region : visited) {
            if (!reachable(checker, region + " under S", regions)) {
                fail(Violation::RUN_REACHED, "a run under S passes through " + region +
                                                 ", which the checker under S never reaches (E<> ... under S is F)");
                return;
            }
        }
    }

    // The locations, integers and clocks of a state by the system's own names, the clocks
    // whose names begin with '#' left out, and read as the model and the plays read them
    // (zarn::Strategy::valuationAsRead): a clock within rounding of an integer lies on it. A
    // run holds the values it reached, which may miss a bound by rounding: a loop of S drawn
    // short of another process's move at P1.x0 == 5 brings the clocks towards 5 by delays too
    // short to put them on it, until S reads x0 = 5 and takes the move at 5 - 2e-10, which
    // the guard x0 >= 5 reads as met too. Read finer, the run would put P1 past its move at
    // x0 < 5, where neither the model nor S put it.
    static Valuation valuationOf(const System& system, const ConcreteState& state)
    {
        Valuation v;
        for (size_t k = 0; k < system.layout().processes.size(); ++k) {
            v.locations.push_back(system.layout().processes[k]->name + "." + state.locations[k]->name);
        }
        ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
        for (Variable* variable : system.layout().intVariables) {
            v.ints.emplace_back(variable->getName(), variable->getValue(context));
        }
        const auto [values, count] = state.getClockValuesConst();
        std::vector<double> read;
        std::vector<std::pair<uint32_t, double>> anchors;
        zarn::Strategy::valuationAsRead(values, count, static_cast<uint32_t>(system.layout().clocks.size()), read,
                                        anchors);
        for (const ClockVariable* clock : system.layout().clocks) {
            if (clock->getName().rfind('#', 0) != 0) {
                v.clocks.emplace_back(clock->getName(), read[static_cast<size_t>(clock->number)]);
            }
        }
        return v;
    }

    // Above the largest constant of every game the law plays.
    static constexpr long STRATEGY_TOP = 6;

    // A controllable edge that S takes now in the state (its window opens within 2e-6 and
    // its guard holds), other than a receiving one; null when none.
    const Edge* offeredMove(pipeline::StrategyInterface& strategy, const ConcreteState& state)
    {
        return enabledEdge(state, true, [&](Edge& edge) {
            double lower = 0;
            double upper = 0;
            try {
                return strategy.delayInterval(state, &edge, lower, upper) && lower <= 2e-6;
            } catch (const std::exception&) {
                // Outside the winning region: S offers nothing there.
                return false;
            }
        });
    }

    // The first edge of the controller (or of the environment) other than a receiving one
    // whose guard holds now in the state and that accept takes; null when none.
    const Edge* enabledEdge(const ConcreteState& state, bool controllable, const std::function<bool(Edge&)>& accept)
    {
        const System& system = model.system();
        ConcreteEvalContext context(const_cast<ConcreteState*>(&state));
        for (size_t slot = 0; slot < state.locations.size() && slot < system.layout().processes.size(); ++slot) {
            const Location* location = state.locations[slot];
            if (location == nullptr) continue;
            for (const std::shared_ptr<Edge>& edge :
                 system.layout().processes[slot]->outgoing.at(static_cast<size_t>(location->number))) {
                if (edge->controllable != controllable || (edge->sync != nullptr && edge->sync->evaluate(context) < 0))
                    continue;
                if (!edge->evaluateGuard(context) || !edge->evaluateConstraintGuard(context)) continue;
                if (accept(*edge)) return edge.get();
            }
        }
        return nullptr;
    }

    // The transition whose target breaks an invariant in one of up to 2000 runs of 20 time
    // units under S; empty when none does.
    std::vector<const Edge*> invariantBreaker()
    {
        // Keeps the edges of the transition about to be fired.
        class LastTransition : public BoundedRunController<TimeBound>
        {
        public:
            std::vector<const Edge*> edges;
            explicit LastTransition(const System& system) : BoundedRunController<TimeBound>(system, nullptr, {1, 20}) {}
            void recordTransition(ConcreteState& state, const Transition& transition)
            {
                edges.assign(transition.edges, transition.edges + transition.size() - 1);
                BoundedRunController<TimeBound>::recordTransition(state, transition);
            }
        };
        System& system = model.system();
        base::RandomGenerator::setSeedCounter(seed);
        TraceGenerator generator(system, &model.session.current_options());
        generator.attachStrategy(model.session.model_checker().getStrategies().at("S"));
        const std::unique_ptr<ConcreteState> initial = model.session.initial_concrete_state();
        LastTransition controller(system);
        for (int run = 0; run < 2000; ++run) {
            try {
                smc::simulate(generator, *initial, controller);
            } catch (const ViolatedInvariantError&) {
                return controller.edges;
            } catch (const InvalidStateReachedError&) {
                // A time-lock or Zeno run: the queries judge those.
            }
        }
        return {};
    }

    // The statistical answer to the query asked from the seed, counted where it answered; null
    // when it stopped.
    const protocol::SMCResult* played(const std::string& query, Answer& answer, unsigned* counted = nullptr)
    {
        base::RandomGenerator::setSeedCounter(seed);
        answer = model.check(query);
        if (stopped(answer, query)) return nullptr;
        if (counted != nullptr) ++*counted;
        return &std::get<protocol::SMCResult>(answer.result);
    }

    void explore()
    {
        const std::string query = "E<> (" + game.bad + ") under S";
        const Answer answer = model.check(query, 20);
        if (answer.letter == 'L') return;
        ++strategyCoverage.explored;
        if (answer.letter != 'F') {
            fail(Violation::ANSWER,
                 query + " answers " + answer.letter + " " + answer.text +
                     ": the exploration under S reaches what S avoids",
                 answer.letter, query);
        }
    }

    void estimate()
    {
        const std::string query = "Pr[<=20](<> (" + game.bad + ")) under S";
        Answer answer;
        const protocol::SMCResult* result = played(query, answer, &strategyCoverage.estimated);
        if (result != nullptr && result->interval.estimate > 0) {
            fail(Violation::RUN_REACHED, query + " answers " + answer.text + ": a run under S reaches what S avoids");
        }
    }

    void simulate()
    {
        const std::string query = "simulate[<=20; 10]{" + game.bad + "} under S";
        Answer answer;
        const protocol::SMCResult* result = played(query, answer, &strategyCoverage.simulated);
        if (result == nullptr) return;
        for (const protocol::Plot& plot : result->plots) {
            const auto* simulation = std::get_if<protocol::SimulationPlot>(&plot);
            if (simulation == nullptr) continue;
            for (const ObservedSeries& series : simulation->simulation->series) {
                for (size_t r = 0; r < series.runs.size(); ++r) {
                    for (const auto& [time, value] : series.runs[r].points) {
                        if (value <= 0) continue;
                        fail(Violation::RUN_REACHED, "run " + std::to_string(r) + " of " + query + " reaches " +
                                                         game.bad + " at time " + number(time));
                        break;
                    }
                }
            }
        }
    }

    void reach()
    {
        const std::string query = "Pr[<=" + std::to_string(game.goalBound) + "](<> " + game.goal + ") under S";
        Answer answer;
        const protocol::SMCResult* result = played(query, answer);
        if (result == nullptr) return;
        // The interval must hold the least probability, within its width of 0.05.
        if (result->interval.upper < game.goalAtLeast || result->interval.lower < game.goalAtLeast - 0.05) {
            fail(Violation::ANSWER, query + " answers " + answer.text + ", below " + number(game.goalAtLeast));
        }
    }

    // Learning under S (its goal the game's learnGoal or goal; else what S avoids, which no
    // learning run may reach: the answer is F): the learner chooses among the moves of S
    // that runs may take, so learning stops at a time-lock only where S offers no move, as
    // Zeno behaviour only where S lets no time pass or the environment may move, and at a
    // broken invariant only where the environment's transition broke it.
    void learn()
    {
        const std::string goal = !game.learnGoal.empty() ? game.learnGoal : !game.goal.empty() ? game.goal : game.bad;
        const std::string query =
            "strategy L = minE(" + network.clockNames.front() + ") [<=10] {} -> {} : <> (" + goal + ") under S";
        base::RandomGenerator::setSeedCounter(seed);
        const Answer answer = model.check(query, 120);
        ++strategyCoverage.learned;
        if (answer.letter == 'F' || (answer.letter == 'T' && goal != game.bad)) return;
        // A learning whose runs take 100000 steps at one instant before the Zeno test stops
        // them may run out of time on a loaded machine: nothing to judge.
        if (answer.letter == 'L') {
            ++strategyCoverage.learningOutOfTime;
            return;
        }
        if (answer.letter == 'T') {
            fail(Violation::RUN_REACHED, query + " answers T: a learning run under S reaches what S avoids");
            return;
        }
        // The query gives the learner no features, so every state is one key to it: a move that
        // pays in some states (a wait for the opponent to reset the objective's clock) outranks
        // the goal's edge in all of them, and learning from the runs that reach the goal alone
        // cannot see that its own runs then never do. Saying so is its answer, no fault of S;
        // where the goal is what S avoids, a training run reached it, and that is one.
        if (answer.letter == 'E' && goal != game.bad && answer.text.rfind(LEARNING_MISSED_GOAL, 0) == 0) {
            ++strategyCoverage.learningMissedGoal;
            return;
        }
        ++strategyCoverage.learningStopped;
        if (answer.text == "Reached state with invalid invariant") {
            refused(query);
            return;
        }
        const bool timeLock = answer.text.rfind("Time-lock error", 0) == 0;
        const bool zeno = answer.text.rfind("Probably Zeno behavior", 0) == 0;
        if (!timeLock && !zeno) {
            fail(Violation::ANSWER, query + " answers " + answer.letter + " " + answer.text, answer.letter, query);
            return;
        }
        const std::unique_ptr<ConcreteState> at = stateOf(printedValuation(network, answer.text));
        if (at == nullptr) {
            fail(Violation::ANSWER, query + " stops in a state the law cannot read: " + answer.text, answer.letter,
                 query);
            return;
        }
        pipeline::StrategyInterface& strategy = *model.session.model_checker().getStrategies().at("S");
        if (timeLock) {
            if (const Edge* move = offeredMove(strategy, *at)) {
                fail(Violation::ANSWER,
                     query + " stops at a time-lock where S offers " + move->process->name + "." + move->source->name +
                         "->" + move->target->name + ": " + answer.text,
                     answer.letter, query);
            }
            return;
        }
        // Zeno behaviour of the environment's transitions (one of its edges may be taken now)
        // is the model's, whatever the learner does.
        if (environmentMayMove(*at)) return;
        double lower = 0;
        double upper = 0;
        const double measure = model.session.current_options().discretization;
        try {
            if (at->canDelay(nullptr) && strategy.delayInterval(*at, nullptr, lower, upper) && lower <= 2e-6 &&
                upper > measure) {
                fail(Violation::ANSWER,
                     query + " stops as Zeno behaviour where S lets " + number(upper) +
                         " time units pass: " + answer.text,
                     answer.letter, query);
            }
        } catch (const std::exception&) {
            // Outside the winning region: S offers nothing there.
        }
    }

    // Whether an edge of the environment other than a receiving one may be taken now in the
    // state.
    bool environmentMayMove(const ConcreteState& state)
    {
        return enabledEdge(state, false, [](Edge&) { return true; }) != nullptr;
    }

    // The concrete state of a valuation that an error printed: the initial state with its
    // locations, variables and clocks set; null when a name is not the network's.
    std::unique_ptr<ConcreteState> stateOf(const Valuation& v)
    {
        System& system = model.system();
        std::unique_ptr<ConcreteState> state = model.session.initial_concrete_state();
        if (v.locations.size() != system.layout().processes.size()) return nullptr;
        for (size_t p = 0; p < system.layout().processes.size(); ++p) {
            const std::string& named = v.locations[p];
            const Process& process = *system.layout().processes[p];
            const Location* found = nullptr;
            for (const Location* location : process.locations) {
                if (location != nullptr && named == process.name + "." + location->name) found = location;
            }
            if (found == nullptr) return nullptr;
            state->setLocation(static_cast<uint32_t>(p), const_cast<Location*>(found));
        }
        ConcreteEvalContext context(state.get());
        for (const auto& [name, value] : v.ints) {
            for (Variable* variable : system.layout().intVariables) {
                if (variable->getName() == name) variable->setValue(context, value);
            }
        }
        double* values = state->getClockValues().first;
        for (const auto& [name, value] : v.clocks) {
            for (const ClockVariable* clock : system.layout().clocks) {
                if (clock->getName() == name) values[static_cast<size_t>(clock->number)] = value;
            }
        }
        return state;
    }

    unsigned seed;
    const Game& game;
    const RandomNetwork& network;
    std::string store;
    Session model;
    std::map<std::string, bool> regions;
    std::vector<Violation> violations;
};

}  // namespace

std::vector<Violation> playInBothStores(unsigned seed, const Game& game, const RandomNetwork& names)
{
    std::vector<Violation> all;
    unsigned zeno[2] = {0, 0};
    for (const int store : {0, 1}) {
        StrategyPlay play(seed, game, names, store);
        const std::vector<Violation> found = play.check();
        zeno[store] = play.zenoStops;
        all.insert(all.end(), found.begin(), found.end());
    }
    if (zeno[1] > 0 && zeno[0] == 0) {
        Violation v;
        v.law = 6;
        v.kind = Violation::ANSWER;
        v.what = "store 1: " + std::to_string(zeno[1]) +
                 " queries under S stop as Zeno behaviour where store 0 plays every one clean";
        all.push_back(v);
    }
    if (!all.empty()) all.front().what += "\n  the game: " + game.xml;
    return all;
}

RandomNetwork asGame(unsigned seed, RandomNetwork network)
{
    std::mt19937 random(seed * 7919u + 13u);
    for (RandomNetwork::Process& process : network.processes) {
        for (RandomNetwork::Edge& edge : process.edges) edge.controllable = random() % 2 == 0;
    }
    return network;
}

std::vector<std::string> reachedLocations(const RandomNetwork& network, Session& symbolic)
{
    std::vector<std::string> candidates;
    for (const RandomNetwork::Process& process : network.processes) {
        for (size_t l = 1; l < process.locations.size(); ++l) {
            const std::string location = process.name + ".L" + std::to_string(l);
            if (symbolic.check("E<> " + location, 10).letter == 'T') candidates.push_back(location);
        }
    }
    return candidates;
}

void printStrategyCoverage()
{
    std::cout << "games " << strategyCoverage.games << ", won " << strategyCoverage.won << ": explorations "
              << strategyCoverage.explored << ", estimates " << strategyCoverage.estimated << ", simulations "
              << strategyCoverage.simulated << "; stopped by errors " << strategyCoverage.stopped << " times, "
              << strategyCoverage.refused << " of them at an invariant the environment broke; "
              << strategyCoverage.judged << " stops played again and judged against the strategy; "
              << strategyCoverage.learned << " learnings under it, " << strategyCoverage.learningStopped
              << " of them stopped by errors, " << strategyCoverage.learningOutOfTime << " out of time, "
              << strategyCoverage.learningMissedGoal << " whose learned strategies missed the goal; "
              << strategyCoverage.playsOutOfTime << " runs or simulations under S out of time\n";
}

}  // namespace engine_laws
