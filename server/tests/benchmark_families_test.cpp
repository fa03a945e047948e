// The models whose whole state spaces scripts/bench-models and bench_checker time, at sizes
// the brute-force explorer (tests/support/brute_force_explorer.h) can still walk: asked the
// benchmark's own query through the engine session, the checker stores exactly the discrete
// states (locations and integer values) the explorer reaches, no more and no fewer, and the
// same number of symbolic states under both zone representations. A speed-up that drops or
// invents states of these families shows here first, with the state it lost. On the queue
// train gate the default reduction keeps no more states than no reduction does.
#include "checker/model_checker.h"
#include "model/system.h"
#include "pipeline/passed_waiting_list.h"
#include "pipeline/reachability_filter.h"
#include "server/tests/law_session.h"
#include "storage/css.h"
#include "storage/css_passed_waiting_list.h"
#include "tests/support/brute_force_explorer.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using law_session::Answer;
using law_session::Session;
using tolmar_test::BruteForceExplorer;

struct Family
{
    const char* name;
    const char* file;
    // Declarations of the file replaced: the process count, and constants small enough for
    // the explorer's grid.
    std::vector<std::pair<std::string, std::string>> declarations;
    const char* query;  // holds: the search explores everything
    int32_t largestConstant;
};

// The file with its declarations replaced; empty when one of them is no longer there.
std::string resized(const Family& family)
{
    std::ifstream file(tolmar_test::sourcePath(family.file));
    std::stringstream read;
    read << file.rdbuf();
    std::string xml = read.str();
    for (const auto& [declared, replacement] : family.declarations) {
        const size_t at = xml.find(declared);
        if (at == std::string::npos) return {};
        xml.replace(at, declared.size(), replacement);
    }
    return xml;
}

// Locations by number and integer values: the discrete part a search stores.
using Discrete = std::pair<std::vector<int32_t>, std::vector<int32_t>>;

Discrete discreteOf(const DiscreteState& state)
{
    Discrete discrete;
    for (const Location* location : state.locations) discrete.first.push_back(location->id);
    discrete.second = state.intValues;
    return discrete;
}

std::set<Discrete> storedDiscrete(Session& session, uint64_t& stored)
{
    std::set<Discrete> reached;
    pipeline::PassedWaitingList* list = session.session.model_checker().getRoot()->getPassedWaitingList();
    stored = list->storedCount();
    auto all = list->enumerate();
    pipeline::SymbolicStateReference* reference = nullptr;
    SymbolicState* state = SymbolicState::allocate(session.system());
    while (all->take(reference)) {
        reference->restore(*state);
        reached.insert(discreteOf(*state));
        reference->release(false);
    }
    state->release();
    return reached;
}

// Some process of the discrete state is in a committed location.
bool inCommitted(System& system, const Discrete& discrete)
{
    for (int32_t l : discrete.first) {
        if (system.layout().locations.get(static_cast<uint32_t>(l))->committed()) return true;
    }
    return false;
}

std::string shown(const Discrete& discrete)
{
    std::string text = "locations";
    for (int32_t l : discrete.first) text += " " + std::to_string(l);
    text += ", values";
    for (int32_t v : discrete.second) text += " " + std::to_string(v);
    return text;
}

const Family families[] = {
    {"Fischer 3",
     "tests/models/fischer.xml",
     {{"const int N = 6;", "const int N = 3;"}},
     "A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j",
     2},
    {"CSMA/CD 3",
     "tests/models/csma_cd.xml",
     {{"const int N = 10;", "const int N = 3;"},
      {"const int lambda = 808;", "const int lambda = 6;"},
      {"const int sigma = 26;", "const int sigma = 2;"}},
     "A[] Bus.idle imply forall (i : id_t) !Station(i).transm",
     6},
    {"train gate 2",
     "tests/models/train_gate.xml",
     {{"const int N = 4;", "const int N = 2;"}},
     "A[] forall (i : id_t) forall (j : id_t) Train(i).Cross && Train(j).Cross imply i == j",
     20},
    {"critical region 2",
     "bench/models/critical_region.xml",
     {{"const int N = 4;", "const int N = 2;"}},
     "A[] forall (i : id_t) !P(i).Error",
     10},
};

TEST(BenchmarkFamilies, CheckerStoresExactlyTheDiscreteStatesTheExplorerReaches)
{
    for (const Family& family : families) {
        SCOPED_TRACE(family.name);
        const std::string xml = resized(family);
        ASSERT_FALSE(xml.empty()) << family.file << " no longer declares what the test replaces";

        Session explored(xml);
        ASSERT_TRUE(explored.loaded()) << explored.errors;
        BruteForceExplorer explorer(explored.system(), family.largestConstant);
        ASSERT_TRUE(explorer.explore()) << explorer.error;
        std::set<Discrete> expected;
        for (const BruteForceExplorer::State& s : explorer.states) expected.insert(discreteOf(*s.concrete));

        // Without space reduction every reachable discrete state is stored; with the default
        // reduction only states the search passes through in a committed location are not.
        uint64_t counts[2] = {0, 0};
        for (int representation : {0, 1}) {
            for (int reduction : {0, 1}) {
                Session checker(xml, "--state-representation " + std::to_string(representation) +
                                         " --statespace-consumption " + std::to_string(reduction));
                ASSERT_TRUE(checker.loaded()) << checker.errors;
                const Answer answer = checker.check(family.query);
                ASSERT_EQ(answer.letter, 'T') << answer.text << " " << answer.message;
                uint64_t stored = 0;
                const std::set<Discrete> reached = storedDiscrete(checker, stored);
                if (reduction == 1) counts[representation] = stored;
                for (const Discrete& d : expected) {
                    const bool committed = inCommitted(explored.system(), d);
                    EXPECT_TRUE(reached.count(d) != 0 || (reduction == 1 && committed))
                        << "-S " << reduction << " does not store " << shown(d);
                }
                for (const Discrete& d : reached) {
                    EXPECT_TRUE(expected.count(d) != 0) << "-S " << reduction << " stores unreachable " << shown(d);
                }
            }
        }
        EXPECT_EQ(counts[0], counts[1]) << "plain and compact zones store different numbers of states";
        std::cout << family.name << ": " << expected.size() << " discrete states, " << counts[1]
                  << " symbolic states, explorer " << explorer.states.size() << " grid states\n";
    }
}

// The queue train gate reaches many committed states of the gate, several of them again from
// stored states that differ only in a cell of the queue the step overwrites. The default
// reduction drops such a state once expanded: at the end of the search its store holds exactly
// the entries its list counts, fewer than no reduction stores, and nothing no reduction stores
// not. (Keeping dropped entries to cover their re-arrivals had it hold as many as no
// reduction, and peak higher.)
TEST(BenchmarkFamilies, DefaultReductionKeepsNoMoreThanNoReductionOnTheQueueTrainGate)
{
    std::ifstream file(tolmar_test::sourcePath("bench/models/train_gate_queue_4.xml"));
    std::stringstream read;
    read << file.rdbuf();
    const std::string xml = read.str();
    ASSERT_FALSE(xml.empty());
    const std::string query = "E<> Train(1).Cross && Train(2).Cross";

    std::set<Discrete> reached[2];
    uint64_t stored[2] = {0, 0};
    size_t held[2] = {0, 0};
    for (int reduction : {0, 1}) {
        SCOPED_TRACE(reduction);
        Session checker(xml, "--statespace-consumption " + std::to_string(reduction));
        ASSERT_TRUE(checker.loaded()) << checker.errors;
        const Answer answer = checker.check(query);
        ASSERT_EQ(answer.letter, 'F') << answer.text << " " << answer.message;
        reached[reduction] = storedDiscrete(checker, stored[reduction]);
        const auto* list = dynamic_cast<const storage::CSSPassedWaitingList*>(
            checker.session.model_checker().getRoot()->getPassedWaitingList());
        ASSERT_NE(list, nullptr);
        held[reduction] = list->getStore()->size();
    }
    EXPECT_EQ(held[0], stored[0]);
    EXPECT_EQ(held[1], stored[1]) << "the default's store holds entries its list does not count";
    EXPECT_LT(held[1], held[0]);
    for (const Discrete& d : reached[1]) {
        EXPECT_TRUE(reached[0].count(d) != 0) << "the default stores what no reduction does not: " << shown(d);
    }
}

}  // namespace
