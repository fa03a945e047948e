// Filter trainers: the trainer chosen per learning method and --filter, the decisions they
// record, the values they offer, the plain flush, and the split flush that grows filter
// and cloud trees together (also after the driver replaced the strategy).
#include "learning/filter_trainer.h"

#include "learning/smc_trainer.h"
#include "learning/tests/move_fixture.h"
#include "learning/tests/recording_strategy.h"
#include "model/concrete_eval_context.h"

#include <string>
#include <vector>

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
    struct Case {
        int32_t method;
        uint64_t filter;
        const char* kind;
    };
    const Case cases[] = {
        {0, 1, "sweep"}, {2, 1, "sweep"}, {3, 1, "sweep"}, {0, 0, "heap"}, {2, 2, "heap"},
        {3, 0, "heap"},  {1, 1, "split sweep"}, {1, 0, "split heap"}, {1, 2, "split heap"},
        {4, 1, "smc"},   {5, 0, "smc"},   {-1, 2, "smc"},
    };
    for (const Case& c : cases) {
        Options options;
        options.learningMethod = c.method;
        options.filter = c.filter;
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

struct FilterTrainerTest : MoveFixture {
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
    struct Case {
        uint64_t filter;
        std::vector<double> offered;  // the state's filter, in its order
    };
    // Sweep filters keep the order of offers; heap filters sort, best (largest) first.
    const Case cases[] = {{1, {4, 7}}, {0, {7, 4}}, {2, {9, 9}}};
    options.learningMethod = 0;
    for (const Case& c : cases) {
        options.filter = c.filter;
        auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
        learned->setStateVariables({}, {});
        const std::shared_ptr<Trainer> t = learning::makeTrainer(&options, false);
        attach(*t, learned);
        decide(*t, &a, 0, 2);
        decide(*t, &b, 0, 5);
        t->acceptRun(concrete, 0, 0, 9.0);
        std::vector<double> values;
        std::vector<const Edge*> actions;
        if (c.filter == 1) {
            auto& ft = dynamic_cast<FilterTrainer<SweepFilter>&>(*t);
            ASSERT_EQ(ft.filters.size(), 1u);
            EXPECT_TRUE(ft.records.empty());
            for (const learning::FilterSample& s : ft.filters.begin()->second.samples()) {
                values.push_back(s.value);
                actions.push_back(s.action);
            }
            EXPECT_EQ(actions, (std::vector<const Edge*>{&b, &a}));
        } else {
            auto& ft = dynamic_cast<FilterTrainer<HeapFilter>&>(*t);
            ASSERT_EQ(ft.filters.size(), 1u);
            for (const learning::FilterSample& s : ft.filters.begin()->second.samples()) {
                values.push_back(s.value);
            }
            if (c.filter == 2) {
                EXPECT_EQ(ft.filters.begin()->second.offered, 2u);
            }
        }
        EXPECT_EQ(values, c.offered) << "filter " << c.filter;
    }
}

TEST_F(FilterTrainerTest, GlobalHeapGivesEverySampleTheRunsValueInTheSplitTrainer)
{
    options.filter = 2;
    options.learningMethod = 1;
    auto learned = splitStrategy();
    const std::shared_ptr<Trainer> t = learning::makeTrainer(&options, false);
    attach(*t, learned);
    decide(*t, &a, 3, 2, 1.0);
    decide(*t, &b, 3, 5, 2.0);
    auto& ft = dynamic_cast<FilterTrainer<SplitFilter<HeapFilter>>&>(*t);
    EXPECT_EQ(ft.records[0].cost, 0.0);
    t->acceptRun(concrete, 0, 0, 9.0);
    const auto& root = ft.filters.at(learning_test::key({3}));
    ASSERT_EQ(root.samples().size(), 2u);
    EXPECT_EQ(root.samples()[0].value, 9.0);
    EXPECT_EQ(root.samples()[1].value, 9.0);
    EXPECT_EQ(root.cloud, &learned->regressors[learned->keyIndex.at(learning_test::key({3}))]);
}

TEST_F(FilterTrainerTest, WhatIsRecorded)
{
    auto learned = std::make_shared<RecordingStrategy>(&f.system(), nullptr, false);
    learned->setStateVariables({v}, {"v"});
    learned->setPointVariables({x}, {"x"});
    FilterTrainer<HeapFilter> t(&options, false, true);
    attach(t, learned);

    // An uncontrollable edge among controllable ones: nothing, the decision stays.
    decide(t, &a, 1, 0, 0.0, &opponent);
    EXPECT_TRUE(t.records.empty());
    EXPECT_EQ(sampling->lastChoice.edge, &a);
    // No decision: nothing.
    decide(t, nullptr, 1, 0);
    EXPECT_TRUE(t.records.empty());
    // Waiting is a decision.
    sampling->waited = true;
    decide(t, nullptr, 1, 4, 2.5);
    ASSERT_EQ(t.records.size(), 1u);
    EXPECT_FALSE(sampling->waited);
    EXPECT_EQ(t.records[0].chosen, nullptr);
    EXPECT_EQ(t.records[0].cost, 4.0);
    EXPECT_EQ(t.records[0].state.values[0], 1.0);
    EXPECT_EQ(t.records[0].point.values[0], 2.5);
    // Both edges controllable.
    decide(t, &a, 1, 0, 0.0, &b);
    EXPECT_EQ(t.records.size(), 2u);
    EXPECT_EQ(t.records[0].state.values.get(), t.records[1].state.values.get());  // interned

    // A rejected run offers nothing.
    t.rejectRun();
    EXPECT_TRUE(t.records.empty());
    t.acceptRun(concrete, 0, 0, 1.0);
    EXPECT_TRUE(t.filters.empty());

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
        // Three offered, finish keeps the better half (minimising): the smallest.
        ASSERT_EQ(u.samples.size(), 1u);
        EXPECT_EQ(u.samples[0].value, u.key.values[0] == 1.0 ? 8.0 : 10.0);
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
    struct Case {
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
    EXPECT_EQ(root.samples().size(), 24u);
    t.flush();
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
    EXPECT_EQ(t.filters.size(), 1u);  // key 1's tree went with the former strategy
    EXPECT_FALSE(t.filters.contains(learning_test::key({1})));
    separable(t, 1);
    separable(t, 1);
    separable(t, 1);
    const auto& root = t.filters.at(learning_test::key({1}));
    EXPECT_TRUE(root.isLeaf());
    EXPECT_EQ(root.cloud, &restored->regressors[1]);
    t.flush();
    EXPECT_FALSE(restored->regressors[1].isLeaf());
    EXPECT_FALSE(t.filters.at(learning_test::key({1})).isLeaf());
    EXPECT_EQ(t.filters.at(learning_test::key({1})).low->cloud, restored->regressors[1].low.get());
}

}  // namespace
