// The extrapolation filters: which bounds init collects, which arrays reach the zone
// library for the current locations, and the refusal of diagonal constraints by the
// location-dependent kinds.
#include "network_testing.h"

#include "base/exceptions.h"
#include "model/tests/clock_testing.h"
#include "pipeline/errors.h"
#include "pipeline/extrapolation_filters.h"
#include "pipeline/keys.h"

#include <gtest/gtest.h>

namespace extrapolation_filters_test {
namespace {

using namespace pipeline_testing;
using pipeline::noBound;
using pipeline::Successor;

constexpr uint32_t T = 1;
constexpr uint32_t X = 2;
constexpr uint32_t Y = 3;
constexpr uint32_t Z = 4;

// P0 and P1 with locations L0 and L1; clocks x, y, z. P0's L0 has the invariant x <= 5
// and an edge to L1 with guard y >= 7.
struct ExtrapolationFixture : ::testing::Test
{
    Network n{2, 2, {"x", "y", "z"}};
    Edge* guarded = n.edge(0, 0, 1, 0);
    RecordingSink sink;

    ExtrapolationFixture()
    {
        n.at(0, 0)->setInvariant(clockExpr({boundTerm(X, 0, 5, false)}), QORL::expression_t());
        guarded->setGuard(model_testing::constant(1), clockExpr({boundTerm(0, Y, -7, false)}), QORL::expression_t());
        n.analyse();
    }

    template <typename Filter>
    void configure(Filter& filter, const ExtrapolationInfo* info = nullptr)
    {
        pipeline::send(filter, pipeline::key::SYSTEM, n.system.get());
        if (info != nullptr) {
            pipeline::send(filter, pipeline::key::EXPRESSION_INFO, info);
        }
        filter.init();
        filter.connect(&sink);
    }

    // Puts a state in the given locations with every clock at least 100 and answers its
    // zone afterwards; checks that the same successor came out.
    template <typename Filter>
    dbm::fed_t extrapolated(Filter& filter, std::vector<size_t> locations, bool withoutP1 = false)
    {
        StateHandle s(n.state(std::move(locations)));
        if (withoutP1) {
            s->setLocation(1, nullptr);
        }
        s->zone = fedOf(5, {le(0, T, -100), le(0, X, -100), le(0, Y, -100), le(0, Z, -100)});
        Successor x{s.get(), Transition(pipeline::emptyTransition()), nullptr};
        sink.seen.clear();
        EXPECT_TRUE(filter.put(&x));
        EXPECT_EQ(sink.seen.size(), 1U);
        EXPECT_EQ(sink.seen.at(0).state, s.get());
        return s->zone;
    }

    // The same zone extrapolated directly by the zone library with the given arrays.
    static dbm::fed_t expectedMax(std::vector<int32_t> max)
    {
        dbm::fed_t zone = fedOf(5, {le(0, T, -100), le(0, X, -100), le(0, Y, -100), le(0, Z, -100)});
        zone.extrapolateDiagMax(max.data());
        return zone;
    }
    static dbm::fed_t expectedLU(std::vector<int32_t> lower, std::vector<int32_t> upper)
    {
        dbm::fed_t zone = fedOf(5, {le(0, T, -100), le(0, X, -100), le(0, Y, -100), le(0, Z, -100)});
        zone.extrapolateDiagLU(lower.data(), upper.data());
        return zone;
    }

    // Adds the guard x - y < 3 to P1 and computes every location's bounds.
    void addDiagonalGuard()
    {
        Edge* diagonal = n.edge(1, 0, 0, 0);
        diagonal->setGuard(model_testing::constant(1), clockExpr({boundTerm(X, Y, 3, true)}), QORL::expression_t());
        n.analyse();
        computeLocationBounds();
    }
    void computeLocationBounds()
    {
        for (auto& process : n.processes) {
            process->computeLocationBounds(*n.system, ExtrapolationInfo());
        }
    }
};

TEST_F(ExtrapolationFixture, GlobalBoundsFromModelAndQuery)
{
    ExtrapolationInfo query;
    query.updateUpper(X, 9);
    pipeline::ExtrapolationFilter filter;
    configure(filter, &query);
    EXPECT_EQ(filter.maximalBounds(), (std::vector<int32_t>{0, noBound, 9, 7, noBound}));
    EXPECT_TRUE(filter.diagonalConstraints().empty());
    EXPECT_EQ(extrapolated(filter, {0, 0}).exactRelation(fedOf(5, {lt(0, X, -9), lt(0, Y, -7)})), dbm::relation_t(3))
        << "x and y lose their lower bounds beyond the constants; #time and z are free";

    // A second init rebuilds from scratch.
    addDiagonalGuard();
    filter.init();
    ASSERT_EQ(filter.diagonalConstraints().size(), 1U);
    const dbm::clock_constraint_t d = filter.diagonalConstraints()[0];
    EXPECT_EQ(d.i, X);
    EXPECT_EQ(d.j, Y);
    EXPECT_EQ(d.value, dbm::boundLS(3));
    EXPECT_EQ(filter.maximalBounds()[X], 9);
}

TEST_F(ExtrapolationFixture, LocalBoundsFollowTheCurrentLocations)
{
    computeLocationBounds();
    ExtrapolationInfo query;
    query.updateUpper(Z, 2);
    pipeline::LocalExtrapolationFilter filter;
    configure(filter, &query);

    using Entry = pipeline::LocalExtrapolationFilter::Entry;
    auto listed = [&](size_t p, size_t l) {
        std::vector<std::pair<uint32_t, int32_t>> out;
        for (const Entry& e : filter.locationBounds().at(n.at(p, l)->id)) {
            out.emplace_back(e.clock, e.bound);
        }
        return out;
    };
    using List = std::vector<std::pair<uint32_t, int32_t>>;
    EXPECT_EQ(listed(0, 0), (List{{X, 5}, {Y, 7}, {Z, 2}})) << "no entry for the reference clock at 0";
    EXPECT_EQ(listed(1, 1), (List{{Z, 2}}));

    EXPECT_EQ(extrapolated(filter, {0, 1}).exactRelation(expectedMax({0, noBound, 5, 7, 2})), dbm::relation_t(3));
    // An inactive slot (no location) contributes nothing and is not read.
    EXPECT_EQ(extrapolated(filter, {0, 1}, true).exactRelation(expectedMax({0, noBound, 5, 7, 2})), dbm::relation_t(3));
}

TEST_F(ExtrapolationFixture, LowerUpperBoundsAndTheirMaximumWithoutLU)
{
    n.at(1, 0)->extrapolation.updateLower(T, 3);
    n.at(1, 0)->extrapolation.updateUpper(T, 8);
    n.at(1, 0)->extrapolation.updateLower(X, 5);
    using Entry = pipeline::LULocalExtrapolationFilter::Entry;
    auto listed = [&](const pipeline::LULocalExtrapolationFilter& filter) {
        std::vector<std::tuple<uint32_t, int32_t, int32_t>> out;
        for (const Entry& e : filter.locationBounds().at(n.at(1, 0)->id)) {
            out.emplace_back(e.clock, e.lower, e.upper);
        }
        return out;
    };
    using List = std::vector<std::tuple<uint32_t, int32_t, int32_t>>;

    pipeline::LULocalExtrapolationFilter lu;
    configure(lu);
    EXPECT_EQ(listed(lu), (List{{T, 3, 8}, {X, 5, noBound}}));
    // P0 in L1 has no bounds of its own.
    EXPECT_EQ(extrapolated(lu, {1, 0})
                  .exactRelation(expectedLU({0, 3, 5, noBound, noBound}, {0, 8, noBound, noBound, noBound})),
              dbm::relation_t(3));

    pipeline::LULocalExtrapolationFilter plain;
    const bool off = false;
    pipeline::send(plain, pipeline::key::EXTRAPOLATE_LU, &off);
    configure(plain);
    EXPECT_EQ(listed(plain), (List{{T, 3, 8}, {X, 5, 5}})) << "global time keeps its two bounds";
    EXPECT_EQ(
        extrapolated(plain, {1, 0}).exactRelation(expectedLU({0, 3, 5, noBound, noBound}, {0, 8, 5, noBound, noBound})),
        dbm::relation_t(3));
}

// Each slot's location sets its clocks' bounds; when no two processes bound one clock the
// filter updates its arrays only in the slots whose location changed since the last state.
// A walk through every pair of locations (and an inactive slot), in an order that changes
// one slot or both, must give each state the bounds of its own locations: with x bounded by
// P0 alone, and again with P1 bounding x as well (then the arrays are merged in full).
TEST_F(ExtrapolationFixture, LowerUpperBoundsFollowAWalkThroughTheLocations)
{
    // lower and upper bounds per process and location: {clock, lower, upper}.
    using Bounds = std::vector<std::tuple<uint32_t, int32_t, int32_t>>;
    const Bounds own[2][2] = {{{{X, 4, 9}, {Y, 2, noBound}}, {{Y, 6, 8}}}, {{{Z, 3, 5}}, {{T, 1, 2}, {Z, noBound, 7}}}};
    for (const bool shared : {false, true}) {
        for (size_t p = 0; p < 2; ++p) {
            for (size_t l = 0; l < 2; ++l) {
                n.at(p, l)->extrapolation = ExtrapolationInfo();
                for (const auto& [clock, lower, upper] : own[p][l]) {
                    if (lower != noBound) {
                        n.at(p, l)->extrapolation.updateLower(clock, lower);
                    }
                    if (upper != noBound) {
                        n.at(p, l)->extrapolation.updateUpper(clock, upper);
                    }
                }
            }
        }
        if (shared) {
            n.at(1, 1)->extrapolation.updateUpper(X, 12);
        }
        pipeline::LULocalExtrapolationFilter filter;
        configure(filter);
        const std::vector<std::vector<size_t>> walk = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0},
                                                       {1, 1}, {0, 1}, {1, 0}, {1, 0}, {0, 0}};
        for (size_t step = 0; step < walk.size() * 2; ++step) {
            const std::vector<size_t>& at = walk[step % walk.size()];
            const bool inactive = step >= walk.size() && step % 3 == 0;
            std::vector<int32_t> lower(5, noBound);
            std::vector<int32_t> upper(5, noBound);
            lower[0] = upper[0] = 0;
            for (size_t p = 0; p < (inactive ? 1U : 2U); ++p) {
                for (const auto& [clock, l, u] : own[p][at[p]]) {
                    lower[clock] = std::max(lower[clock], l);
                    upper[clock] = std::max(upper[clock], u);
                }
            }
            if (shared && !inactive && at[1] == 1) {
                upper[X] = std::max(upper[X], 12);
            }
            EXPECT_EQ(extrapolated(filter, at, inactive).exactRelation(expectedLU(lower, upper)), dbm::relation_t(3))
                << (shared ? "shared x, " : "") << "step " << step;
        }
    }
}

TEST_F(ExtrapolationFixture, LocationDependentKindsRefuseDiagonalConstraints)
{
    addDiagonalGuard();
    pipeline::LocalExtrapolationFilter local;
    pipeline::LULocalExtrapolationFilter lu;
    for (pipeline::ExtrapolationFilterBase* filter : {static_cast<pipeline::ExtrapolationFilterBase*>(&local),
                                                      static_cast<pipeline::ExtrapolationFilterBase*>(&lu)}) {
        pipeline::send(*filter, pipeline::key::SYSTEM, n.system.get());
        try {
            filter->init();
            FAIL() << "x - y < 3 cannot be kept by local extrapolation";
        } catch (const pipeline::QueryError& e) {
            EXPECT_STREQ(e.what(), "$Local_extrapolation_is_used_with_diagonal_constraints");
        }
    }

    // Through the query's info alone as well.
    Network clean(1, 1, {"x", "y"});
    clean.analyse();
    ExtrapolationInfo query;
    query.differences.insert({X, Y, dbm::boundLS(3)});
    pipeline::LocalExtrapolationFilter fromQuery;
    pipeline::send(fromQuery, pipeline::key::SYSTEM, clean.system.get());
    pipeline::send(fromQuery, pipeline::key::EXPRESSION_INFO, &query);
    EXPECT_THROW(fromQuery.init(), pipeline::QueryError);
}

TEST(ExtrapolationFilter, SystemWithoutClocksCountsOne)
{
    auto system = std::make_shared<System>();
    pipeline::ExtrapolationFilter global;
    pipeline::send(global, pipeline::key::SYSTEM, system.get());
    global.init();
    EXPECT_EQ(global.maximalBounds(), std::vector<int32_t>{0});
}

}  // namespace
}  // namespace extrapolation_filters_test
