// The property type list: every type has one family and one engine, the predicates agree
// with the families, and they answer every question the engines once asked as a range of
// values exactly as that range did.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "query/property_type.h"

namespace {

using query::GameKind;
using query::OutcomeReading;
using query::PropertyFamily;
using query::SymbolicSearch;

// Every value an engine may meet, and some it must refuse.
constexpr std::int32_t FIRST = -2;
constexpr std::int32_t LAST = query::PROPERTY_TYPE_END + 2;

TEST(PropertyTypeList, EveryTypeHasOneFamilyAndOneEngine)
{
    std::set<std::int32_t> unlisted;
    for (std::int32_t value = FIRST; value <= LAST; ++value) {
        const auto type = static_cast<PropertyType>(value);
        const bool listed = query::propertyFamily(type) != PropertyFamily::none;
        if (!listed) unlisted.insert(type);
        // The symbolic model checker and the game solver share the listed types between them.
        EXPECT_EQ(query::runsOnModelChecker(type) + query::runsOnGameSolver(type), listed ? 1 : 0) << type;
    }
    // Dense from 0 but for the unused 42: no range test can fall into a hole it did not expect.
    std::set<std::int32_t> expected{42};
    for (std::int32_t type = FIRST; type < 0; ++type) expected.insert(type);
    for (std::int32_t type = query::PROPERTY_TYPE_END; type <= LAST; ++type) expected.insert(type);
    EXPECT_EQ(unlisted, expected);
}

TEST(PropertyTypeList, PredicatesAgreeWithTheFamilies)
{
    for (std::int32_t value = FIRST; value <= LAST; ++value) {
        const auto type = static_cast<PropertyType>(value);
        SCOPED_TRACE(type);
        const PropertyFamily family = query::propertyFamily(type);
        const SymbolicSearch search = query::symbolicSearch(type);
        const OutcomeReading reading = query::outcomeReading(type);
        // A symbolic search answers exactly the path formulas and the observations.
        EXPECT_EQ(search != SymbolicSearch::none,
                  family == PropertyFamily::symbolic || family == PropertyFamily::observation);
        EXPECT_EQ(query::isPathFormula(type), family == PropertyFamily::symbolic);
        // Every statistical family member is a statistical job; no symbolic search is one.
        if (family == PropertyFamily::statistical) EXPECT_TRUE(query::isStatistical(type));
        if (search != SymbolicSearch::none) EXPECT_FALSE(query::isStatistical(type) || query::isGame(type));
        // Games are read as games by the game solver, and are never statistical.
        if (reading == OutcomeReading::game) {
            EXPECT_EQ(family, PropertyFamily::game);
            EXPECT_TRUE(query::isGame(type));
            EXPECT_FALSE(query::isStatistical(type));
        }
        if (query::isGame(type) || family == PropertyFamily::strategy) EXPECT_TRUE(query::runsOnGameSolver(type));
        // The model checker writes the result texts; a counterexample is what a symbolic
        // search finds.
        if (query::isQuantitative(type)) EXPECT_TRUE(query::runsOnModelChecker(type));
        if (reading == OutcomeReading::counterexample) EXPECT_NE(search, SymbolicSearch::none);
        // The narrower searches lie inside the wider ones.
        if (query::isSafetyOrReachability(type)) EXPECT_TRUE(query::hasGoalFormula(type));
        if (query::hasGoalFormula(type)) EXPECT_TRUE(query::isPathFormula(type));
        if (query::isLivenessSearch(type)) EXPECT_FALSE(query::isSafetyOrReachability(type));
        if (query::searchesLoadedModel(type)) EXPECT_NE(search, SymbolicSearch::none);
        // The game solver plays a game of its own for exactly the game family; the games it
        // solves symbolically read as games, the learned ones as witnesses.
        const GameKind kind = query::gameKind(type);
        EXPECT_EQ(kind != GameKind::none, family == PropertyFamily::game);
        EXPECT_EQ(query::playsOnGameGraph(type) || query::isPartiallyObservableGame(type),
                  reading == OutcomeReading::game);
        if (query::learnsStrategy(type)) EXPECT_EQ(reading, OutcomeReading::witness);
        if (query::isTestingGame(type) || query::isTimeOptimalGame(type)) EXPECT_TRUE(query::playsOnGameGraph(type));
    }
}

// The ranges the engines and the session tested before the list answered them; every
// predicate must give the same answer for every value, listed or not.
TEST(PropertyTypeList, AnswersTheFormerRangeTests)
{
    const auto in = [](std::int32_t t, std::int32_t first, std::int32_t last) { return t >= first && t <= last; };
    for (std::int32_t value = FIRST; value <= LAST; ++value) {
        const auto t = static_cast<PropertyType>(value);
        SCOPED_TRACE(t);
        EXPECT_EQ(query::isStatistical(t), in(t, 5, 13) || in(t, 36, 39));
        EXPECT_EQ(query::isGame(t), in(t, 14, 33) || t == 38 || t == 39);
        EXPECT_EQ(query::isSafetyOrReachability(t), t == 0 || t == 1);
        EXPECT_EQ(query::isPathFormula(t), in(t, 0, 4));
        EXPECT_EQ(query::hasGoalFormula(t), in(t, 0, 3));
        EXPECT_EQ(query::isLivenessSearch(t), in(t, 2, 4) || t == 43);
        EXPECT_EQ(query::searchesLoadedModel(t), in(t, 0, 4) || t == 40 || t == 41);
        EXPECT_EQ(query::isQuantitative(t), in(t, 5, 10) || t == 13 || t == 40 || t == 41);
        EXPECT_EQ(query::runsOnGameSolver(t), in(t, 14, 39));
        EXPECT_EQ(query::runsOnModelChecker(t), in(t, 0, 13) || t == 40 || t == 41 || t == 43);
        // The verdict's rows: the engines that look for a counterexample, and the games.
        EXPECT_EQ(query::outcomeReading(t) == OutcomeReading::counterexample, t == 0 || t == 3 || t == 4 || t == 43);
        EXPECT_EQ(query::outcomeReading(t) == OutcomeReading::game, in(t, 14, 33));
        // The game solver's distinctions.
        EXPECT_EQ(query::playsOnGameGraph(t), in(t, 14, 29));
        EXPECT_EQ(query::isTestingGame(t), in(t, 20, 23));
        EXPECT_EQ(query::isTimeOptimalGame(t), in(t, 24, 29));
        EXPECT_EQ(query::isPartiallyObservableGame(t), in(t, 30, 33));
        EXPECT_EQ(query::learnsStrategy(t), in(t, 34, 37));
    }
}

}  // namespace
