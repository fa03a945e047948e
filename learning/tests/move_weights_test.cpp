// Weighing candidate moves: predict over the eight regressor kinds (exploration weights for
// the Q- and M-learners, cloud weights for the clouds), looked up by each move's action.
#include "learning/tests/move_fixture.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace move_weights_test {
namespace {

using learning::CandidateMoves;
using learning::LearningStrategy;
using learning::NaiveCloud;
using learning_test::MoveFixture;
using QSimple = kavlin::QLearning<kavlin::SimpleRegressor>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct MoveWeightsTest : MoveFixture
{
    std::vector<Edge*> edges;

    // n controllable edges from A, and their candidate list in the concrete state.
    CandidateMoves candidates(size_t n)
    {
        for (size_t i = edges.size(); i < n; ++i) {
            edges.push_back(&edge(f.h.a));
        }
        auto s = strategy<NaiveCloud>();
        CandidateMoves c;
        s->candidateMoves(concrete, c);
        c.moves.resize(n);
        return c;
    }
};

TEST_F(MoveWeightsTest, WeightsByKind)
{
    struct Case
    {
        const char* name;
        bool cloud;
        bool minimize;
        bool deterministic;
        std::vector<double> values;  // NaN: the regressor does not know the action
        std::vector<double> weights;
        double sum;
    };
    const Case cases[] = {
        {"Q knowing no candidate", false, false, false, {NaN, NaN}, {1, 1}, 2},
        {"Q deterministic maximising", false, false, true, {3, 5, NaN}, {0, 1, 0}, 1},
        {"Q deterministic minimising", false, true, true, {2, 6}, {1, 0}, 1},
        {"Q one known value", false, false, true, {4, NaN}, {1, 0}, 1},
        {"cloud maximising, unknown gets the best", true, false, false, {2, NaN, 7}, {2, 7, 7}, 16},
        {"cloud maximising, deterministic", true, false, true, {2, NaN, 7}, {2, 0, 7}, 9},
        {"cloud minimising, deterministic: unknown is 0", true, true, true, {5, NaN}, {5, 0}, 5},
        {"cloud minimising: unknown gets the best known", true, true, false, {5, NaN, 2}, {5, 5, 2}, 12},
    };
    for (const Case& c : cases) {
        CandidateMoves moves = candidates(c.values.size());
        ASSERT_EQ(moves.moves.size(), c.values.size()) << "the edges, no waiting";
        double sum = 0;
        if (c.cloud) {
            auto s = strategy<NaiveCloud>(c.minimize);
            s->deterministic = c.deterministic;
            NaiveCloud& cloud = s->regressorOf(one);
            for (size_t i = 0; i < c.values.size(); ++i) {
                if (!std::isnan(c.values[i])) {
                    cloud.counts.emplace_back(learning::actionOf(edges[i]), c.values[i]);
                }
            }
            std::sort(cloud.counts.begin(), cloud.counts.end());
            sum = s->predict(moves, concrete, moves.maxDelay);
        } else {
            auto s = strategy<QSimple>(c.minimize);
            s->deterministic = c.deterministic;
            kavlin::SimpleRegressor& r = s->regressorOf(one);
            for (size_t i = 0; i < c.values.size(); ++i) {
                if (!std::isnan(c.values[i])) {
                    r.entries.push_back({learning::actionOf(edges[i]), kavlin::qvar_t{c.values[i], 0, 0}, 0});
                }
            }
            std::sort(r.entries.begin(), r.entries.end(),
                      [](const auto& a, const auto& b) { return a.action < b.action; });
            sum = s->predict(moves, concrete, moves.maxDelay);
        }
        EXPECT_DOUBLE_EQ(sum, c.sum) << c.name;
        for (size_t i = 0; i < c.weights.size(); ++i) {
            EXPECT_DOUBLE_EQ(moves.moves[i].weight, c.weights[i]) << c.name << ", candidate " << i;
            EXPECT_EQ(moves.moves[i].edge, edges[i]) << c.name;
        }
    }
}

// Exploring: lambda = 1 / (k - 1) once predictions reach the threshold; an unvisited
// candidate (filled with the best value) gets exploitation 1 and exploration lambda / (1 + lambda).
TEST_F(MoveWeightsTest, ExplorationTermsPastTheThreshold)
{
    auto s = strategy<QSimple>();
    s->explorationThreshold = 4;
    s->predictions = 4;
    CandidateMoves c;
    c.moves = {{0, nullptr, 2.0, 3, 0.0, 0}, {0, nullptr, 4.0, 1, 0.0, 0}, {0, nullptr, NaN, 0, 0.0, 0}};
    const double sum = s->explorationWeights(c, {2.0, 4.0}, false);
    const double lambda = 0.5;
    // Visits 3 of 4: exploitation 0^sqrt(3), exploration lambda * sqrt(2 ln 4 / 3) / (1 + lambda).
    EXPECT_DOUBLE_EQ(c.moves[0].weight, lambda * std::sqrt(2 * std::log(4.0) / 3) / (1 + lambda));
    // Visits 1 of 4: the best, exploitation 1.
    EXPECT_DOUBLE_EQ(c.moves[1].weight, 1 + lambda * std::sqrt(2 * std::log(4.0)) / (1 + lambda));
    EXPECT_DOUBLE_EQ(c.moves[2].weight, 1 + 1.0 / 3.0);
    EXPECT_EQ(c.moves[2].visits, 0u);
    EXPECT_DOUBLE_EQ(sum, c.moves[0].weight + c.moves[1].weight + c.moves[2].weight);

    // Below the threshold lambda is 0: values alone, by position in the range.
    s->predictions = 3;
    c.moves = {{0, nullptr, 2.0, 3, 0.0, 0}, {0, nullptr, 4.0, 1, 0.0, 0}};
    s->explorationWeights(c, {2.0, 4.0}, false);
    EXPECT_EQ(c.moves[0].weight, 0.0);
    EXPECT_EQ(c.moves[1].weight, 1.0);

    // Equal values, no variance: g = 0 for both; the one with fewer visits explores more
    // (lambda = 1, N = 5).
    s->predictions = 4;
    c.moves = {{0, nullptr, 3.0, 1, 0.0, 0}, {0, nullptr, 3.0, 4, 0.0, 0}};
    s->explorationWeights(c, {3.0, 3.0}, false);
    EXPECT_DOUBLE_EQ(c.moves[0].weight, std::sqrt(2 * std::log(5.0) / 1) / 2);
    EXPECT_DOUBLE_EQ(c.moves[1].weight, std::sqrt(2 * std::log(5.0) / 4) / 2);
}

TEST_F(MoveWeightsTest, PredictNeedsTwoCandidatesAndALearnedKeyAndCountsWhenExploring)
{
    auto s = strategy<QSimple>();
    CandidateMoves two = candidates(2);
    CandidateMoves single = two;
    single.moves.pop_back();
    EXPECT_TRUE(std::isnan(s->predict(two, concrete, 0)));  // the key (1) was never learned
    EXPECT_EQ(two.moves[0].weight, 1.0);
    s->regressorOf(one);
    EXPECT_TRUE(std::isnan(s->predict(single, concrete, 0)));
    EXPECT_EQ(single.moves[0].weight, 1.0);
    EXPECT_EQ(s->predictions, 0u);
    EXPECT_EQ(s->predict(two, concrete, 0), 2.0);
    EXPECT_EQ(s->predictions, 1u);
    s->deterministic = true;
    s->predict(two, concrete, 0);
    EXPECT_EQ(s->predictions, 1u);
}

TEST_F(MoveWeightsTest, LibraryLearnersWeighTheirValues)
{
    CandidateMoves moves = candidates(2);
    auto s = strategy<kavlin::MLearning>();
    s->deterministic = true;
    const Options& options = learning_test::defaultOptions();
    s->addSample({.from = one, .value = 3.0, .action = learning::actionOf(edges[0])}, &options);
    s->addSample({.from = one, .value = 5.0, .action = learning::actionOf(edges[1])}, &options);
    EXPECT_EQ(s->predict(moves, concrete, 0), 1.0);
    EXPECT_EQ(moves.moves[0].weight, 0.0);
    EXPECT_EQ(moves.moves[1].weight, 1.0);
    EXPECT_EQ(moves.moves[1].visits, 1u);
}

// Samples are learned under an edge's action representative: an edge sharing its label with
// an earlier edge of its process is weighed by what that earlier edge learned.
TEST_F(MoveWeightsTest, EdgesAreWeighedByTheirAction)
{
    Edge& first = edge(f.h.bLocation, 1);  // the label's representative, from B
    Edge& labelled = edge(f.h.a, 1);
    Edge& plain = edge(f.h.a);
    auto s = strategy<QSimple>();
    s->deterministic = true;
    s->regressorOf(one).entries = learning_test::entries({{&first, 8.0, 1, 0.0}, {&plain, 2.0, 1, 0.0}});
    CandidateMoves moves;
    s->candidateMoves(concrete, moves);
    ASSERT_EQ(moves.moves.size(), 2u);
    EXPECT_EQ(s->predict(moves, concrete, 0), 1.0);
    EXPECT_EQ(moves.moves[0].edge, &labelled);  // the edge to fire is kept
    EXPECT_EQ(moves.moves[0].weight, 1.0);
    EXPECT_EQ(moves.moves[1].edge, &plain);
    EXPECT_EQ(moves.moves[1].weight, 0.0);
}

}  // namespace
}  // namespace move_weights_test
