// ZarnModelChecker, the model checker of every session: it takes the games, the strategy
// learning and the strategies loaded and saved (`query::runsOnGameSolver`) itself and hands
// every other query to ModelChecker.
// Its setup adds the game part to the search plan (the factories of the game stages and
// waiting lists of the options, games/game_plan.h), which applying the plan registers. For a
// control query it prepares the game graph (or reuses the one kept from the previous query),
// runs the solver filter of the objective from the initial state, keeps the strategy of a won
// game and phrases the result message.
//
// Between queries it keeps the game graph (only with --reuse-statespace, after a game of
// types 14-23), the strategy of the last won game or learning query, the strategy of the
// last partially observable game and the optimal time a time-optimal game reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "checker/model_checker.h"
#include "pipeline/stage.h"

namespace games_testing {
struct ZarnModelCheckerAccess;
}

namespace zarn {

class POStrategy;
class ZarnStateSet;

// The sink of a game solver's integer output: a value (the optimal time) is written to kept;
// a value or the end without one stops the solver.
class ZarnStopSink : public pipeline::Sink<int>
{
public:
    ZarnStopSink(int32_t& kept, pipeline::Connectable& root) : kept(kept), root(root) {}
    bool put(int* value) override;

    bool stopped = false;

private:
    int32_t& kept;
    pipeline::Connectable& root;
};

class ZarnModelChecker : public checker::ModelChecker
{
public:
    // The message keys of game results; the client translates them.
    static constexpr const char* INFO_PLAY = "$v_gameInfoPlay\n";
    static constexpr const char* INFO_COUNTER_PLAY = "$v_gameInfoCounterPlay\n";
    static constexpr const char* OPTIMAL_TIME = "$v_gameOptimalTime ";
    static constexpr const char* LIMIT_OPTIMAL_TIME = "$v_gameLimitOptimalTime ";

    ZarnModelChecker(QORL::Document& document, const Options& options);
    ~ZarnModelChecker() override;

    // Raises the extrapolation bounds of the clock after the ordinary ones for time-optimal
    // and learning queries and prepares as ModelChecker does, with the game part in the plan.
    void setup(const ExtrapolationInfo& bounds, bool allowLU) override;
    // Drops the game graph, the partially observable strategy and the optimal time.
    void release() override;
    CheckResult check() override;
    // The game message of the last result (an optimal time only once), else ModelChecker's.
    std::string getMessage() override;
    // A ZarnPropertyBuilder over the document and the compiled system.
    std::shared_ptr<PropertyBuilder> makePropertyBuilder() override;
    // The compiled pairs of game and strategy queries, read by position; others as
    // ModelChecker compiles them.
    void compileProperty(AbstractJob& target) override;
    // The strategy of the query just checked: of a partially observable game its own (which
    // can only be written), else the last won game's or the learned one.
    std::shared_ptr<pipeline::StrategyInterface> getLastStrategy() override;
    // The strategy named by the job's first "under" entry; none without one. A name under
    // which no strategy is kept: the located CompileError of subjectedStrategy.
    std::shared_ptr<pipeline::StrategyInterface> findStrategy(const AbstractJob& target) override;

    // The strategy the job imitates; none when it imitates none (see imitatedStrategy).
    std::shared_ptr<pipeline::StrategyInterface> findImitatedStrategy(const AbstractJob& target);

    // Writes the strategy to the file at path (created or emptied); true, or throws: Bug when
    // there is no strategy (the file is not touched), std::system_error when the file cannot
    // be opened or written.
    bool writeStrategy(const std::string& path, const std::shared_ptr<pipeline::StrategyInterface>& strategy);
    // Reads the strategy file the job names with the job's state and point variables; the
    // strategy read becomes lastStrategy. Whether there is one. A failure leaves lastStrategy.
    bool loadStrategy(const AbstractJob& target);

protected:
    // The game part of every plan (games/game_plan.h).
    std::optional<checker::GamePlan> planGame(const checker::SearchPlan& search) const override;
    // The backward stages, the game graph and the waiting lists of the plan's game part.
    void registerGameStages(const checker::GamePlan& game) override;

private:
    // Tests reach the fields through this one accessor (games/tests/zarn_model_checker_access.h).
    friend struct games_testing::ZarnModelCheckerAccess;

    // Runs the solver filter it takes over from the initial state. keepGraph: the graph may
    // survive the query (with --reuse-statespace); exploreAll: every node is explored when
    // all strategies are asked for; buchi: the objective is a Büchi one.
    CheckResult solveGame(std::unique_ptr<pipeline::Filter<SymbolicState, int>> filter, bool keepGraph, bool exploreAll,
                          bool buchi);
    // unreachable: plain reachability settled the game (sent to the solver as
    // "zarn:POUNREACHABLE").
    CheckResult solvePartialObservation(std::unique_ptr<pipeline::Filter<SymbolicState, int>> filter, bool unreachable);
    CheckResult learnStrategy();
    // Makes the game graph unless one is kept.
    void prepareGameGraph();
    // Whether plain reachability settles the partially observable game of the job: no
    // reachable state is one to avoid (safety, weak until) or in the goal (reachability,
    // until). False where the search could miss a state (bit-state hashing, random walks,
    // zones widened past what the model's difference constraints tell apart) or need not end
    // (no extrapolation), for stop-watches (which the solver refuses), and for a won safety
    // game whose strategy the query names: that strategy is read from every set the solver
    // makes. A model fault met on the way leaves the game to the solver; a client's
    // interrupt passes on.
    bool settledByReachability();
    // Whether a state of the goal is reachable from the initial state: the checker's root
    // over every move, without telemetry.
    bool reachable(const std::shared_ptr<Expression>& goal);
    // The file a strategy query names: the document's string constant at the index its
    // first compiled pair gives.
    std::string strategyPath(const AbstractJob& target);

    // The game being checked is a testing game (E<> control:), whose strategy cooperates.
    bool testingGame = false;
    // The verdict of the last game or strategy query.
    bool lastWon = false;
    // The objective of the game being checked is safety or weak until (the controller avoids);
    // the solvers receive it as the integer "zarn:ZARNDEFAULTSEARCH", 1 for safety.
    bool safetyGame = false;
    // The game graph, kept between queries only with --reuse-statespace.
    std::shared_ptr<ZarnStateSet> gameGraph;
    // The strategy of the last partially observable game, if it keeps one.
    std::shared_ptr<POStrategy> poStrategy;
    // The strategy of the last won game, of the last learning query or the one loaded.
    std::shared_ptr<pipeline::StrategyInterface> lastStrategy;
    // The optimal time a time-optimal game reported; -1 for none (getMessage reads it once).
    int32_t optimalTime = -1;
    // The warning of the last loadStrategy query about the model's edges that no action of its
    // file names; getMessage adds it to that query's message.
    std::string loadWarning;
    // Partially observable games are first searched for a reachable state that decides them
    // (settledByReachability); the tests turn it off to compare with the solver alone.
    bool settleByReachability = true;
    // Partially observable games leave unexplored the sets an undecided set stands for
    // ("zarn:POOPENCOVERS"); the tests turn it off to compare with every set explored.
    bool openCovers = true;
};

}  // namespace zarn
