// The complete reachability search on Fischer's protocol: goals found with a trace that
// replays to them, safety shown by exhaustion, agreement with a reference search over
// explicit zones, the same stored states in both zone representations, the reached-state
// dump, and the sup and inf final elements.
#include "checker/tests/search_fixture.h"

#include "model/basic_expressions.h"
#include "model/system_clock_accessor.h"
#include "pipeline/tests/fischer_network.h"
#include "pipeline/trace_replay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace {

using checker_testing::Search;
using checker_testing::SearchOptions;
using checker_testing::StatePredicate;
using pipeline_testing::FischerNetwork;

using DiscreteKey = std::vector<int32_t>;

// Flattens the discrete part into one vector: the integer values first, then one location id per
// process. Two states of the same system always give keys of equal length, so the two parts need
// no separator. The zone is left out, so states that differ only in their zone share a key and
// collapse to one entry in a set.
DiscreteKey keyOf(const DiscreteState& state)
{
    DiscreteKey key(state.intValues.begin(), state.intValues.end());
    for (const Location* l : state.locations) key.push_back(static_cast<int32_t>(l->id));
    return key;
}

// Compares location pointers, so the predicate holds only for states of this very network, not for
// those of a second one built the same way. The location is captured by value; the network
// reference itself is not kept.
std::shared_ptr<Expression> inCriticalSection(const FischerNetwork& fischer, size_t process)
{
    Location* cs = fischer.processes[process]->locations[FischerNetwork::CS];
    return std::make_shared<StatePredicate>(
        [process, cs](const SymbolicState& s) { return s.locations[process] == cs; });
}

// Unlike the single-process goal, this predicate keeps a reference to the network, which must
// therefore outlive every search that uses it.
std::shared_ptr<Expression> twoInCriticalSection(const FischerNetwork& fischer)
{
    return std::make_shared<StatePredicate>(
        [&fischer](const SymbolicState& s) { return fischer.inCriticalSection(s) >= 2; });
}

// A goal that is false in every state, so a search for it can end only by exhausting the state
// space. Tests use it to fill the list of stored states.
std::shared_ptr<Expression> never()
{
    return std::make_shared<Constant>(0);
}

// The discrete parts of every stored state of the search's list.
std::set<DiscreteKey> storedDiscreteStates(Search& search)
{
    std::set<DiscreteKey> keys;
    auto all = search.root->getPassedWaitingList()->enumerate();
    pipeline::SymbolicStateReference* reference = nullptr;
    // One scratch state serves the whole enumeration: its key is copied into the set before the
    // next restore overwrites it.
    SymbolicState* state = SymbolicState::allocate(*search.system);
    while (all->take(reference)) {
        reference->restore(*state);
        keys.insert(keyOf(*state));
        reference->release(false);
    }
    state->release();
    return keys;
}

// The reference: breadth first over the same successor chain, explicit zones per discrete
// part, a new zone dropped when a stored one includes it.
struct Reference
{
    std::set<DiscreteKey> reached;
    bool twoInCs = false;
    // Concerns the process at index 1, the same one the reachability query compared with it asks
    // for.
    bool firstInCs = false;
};

// Both flags are or-ed over all visited states, so a later state cannot clear them. The visitor
// returns true even once a flag is set, and the reached set gathers keys from the whole
// exploration.
Reference referenceSearch(FischerNetwork& fischer)
{
    Reference result;
    pipeline_testing::ChainExplorer explorer(*fischer.system, std::make_unique<pipeline::ExtrapolationFilter>());
    SymbolicState* initial = fischer.system->createInitialState();
    // The explorer starts from the delayed initial state, so time has already been allowed to pass
    // before the first edges are tried.
    initial->delay();
    explorer.explore(initial, [&](const SymbolicState& s) {
        result.reached.insert(keyOf(s));
        result.twoInCs = result.twoInCs || fischer.inCriticalSection(s) >= 2;
        result.firstInCs = result.firstInCs || s.locations[1] == fischer.processes[1]->locations[FischerNetwork::CS];
        return true;
    });
    return result;
}

TEST(ReachabilitySearch, FindsACriticalSectionWithATraceThatReplaysToIt)
{
    FischerNetwork fischer(3);
    auto goal = inCriticalSection(fischer, 1);
    SearchOptions options;
    options.tracing = true;
    Search search(fischer.system, goal, options);
    ASSERT_TRUE(search.run());
    EXPECT_EQ(search.root->getStopReason(), checker::stoppedByStopSink);
    EXPECT_GT(search.job->steps, 0u);

    const SymbolicState* reached = search.sink->getState();
    // Checked before the index is used to build a trace from the store; tracing has to be switched
    // on in the options above for it to be set.
    ASSERT_GE(reached->traceIndex, 0);
    EXPECT_EQ(search.traceStore->createTrace(reached->traceIndex)->size(), 3) << "A -> req -> wait -> cs";
    EXPECT_EQ(search.replayedSteps(goal), 3);
}

TEST(ReachabilitySearch, MutualExclusionExhaustsTheSearchWithAnEmptySink)
{
    FischerNetwork fischer(3);
    Search search(fischer.system, twoInCriticalSection(fischer));
    EXPECT_FALSE(search.run());
    // An empty stop reason tells exhaustion apart from a search that was cut short, which a false
    // result alone would not.
    EXPECT_TRUE(search.root->getStopReason().empty());
    // Counts what still waits for expansion, so it is zero at the end although states remain
    // stored; those are counted by stored(), which the telemetry entry must match.
    EXPECT_EQ(search.root->getPassedWaitingList()->size(), 0);
    const pipeline::TelemetryEntry* size = search.job->telemetry->find("Size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(static_cast<uint64_t>(size->provider->getTelemetry(size->id)), search.stored());
}

TEST(ReachabilitySearch, TheBrokenProtocolLetsTwoInDepthFirstAsWell)
{
    for (pipeline::StateOrderCode order : {pipeline::StateOrderCode::QUEUE, pipeline::StateOrderCode::STACK}) {
        FischerNetwork fischer(3, 10, true);
        SearchOptions options;
        options.order = order;
        Search search(fischer.system, twoInCriticalSection(fischer), options);
        EXPECT_TRUE(search.run()) << "order " << static_cast<int32_t>(order);
        // The goal accepts two or more, but the search stops at its first hit, where exactly two
        // processes are expected inside.
        EXPECT_EQ(fischer.inCriticalSection(*search.sink->getState()), 2);
    }
}

TEST(ReachabilitySearch, AgreesWithAReferenceSearchOverExplicitZones)
{
    for (int n : {3, 4}) {
        FischerNetwork fischer(n);
        const Reference reference = referenceSearch(fischer);
        EXPECT_FALSE(reference.twoInCs);
        EXPECT_TRUE(reference.firstInCs);

        // Index 0 holds the count for the plain zone representation and index 1 the one for the
        // compact representation. Comparing them adds to the set comparison, which ignores zones
        // and so cannot see a differing number of zones per discrete state.
        std::vector<uint64_t> storedCounts;
        for (bool compact : {false, true}) {
            SearchOptions options;
            options.compact = compact;
            Search exhaustive(fischer.system, never(), options);
            EXPECT_FALSE(exhaustive.run());
            EXPECT_EQ(storedDiscreteStates(exhaustive), reference.reached) << "N = " << n;
            storedCounts.push_back(exhaustive.stored());

            // Each query gets a Search of its own, because a search that has already run would
            // answer from its stored states.
            Search safety(fischer.system, twoInCriticalSection(fischer), options);
            EXPECT_EQ(safety.run(), reference.twoInCs);
            Search reachability(fischer.system, inCriticalSection(fischer, 1), options);
            EXPECT_EQ(reachability.run(), reference.firstInCs);
        }
        EXPECT_EQ(storedCounts[0], storedCounts[1]) << "N = " << n;
    }
}

TEST(ReachabilitySearch, StoredStatesOfAnEarlierSearchDecideTheNextQueryInTheReusePhase)
{
    FischerNetwork fischer(2);
    // The unreachable goal makes the first run store the complete state space, so a state
    // satisfying the second goal is already among the stored ones.
    Search search(fischer.system, never());
    EXPECT_FALSE(search.run());
    const uint64_t stored = search.stored();
    const uint64_t steps = search.job->steps;

    auto goal = inCriticalSection(fischer, 0);
    pipeline::send(*search.root, pipeline::key::EXPRESSION, goal);
    // Taken after the first run and before the second, so the difference measures the second run
    // alone.
    const size_t pooled = fischer.system->pooledStates().size();
    EXPECT_TRUE(search.run());
    EXPECT_EQ(search.job->steps, steps) << "nothing expanded";
    EXPECT_EQ(search.stored(), stored);
    // The initial state went back to the pool unexplored; the sink holds the reached one.
    EXPECT_EQ(fischer.system->pooledStates().size(), pooled - 1);
}

TEST(ReachabilitySearch, AnExactTraceCheckLetsTheStopStand)
{
    FischerNetwork fischer(3);
    SearchOptions options;
    options.tracing = true;
    Search search(fischer.system, inCriticalSection(fischer, 1), options);
    // Sent before the run, with a null value: the key by itself is the request.
    pipeline::send(*search.root, pipeline::key::CHECKTRACE, nullptr);
    EXPECT_TRUE(search.run());
    EXPECT_FALSE(search.root->getStopReason().empty());
    EXPECT_NE(search.sink->getState(), nullptr);
}

// Without a query filter the new states go straight to the sink; stored states of an
// earlier search are not offered to the unconnected expansion filter.
TEST(ReachabilitySearch, WithoutAQueryFilterEveryNewStateReachesTheSink)
{
    FischerNetwork fischer(2);
    Search search(fischer.system, never());
    // Must precede the construction of the new root, which builds its stages from this
    // configuration.
    search.configuration.remove(pipeline::name::QUERY_FILTER);
    search.root = std::make_unique<pipeline::ReachabilityFilter>(search.configuration);
    search.sink = std::make_unique<checker::StopSink<pipeline::Successor>>(search.root.get(), nullptr);
    search.root->connect(search.sink.get());
    // The properties given to the earlier root do not carry over, so the new one receives the
    // system, the job and the state set again before init().
    pipeline::send(*search.root, pipeline::key::SYSTEM, fischer.system.get());
    pipeline::send(*search.root, pipeline::key::JOB, search.job.get());
    pipeline::send(*search.root, storage::key::COLOR_STATE_SET, search.css.get());
    search.root->init();
    // The goal is false everywhere, yet the run succeeds, since nothing evaluates it any more. The
    // stop comes at the first state, which leaves a single stored one.
    EXPECT_TRUE(search.run()) << "the delayed initial state itself";
    EXPECT_EQ(search.stored(), 1u);
    // The second run enumerates the stored state and does not feed the expansion filter.
    EXPECT_TRUE(search.run());
}

TEST(ReachabilitySearch, DumpsEachReachedStateWhenAsked)
{
    FischerNetwork fischer(2);
    auto goal = inCriticalSection(fischer, 0);
    for (bool dump : {false, true}) {
        if (dump) {
            setenv("TOLMAR_DUMP_STATE", "", 1);
        } else {
            // Clears a value inherited from the environment the tests are started in, which would
            // break the silent case.
            unsetenv("TOLMAR_DUMP_STATE");
        }
        Search search(fischer.system, goal);
        // Capturing starts after the search is built, so the text compared is what the run itself
        // writes.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(search.run());
        const std::string text = testing::internal::GetCapturedStderr();
        if (!dump) {
            EXPECT_EQ(text, "");
            continue;
        }
        std::ostringstream discrete;
        search.sink->getState()->printDiscrete(discrete);
        SystemClockAccessor clocks(*fischer.system, search.sink->getState());
        // The expected text is rebuilt from the state held by the sink: header, discrete part,
        // zone with its clock names, newline. Exact equality also shows that the states passed on
        // the way to the goal are not dumped.
        const std::string expected =
            "Reached:\n" + discrete.str() + search.sink->getState()->zone.toString(clocks) + "\n";
        EXPECT_EQ(text, expected);
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // run afterwards.
    unsetenv("TOLMAR_DUMP_STATE");
}

}  // namespace
