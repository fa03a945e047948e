// Filter trainers: the trainer chosen per learning method and --filter, the decisions they
// record, the values they offer, the plain flush, and the split flush that grows filter
// and cloud trees together (also after the driver replaced the strategy).
#include "learning/filter_trainer.h"

#include "learning/smc_trainer.h"
#include "learning/tests/move_fixture.h"
#include "learning/tests/recording_strategy.h"
#include "model/concrete_eval_context.h"

#include <string>
#include <tuple>
#include <vector>

namespace filter_trainer_test {
namespace {

using learning::FilterTrainer;
using learning::HeapFilter;
using learning::LearningStrategy;
using learning::SplitCloud;
using learning::SplitFilter;
using learning::SweepFilter;
using learning::Trainer;
using learning_test::MoveFixture;
using learning_test::RecordingStrategy;

constexpr uint32_t X = model_testing::SymbolicFixture::X;

TEST(MakeTrainer, ByMethodAndFilter)
{
    struct Case
    {
        int32_t method;
        uint64_t filter;
        const char* kind;
    };
    const Case cases[] = {
        {0, 1, "sweep"},      {2, 1, "sweep"}, {3, 1, "sweep"},       {0, 0, "heap"},
        {2, 2, "heap"},       {3, 0, "heap"},  {1, 1, "split sweep"}, {1, 0, "split heap"},
        {1, 2, "split heap"}, {4, 1, "smc"},   {5, 0, "smc"},         {-1, 2, "smc"},
    };
    for (const Case& c : cases) {
        Options options;
        options.learningMethod = static_cast<LearningMethod>(c.method);
        options.filter = static_cast<LearningFilter>(c.filter);
        const std::shared_ptr<Trainer> t = learning::makeTrainer(&options, true);
        std::string kind = "other";
        bool points = true;
        if (auto* p = dynamic_cast<FilterTrainer<SweepFilter>*>(t.get())) {
            kind = "sweep";
            points = p->recordPoints;
        } else if (auto* p = dynamic_cast<FilterTrainer<HeapFilter>*>(t.get())) {
            kind = "heap";
            points = p->recordPoints;
        } else if (dynamic_cast<FilterTrainer<SplitFilter<SweepFilter>>*>(t.get()) != nullptr) {
            kind = "split sweep";
        } else if (dynamic_cast<FilterTrainer<SplitFilter<HeapFilter>>*>(t.get()) != nullptr) {
            kind = "split heap";
        } else if (dynamic_cast<learning::SMCTrainer*>(t.get()) != nullptr) {
            kind = "smc";
        }
        EXPECT_EQ(kind, c.kind) << "method " << c.method << ", filter " << c.filter;
        EXPECT_EQ(points, c.method != 3) << "method " << c.method;
        EXPECT_EQ(t->learnedStrategy, nullptr);
    }
}

struct FilterTrainerTest : MoveFixture
{
    Options options = learning_test::defaultOptions();
    std::shared_ptr<RecordingStrategy> sampling = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
    std::shared_ptr<Expression> v{f.h.system, f.h.v};
    std::shared_ptr<Expression> m{f.h.system, f.h.m};
    std::shared_ptr<Expression> x{f.h.system, f.h.x};
    Edge& a = edge(f.h.a);
    Edge& b = edge(f.h.a);
    Edge& opponent = edge(f.h.a, -2, false);

    template <class T>
    void attach(Trainer& t, const std::shared_ptr<T>& learned)
    {
        t.setStrategy(learned);
        t.setSamplingStrategy(sampling);
        t.setObjective(m);
    }

    // A decision in the state with v = key, m = cost, x = point; choice taken alone, or with
    // `with` in the same transition.
    void decide(Trainer& t, Edge* choice, int32_t key, int32_t cost, double point = 0.0, Edge* with = nullptr)
    {
        ConcreteEvalContext ctx(&concrete);
        f.h.v->setValue(ctx, key);
        f.h.m->setValue(ctx, cost);
        concrete.getClockValues().first[X] = point;
        sampling->lastChoice.edge = choice;
        Edge* const edges[] = {choice != nullptr ? choice : &a, with, nullptr};
        t.recordTransition(edges, concrete);
    }

    std::shared_ptr<LearningStrategy<SplitCloud>> splitStrategy()
    {
        auto s = std::make_shared<LearningStrategy<SplitCloud>>(&f.system(), nullptr, false);
        s->setStateVariables({v}, {"v"});
        s->setPointVariables({x}, {"x"});
        return s;
    }

    // 11 decisions for a at x = 0 ... 10 and 10 for b at x = 20 ... 29 in state `key`,
    // accepted as one run each.
    void separable(Trainer& t, int32_t key)
    {
        for (int i = 0; i <= 10; ++i) {
            decide(t, &a, key, 0, i);
            t.acceptRun(concrete, 0, 0, 1.0);
        }
        for (int i = 20; i <= 29; ++i) {
            decide(t, &b, key, 0, i);
            t.acceptRun(concrete, 0, 0, 1.0);
        }
    }
};

TEST_F(FilterTrainerTest, OffersTheCostToGoLastFirst)
{
    struct Case
    {
        uint64_t filter;
        std::vector<double> offered;  // in the order of the offers
    };
    const Case cases[] = {{1, {4, 7}}, {0, {4, 7}}, {2, {9, 9}}};
    options.learningMethod = LearningMethod::COVARIANCE;
    for (const Case& c : cases) {
        options.filter = static_cast<LearningFilter>(c.filter);
        auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
        learned->setStateVariables({}, {});
        const std::shared_ptr<Trainer> t = learning::makeTrainer(&options, false);
        attach(*t, learned);
        decide(*t, &a, 0, 2);
        decide(*t, &b, 0, 5);
        t->acceptRun(concrete, 0, 0, 9.0);
        const std::vector<learning::FilterOffer>* offers = nullptr;
        if (c.filter == 1) {
            auto& ft = dynamic_cast<FilterTrainer<SweepFilter>&>(*t);
            EXPECT_TRUE(ft.records.empty());
            EXPECT_TRUE(ft.filters.empty());  // offered at the flush
            offers = &ft.offers;
        } else {
            offers = &dynamic_cast<FilterTrainer<HeapFilter>&>(*t).offers;
        }
        std::vector<double> values;
        std::vector<const Edge*> actions;
        for (const learning::FilterOffer& o : *offers) {
            values.push_back(o.value);
            actions.push_back(o.chosen);
        }
        EXPECT_EQ(values, c.offered) << "filter " << c.filter;
        EXPECT_EQ(actions, (std::vector<const Edge*>{&b, &a})) << "filter " << c.filter;
        t->flush();
        ASSERT_EQ(learned->filterUpdates.size(), 1u) << "filter " << c.filter;
        // Maximising, the heaps keep the better half of two: the larger value.
        const std::vector<learning::FilterSample>& kept = learned->filterUpdates[0].samples;
        ASSERT_EQ(kept.size(), c.filter == 1 ? 2u : 1u) << "filter " << c.filter;
        EXPECT_EQ(kept[0].value, c.filter == 0 ? 7.0 : c.filter == 2 ? 9.0 : 0.0) << "filter " << c.filter;
    }
}

// Decisions taken with one action in one state at one point are one decision: at the flush
// each is offered at the mean of what such decisions earned in the batch, and a move that
// gambles is ranked by its mean, not by its lucky runs.
TEST_F(FilterTrainerTest, EqualDecisionsAreOfferedAtTheirMeanValue)
{
    auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, true);
    learned->setStateVariables({v}, {"v"});
    learned->setPointVariables({x}, {"x"});
    FilterTrainer<HeapFilter> t(&options, true, true);  // minimising
    attach(t, learned);
    // In state 1 at x = 0: a earns 2 or 12 (mean 7), b always 5; at x = 1 a earns 3.
    for (const double value : {2.0, 12.0, 2.0, 12.0}) {
        decide(t, &a, 1, 0, 0.0);
        t.acceptRun(concrete, 0, 0, value);
    }
    for (int run = 0; run < 4; ++run) {
        decide(t, &b, 1, 0, 0.0);
        t.acceptRun(concrete, 0, 0, 5.0);
    }
    decide(t, &a, 1, 0, 1.0);
    t.acceptRun(concrete, 0, 0, 3.0);
    // The same decision in state 2 is another one.
    decide(t, &a, 2, 0, 0.0);
    t.acceptRun(concrete, 0, 0, 20.0);
    t.flush();
    ASSERT_EQ(learned->filterUpdates.size(), 2u);
    for (const learning_test::FilterUpdate& u : learned->filterUpdates) {
        std::vector<std::pair<const Edge*, double>> kept;
        for (const learning::FilterSample& sample : u.samples) {
            kept.emplace_back(sample.action, sample.value);
        }
        if (u.key.values[0] == 2.0) {
            EXPECT_TRUE(kept.empty());  // one offered: half of it is nothing
            continue;
        }
        // x = 0, met eight times, teaches its best move: b (a averages 7), as often as it was
        // met; a at x = 1, met once, goes through the heap, where half of one is nothing.
        EXPECT_EQ(kept, (std::vector<std::pair<const Edge*, double>>(8, {&b, 5})));
    }
    EXPECT_TRUE(t.offers.empty());
}

// A wait whose run decides next at another decision point is valued by what accrued until
// there and the best mean earned from there, not by the move the exploring run happened to
// take there. Minimising in state 1: at x = 0, b earns 6 and waiting lets the opponent end the
// run at 10 or leads to x = 1, where a earns 2 and b 6. By the runs, waiting averages
// (2 + 6 + 10) / 3 = 6, no better than b; valued by a at x = 1 it is worth (2 + 2 + 10) / 3.
TEST_F(FilterTrainerTest, AWaitIsValuedByTheBestMoveWhereItLeads)
{
    auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, true);
    learned->setStateVariables({v}, {"v"});
    learned->setPointVariables({x}, {"x"});
    FilterTrainer<HeapFilter> t(&options, true, true);
    attach(t, learned);
    const auto wait = [&](double point) {
        sampling->waited = true;
        decide(t, nullptr, 1, 0, point);
    };
    for (Edge* then : {&a, &b}) {
        wait(0.0);
        decide(t, then, 1, 0, 1.0);
        t.acceptRun(concrete, 0, 0, then == &a ? 2.0 : 6.0);
    }
    wait(0.0);
    t.acceptRun(concrete, 0, 0, 10.0);
    for (int run = 0; run < 3; ++run) {
        decide(t, &b, 1, 0, 0.0);
        t.acceptRun(concrete, 0, 0, 6.0);
    }
    t.flush();
    ASSERT_EQ(learned->filterUpdates.size(), 1u);
    std::vector<std::pair<const Edge*, double>> kept;
    for (const learning::FilterSample& sample : learned->filterUpdates[0].samples) {
        kept.emplace_back(sample.action, sample.value);
    }
    // Both points were met more than once: each teaches its best move, a at x = 1 and waiting
    // at x = 0, as often as the state's most met point (x = 0, six times).
    const double waiting = 14.0 / 3;
    std::vector<std::pair<const Edge*, double>> expected(6, {&a, 2});
    expected.insert(expected.end(), 6, {nullptr, waiting});
    EXPECT_EQ(kept, expected);
}

// A wait for the opponent leads to a decision point met once (the opponent's time, a clock
// among the points, differs from run to run), where the one run says only what its exploring
// move did: the wait is valued by the best mean that a move of the state it leads to earned
// over all its points. Maximising: in state 1 at x = 0, b earns 3; waiting leads to state 2
// at x = 0.5, 1.5 or 2.5, where the runs took a (1), b (4) and a (1). By the runs waiting
// averages 2, worse than b; by b, the best move of state 2, it is worth 4.
TEST_F(FilterTrainerTest, AWaitForTheOpponentIsValuedByTheBestMoveOfTheStateItLeadsTo)
{
    auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
    learned->setStateVariables({v}, {"v"});
    learned->setPointVariables({x}, {"x"});
    FilterTrainer<HeapFilter> t(&options, false, true);
    attach(t, learned);
    const std::pair<Edge*, double> after[] = {{&a, 0.5}, {&b, 1.5}, {&a, 2.5}};
    for (const auto& [then, point] : after) {
        sampling->waited = true;
        decide(t, nullptr, 1, 0, 0.0);
        decide(t, then, 2, 0, point);
        t.acceptRun(concrete, 0, 0, then == &a ? 1.0 : 4.0);
    }
    for (int run = 0; run < 3; ++run) {
        decide(t, &b, 1, 0, 0.0);
        t.acceptRun(concrete, 0, 0, 3.0);
    }
    t.flush();
    ASSERT_EQ(learned->filterUpdates.size(), 2u);
    for (const learning_test::FilterUpdate& u : learned->filterUpdates) {
        if (u.key.values[0] != 1.0) {
            continue;
        }
        std::vector<std::pair<const Edge*, double>> kept;
        for (const learning::FilterSample& sample : u.samples) {
            kept.emplace_back(sample.action, sample.value);
        }
        // x = 0, met six times, teaches the wait, as often as it was met.
        EXPECT_EQ(kept, (std::vector<std::pair<const Edge*, double>>(6, {nullptr, 4})));
    }
}

// Where the batch met a decision point more than once, its best move is what the state
// learns there, however its value compares with the state's other points, and every such
// point weighs as much as the state's most met one. Maximising in state 1: at x = 0, met six
// times, a earns 10 and b 8; at x = 5, met twice, b earns 4 and a 2. Ranked by value, the
// better half (four of eight) held a at x = 0 alone, and the point x = 5 taught nothing. The
// naive cloud's trainer, without points, still keeps the better half (a's mean over both
// points, 8.4, four times).
TEST_F(FilterTrainerTest, EachPointMetAgainTeachesItsBestMoveAlike)
{
    struct Case
    {
        bool points;
        std::vector<std::pair<const Edge*, double>> kept;
    };
    std::vector<std::pair<const Edge*, double>> settled(6, {&b, 4});
    settled.insert(settled.end(), 6, {&a, 10});
    const Case cases[] = {{true, settled}, {false, std::vector<std::pair<const Edge*, double>>(4, {&a, 42.0 / 5})}};
    for (const Case& c : cases) {
        auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
        learned->setStateVariables({v}, {"v"});
        learned->setPointVariables({x}, {"x"});
        FilterTrainer<HeapFilter> t(&options, false, c.points);
        attach(t, learned);
        const std::tuple<Edge*, double, double> decisions[] = {{&b, 5, 4}, {&a, 5, 2},  {&a, 0, 10}, {&a, 0, 10},
                                                               {&b, 0, 8}, {&a, 0, 10}, {&b, 0, 8},  {&a, 0, 10}};
        for (const auto& [move, point, value] : decisions) {
            decide(t, move, 1, 0, point);
            t.acceptRun(concrete, 0, 0, value);
        }
        t.flush();
        ASSERT_EQ(learned->filterUpdates.size(), 1u);
        std::vector<std::pair<const Edge*, double>> kept;
        for (const learning::FilterSample& sample : learned->filterUpdates[0].samples) {
            kept.emplace_back(sample.action, sample.value);
        }
        EXPECT_EQ(kept, c.kept) << (c.points ? "points" : "no points");
        EXPECT_TRUE(t.offers.empty());
    }
}

TEST_F(FilterTrainerTest, GlobalHeapGivesEverySampleTheRunsValueInTheSplitTrainer)
{
    options.filter = LearningFilter::GLOBAL_HEAP;
    options.learningMethod = LearningMethod::SPLITTING;
    auto learned = splitStrategy();
    const std::shared_ptr<Trainer> t = learning::makeTrainer(&options, false);
    attach(*t, learned);
    decide(*t, &a, 3, 2, 1.0);
    decide(*t, &b, 3, 5, 2.0);
    auto& ft = dynamic_cast<FilterTrainer<SplitFilter<HeapFilter>>&>(*t);
    EXPECT_EQ(ft.records[0].cost, 0.0);
    t->acceptRun(concrete, 0, 0, 9.0);
    ASSERT_EQ(ft.offers.size(), 2u);
    EXPECT_EQ(ft.offers[0].value, 9.0);
    EXPECT_EQ(ft.offers[1].value, 9.0);
    t->flush();
    // Too few to split: the leaf keeps the better half of its two samples.
    const auto& root = ft.filters.at(learning_test::key({3}));
    ASSERT_EQ(root.samples().size(), 1u);
    EXPECT_EQ(root.samples()[0].value, 9.0);
    EXPECT_EQ(root.cloud, &learned->regressors[learned->keyIndex.at(learning_test::key({3}))]);
}

TEST_F(FilterTrainerTest, WhatIsRecorded)
{
    auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
    learned->setStateVariables({v}, {"v"});
    learned->setPointVariables({x}, {"x"});
    FilterTrainer<HeapFilter> t(&options, false, true);
    attach(t, learned);

    // No decision: nothing.
    decide(t, nullptr, 1, 0);
    EXPECT_TRUE(t.records.empty());
    // A decision that the opponent's move ended counts all the same.
    decide(t, &a, 1, 0, 0.0, &opponent);
    ASSERT_EQ(t.records.size(), 1u);
    EXPECT_EQ(t.records[0].chosen, &a);
    EXPECT_EQ(sampling->lastChoice.edge, nullptr);
    // Waiting is a decision.
    sampling->waited = true;
    decide(t, nullptr, 1, 4, 2.5);
    ASSERT_EQ(t.records.size(), 2u);
    EXPECT_FALSE(sampling->waited);
    EXPECT_EQ(t.records[1].chosen, nullptr);
    EXPECT_EQ(t.records[1].cost, 4.0);
    EXPECT_EQ(t.records[1].state.values[0], 1.0);
    EXPECT_EQ(t.records[1].point.values[0], 2.5);
    EXPECT_EQ(t.records[0].state.values.get(), t.records[1].state.values.get());  // interned

    // Told of the question, the trainer keeps the decision with the state it was taken in,
    // until the next question or transition.
    ConcreteEvalContext ctx(&concrete);
    const auto at = [&](int32_t cost, double point) {
        f.h.m->setValue(ctx, cost);
        concrete.getClockValues().first[X] = point;
        return &concrete;
    };
    sampling->waited = true;
    t.recordDecision(*at(6, 1.0));
    EXPECT_EQ(t.records.size(), 2u);
    t.recordDecision(*at(7, 3.0));  // asked again where the wait ended: no decision now
    ASSERT_EQ(t.records.size(), 3u);
    EXPECT_EQ(t.records[2].cost, 6.0);
    EXPECT_EQ(t.records[2].point.values[0], 1.0);
    sampling->lastChoice.edge = &b;
    t.recordDecision(*at(7, 3.0));
    Edge* const edges[] = {&b, nullptr};
    t.recordTransition(edges, *at(8, 5.0));
    ASSERT_EQ(t.records.size(), 4u);
    EXPECT_EQ(t.records[3].chosen, &b);
    EXPECT_EQ(t.records[3].point.values[0], 3.0);
    // The run's end counts a decision it cut short.
    sampling->waited = true;
    t.recordDecision(*at(9, 5.0));
    t.acceptRun(concrete, 0, 0, 10.0);
    ASSERT_EQ(t.offers.size(), 5u);
    EXPECT_EQ(t.offers[0].chosen, nullptr);
    EXPECT_EQ(t.offers[0].value, 1.0);

    // A rejected run, and one that begins, offer nothing of what was recorded or pending.
    decide(t, &a, 1, 0);
    sampling->waited = true;
    t.recordDecision(concrete);
    t.rejectRun();
    EXPECT_TRUE(t.records.empty());
    sampling->waited = true;
    t.recordDecision(concrete);
    t.beginRun(concrete, 0, 0);
    t.acceptRun(concrete, 0, 0, 1.0);
    EXPECT_EQ(t.offers.size(), 5u);

    // Without points for the naive clouds; without state values nothing is kept, but the
    // decision is consumed.
    FilterTrainer<HeapFilter> naive(&options, false, false);
    attach(naive, learned);
    decide(naive, &a, 1, 0, 3.0);
    EXPECT_EQ(naive.records.at(0).point.length, 0u);
    auto keyless = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
    attach(naive, keyless);
    decide(naive, &a, 1, 0);
    EXPECT_EQ(naive.records.size(), 1u);
    EXPECT_EQ(sampling->lastChoice.edge, nullptr);
}

TEST_F(FilterTrainerTest, PlainFlushTeachesEveryStateAndEmptiesTheFilters)
{
    auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, true);
    learned->setStateVariables({v}, {"v"});
    FilterTrainer<HeapFilter> t(&options, true, true);
    attach(t, learned);
    for (int run = 0; run < 3; ++run) {
        decide(t, &a, 1, run);
        decide(t, &b, 2, 0);
        t.acceptRun(concrete, 0, 0, 10.0);
    }
    t.flush();
    ASSERT_EQ(learned->filterUpdates.size(), 2u);
    for (const learning_test::FilterUpdate& u : learned->filterUpdates) {
        // Three offered, finish keeps the better half (minimising): one. In state 1 the three
        // decisions are one (same action, same point), valued at its mean (10 + 9 + 8) / 3.
        ASSERT_EQ(u.samples.size(), 1u);
        EXPECT_EQ(u.samples[0].value, u.key.values[0] == 1.0 ? 9.0 : 10.0);
    }
    EXPECT_TRUE(t.filters.empty());
    EXPECT_FALSE(t.interned.empty());
    t.reset();
    EXPECT_EQ(learned->forgets, 1);
    EXPECT_TRUE(t.interned.empty());
}

// Leaves are split by mismatch, at most half of them when more than 5 are listed, 2 of 3 to
// 5, all of 1 or 2.
TEST_F(FilterTrainerTest, SplitFlushQuota)
{
    struct Case
    {
        int32_t leaves;
        int splits;
    };
    const Case cases[] = {{7, 3}, {4, 2}, {2, 2}, {1, 1}};
    for (const Case& c : cases) {
        auto learned = splitStrategy();
        FilterTrainer<SplitFilter<SweepFilter>> t(&options, false, true);
        attach(t, learned);
        for (int32_t key = 0; key < c.leaves; ++key) {
            separable(t, key);
        }
        t.flush();
        int splits = 0;
        for (const SplitCloud& cloud : learned->regressors) {
            splits += cloud.isLeaf() ? 0 : 1;
        }
        EXPECT_EQ(splits, c.splits) << c.leaves << " leaves";
        EXPECT_EQ(t.filters.size(), static_cast<size_t>(c.leaves));
        // Leaves left over were finished and taught their cloud leaf.
        for (const auto& [key, root] : t.filters) {
            const SplitCloud& cloud = learned->regressors[learned->keyIndex.at(key)];
            EXPECT_EQ(root.isLeaf(), cloud.isLeaf());
            if (cloud.isLeaf()) {
                EXPECT_EQ(cloud.counts.size(), 2u);
            }
        }
    }
}

TEST_F(FilterTrainerTest, SplitLeavesKeepTheirSamplesIntoTheNextBatch)
{
    auto learned = splitStrategy();
    FilterTrainer<SplitFilter<SweepFilter>> t(&options, false, true);
    attach(t, learned);
    for (int i = 0; i < 12; ++i) {
        decide(t, i % 2 == 0 ? &a : &b, 1, 0, i);
        t.acceptRun(concrete, 0, 0, 1.0);
    }
    t.flush();  // 12 samples: too few to split; the cloud leaf learns
    const auto& root = t.filters.at(learning_test::key({1}));
    EXPECT_EQ(root.samples().size(), 12u);
    for (int i = 0; i < 12; ++i) {
        decide(t, i % 2 == 0 ? &a : &b, 1, 0, 20 + i);
        t.acceptRun(concrete, 0, 0, 1.0);
    }
    EXPECT_EQ(t.offers.size(), 12u);
    t.flush();  // 24 samples in the leaf: enough to split
    EXPECT_FALSE(learned->regressors[1].isLeaf());
}

// The driver replaces the strategy by a copy of an earlier one, whose cloud trees are
// shallower: the trees built against the former strategy are dropped.
TEST_F(FilterTrainerTest, AReplacedStrategyGetsTreesOfItsOwn)
{
    auto learned = splitStrategy();
    learned->indexOf(learning_test::key({1}));
    std::shared_ptr<learning::AbstractLearningStrategy> earlier = learned->copy();
    FilterTrainer<SplitFilter<HeapFilter>> t(&options, false, true);
    attach(t, learned);
    separable(t, 1);
    separable(t, 1);
    separable(t, 1);
    t.flush();
    ASSERT_FALSE(learned->regressors[1].isLeaf());
    ASSERT_FALSE(t.filters.at(learning_test::key({1})).isLeaf());

    auto restored = std::shared_ptr<LearningStrategy<SplitCloud>>(
        static_cast<LearningStrategy<SplitCloud>*>(earlier->copy().release()));
    t.setStrategy(restored);
    decide(t, &a, 2, 0);
    t.acceptRun(concrete, 0, 0, 1.0);
    t.flush();
    EXPECT_EQ(t.filters.size(), 1u);  // key 1's tree went with the former strategy
    EXPECT_FALSE(t.filters.contains(learning_test::key({1})));
    separable(t, 1);
    separable(t, 1);
    separable(t, 1);
    t.flush();
    const auto& root = t.filters.at(learning_test::key({1}));
    EXPECT_EQ(root.cloud, &restored->regressors[1]);
    EXPECT_FALSE(restored->regressors[1].isLeaf());
    EXPECT_FALSE(root.isLeaf());
    EXPECT_EQ(root.low->cloud, restored->regressors[1].low.get());
}

}  // namespace
}  // namespace filter_trainer_test
