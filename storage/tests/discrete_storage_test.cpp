// The discrete storage under both encodings: handles, sharing, chains, lookups, releases
// and clearing, checked against a plain map of the same vectors.
#include "model/evaluation_context.h"
#include "model/variable.h"
#include "storage/discrete_storage.h"
#include "storage/simple_int_storage.h"
#include "storage/state_hash.h"
#include "storage/tests/storage_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using storage::StoreResult;
using storage_testing::makeSystem;
using storage_testing::setLocations;

// Both representations, as the options list them.
const auto representations = ::testing::ValuesIn(option_values<DiscreteCompression>);

// Supplies the suffix of the generated test names and part of the failure traces. Names within one
// suite must differ, and any value other than RAW_COPY maps to "Aligned", so another listed
// representation would need its own name here.
std::string encodingName(DiscreteCompression compression)
{
    return compression == DiscreteCompression::RAW_COPY ? "Copy" : "Aligned";
}

// The parameter selects the encoding; the system is left to the test, because what is checked
// depends on how many processes, integers and metas it has.
class DiscreteStorageTest : public ::testing::TestWithParam<DiscreteCompression>
{
protected:
    // Returns a new, empty storage, which is why the tests can name exact handles: the first entry
    // gets 1, the next 2, and so on.
    std::shared_ptr<storage::DiscreteStorage> make(const std::shared_ptr<System>& system)
    {
        return storage::createDiscreteStorage(system, GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(Kinds, DiscreteStorageTest, representations,
                         [](const auto& info) { return encodingName(info.param); });

// Follows one entry through its life by counting references: each store that is not a lookup adds
// one, each release takes one, and the vector stays findable until the count reaches zero.
TEST_P(DiscreteStorageTest, StoringOneVectorTwiceSharesItsEntryUntilTheLastRelease)
{
    auto system = makeSystem({3, 4}, 1, 0);
    auto storage = make(system);
    DiscreteState a(*system);
    DiscreteState b(*system);
    setLocations(a, *system, {0, 1});
    setLocations(b, *system, {2, 3});

    // The second argument is the key the vector is filed under. The tests pick it freely instead
    // of hashing, so they decide which vectors meet in one chain. The result pairs the handle with
    // whether the vector was already there.
    EXPECT_EQ(storage->storeLocations(a, 5, false), StoreResult(1, false));
    EXPECT_EQ(storage->storeLocations(b, 6, false), StoreResult(2, false));
    EXPECT_TRUE(storage->isUniqueLocations(2));
    // The second store takes the count of entry 2 from one to two, so the uniqueness check before
    // it holds and the one after it does not.
    EXPECT_EQ(storage->storeLocations(b, 6, false), StoreResult(2, true));
    EXPECT_FALSE(storage->isUniqueLocations(2));
    EXPECT_TRUE(storage->equalLocations(b, 2));
    EXPECT_FALSE(storage->equalLocations(a, 2));

    // Two references were taken, so this release leaves one and the lookup still finds entry 2.
    // The lookup adds none, hence the next release is the last and the vector is gone.
    storage->releaseLocations(2);
    EXPECT_EQ(storage->storeLocations(b, 6, true), StoreResult(2, true));
    storage->releaseLocations(2);
    EXPECT_FALSE(storage->storeLocations(b, 6, true).found);
    // The released handle is the next one handed out, to whatever vector comes next.
    DiscreteState c(*system);
    setLocations(c, *system, {1, 1});
    // Entry 1 is still held, so the storage is not empty and does not restart its numbering: c
    // gets the freed handle 2 under the same key 6. The restore then shows that nothing of b is
    // left in the entry.
    EXPECT_EQ(storage->storeLocations(c, 6, false), StoreResult(2, false));
    DiscreteState restored(*system);
    storage->restoreLocations(restored, 2);
    EXPECT_EQ(restored.locations, c.locations);
}

// With one location per process there is just one possible vector, yet it still gets an ordinary
// entry with handle 1. Handle 0 is kept for a system without processes.
TEST_P(DiscreteStorageTest, SingleLocationProcessesShareOneEntry)
{
    auto system = makeSystem({1, 1, 1}, 0, 0);
    auto storage = make(system);
    DiscreteState a(*system);
    DiscreteState b(*system);
    setLocations(a, *system, {0, 0, 0});
    setLocations(b, *system, {0, 0, 0});
    EXPECT_EQ(storage->storeLocations(a, 3, false), StoreResult(1, false));
    EXPECT_EQ(storage->storeLocations(b, 3, false), StoreResult(1, true));
    DiscreteState restored(*system);
    storage->restoreLocations(restored, 1);
    EXPECT_EQ(restored.locations, a.locations);
}

// Four different vectors are forced under key 42, so they can be told apart only by their
// contents. Unlinking must keep the rest of the chain reachable wherever the removed entry stood.
TEST_P(DiscreteStorageTest, VectorsOfOneKeyAreChainedAndUnlinkedAnywhere)
{
    auto system = makeSystem({5}, 2, 0);
    auto storage = make(system);
    std::vector<DiscreteState> states;
    for (int32_t i = 0; i < 4; ++i) {
        states.emplace_back(*system);
        states.back().intValues[0] = i * 1000;
        states.back().intValues[1] = -i;
        EXPECT_EQ(storage->storeIntegers(states.back(), 42, false), StoreResult(i + 1, false));
    }
    // Middle, head and tail of the chain 4 -> 3 -> 2 -> 1.
    storage->releaseIntegers(3);
    // After 3 is gone the chain is 4 -> 2 -> 1, so this removes the head and the next release
    // removes the tail, leaving 2 alone.
    storage->releaseIntegers(4);
    storage->releaseIntegers(1);
    // Handles run one ahead of the indices: states[1], with values 1000 and -1, was stored second
    // and has handle 2.
    EXPECT_EQ(storage->storeIntegers(states[1], 42, true), StoreResult(2, true));
    for (int i : {0, 2, 3}) {
        EXPECT_FALSE(storage->storeIntegers(states[i], 42, true).found);
    }
    EXPECT_TRUE(storage->equalIntegers(states[1], 2));
    // Handles were freed in the order 3, 4, 1, and the one freed last is handed out first, so the
    // vector that used to be 4 now gets 1.
    EXPECT_EQ(storage->storeIntegers(states[3], 42, false), StoreResult(1, false));
}

// Integers and metas are kept in common entries: what counts is the key and the stored bytes, not
// the kind. Releasing through one kind must therefore leave the reference of the other intact.
TEST_P(DiscreteStorageTest, EqualIntegerAndMetaBytesUnderOneKeyShareAnEntry)
{
    auto system = makeSystem({2}, 2, 2);
    auto storage = make(system);
    DiscreteState state(*system);
    state.intValues = {7, 8};
    state.metaValues = {7, 8};
    EXPECT_EQ(storage->storeIntegers(state, 9, false), StoreResult(1, false));
    // The entry is found although no metas were stored before, and it now has two references, one
    // per kind.
    EXPECT_EQ(storage->storeMetas(state, 9, false), StoreResult(1, true));
    EXPECT_FALSE(storage->isUniqueMetas(1));
    // Drops the reference the integers took; the one the metas took keeps entry 1 alive and makes
    // it unique.
    storage->releaseIntegers(1);
    EXPECT_TRUE(storage->isUniqueMetas(1));
    DiscreteState restored(*system);
    storage->restoreMetas(restored, 1);
    // The same values under key 10 are a second entry, so sharing depends on callers giving equal
    // vectors equal keys.
    EXPECT_EQ(restored.metaValues, state.metaValues);
    // Another key is another chain.
    EXPECT_EQ(storage->storeIntegers(state, 10, false), StoreResult(2, false));
}

// Both vectors use key 0, so the lookup of y walks a chain that holds x and must still report
// nothing found.
TEST_P(DiscreteStorageTest, LookupOnlyStoresCreateNothingAndTakeNoReference)
{
    auto system = makeSystem({2}, 1, 0);
    auto storage = make(system);
    DiscreteState x(*system);
    DiscreteState y(*system);
    x.intValues[0] = 1;
    y.intValues[0] = 2;
    EXPECT_EQ(storage->storeIntegers(x, 0, false), StoreResult(1, false));
    EXPECT_FALSE(storage->storeIntegers(y, 0, true).found);
    EXPECT_EQ(storage->storeIntegers(x, 0, true), StoreResult(1, true));
    // The count is still one after the lookup that found x; had the lookup taken a reference,
    // nobody would release it.
    EXPECT_TRUE(storage->isUniqueIntegers(1));
    // Getting handle 2 as a new entry shows that the failed lookup of y neither stored it nor used
    // up a handle.
    EXPECT_EQ(storage->storeIntegers(y, 0, false), StoreResult(2, false));
    storage->retainIntegers(2);
    EXPECT_FALSE(storage->isUniqueIntegers(2));
}

// A kind without variables has one possible value, the empty one, which needs no entry: storing
// answers handle 0 as found, even for a first store. Callers can then treat such kinds like the
// others.
TEST_P(DiscreteStorageTest, KindsTheSystemLacksAnswerHandleZero)
{
    auto system = makeSystem({}, 0, 0);
    auto storage = make(system);
    DiscreteState state(*system);
    EXPECT_EQ(storage->storeLocations(state, 1, false), StoreResult(0, true));
    EXPECT_EQ(storage->storeIntegers(state, 1, false), StoreResult(0, true));
    EXPECT_EQ(storage->storeMetas(state, 1, true), StoreResult(0, true));
    EXPECT_TRUE(storage->equalLocations(state, 0));
    EXPECT_TRUE(storage->equalIntegers(state, 0));
    // Restoring, retaining and releasing handle 0 must be harmless here, so that code handling a
    // node's three handles needs no special case.
    storage->restoreLocations(state, 0);
    storage->restoreIntegers(state, 0);
    storage->restoreMetas(state, 0);
    storage->retainLocations(0);
    storage->releaseLocations(0);
    storage->releaseIntegers(0);
    storage->releaseMetas(0);

    auto full = makeSystem({2}, 1, 1);
    auto other = make(full);
    DiscreteState fullState(*full);
    // In a system that has the kind, handle 0 stands for no vector and must not compare equal to a
    // real one, not even to a freshly made state.
    EXPECT_FALSE(other->equalLocations(fullState, 0));
    EXPECT_FALSE(other->equalIntegers(fullState, 0));
}

// The kinds draw handles from one common sequence, and the numbering restarts when the last entry
// of any kind goes.
TEST_P(DiscreteStorageTest, ReleasingTheLastEntryRestartsAtHandleOne)
{
    auto system = makeSystem({2}, 1, 1);
    auto storage = make(system);
    DiscreteState state(*system);
    setLocations(state, *system, {1});
    state.intValues[0] = 3;
    state.metaValues[0] = 4;
    EXPECT_EQ(storage->storeLocations(state, 1, false).handle.bits(), 1u);
    EXPECT_EQ(storage->storeIntegers(state, 1, false).handle.bits(), 2u);
    EXPECT_EQ(storage->storeMetas(state, 1, false).handle.bits(), 3u);
    storage->releaseLocations(1);
    storage->releaseMetas(3);
    // Handles 1 and 3 are both free at this point; 3 was freed last and comes back first.
    EXPECT_EQ(storage->storeMetas(state, 1, false).handle.bits(), 3u);
    storage->releaseIntegers(2);
    storage->releaseMetas(3);
    // The last release freed 3, so plain reuse would answer 3. Getting 1 shows that emptying the
    // storage also forgot its free handles.
    EXPECT_EQ(storage->storeMetas(state, 1, false), StoreResult(1, false));
    // The metas still hold a reference; clearing drops the entry regardless, so the integers are
    // stored as new under handle 1. Handles given out before a clear mean nothing after it.
    storage->clear();
    EXPECT_EQ(storage->storeIntegers(state, 1, false), StoreResult(1, false));
}

// Chunks double from 256 entries: handles on both sides of each chunk boundary restore.
TEST_P(DiscreteStorageTest, HandlesOnBothSidesOfChunkBoundariesRestore)
{
    auto system = makeSystem({2}, 1, 0);
    auto storage = make(system);
    DiscreteState state(*system);
    // Each value is new, so handles must come out in rising order. Taking i % 1000 as the key puts
    // about 120 entries into a chain, which keeps the stores quick enough for this many.
    for (int32_t i = 1; i <= 120001; ++i) {
        state.intValues[0] = i * 3;
        ASSERT_EQ(storage->storeIntegers(state, static_cast<uint32_t>(i % 1000), false), StoreResult(i, false));
    }
    DiscreteState restored(*system);
    // With chunks of 256, 512, 1024 and so on, the first ends at handle 256, the second at 256 +
    // 512 = 768, the third at 1792 and the eighth at 256 * 255 = 65280. The last two handles
    // stored are tried as well.
    for (int32_t handle : {1, 256, 257, 768, 769, 1792, 1793, 65280, 65281, 120000, 120001}) {
        storage->restoreIntegers(restored, static_cast<uint64_t>(handle));
        EXPECT_EQ(restored.intValues[0], handle * 3);
    }
    for (uint64_t handle = 1; handle <= 120001; ++handle) {
        storage->releaseIntegers(handle);
    }
    // The handle freed last was 120001, so handle 1 again shows the restart of an emptied storage,
    // this time after it had grown through many chunks.
    EXPECT_EQ(storage->storeIntegers(state, 0, false), StoreResult(1, false));
}

// Random stores, retains and releases against a map from vector to (handle, references),
// with vectors long enough for inline, pooled and heap blobs and few keys for long chains;
// with and without meta variables (without them, a store of written integers looks for
// them by decoding the chain's entries).
class DiscreteStorageOracle : public ::testing::TestWithParam<std::tuple<DiscreteCompression, size_t, size_t>>
{};

INSTANTIATE_TEST_SUITE_P(KindsAndSizes, DiscreteStorageOracle,
                         ::testing::Combine(representations, ::testing::Values(1, 12, 80), ::testing::Values(0, 2)));

// Each step makes a random vector of both kinds, applies one operation to the storage and to the
// maps, and compares the answers. Metas are never stored here; their number only changes the
// system the storage is made for.
TEST_P(DiscreteStorageOracle, AgreesWithAMapOfVectors)
{
    const auto [compression, integers, metas] = GetParam();
    auto system = makeSystem({3, 9, 2}, integers, metas);
    auto storage = storage::createDiscreteStorage(system, compression);
    // The seed depends on the parameters alone, so a failing combination draws the same numbers
    // when it is run again.
    std::mt19937 random(static_cast<uint32_t>(option_code(compression) * 100 + integers + metas));
    // What the storage should know of one vector: the handle its first store returned and how many
    // references have been taken and not yet released.
    struct Stored
    {
        uint64_t handle;
        uint32_t references;
    };
    std::map<std::vector<int32_t>, Stored> integerEntries;
    std::map<std::vector<Location*>, Stored> locationEntries;
    DiscreteState state(*system);
    DiscreteState restored(*system);

    for (int step = 0; step < 4000; ++step) {
        const std::vector<uint32_t> places = {static_cast<uint32_t>(random() % 3), static_cast<uint32_t>(random() % 9),
                                              static_cast<uint32_t>(random() % 2)};
        setLocations(state, *system, places);
        for (size_t i = 0; i < integers; ++i) {
            // Three values in four come from 0 to 2 so that short vectors repeat and get shared;
            // the rest take any 32-bit value, which exercises wide numbers in the encoding.
            state.intValues[i] =
                random() % 4 == 0 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 3);
        }
        const std::vector<int32_t> values(state.intValues.begin(), state.intValues.begin() + integers);
        // Two keys per kind: long chains.
        const uint32_t integerKey = values[0] % 3 == 0 ? 1 : 0;
        // Both keys are computed from the vector itself. Were they drawn at random, one vector
        // could land under two keys and get two entries, and the maps, which know no keys, would
        // disagree.
        const uint32_t locationKey = places[1] % 2;
        // The maps are asked before the storage is touched, so these iterators describe the state
        // the operation should find.
        const auto known = integerEntries.find(values);
        const auto knownLocations = locationEntries.find(state.locations);

        switch (random() % 4) {
        case 0:
        case 1: {
            const StoreResult result = storage->storeIntegers(state, integerKey, false);
            ASSERT_EQ(result.found, known != integerEntries.end());
            if (known != integerEntries.end()) {
                ASSERT_EQ(result.handle.bits(), known->second.handle);
                ++known->second.references;
            } else {
                // A new handle is recorded as given, because reuse makes its number hard to
                // predict. A handle shared by two vectors would show later, when one of them is
                // restored and compared.
                integerEntries[values] = {result.handle.bits(), 1};
            }
            const StoreResult stored = storage->storeLocations(state, locationKey, false);
            ASSERT_EQ(stored.found, knownLocations != locationEntries.end());
            if (knownLocations != locationEntries.end()) {
                ASSERT_EQ(stored.handle.bits(), knownLocations->second.handle);
                ++knownLocations->second.references;
            } else {
                locationEntries[state.locations] = {stored.handle.bits(), 1};
            }
            break;
        }
        case 2:
            if (known != integerEntries.end()) {
                // The lookup and the comparison take no reference, so uniqueness must match the
                // map's count as it stood before the retain below raises it.
                ASSERT_EQ(storage->storeIntegers(state, integerKey, true), StoreResult(known->second.handle, true));
                ASSERT_TRUE(storage->equalIntegers(state, known->second.handle));
                ASSERT_EQ(storage->isUniqueIntegers(known->second.handle), known->second.references == 1);
                storage->retainIntegers(known->second.handle);
                ++known->second.references;
            } else {
                ASSERT_FALSE(storage->storeIntegers(state, integerKey, true).found);
            }
            break;
        default:
            if (!integerEntries.empty()) {
                auto victim = std::next(integerEntries.begin(), static_cast<long>(random() % integerEntries.size()));
                // The restore comes before the release, which may free the entry. The target state
                // is reused from step to step, so a restore that left out a value would leave an
                // older one behind and fail the comparison.
                storage->restoreIntegers(restored, victim->second.handle);
                ASSERT_TRUE(std::equal(victim->first.begin(), victim->first.end(), restored.intValues.begin()));
                storage->releaseIntegers(victim->second.handle);
                // The entry leaves the map exactly when its last reference goes; from then on a
                // store of that vector must report it as not found.
                if (--victim->second.references == 0) {
                    integerEntries.erase(victim);
                }
            }
            if (!locationEntries.empty()) {
                auto victim = std::next(locationEntries.begin(), static_cast<long>(random() % locationEntries.size()));
                storage->restoreLocations(restored, victim->second.handle);
                ASSERT_EQ(restored.locations, victim->first);
                ASSERT_TRUE(storage->equalLocations(restored, victim->second.handle));
                storage->releaseLocations(victim->second.handle);
                if (--victim->second.references == 0) {
                    locationEntries.erase(victim);
                }
            }
            break;
        }
        // The storage's count of references is the map's.
        uint64_t references = 0;
        // The storage keeps one count for both kinds, so both maps are summed. Checking it after
        // each step catches a lost or extra reference at the operation that caused it.
        for (const auto& entry : integerEntries) {
            references += entry.second.references;
        }
        for (const auto& entry : locationEntries) {
            references += entry.second.references;
        }
        ASSERT_EQ(storage->references(), references) << "step " << step;
    }
}

// A stored state comes back in one call: the same vectors as the three restores give, the
// integers marked as theirs, and handle 0 of a kind leaves that kind as it was.
TEST_P(DiscreteStorageTest, RestoringAllKindsAtOnceAgreesWithEachKindAlone)
{
    auto system = makeSystem({3, 5}, 12, 3);
    auto storage = make(system);
    DiscreteState state(*system);
    setLocations(state, *system, {2, 4});
    // Runs, small values, steps and values of every data width.
    const std::vector<int32_t> integerValues = {0, 0, 0, 5, 1000, -7, 0, 1, 2, 3, 3, 70000};
    const std::vector<int32_t> metaValues = {9, -1, 300};
    std::copy(integerValues.begin(), integerValues.end(), state.intValues.begin());
    std::copy(metaValues.begin(), metaValues.end(), state.metaValues.begin());
    // The kinds get different keys and different values, so they cannot end up sharing an entry
    // and each handle leads to one kind's vector.
    const uint64_t locations = storage->storeLocations(state, 1, false).handle.bits();
    const uint64_t integers = storage->storeIntegers(state, 2, false).handle.bits();
    const uint64_t metas = storage->storeMetas(state, 3, false).handle.bits();

    DiscreteState together(*system);
    storage->restore(together, locations, integers, metas);
    DiscreteState apart(*system);
    storage->restoreLocations(apart, locations);
    storage->restoreIntegers(apart, integers);
    storage->restoreMetas(apart, metas);
    // Both results are compared with the original state and not merely with each other, so a
    // mistake common to both ways of restoring would still be seen.
    for (const DiscreteState* restored : {&together, &apart}) {
        EXPECT_EQ(restored->locations, state.locations);
        EXPECT_EQ(restored->intValues, state.intValues);
        EXPECT_EQ(restored->metaValues, state.metaValues);
    }
    // The mark pairs the entry's handle with an epoch. Both ways must leave the same pair, or
    // later stores would take different routes depending on how the state was restored.
    EXPECT_EQ(together.internedIntegers.handle, apart.internedIntegers.handle);
    EXPECT_EQ(together.internedIntegers.epoch, apart.internedIntegers.epoch);
    // A lookup through the mark, under the key the integers were stored with, must lead back to
    // the same entry.
    EXPECT_EQ(storage->storeIntegers(together, 2, true), StoreResult(integers, true));

    DiscreteState untouched(*system);
    setLocations(untouched, *system, {1, 3});
    // Values other than zero are set in the middle of both vectors, so a restore that cleared a
    // kind for handle 0 would change them and be noticed.
    untouched.intValues[4] = 11;
    untouched.metaValues[2] = 12;
    const DiscreteState before(untouched);
    storage->restore(untouched, 0, 0, 0);
    EXPECT_EQ(untouched.locations, before.locations);
    EXPECT_EQ(untouched.intValues, before.intValues);
    EXPECT_EQ(untouched.metaValues, before.metaValues);
}

// States restored from entries carry a mark that lets a store or comparison skip the
// encoding. Random restores, copies, writes through variables, stores, comparisons and
// releases (which free entries and hand their handles to other vectors) must answer as the
// same state without its mark does.
TEST_P(DiscreteStorageTest, RestoredStatesAnswerAsTheirUnmarkedCopies)
{
    auto system = makeSystem({2}, 3, 1);
    auto storage = make(system);
    std::mt19937 random(static_cast<uint32_t>(option_code(GetParam())) + 7);
    // Counts references per handle rather than per vector. It never becomes empty: the first store
    // below seeds it and the release case leaves at least one entry, so a live handle can be
    // picked in any step.
    std::map<uint64_t, uint32_t> references;  // live integer entries
    std::vector<DiscreteState> states;
    const auto pick = [&random](size_t size) { return static_cast<size_t>(random() % size); };
    // A key of the values most of the time, another one now and then.
    const auto keyOf = [&random](const DiscreteState& state) {
        // Values are 0 to 2, so the usual keys are 0 and 1, and one draw in eight adds 5. A mark
        // leads to an entry filed under some other key then, and the storage must answer for the
        // key it is asked about.
        return static_cast<uint32_t>(state.intValues[0] % 2 + (random() % 8 == 0 ? 5 : 0));
    };
    // Gives the reference answer: the same values with the mark taken off a copy, so the storage
    // has to look the vector up by its contents. The original keeps its mark for the comparison.
    const auto unmarked = [](const DiscreteState& state) {
        DiscreteState copy(state);
        copy.forgetInternedIntegers();
        return copy;
    };

    DiscreteState first(*system);
    references[storage->storeIntegers(first, 0, false).handle.bits()] = 1;
    int marked = 0;
    for (int step = 0; step < 6000; ++step) {
        switch (random() % 7) {
        case 0: {
            auto live = std::next(references.begin(), static_cast<long>(pick(references.size())));
            states.emplace_back(*system);
            storage->restoreIntegers(states.back(), live->first);
            break;
        }
        case 1:
            if (!states.empty()) {
                DiscreteState copy = states[pick(states.size())];
                states.push_back(std::move(copy));
            }
            break;
        case 2:
            if (!states.empty()) {
                DiscreteState& state = states[pick(states.size())];
                EvaluationContext context(&state, nullptr);
                // The write goes through the variable, as an evaluation would do it, and not
                // straight into the vector. A mark that outlived a change of value would make the
                // next store answer with the old vector's entry.
                ASSERT_TRUE(
                    system->layout().stateVariables[pick(3)]->setValue(context, static_cast<int32_t>(random() % 3)));
            }
            break;
        case 3:
        case 4:
            if (!states.empty()) {
                const DiscreteState& state = states[pick(states.size())];
                // Counts states whose mark has an epoch set, whether or not it is still valid; the
                // total is checked at the end so that the test cannot pass without having used
                // marks.
                marked += state.internedIntegers.epoch != 0;
                const uint32_t key = keyOf(state);
                // This must run before the real store, which may create the entry and make the
                // lookup find it. Being a lookup, it leaves the storage as it was.
                const StoreResult expected = storage->storeIntegers(unmarked(state), key, true);
                const bool lookupOnly = random() % 4 == 0;
                const StoreResult stored = storage->storeIntegers(state, key, lookupOnly);
                ASSERT_EQ(stored.found, expected.found);
                if (expected.found) {
                    ASSERT_EQ(stored.handle.bits(), expected.handle.bits());
                }
                if (!lookupOnly) {
                    // A handle missing from the map starts at zero, so a new entry counts one and
                    // must be unique. Freed handles were erased from the map, so a reused one
                    // starts afresh too.
                    ASSERT_EQ(storage->isUniqueIntegers(stored.handle.bits()), ++references[stored.handle.bits()] == 1);
                }
            }
            break;
        case 5:
            if (!states.empty()) {
                const DiscreteState& state = states[pick(states.size())];
                auto live = std::next(references.begin(), static_cast<long>(pick(references.size())));
                // The live entry is picked independently of the state, so both equal and unequal
                // pairs occur; with the mark or without, the answer must be the same.
                ASSERT_EQ(storage->equalIntegers(state, live->first),
                          storage->equalIntegers(unmarked(state), live->first));
            }
            break;
        default:
            // Freed handles go to other vectors while restored states still carry marks naming
            // them. Those stale marks must not be believed, which is the hardest case of this
            // test.
            if (references.size() > 1) {
                auto victim = std::next(references.begin(), static_cast<long>(pick(references.size())));
                storage->releaseIntegers(victim->first);
                if (--victim->second == 0) {
                    references.erase(victim);
                }
            }
            break;
        }
        // Stores through a mark count their references as the others do.
        uint64_t held = 0;
        for (const auto& entry : references) {
            held += entry.second;
        }
        ASSERT_EQ(storage->references(), held) << "step " << step;
    }
    EXPECT_GT(marked, 500);
}

// Vectors held through handles that are words, with their handles and references.
template <typename Vector>
using HeldWords = std::map<Vector, std::pair<uint64_t, uint32_t>>;

// One more reference to vector, stored as handle: the handle it was held under, or one no
// other held vector has.
template <typename Vector>
void expectHeldAs(HeldWords<Vector>& held, const Vector& vector, uint64_t handle)
{
    const auto known = held.find(vector);
    if (known != held.end()) {
        // A failed assertion leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop their own loop as well.
        ASSERT_EQ(handle, known->second.first);
        ++known->second.second;
        return;
    }
    // The handle is the vector, so two held vectors with one handle would be indistinguishable; a
    // new one is therefore compared with each handle in use.
    for (const auto& other : held) {
        ASSERT_NE(other.second.first, handle);
    }
    held[vector] = {handle, 1};
}

// Location handles that are the vectors themselves: only the aligned encoding of a vector of
// 1 to 63 bits with no location stored yet takes them; then equal vectors have equal handles
// and others differ, restores and comparisons agree with the vectors, every lookup finds, and
// references count as entries' would (against a map of vectors), beside integer entries.
TEST(DiscreteStorageWordHandles, AreTakenOnlyWhereVectorsFitAndAgreeWithTheVectors)
{
    // A system shape and encoding, whether a vector is stored before word handles are asked for,
    // and whether they should then be granted. Sizes add up per process: {3, 9, 2} needs 2 + 4 + 1
    // = 7 bits, and seven times 256 with one 128 needs 7 * 8 + 7 = 63.
    struct Case
    {
        std::vector<size_t> counts;
        DiscreteCompression compression;
        bool storedFirst;
        bool taken;
    };
    const std::vector<Case> cases = {
        {{3, 9, 2}, DiscreteCompression::COMPRESSED, false, true},
        {{1, 5, 1, 1000, 2}, DiscreteCompression::COMPRESSED, false, true},
        // 63 bits, and 64.
        {{256, 256, 256, 256, 256, 256, 256, 128}, DiscreteCompression::COMPRESSED, false, true},
        {{256, 256, 256, 256, 256, 256, 256, 256}, DiscreteCompression::COMPRESSED, false, false},
        {{3, 9, 2}, DiscreteCompression::RAW_COPY, false, false},
        {{3, 9, 2}, DiscreteCompression::COMPRESSED, true, false},
    };
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.counts) + " " + encodingName(c.compression));
        auto system = makeSystem(c.counts, 1, 0);
        auto storage = storage::createDiscreteStorage(system, c.compression);
        DiscreteState state(*system);
        DiscreteState restored(*system);
        std::vector<uint32_t> places(c.counts.size(), 0);
        setLocations(state, *system, places);
        if (c.storedFirst) {
            // This entry's handle is already given out, so the storage must keep to entries when
            // asked to switch.
            EXPECT_EQ(storage->storeLocations(state, 7, false), StoreResult(1, false));
        }
        EXPECT_FALSE(storage->holdsLocationsInHandles());
        // This is a request that may be declined without an error; callers have to ask
        // holdsLocationsInHandles afterwards to learn which kind of handle they will get.
        storage->startHoldingLocationsInHandles();
        ASSERT_EQ(storage->holdsLocationsInHandles(), c.taken);
        if (!c.taken) {
            // As before: handles of entries, the first one 1.
            EXPECT_EQ(storage->storeLocations(state, 7, false), StoreResult(1, c.storedFirst));
            continue;
        }
        // Integers keep their entries.
        state.intValues[0] = 5;
        // The integers get entry 1 and are never released in the loop, which is why the count of
        // references below starts at one.
        EXPECT_EQ(storage->storeIntegers(state, 1, false), StoreResult(1, false));
        HeldWords<std::vector<Location*>> held;
        for (int step = 0; step < 600; ++step) {
            for (size_t k = 0; k < c.counts.size(); ++k) {
                // One draw in three takes the last location, whose index fills its bits the most:
                // 255 of 256 sets all eight. An index spilling into its neighbour's bits would
                // show in the restore.
                places[k] = static_cast<uint32_t>(random() % 3 == 0 ? c.counts[k] - 1 : random() % c.counts[k]);
            }
            setLocations(state, *system, places);
            const auto known = held.find(state.locations);
            // The other branch uses the held vector, so a vector that is not held has to be stored
            // whatever the draw says.
            if (random() % 3 != 0 || known == held.end()) {
                // The lookup and the store use keys that may differ, and still must agree: a word
                // handle is computed from the vector, so the key plays no part and even a vector
                // never stored before is found.
                const StoreResult looked = storage->storeLocations(state, 0, true);
                const StoreResult stored = storage->storeLocations(state, random() % 2, false);
                EXPECT_EQ(looked, stored);
                EXPECT_TRUE(stored.found);
                // The top bit marks a word handle and sets it apart from an entry's handle, which
                // leaves 63 bits for the locations.
                EXPECT_NE(stored.handle.bits() >> 63, 0u);
                ASSERT_NO_FATAL_FAILURE(expectHeldAs(held, state.locations, stored.handle.bits()));
            } else {
                storage->restoreLocations(restored, known->second.first);
                ASSERT_EQ(restored.locations, known->first);
                ASSERT_TRUE(storage->equalLocations(restored, known->second.first));
                for (const auto& other : held) {
                    ASSERT_EQ(storage->equalLocations(restored, other.second.first), other.first == known->first);
                }
                if (random() % 2 == 0) {
                    storage->retainLocations(known->second.first);
                    ++known->second.second;
                } else {
                    storage->releaseLocations(known->second.first);
                    // Nothing is freed for a word handle, but the references still have to be
                    // balanced, because the total is what tells when the storage is empty.
                    if (--known->second.second == 0) {
                        held.erase(known);
                    }
                }
            }
            uint64_t references = 1;  // the integer entry's
            for (const auto& entry : held) {
                references += entry.second.second;
            }
            ASSERT_EQ(storage->references(), references) << "step " << step;
        }
        // References to words and to the integer entry are still out. Clearing must set the count
        // to zero for both, and the integers are then stored as new under handle 1.
        storage->clear();
        EXPECT_EQ(storage->references(), 0u);
        EXPECT_EQ(storage->storeIntegers(state, 1, false), StoreResult(1, false));
    }
}

// Integer handles that are the vectors themselves: taken by the aligned encoding of 1 to 63
// integers while no integer vector is stored; a vector whose values fit (each in
// [-2^(b-1), 2^(b-1)), b = min(32, 63 / count)) gets a word, the others entries as before.
// Against a map of vectors: equal vectors share a handle, restores give the values back and
// mark the state so that storing it again under its hash takes the same handle, comparisons
// agree with the vectors, and references are counted as entries' would be.
TEST(DiscreteStorageWordHandles, IntegerVectorsThatFitAreTheirHandlesAndTheOthersEntries)
{
    // The limit follows from the bits per value: 9 integers get 63 / 9 = 7 bits, hence -64 to 63;
    // 3 get 21 bits, hence 2^20; 63 get a single bit, which leaves -1 and 0. A lone integer is
    // capped at 32 bits, so each int32 fits.
    struct Case
    {
        size_t integers;
        DiscreteCompression compression;
        bool taken;
        int64_t limit;  // 2^(b-1)
    };
    const std::vector<Case> cases = {
        {9, DiscreteCompression::COMPRESSED, true, 64},
        {1, DiscreteCompression::COMPRESSED, true, int64_t{1} << 31},
        {2, DiscreteCompression::COMPRESSED, true, int64_t{1} << 30},
        {3, DiscreteCompression::COMPRESSED, true, 1 << 20},
        {63, DiscreteCompression::COMPRESSED, true, 1},
        {64, DiscreteCompression::COMPRESSED, false, 0},
        {9, DiscreteCompression::RAW_COPY, false, 0},
    };
    std::mt19937 random(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.integers) + " " + encodingName(c.compression));
        auto system = makeSystem({3, 2}, c.integers, 0);
        auto storage = storage::createDiscreteStorage(system, c.compression);
        EXPECT_FALSE(storage->holdsIntegersInHandles());
        storage->startHoldingIntegersInHandles();
        ASSERT_EQ(storage->holdsIntegersInHandles(), c.taken);
        if (!c.taken) {
            continue;
        }
        // Values at and beyond the ends of the range, and beyond int32's halves.
        const int64_t limit = c.limit;
        // Kept in 64 bits because limit and -limit - 1 lie outside int32 when the limit is 2^31;
        // the clamp below brings them back to the nearest int32.
        const std::vector<int64_t> edges = {-limit - 1, -limit, -1, 0, 1, limit - 1, limit, INT32_MIN, INT32_MAX};
        DiscreteState state(*system);
        DiscreteState restored(*system);
        HeldWords<std::vector<int32_t>> held;
        for (int step = 0; step < 800; ++step) {
            for (size_t i = 0; i < c.integers; ++i) {
                const int64_t value =
                    random() % 8 == 0 ? edges[random() % edges.size()] : static_cast<int64_t>(random() % 5) - 2;
                state.intValues[i] = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
            }
            // The values above were written straight into the vector, so any mark is dropped
            // before the hash or the store could rely on it.
            state.forgetInternedIntegers();
            const std::vector<int32_t> values(state.intValues.begin(), state.intValues.begin() + c.integers);
            bool fits = true;
            // One value out of range sends the whole vector to an entry: with 9 integers, -64 fits
            // and 64 does not.
            for (const int32_t value : values) {
                fits = fits && value >= -limit && value < limit;
            }
            // The real hash is used as the key because the restored state is stored again under
            // its own hash below; for vectors kept as entries, both stores must use the same key
            // to meet.
            const uint32_t key = storage::integerHash(state);
            const auto known = held.find(values);
            const StoreResult looked = storage->storeIntegers(state, key, true);
            const StoreResult stored = storage->storeIntegers(state, key, false);
            ASSERT_EQ(stored.handle.bits() >> 63, fits ? 1u : 0u);
            // A word is found even when the vector was never stored, while an entry is found only
            // if the vector is still held. The lookup before the store must have said the same.
            ASSERT_EQ(stored.found, fits || known != held.end());
            ASSERT_EQ(looked.found, stored.found);
            ASSERT_NO_FATAL_FAILURE(expectHeldAs(held, values, stored.handle.bits()));
            // A held vector back, stored again through its mark, then let go twice.
            auto victim = std::next(held.begin(), static_cast<long>(random() % held.size()));
            storage->restoreIntegers(restored, victim->second.first);
            ASSERT_TRUE(std::equal(victim->first.begin(), victim->first.end(), restored.intValues.begin()));
            // This store takes a reference the map does not record. Of the two releases below, one
            // gives it back and the other is the one the map counts.
            ASSERT_EQ(storage->storeIntegers(restored, storage::integerHash(restored), false).handle.bits(),
                      victim->second.first);
            // The held vectors are a mixture of words and entries, so the comparison is tried
            // across both kinds of handle, and just the victim's own may answer true.
            for (const auto& other : held) {
                ASSERT_EQ(storage->equalIntegers(restored, other.second.first), other.first == victim->first);
            }
            storage->releaseIntegers(victim->second.first);
            storage->releaseIntegers(victim->second.first);
            if (--victim->second.second == 0) {
                held.erase(victim);
            }
            uint64_t references = 0;
            for (const auto& entry : held) {
                references += entry.second.second;
            }
            ASSERT_EQ(storage->references(), references) << "step " << step;
        }
    }
}

// Looks at the concrete type behind the interface, since the behaviour tests would not notice if
// both kinds were made with the same encoder.
TEST(DiscreteStorageFactory, KindSelectsTheEncoding)
{
    auto system = makeSystem({2}, 1, 0);
    using Copy = storage::SimpleIntStorage<storage::CopyEncoder>;
    using Aligned = storage::SimpleIntStorage<storage::AlignedEncoder>;
    EXPECT_NE(dynamic_cast<Copy*>(storage::createDiscreteStorage(system, DiscreteCompression::RAW_COPY).get()),
              nullptr);
    EXPECT_STREQ(storage::discreteStorageName(DiscreteCompression::RAW_COPY), "HashMap + Copy integers");
    // A code outside the list is made as the compressed one.
    for (int code : {1, 2, -1}) {
        const auto compression = static_cast<DiscreteCompression>(code);
        auto storage = storage::createDiscreteStorage(system, compression);
        EXPECT_NE(dynamic_cast<Aligned*>(storage.get()), nullptr);
        // The object must be owned by the shared pointer that the factory returns; otherwise
        // shared_from_this would throw or give a pointer to something else.
        EXPECT_EQ(storage->shared_from_this(), storage);
        EXPECT_STREQ(storage::discreteStorageName(compression), "HashMap + Compress integers");
    }
}

}  // namespace
