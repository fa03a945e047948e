// Split trees as deep as they have splits: a chain of splits is copied, looked up, printed,
// read back from a strategy file, walked by its filter tree and destroyed on a small stack,
// and on small random trees the printer writes what a plain recursive printer writes, a copy
// prints the same, and the file read back gives every point the counts of its leaf.
#include "learning/simple_tree.h"
#include "learning/split_cloud.h"
#include "learning/split_filter.h"
#include "learning/state_key.h"

#include "learning/tests/cloud_test_support.h"
#include "learning/tests/learning_test_support.h"
#include "tests/support/small_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace split_tree_depth_test {
namespace {

using learning::ActionNumbering;
using learning::ActionNumbers;
using learning::HeapFilter;
using learning::SimpleTree;
using learning::SplitCloud;
using learning::SplitFilter;
using tolmar_test::on_small_stack;

const ActionNumbering numbering{{cloud_test::id(0), 0}, {cloud_test::id(1), 1}};
const ActionNumbers actions{{cloud_test::id(0), 0}, {cloud_test::id(1), 1}};

// The tree printer as it was written first, one call per level: the oracle of the printer's
// text on trees small enough for the stack.
void printRecursively(const SplitCloud& node, std::ostream& os, int depth)
{
    if (node.isLeaf()) {
        node.NaiveCloud::print(os, depth, actions);
        return;
    }
    learning::writeTabs(os, depth);
    os << "{\"var\":" << node.var << ",\"bound\":" << node.bound << ",\n";
    learning::writeTabs(os, depth + 1);
    os << "\"low\":\n";
    printRecursively(*node.low, os, depth + 2);
    os << '\n';
    learning::writeTabs(os, depth + 1);
    os << ",\"high\":\n";
    printRecursively(*node.high, os, depth + 2);
    os << '\n';
    learning::writeTabs(os, depth);
    os << '}';
}

std::string printed(const SplitCloud& tree, int depth = 4)
{
    std::ostringstream os;
    tree.print(os, depth, actions);
    return os.str();
}

// A chain of the given number of splits over point variables 0 and 1, turning low and high
// by turns; split i is at bound i, its leaves counting i and i + 1.
std::unique_ptr<SplitCloud> chain(uint64_t splits)
{
    auto root = std::make_unique<SplitCloud>();
    SplitCloud* node = root.get();
    for (uint64_t i = 0; i < splits; ++i) {
        const uint64_t lowCounts[] = {i, i + 1};
        const uint64_t highCounts[] = {i + 1, i};
        const auto [low, high] = node->split(i % 2, numbering, lowCounts, highCounts, static_cast<double>(i));
        node = i % 2 == 0 ? low : high;
    }
    return root;
}

// A random tree of up to the given depth with random bounds and counts.
void grow(SplitCloud& node, std::mt19937& random, int depth)
{
    if (depth == 0 || random() % 3 == 0) return;
    const uint64_t lowCounts[] = {random() % 5, random() % 5};
    const uint64_t highCounts[] = {random() % 5, random() % 5};
    const double bound = static_cast<double>(static_cast<int>(random() % 21) - 10) / 4.0;
    node.split(random() % 2, numbering, lowCounts, highCounts, bound);
    grow(*node.low, random, depth - 1);
    grow(*node.high, random, depth - 1);
}

// A strategy file of one key whose regressor is the tree, as a learned split strategy is
// saved.
std::string strategyFile(const SplitCloud& tree)
{
    return "{\"version\":1.0,\"type\":\"state->regressor\",\"representation\":\"map\",\"actions\":{\"0\":\"a\","
           "\"1\":\"b\"},\"statevars\":[],\"pointvars\":[\"x\",\"y\"],\"locationnames\":{},\"regressors\":{\n\t\t"
           "\"(1)\":\n\t\t\t{\"type\":\"point->act->val\",\"representation\":\"simpletree\",\"minimize\":0,"
           "\"regressor\":\n" +
           printed(tree) + "\n\t\t\t}\n\t}\n}";
}

SimpleTree load(const std::string& text)
{
    std::istringstream in(text);
    return SimpleTree::parse(in, false, false, 0.0);
}

// The counts of the cloud leaf of the point, by action number.
std::pair<double, double> leafCounts(const SplitCloud& tree, const double* point)
{
    const SplitCloud* node = &tree;
    while (!node->isLeaf()) {
        node = node->bound > point[node->var] ? node->low.get() : node->high.get();
    }
    std::pair<double, double> out{-1.0, -1.0};
    for (const auto& [action, count] : node->counts) {
        (action == cloud_test::id(0) ? out.first : out.second) = count;
    }
    return out;
}

// The loaded tree gives the point the counts of the cloud's leaf (a leaf without counts has
// none in the file either).
void expectSameValues(const SimpleTree& loaded, const SplitCloud& tree, const double* point)
{
    const auto [first, second] = leafCounts(tree, point);
    const double a = loaded.value(nullptr, point, 0);
    const double b = loaded.value(nullptr, point, 1);
    if (first < 0) {
        EXPECT_TRUE(std::isnan(a));
    } else {
        EXPECT_EQ(a, first);
    }
    if (second < 0) {
        EXPECT_TRUE(std::isnan(b));
    } else {
        EXPECT_EQ(b, second);
    }
}

TEST(SplitTreeDepth, SmallRandomTreesPrintCopyAndLoadAsTheRecursiveWalkDoes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        SplitCloud tree;
        grow(tree, random, 1 + round % 7);
        std::ostringstream expected;
        printRecursively(tree, expected, 4);
        ASSERT_EQ(printed(tree), expected.str());

        const SplitCloud copy(tree);
        EXPECT_EQ(printed(copy), expected.str());
        SplitCloud assigned;
        assigned = copy;
        EXPECT_EQ(printed(assigned), expected.str());

        const std::string file = strategyFile(tree);
        const SimpleTree loaded = load(file);
        std::ostringstream written;
        loaded.print_c(written, "");
        EXPECT_NE(file.find(written.str()), std::string::npos) << "the regressors are written back as read";
        for (double x = -3.0; x <= 3.0; x += 0.25) {
            for (double y = -3.0; y <= 3.0; y += 0.5) {
                const double point[] = {x, y};
                expectSameValues(loaded, tree, point);
            }
        }
    }
}

TEST(SplitTreeDepth, AChainOfSplitsIsCopiedLookedUpAndFreedOnASmallStack)
{
    constexpr uint64_t splits = 300000;
    std::unique_ptr<SplitCloud> tree = chain(splits);
    on_small_stack([&] {
        auto copy = std::make_unique<SplitCloud>(*tree);
        // The deepest leaf: low at every even split, high at every odd one.
        const double point[] = {-1.0, static_cast<double>(splits)};
        EXPECT_EQ(leafCounts(*copy, point), leafCounts(*tree, point));
        learning::CandidateMoves candidates = cloud_test::candidatesOf({0, 1}, 0.0);
        copy->lookup(candidates, 2, point);
        // The last split (odd, at splits - 1) counted splits and splits - 1 on its high side.
        EXPECT_EQ(candidates.moves[0].weight, static_cast<double>(splits + 1));
        EXPECT_EQ(candidates.moves[1].weight, static_cast<double>(splits));
        // Assigning over a deep tree frees it.
        *copy = SplitCloud();
        EXPECT_TRUE(copy->isLeaf());
        copy = std::make_unique<SplitCloud>(*tree);
        // Splitting the root again frees the chain below it.
        copy->split(0, numbering, std::vector<uint64_t>{0, 0}, std::vector<uint64_t>{0, 0}, 0.0);
        EXPECT_TRUE(copy->low->isLeaf());
        copy.reset();
        tree.reset();
    });
}

TEST(SplitTreeDepth, AChainOfSplitsIsSavedAndLoadedOnASmallStack)
{
    // The file indents each level two tabs deeper, so its size grows with the square of the
    // depth: a few thousand levels are far beyond what a walk down the stack could take.
    constexpr uint64_t splits = 2000;
    const std::unique_ptr<SplitCloud> tree = chain(splits);
    std::string file;
    on_small_stack([&] { file = strategyFile(*tree); });
    std::ostringstream expected;
    printRecursively(*tree, expected, 4);
    EXPECT_NE(file.find(expected.str()), std::string::npos);
    on_small_stack([&] {
        const SimpleTree loaded = load(file);
        for (uint64_t i = 0; i <= splits; i += 97) {
            // Points that leave the chain at split i, on either side of it.
            for (const double offset : {-0.5, 0.5}) {
                double point[] = {static_cast<double>(i) + offset, static_cast<double>(i) + offset};
                expectSameValues(loaded, *tree, point);
            }
        }
        const double deepest[] = {-1.0, static_cast<double>(splits)};
        expectSameValues(loaded, *tree, deepest);
    });
}

TEST(SplitTreeDepth, AChainOfFilterNodesIsWalkedAndFreedOnASmallStack)
{
    constexpr uint64_t splits = 300000;
    const std::unique_ptr<SplitCloud> cloud = chain(splits);
    auto root = std::make_unique<SplitFilter<HeapFilter>>();
    SplitFilter<HeapFilter>* node = root.get();
    const SplitCloud* c = cloud.get();
    for (uint64_t i = 0; i < splits; ++i) {
        node->low = std::make_unique<SplitFilter<HeapFilter>>();
        node->high = std::make_unique<SplitFilter<HeapFilter>>();
        node = (c->low->isLeaf() ? node->high : node->low).get();
        c = c->low->isLeaf() ? c->high.get() : c->low.get();
    }
    const SplitFilter<HeapFilter>* deepestLeaf = node;
    on_small_stack([&] {
        const double deepest[] = {-1.0, static_cast<double>(splits)};
        // Two samples offered: finishing keeps the better half, one.
        for (const double value : {1.0, 2.0}) {
            root->addAt(*cloud, learning_test::key({deepest[0], deepest[1]}), cloud_test::edge(1), 100, true, value);
        }
        root->finish(100, true);
        std::vector<std::pair<uint64_t, SplitFilter<HeapFilter>*>> leaves;
        SplitFilter<HeapFilter>::collectLeaves(*root, leaves, cloud.get());
        // Every leaf once; only the deepest holds the sample, and every leaf knows its cloud.
        ASSERT_EQ(leaves.size(), splits + 1);
        size_t samples = 0;
        for (const auto& [mismatch, leaf] : leaves) {
            samples += leaf->samples().size();
            EXPECT_TRUE(leaf->cloud != nullptr && leaf->cloud->isLeaf());
            if (leaf == deepestLeaf) EXPECT_EQ(leaf->samples().size(), 1u);
        }
        EXPECT_EQ(samples, 1u);
        root.reset();
    });
}

}  // namespace
}  // namespace split_tree_depth_test
