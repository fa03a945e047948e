// SMCTrainer: which steps are recorded, the samples an accepted or rejected run hands the
// learner, the indifference, the prediction mean and the exploration threshold.
#include "learning/smc_trainer.h"

#include "learning/tests/move_fixture.h"
#include "learning/tests/recording_strategy.h"
#include "model/concrete_eval_context.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using learning::SMCTrainer;
using learning::StateKey;
using learning_test::MoveFixture;
using learning_test::RecordingStrategy;
using learning_test::SampleCall;

constexpr uint64_t ALL_GREEDY = std::numeric_limits<uint64_t>::max();

struct SMCTrainerTest : MoveFixture
{
    Options options = learning_test::defaultOptions();
    std::shared_ptr<RecordingStrategy> learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
    SMCTrainer trainer{&options};
    std::shared_ptr<Expression> v{f.h.system, f.h.v};
    Edge& mine = edge(f.h.a, 1);
    Edge& theirs = edge(f.h.a, -2, false);

    SMCTrainerTest()
    {
        learned->setStateVariables({v}, {"v"});
        trainer.setStrategy(learned);
        trainer.setSamplingStrategy(learned);
        trainer.setObjective(v);
    }

    // A step at cost v = cost, the sampling strategy having chosen `choice`, taking `taken`.
    void step(int32_t cost, Edge* choice, Edge* taken = nullptr, bool waited = false)
    {
        ConcreteEvalContext ctx(&concrete);
        f.h.v->setValue(ctx, cost);
        learned->lastChoice.edge = choice;
        learned->waited = waited;
        Edge* const edges[] = {taken != nullptr ? taken : choice, nullptr};
        trainer.recordTransition(edges, concrete);
    }

    void accept(double value, uint64_t batchRuns = 200, uint64_t acceptedRuns = 0)
    {
        trainer.acceptRun(concrete, batchRuns, acceptedRuns, value);
    }
};

TEST_F(SMCTrainerTest, AnAcceptedRunFeedsItsStepsLastFirst)
{
    step(3, &mine);
    EXPECT_TRUE(learned->calls.empty());
    EXPECT_EQ(learned->lastChoice.edge, nullptr);  // the decision is consumed
    step(7, &mine);
    ASSERT_EQ(learned->calls.size(), 1u);
    const SampleCall online = learned->calls[0];
    EXPECT_TRUE(online.online);
    EXPECT_EQ(online.value, 4.0);
    EXPECT_EQ(online.from.values[0], 3.0);
    EXPECT_EQ(online.to.values[0], 7.0);
    EXPECT_EQ(online.action, learning::actionOf(&mine));
    EXPECT_EQ(online.word, learning::actionOf(&mine));
    EXPECT_EQ(online.delta, 0.0);

    accept(10.0);
    ASSERT_EQ(learned->calls.size(), 4u);
    struct Expected
    {
        bool online;
        double from;
        double to;  // NaN: the empty key
        double value;
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const Expected expected[] = {{true, 7, none, 3}, {false, 7, none, 3}, {false, 3, 7, 4}};
    for (size_t i = 0; i < 3; ++i) {
        const SampleCall& c = learned->calls[i + 1];
        const Expected& e = expected[i];
        EXPECT_EQ(c.online, e.online) << i;
        EXPECT_EQ(c.from.values[0], e.from) << i;
        if (std::isnan(e.to)) {
            EXPECT_EQ(c.to.length, 0u) << i;
            EXPECT_EQ(c.toPoint.length, 0u) << i;
        } else {
            EXPECT_EQ(c.to.values[0], e.to) << i;
        }
        EXPECT_EQ(c.value, e.value) << i;
        EXPECT_TRUE(c.actions.empty()) << "not Q-learning";
    }
    // D = {3, 4, 0}: spread (4 - 0) / 2; the samples of acceptance carry it.
    EXPECT_EQ(trainer.indifference, 2.0);
    EXPECT_EQ(learned->calls[1].delta, 0.0);
    EXPECT_EQ(learned->calls[2].delta, 2.0);
    EXPECT_EQ(learned->calls[3].delta, 2.0);
    EXPECT_TRUE(trainer.steps.empty());
}

TEST_F(SMCTrainerTest, EveryDecisionIsRecordedWhateverEndsIt)
{
    step(2, nullptr, &mine);  // no decision was made
    EXPECT_TRUE(trainer.steps.empty());
    step(1, &mine, &theirs);  // the opponent moved first: the decision counts all the same
    ASSERT_EQ(trainer.steps.size(), 1u);
    EXPECT_EQ(trainer.steps[0].chosen, &mine);
    EXPECT_EQ(trainer.steps[0].taken, &theirs);
    step(3, nullptr, &theirs, true);  // waiting is a decision, which the opponent ends
    ASSERT_EQ(trainer.steps.size(), 2u);
    EXPECT_EQ(trainer.steps[1].chosen, nullptr);
    EXPECT_EQ(trainer.steps[1].taken, &theirs);
    EXPECT_FALSE(learned->waited);
    EXPECT_EQ(trainer.steps[1].cost, 3.0);
}

// Told of each question the run loop asks, the trainer keeps a decision with the state it
// was taken in; the next transition, question or the run's end ends it.
TEST_F(SMCTrainerTest, ADecisionKeepsTheStateItWasTakenIn)
{
    ConcreteEvalContext ctx(&concrete);
    const auto at = [&](int32_t cost) {
        f.h.v->setValue(ctx, cost);
        return &concrete;
    };
    learned->waited = true;
    trainer.recordDecision(*at(3));
    EXPECT_FALSE(learned->waited);  // consumed at once
    EXPECT_TRUE(trainer.steps.empty());
    // Asked again where the wait ended, without a transition: the wait is a step of its own.
    learned->lastChoice.edge = &mine;
    trainer.recordDecision(*at(5));
    ASSERT_EQ(trainer.steps.size(), 1u);
    EXPECT_EQ(trainer.steps[0].cost, 3.0);
    EXPECT_EQ(trainer.steps[0].chosen, nullptr);
    EXPECT_EQ(trainer.steps[0].taken, nullptr);
    // The transition ends the edge move in the state it was chosen in, not the one it finds.
    Edge* const edges[] = {&mine, nullptr};
    trainer.recordTransition(edges, *at(9));
    ASSERT_EQ(trainer.steps.size(), 2u);
    EXPECT_EQ(trainer.steps[1].cost, 5.0);
    EXPECT_EQ(trainer.steps[1].state.values[0], 5.0);
    EXPECT_EQ(trainer.steps[1].taken, &mine);
    ASSERT_EQ(learned->calls.size(), 1u);
    EXPECT_EQ(learned->calls[0].value, 2.0);  // online, from the wait to the move
    // A question without a decision (one candidate) leaves nothing pending.
    trainer.recordDecision(*at(9));
    trainer.recordTransition(edges, *at(9));
    EXPECT_EQ(trainer.steps.size(), 2u);
    // A decision the run's end cut short counts with the run.
    learned->waited = true;
    trainer.recordDecision(*at(9));
    learned->calls.clear();
    accept(12.0);
    ASSERT_EQ(learned->calls.size(), 5u);
    EXPECT_TRUE(learned->calls[0].online);  // from the move to the cut wait
    EXPECT_EQ(learned->calls[0].value, 4.0);
    EXPECT_EQ(learned->calls[2].from.values[0], 9.0);  // the wait, to the end
    EXPECT_EQ(learned->calls[2].value, 3.0);
    EXPECT_EQ(learned->calls[2].action, 0u);
    // A rejected run and a new one drop what was pending.
    learned->waited = true;
    trainer.recordDecision(*at(1));
    trainer.beginRun(concrete, 0, 0);
    accept(12.0);
    EXPECT_EQ(learned->calls.size(), 5u);
}

TEST_F(SMCTrainerTest, ActionsAreRepresentatives)
{
    Edge& representative = edge(f.h.bLocation, 2);
    Edge& sibling = edge(f.h.a, 2);
    Edge& other = edge(f.h.a);
    Edge& plain = edge(f.h.a);
    std::shared_ptr<Edge> ofQ = model_testing::makeEdge(f.h.c, f.h.c, 0);
    ofQ->controllable = true;
    ofQ->actionNumber = 2;
    ofQ->setProcess(f.h.q.get());
    f.h.q->edges.push_back(ofQ);
    struct Case
    {
        Edge* chosen;
        Edge* taken;
        Edge* recordedChosen;
        Edge* recordedTaken;
    };
    const Case cases[] = {
        {&sibling, &mine, &representative, &mine},                // other actions
        {&sibling, ofQ.get(), &representative, &representative},  // one action in two processes
        {&other, &plain, &other, &other},                         // no label: one action
    };
    for (const Case& c : cases) {
        step(1, c.chosen, c.taken);
        EXPECT_EQ(trainer.steps.back().chosen, c.recordedChosen);
        EXPECT_EQ(trainer.steps.back().taken, c.recordedTaken);
        EXPECT_TRUE(trainer.steps.back().actions.empty());
    }

    learned->qLearning = true;
    step(1, &other, &other);
    std::vector<uint64_t> expected{learning::actionOf(nullptr), learning::actionOf(&mine),
                                   learning::actionOf(&representative), learning::actionOf(&other),
                                   learning::actionOf(&plain)};
    std::sort(expected.begin(), expected.end());
    // Waiting, mine, sibling, other and plain, by action: the opponent may move first.
    EXPECT_EQ(trainer.steps.back().actions, expected);
}

TEST_F(SMCTrainerTest, RejectedAndEmptyRuns)
{
    learned->explorationThreshold = 77;
    accept(5.0);
    EXPECT_TRUE(learned->calls.empty());
    EXPECT_EQ(trainer.indifferenceRuns, 0.0);
    EXPECT_EQ(trainer.predictionRuns, 0.0);
    EXPECT_EQ(learned->explorationThreshold, 77u);

    step(3, &mine);
    step(7, &mine);
    learned->calls.clear();
    trainer.rejectRun();
    ASSERT_EQ(learned->calls.size(), 1u);
    EXPECT_TRUE(learned->calls[0].online);
    EXPECT_TRUE(std::isnan(learned->calls[0].value));
    EXPECT_EQ(learned->calls[0].from.values[0], 7.0);
    EXPECT_TRUE(trainer.steps.empty());

    step(3, &mine);
    trainer.beginRun(concrete, 0, 0);
    EXPECT_TRUE(trainer.steps.empty());
}

TEST_F(SMCTrainerTest, ExplorationThreshold)
{
    struct Case
    {
        double lo;
        double hi;
        uint64_t batch;
        uint64_t accepted;
        double mean;
        uint64_t threshold;
    };
    const Case cases[] = {
        {0.5, 0.5, 200, 99, 5, 0},
        {0.5, 0.5, 200, 101, 5, ALL_GREEDY},
        {0.5, 0.5, 200, 100, 5, uint64_t{1} << 63},
        {0.25, 0.75, 200, 75, 40, 10},
        {0.25, 0.75, 200, 50, 40, 0},
        {0.25, 0.75, 200, 150, 40, 40},
        {0.0, 1.0, 10, 10, 1e30, ALL_GREEDY},  // beyond the unsigned range: clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SMCTrainer::threshold(c.mean, c.batch, c.accepted, c.lo, c.hi), c.threshold)
            << c.lo << " " << c.hi << " r = " << c.accepted;
    }

    // Through a run: the mean is the strategy's own count, 40 after one run.
    options.randomSearchLimit = 0.25;
    options.deterministicSearchLimit = 0.75;
    std::shared_ptr<learning::AbstractLearningStrategy> q = strategy<kavlin::QLearning<kavlin::SimpleRegressor>>();
    q->setStateVariables({v}, {"v"});
    dynamic_cast<learning::LearningStrategy<kavlin::QLearning<kavlin::SimpleRegressor>>&>(*q).predictions = 40;
    trainer.setStrategy(q);
    trainer.setSamplingStrategy(q);
    q->lastChoice.edge = &mine;
    Edge* const edges[] = {&mine, nullptr};
    trainer.recordTransition(edges, concrete);
    accept(5.0, 200, 75);
    EXPECT_EQ(trainer.predictionMean, 40.0);
    EXPECT_EQ(trainer.strategy()->explorationThreshold, 10u);

    // Runs steered by another strategy leave the learned one greedy.
    trainer.setStrategy(learned);
    trainer.setSamplingStrategy(std::make_shared<RecordingStrategy>(&f.system(), nullptr, false));
    trainer.samplingStrategy->lastChoice.edge = &mine;
    trainer.recordTransition(edges, concrete);
    accept(5.0, 200, 75);
    EXPECT_EQ(learned->explorationThreshold, ALL_GREEDY);
}

// A Q-learner counts its predictions in its own counter; the prediction mean reads that one.
TEST_F(SMCTrainerTest, PredictionMeanReadsTheStrategysOwnCount)
{
    auto q = std::make_shared<learning::LearningStrategy<kavlin::QLearning<kavlin::SimpleRegressor>>>(&f.system(),
                                                                                                      nullptr, false);
    q->setStateVariables({v}, {"v"});
    trainer.setStrategy(q);
    trainer.setSamplingStrategy(q);
    Edge& second = edge(f.h.a, 2);
    q->regressorOf(learning_test::key({2})).entries = learning_test::entries({{&mine, 1.0, 1, 0.0}});
    ConcreteEvalContext ctx(&concrete);
    f.h.v->setValue(ctx, 2);
    for (int i = 0; i < 5; ++i) {
        q->nextMove(concrete, 0.0);
    }
    EXPECT_EQ(q->predictions, 5u);
    EXPECT_EQ(q->predictionCount, 0u);
    q->lastChoice.edge = &second;
    Edge* const edges[] = {&second, nullptr};
    trainer.recordTransition(edges, concrete);
    accept(5.0);
    EXPECT_EQ(trainer.predictionMean, 5.0);
    // The sample reached the Q-learner: the step's key learned value 5 - 2.
    EXPECT_EQ(q->regressorOf(learning_test::key({2})).entries.size(), 2u);
}

TEST_F(SMCTrainerTest, IndifferenceIsSmoothedOverAtMostElevenRuns)
{
    for (int run = 0; run < 20; ++run) {
        step(3, &mine);
        step(7, &mine);
        accept(10.0);
        EXPECT_EQ(trainer.indifference, 2.0);
        EXPECT_LE(trainer.indifferenceRuns, 11.0);
    }
    EXPECT_EQ(trainer.indifferenceRuns, 11.0);
    // A spread of 4 (costs 3 and 11, final 11) moves it by (4 - 2) / 11.
    step(3, &mine);
    step(11, &mine);
    accept(11.0);
    EXPECT_DOUBLE_EQ(trainer.indifference, 2.0 + 2.0 / 11.0);

    trainer.reset();
    EXPECT_EQ(learned->forgets, 1);
    EXPECT_EQ(trainer.indifferenceRuns, 0.0);
    EXPECT_TRUE(trainer.interned.empty());
}

TEST_F(SMCTrainerTest, AClockObjectiveYieldsItsValue)
{
    trainer.setObjective(std::shared_ptr<Expression>(f.h.system, f.h.x));
    concrete.getClockValues().first[model_testing::SymbolicFixture::X] = 2.5;
    step(0, &mine);
    EXPECT_EQ(trainer.steps.at(0).cost, 2.5);
}

TEST_F(SMCTrainerTest, EqualKeysShareOneArrayUntilTheFlush)
{
    step(3, &mine);
    step(3, &mine);
    step(4, &mine);
    ASSERT_EQ(trainer.steps.size(), 3u);
    EXPECT_EQ(trainer.steps[0].state.values.get(), trainer.steps[1].state.values.get());
    EXPECT_NE(trainer.steps[0].state.values.get(), trainer.steps[2].state.values.get());
    EXPECT_EQ(trainer.interned.size(), 2u);  // the keys (3) and (4); no point variables
    accept(5.0);
    step(4, &mine);  // the next run of the batch shares them too
    EXPECT_EQ(trainer.steps[0].state.values.get(), trainer.interned.find(learning_test::key({4}))->values.get());
    trainer.flush();
    EXPECT_TRUE(trainer.interned.empty());
    EXPECT_EQ(learned->distributionUpdates, 1);
    EXPECT_EQ(trainer.predictionRuns, 0.0);
}

}  // namespace
