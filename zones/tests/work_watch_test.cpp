// The watch over long kernel work: large closures poll it once per pivot, small ones never,
// and a watch that throws abandons a zone operation without touching a shared block.
#include "zones/work_watch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "zones/dbm.h"
#include "zones/extrapolation.h"
#include "zones/zone.h"

namespace {

using dbm::clock_constraint_t;
using dbm::raw_bound_t;

class counting_watch final : public dbm::work_watch
{
public:
    // Throws at poll number throwAt (never when 0).
    explicit counting_watch(int throwAt = 0) : throwAt(throwAt) {}

    void poll() override
    {
        ++polls;
        if (polls == throwAt) {
            throw std::runtime_error("abandoned");
        }
    }

    int polls = 0;
    int throwAt;
};

// Upper bounds on clocks 1..5 and a chain x1 <= x2 <= ... <= x5: a closure through the six
// touched clocks (the reference clock among them).
std::vector<clock_constraint_t> chain()
{
    std::vector<clock_constraint_t> constraints;
    for (uint32_t k = 1; k <= 5; ++k) {
        constraints.push_back({k, 0, dbm::boundLE(int64_t{10} * k)});
        if (k < 5) {
            constraints.push_back({k, k + 1, dbm::kLeZero});
        }
    }
    return constraints;
}

std::vector<raw_bound_t> constrained(uint32_t n)
{
    std::vector<raw_bound_t> matrix(size_t{n} * n);
    dbm_init(matrix.data(), n);
    const std::vector<clock_constraint_t> constraints = chain();
    EXPECT_TRUE(dbm_constrain_n(matrix.data(), n, constraints.data(), constraints.size()));
    return matrix;
}

TEST(WorkWatch, ClosuresPollOncePerPivotFromTheWatchedDimensionOnAndComputeTheSame)
{
    for (const uint32_t n : {uint32_t{7}, dbm::kWatchedDimension - 1, dbm::kWatchedDimension, uint32_t{300}}) {
        const std::vector<raw_bound_t> unwatched = constrained(n);
        counting_watch watch;
        std::vector<raw_bound_t> watched;
        {
            const dbm::scoped_work_watch installed(watch);
            watched = constrained(n);
        }
        EXPECT_EQ(n >= dbm::kWatchedDimension ? 6 : 0, watch.polls) << n;
        EXPECT_EQ(unwatched, watched) << n;

        // The closure after an extrapolation pivots through every active clock.
        std::vector<int32_t> max(n, dbm::kConstantMinusInfinity);
        max[0] = 0;
        max[2] = 5;
        max[4] = 5;
        watch.polls = 0;
        const dbm::scoped_work_watch installed(watch);
        dbm_close_active(watched.data(), n, max.data(), max.data());
        EXPECT_EQ(n >= dbm::kWatchedDimension ? 3 : 0, watch.polls) << n;
    }
    // Without a watch, polling does nothing.
    dbm::pollWorkWatch();
}

TEST(WorkWatch, TheInnermostWatchIsPolledAndTheOuterOneComesBack)
{
    counting_watch outer;
    counting_watch inner;
    const dbm::scoped_work_watch installedOuter(outer);
    {
        const dbm::scoped_work_watch installedInner(inner);
        dbm::pollWorkWatch();
    }
    dbm::pollWorkWatch();
    EXPECT_EQ(1, inner.polls);
    EXPECT_EQ(1, outer.polls);
}

TEST(WorkWatch, AThrowingWatchAbandonsTheOperationAndLeavesASharedBlockAlone)
{
    constexpr uint32_t n = 200;
    const std::vector<clock_constraint_t> constraints = chain();
    const std::vector<raw_bound_t> expected = constrained(n);
    for (const bool shared : {true, false}) {
        dbm::zone_t zone(n);
        zone.setInit();
        zone.intern();
        dbm::zone_t other = zone;
        if (!shared) {
            other = dbm::zone_t(n);
        }
        {
            counting_watch watch(3);
            const dbm::scoped_work_watch installed(watch);
            EXPECT_THROW(zone.constrainN(constraints.data(), constraints.size()), std::runtime_error);
            EXPECT_EQ(3, watch.polls);
        }
        if (shared) {
            EXPECT_TRUE(dbm_is_init(other.getRaws(), n));
        }
        // The handle still owns a block (part-closed): it can be refilled and used.
        zone.setInit();
        ASSERT_TRUE(zone.constrainN(constraints.data(), constraints.size()));
        EXPECT_EQ(expected, std::vector<raw_bound_t>(zone.getRaws(), zone.getRaws() + size_t{n} * n));
    }
}

}  // namespace
