// Zone handles against the raw kernel: random sequences of operations on a few handles that
// share blocks freely. After every step each handle must hold what the kernel computes on a
// plain matrix from the same inputs, no handle may change under another (copy on write),
// reference counts must equal the number of holders, and the intern table must hold exactly
// the interned blocks.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "zones/clock_ops.h"
#include "zones/dbm.h"
#include "zones/tests/zone_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// A handle and what it must hold; nullopt stands for the empty zone.
struct Slot
{
    // Must be empty exactly when model is nullopt; step() relies on this before it reads through
    // model.
    zone_t zone;
    std::optional<Dbm> model;
};

// Runs every operation twice, on a handle and on the plain matrix beside it, then compares. step()
// picks an operation and passes it to one of four functions by what it may do to emptiness;
// checkInvariants() then compares all slots, not just the target, which is how a write leaking
// through a shared block shows up.
class ZoneAgainstKernel : public ::testing::TestWithParam<uint32_t>
{
protected:
    const uint32_t n = GetParam();
    RandomZones random{1000 + GetParam()};
    std::vector<Slot> slots;
    std::vector<Dbm> bank;          // a few zones drawn again and again, so equal zones meet
    uint64_t baseline = 0;          // interned blocks held elsewhere
    std::deque<std::string> trace;  // the last steps, for failure reports
    // Both maps are keyed by the first word of what step() returns; onShared counts the steps
    // whose target shared its block beforehand.
    std::map<std::string, int> performed;
    std::map<std::string, int> onShared;

    void SetUp() override
    {
        // Read before the first slot is filled, so that later counts can be split into blocks held
        // elsewhere and blocks interned by this test.
        baseline = dbm_intern_table_get().count;
        for (int b = 0; b < 4; ++b) {
            bank.push_back(random.closedZone(n, 5, 4));
        }
        for (int s = 0; s < 6; ++s) {
            slots.push_back({zone_t(n), std::nullopt});
            load(slots.back());
        }
    }

    // Gives 1 ... n - 1, or 0 ... n - 1 with the reference clock. In dimension 1 the first range
    // is empty, so callers that need a real clock skip when n < 2.
    uint32_t clock(bool allowReference = false)
    {
        return static_cast<uint32_t>(random.uniform(allowReference ? 0 : 1, static_cast<int32_t>(n) - 1));
    }

    // Builds a new block each time, even for a matrix that another slot already holds. Equal zones
    // in separate blocks are what gives intern() something to merge.
    void load(Slot& slot)
    {
        const Dbm& d = bank[static_cast<size_t>(random.uniform(0, 3))];
        slot.zone = zoneOf(d);
        slot.model = d;
    }

    // The kernel works in place and returns false for an empty result, whose matrix must not be
    // kept. Callers pass the same matrix to the kernel call and as d; that works because d is a
    // reference and is copied only in the body, after the kernel has finished.
    static std::optional<Dbm> orEmpty(bool nonEmpty, const Dbm& d)
    {
        return nonEmpty ? std::optional<Dbm>(d) : std::nullopt;
    }

    // One random operation on the target, the source being the other operand where one is
    // needed; returns what it did, for the trace.
    std::string step(Slot& target, const Slot& source)
    {
        // Copies are drawn often (24 ... 31), so that most operations meet shared blocks.
        int op = random.uniform(0, 31);
        // Copy thus owns 9 of the 32 numbers (0 and 24 ... 31), and every other number stands for
        // itself.
        op = op >= 24 ? 0 : op;
        // Stops before an operation reads a model that is not there. checkInvariants() then
        // reports the slot, as its first check compares the same two facts.
        if (!target.model.has_value() != target.zone.isEmpty()) {
            return "mismatch before step";
        }
        if (op <= 7) {
            return anyZoneStep(op, target, source);
        }
        // The remaining operations read the model's matrix, so they need a non-empty zone.
        if (!target.model) {
            return "skip";
        }
        // 16 lies among the clock operations by number, but it can empty the zone, and clockStep()
        // has no way to set the model to nullopt.
        if (op <= 10 || op == 16) {
            return narrowingStep(op, target);
        }
        if (op <= 18) {
            return clockStep(op, target.zone, *target.model);
        }
        return blockStep(op, target, source);
    }

    // A number step() never hands to the function that met it.
    static std::string unknownStep(int op)
    {
        ADD_FAILURE() << "no step " << op;
        return "unknown";
    }

    // Operations that accept the empty zone (0 ... 7).
    std::string anyZoneStep(int op, Slot& target, const Slot& source)
    {
        zone_t& z = target.zone;
        std::optional<Dbm>& m = target.model;
        switch (op) {
        case 0:
            target.zone = source.zone;
            target.model = source.model;
            return "copy";
        case 1:
            z.setZero();
            m = Dbm(n);
            // With every difference bounded by <= 0, all clocks equal the reference clock, which
            // is the single point zero.
            std::fill(m->b.begin(), m->b.end(), kLeZero);
            return "setZero";
        case 2:
            z.setInit();
            m = Dbm(n);
            return "setInit";
        case 3:
            // With both sides present the kernel computes the union; an empty target takes over
            // the source's model, which may be nullopt too; an empty source changes nothing.
            if (m && source.model) {
                dbm_convex_union(m->data(), source.model->data(), n);
            } else if (!m) {
                m = source.model;
            }
            z.convexUnion(source.zone);
            return "convexUnion";
        case 4: {
            const bool result = z.intersect(source.zone);
            if (m && source.model) {
                m = orEmpty(dbm_intersect(m->data(), source.model->data(), n), *m);
            } else {
                m.reset();
            }
            EXPECT_EQ(result, m.has_value());
            return "intersect";
        }
        case 5: {
            // A bare matrix has no block that the handle could share, so this reaches a different
            // path from intersect().
            const Dbm e = random.closedZone(n, 5, 3);
            const bool result = z.intersectRaw(e.data());
            if (m) {
                m = orEmpty(dbm_intersect(m->data(), e.data(), n), *m);
            }
            EXPECT_EQ(result, m.has_value());
            return "intersectRaw " + text(e);
        }
        case 6: load(target); return "load";
        case 7:
            z = zone_t(n);
            m.reset();
            return "setEmpty";
        default: return unknownStep(op);
        }
    }

    // Operations that may empty a non-empty zone: constraints (8 ... 10) and strict lower
    // bounds (16).
    std::string narrowingStep(int op, Slot& target)
    {
        zone_t& z = target.zone;
        std::optional<Dbm>& m = target.model;
        // Refers into the optional. The kernel changes it in place and orEmpty() copies it before
        // m is assigned; after that assignment d may no longer exist and must not be used.
        Dbm& d = *m;
        switch (op) {
        case 8: {
            if (n < 2) {
                return "skip";
            }
            const clock_constraint_t c = random.constraint(n, 6);
            const bool result = z.constrain(c);
            m = orEmpty(dbm_constrain_n(d.data(), n, &c, 1), d);
            EXPECT_EQ(result, m.has_value());
            return "constrain " + std::to_string(c.i) + "," + std::to_string(c.j) + " " + boundText(c.value);
        }
        case 9: {
            if (n < 2) {
                return "skip";
            }
            const uint32_t k = clock();
            const int32_t v = random.uniform(0, 6);
            // Equality written as two bounds, x_k <= v and -x_k <= -v. For v = 3 the raw values
            // are 7 and -5.
            const clock_constraint_t both[] = {{k, 0, le(v)}, {0, k, le(-v)}};
            const bool result = z.constrainToValue(k, v);
            m = orEmpty(dbm_constrain_n(d.data(), n, both, 2), d);
            EXPECT_EQ(result, m.has_value());
            return "constrainToValue " + std::to_string(k) + " " + std::to_string(v);
        }
        case 10: {
            if (n < 2) {
                return "skip";
            }
            const auto cs = random.constraints(n, 6, random.uniform(1, 3));
            const bool result = z.constrainN(cs.data(), cs.size());
            m = orEmpty(dbm_constrain_n(d.data(), n, cs.data(), cs.size()), d);
            EXPECT_EQ(result, m.has_value());
            return "constrainN x" + std::to_string(cs.size());
        }
        case 16: {
            // A clock fixed to one value has no room left once its lower bound is strict: 3 < x_1
            // <= 3 holds for nothing.
            const bool result = z.strictLowerBounds();
            m = orEmpty(dbm_strict_lower_bounds(d.data(), n), d);
            EXPECT_EQ(result, m.has_value());
            return "strictLowerBounds";
        }
        default: return unknownStep(op);
        }
    }

    // Time and clock operations, which leave a non-empty zone non-empty (11 ... 18 but 16).
    std::string clockStep(int op, zone_t& z, Dbm& d)
    {
        switch (op) {
        case 11:
            z.delay();
            dbm_delay(d.data(), n);
            return "delay";
        case 12:
            z.past();
            dbm_past_from(d.data(), n, 1);
            return "past";
        case 13: {
            if (n < 2) {
                return "skip";
            }
            const uint32_t k = clock();
            z.releaseClock(k);
            dbm_release_clock(d.data(), n, k);
            return "releaseClock " + std::to_string(k);
        }
        case 14: {
            if (n < 2) {
                return "skip";
            }
            const uint32_t k = clock();
            const int32_t v = random.uniform(0, 6);
            z.assignValue(k, v);
            dbm_assign_value(d.data(), n, k, v);
            return "assignValue " + std::to_string(k) + " " + std::to_string(v);
        }
        case 15: {
            if (n < 2) {
                return "skip";
            }
            const uint32_t k = clock();
            // May be the reference clock or k itself, so assigning zero and assigning a clock to
            // itself are covered as well.
            const uint32_t j = clock(true);
            z.assignClock(k, j);
            dbm_assign_clock(d.data(), n, k, j);
            return "assignClock " + std::to_string(k) + " " + std::to_string(j);
        }
        case 17: {
            // The reference clock is allowed, so there is always one to draw and dimension 1 needs
            // no skip.
            const uint32_t k = clock(true);
            z.weakenLower(k);
            dbm_weaken_lower(d.data(), n, k);
            return "weakenLower " + std::to_string(k);
        }
        case 18: {
            if (n < 2) {
                return "skip";
            }
            const uint32_t a = clock();
            const uint32_t b = clock();
            z.swapClocks(a, b);
            dbm_swap_clocks(d.data(), n, a, b);
            return "swapClocks " + std::to_string(a) + " " + std::to_string(b);
        }
        default: return unknownStep(op);
        }
    }

    // Operations on the blocks of a non-empty zone: interning, substitution by the source,
    // writing through the raw matrix, and the union with a raw matrix (19 ... 23).
    std::string blockStep(int op, Slot& target, const Slot& source)
    {
        zone_t& z = target.zone;
        std::optional<Dbm>& m = target.model;
        Dbm& d = *m;
        switch (op) {
        case 19:
        // Interning may replace the handle's block by an equal one, but the bounds stay the same,
        // so the model is not touched.
        case 20: z.intern(); return "intern";
        case 21: {
            if (source.zone.isEmpty()) {
                return "skip";
            }
            // A federation's use: substitute the other zone when asked to.
            const bool substitute = z.tryIntersectRaw(source.zone.getRaws(), n);
            // The model takes the intersection whichever way the handle goes. If substitution is
            // requested, the intersection must equal the source's zone, or replacing the target by
            // the source would give a wrong result.
            m = orEmpty(dbm_intersect(d.data(), source.model->data(), n), d);
            if (substitute) {
                EXPECT_EQ(m, source.model);
                target.zone = source.zone;
            }
            return "tryIntersectRaw";
        }
        case 22:
            // A writer through mutableRaws keeps the DBM closed.
            dbm_delay(z.mutableRaws(), n);
            // The same change on the model. The handle's version writes straight into the matrix,
            // so it shows that mutableRaws() separated the block from its other holders first.
            dbm_delay(d.data(), n);
            return "mutableRaws+delay";
        default: {
            if (source.zone.isEmpty()) {
                return "skip";
            }
            // This may point into the very block that the target shares. The source's own
            // reference keeps it alive while the target copies or changes its block.
            const raw_bound_t* e = source.zone.getRaws();
            z.convexUnionRawDim(e, n);
            dbm_convex_union(d.data(), e, n);
            return "convexUnionRawDim";
        }
        }
    }

    // Read-only queries against the kernel.
    void checkQueries(const Slot& a, const Slot& b)
    {
        const relation_t r = a.zone.relation(b.zone);
        // Comes first because two empty handles of one dimension also count as the same. The next
        // two branches therefore deal with exactly one empty side, and the last one has two
        // matrices for the kernel to compare.
        if (a.zone.sameAs(b.zone)) {
            EXPECT_EQ(r, relation_equal);
        } else if (!a.model) {
            EXPECT_EQ(r, relation_subset);
        } else if (!b.model) {
            EXPECT_EQ(r, relation_superset);
        } else {
            EXPECT_EQ(r, dbm_relation(a.model->data(), b.model->data(), n));
            EXPECT_EQ(a.zone.intersects(b.zone), dbm_have_intersection(a.model->data(), b.model->data(), n));
        }
        EXPECT_EQ(a.zone.hasZero(), a.model && dbm_has_zero(a.model->data(), n));
    }

    void checkInvariants(const std::string& what)
    {
        // Counts the slots on each block. Copies of a handle live only in the slots, so this
        // number must match the block's reference count; a higher count would mean a leak, a lower
        // one an early release.
        std::map<const zone_data_t*, uint32_t> holders;
        std::set<const zone_data_t*> interned;
        const zone_data_t* unit = dbm_pool_get().unit.getData();
        for (size_t s = 0; s < slots.size(); ++s) {
            const Slot& slot = slots[s];
            ASSERT_EQ(slot.zone.isEmpty(), !slot.model.has_value()) << "slot " << s << " after " << what;
            ASSERT_EQ(slot.zone.getDimension(), n);
            if (!slot.model) {
                continue;
            }
            ASSERT_EQ(boundsOf(slot.zone), *slot.model) << "slot " << s << " after " << what << "\n"
                                                        << text(boundsOf(slot.zone)) << "\n"
                                                        << text(*slot.model);
            const zone_data_t* block = slot.zone.getData();
            ++holders[block];
            if (block->isInterned()) {
                ASSERT_TRUE(inInternTable(block));
                // The unit zone was in the table before this test and is part of baseline, so
                // counting it here would count it twice.
                if (block != unit) {
                    interned.insert(block);
                }
            }
        }
        for (const auto& [block, count] : holders) {
            // The pool holds one more reference to the unit zone: with three slots on it the count
            // must be 4.
            ASSERT_EQ(block->refCount, count + (block == unit ? 1 : 0)) << "after " << what;
        }
        // A set counts a block once however many slots share it. An interned block that lost its
        // last holder but stayed in the table would make the count too high.
        ASSERT_EQ(dbm_intern_table_get().count, baseline + interned.size()) << "after " << what;
    }
};

TEST_P(ZoneAgainstKernel, RandomOperationsOnSharedHandles)
{
    const int steps = 20000;
    for (int i = 0; i < steps; ++i) {
        const int32_t last = static_cast<int32_t>(slots.size()) - 1;
        const size_t t = static_cast<size_t>(random.uniform(0, last));
        size_t s = static_cast<size_t>(random.uniform(0, last - 1));
        // Steps over t, so the source always differs from the target: with t = 2, a draw of 0 or 1
        // stays and 2, 3 or 4 becomes 3, 4 or 5.
        s += s >= t ? 1 : 0;
        // Taken before the step, since a copy on write leaves the target alone on its new block.
        const bool sharedBefore = !slots[t].zone.isEmpty() && slots[t].zone.getData()->refCount > 1;
        const std::string what = step(slots[t], slots[s]);
        trace.push_back(what);
        if (trace.size() > 40) {
            trace.pop_front();
        }
        // Drops the operands, so "releaseClock 2" counts as "releaseClock"; a step without a space
        // is kept whole.
        const std::string kind = what.substr(0, what.find(' '));
        ++performed[kind];
        if (sharedBefore) {
            ++onShared[kind];
        }
        checkInvariants(what);
        // An ASSERT in a helper only leaves that helper, so the loop has to look for failures
        // itself. Failures from checkQueries() below are picked up here one step later.
        if (HasFatalFailure() || HasNonfatalFailure()) {
            std::string last;
            for (const std::string& w : trace) {
                last += w + "\n";
            }
            FAIL() << "the last steps:\n" << last;
        }
        checkQueries(slots[t], slots[s]);
    }
    // Must come before the count is read, as the slots are the holders of this test's interned
    // blocks.
    slots.clear();
    EXPECT_EQ(dbm_intern_table_get().count, baseline) << "releasing every handle empties the table again";
    // The sequence must have exercised every operation, also on shared blocks.
    for (const auto& [kind, count] : performed) {
        if (kind == "skip" || n < 2) {
            continue;
        }
        EXPECT_GE(count, 100) << kind;
        // Indexing creates a zero for an operation that never met a shared block, so such a gap
        // fails the check instead of passing unseen.
        EXPECT_GE(onShared[kind], 20) << kind;
    }
    // The 24 kinds are 23 operations plus "skip". Dimension 1 has no clock besides the reference,
    // so several operations only ever skip there and the limit is lower.
    EXPECT_GE(performed.size(), n < 2 ? 12u : 24u);
}

INSTANTIATE_TEST_SUITE_P(Dimensions, ZoneAgainstKernel, ::testing::Values(1u, 2u, 3u, 4u, 6u),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

}  // namespace
