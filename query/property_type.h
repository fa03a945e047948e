// The kinds of property a query record can hold, and the kinds of strategy a query yields.
//
// `PropertyType`, its families and every test over property types come from one list,
// query/property_type_list.def: engines and the session ask the predicates below, never a
// range of values. The numbers are a contract between the query builders and every engine
// that dispatches on them; 42 is not used.
#pragma once

#include <array>
#include <cstdint>

enum PropertyType : std::int32_t {
#define QORL_PROPERTY_TYPE(name, value, family, search, reading, statistical, game, game_kind) name = value,
#include "query/property_type_list.def"
};

enum StrategyKind : std::int32_t {
    SK_NONE = 0,      ///< neither computes nor loads a strategy kept by the solver
    SK_SYMBOLIC = 1,  ///< synthesises a strategy by symbolic game solving
    SK_LEARNED = 2,   ///< learns, optimises or loads a stochastic strategy
};

namespace query {

/// Who runs a property type; the families of the query kinds the types are built from.
enum class PropertyFamily : std::uint8_t {
    symbolic,     ///< the path formulas A[], E<>, E[], A<> and leads-to
    statistical,  ///< the statistical checkers
    game,         ///< the game solver: games and strategy learning
    strategy,     ///< strategies loaded from and saved to files
    observation,  ///< bounds and scenarios, observed on a symbolic search
    none,         ///< no property type: what propertyFamily answers for a value outside the list
};

/// The symbolic search that answers a property type.
enum class SymbolicSearch : std::uint8_t { none, reachability, liveness, leads_to, bounds, scenario };

/// What the engine's outcome says about the property.
enum class OutcomeReading : std::uint8_t {
    counterexample,  ///< what the engine found refutes the property
    witness,         ///< what the engine found confirms it
    game,            ///< the game is won; approximations either way make it a maybe
    quantitative,    ///< as a witness, and the result is a text of values
};

/// What the game solver plays for a property type.
enum class GameKind : std::uint8_t {
    none,                  ///< no game: the other families, and strategies loaded or saved
    control,               ///< control: reachability, safety and Buchi objectives
    testing,               ///< E<> control: a game whose strategy is a test
    time_optimal,          ///< control_t*: a game won in the least time
    partially_observable,  ///< {obs} control: the controller sees only the observations
    bounded,               ///< control[bound]: a bounded objective, its strategy learned
    expected,              ///< minE and maxE: an expectation, its strategy learned
};

/// One past the largest property type.
inline constexpr std::int32_t PROPERTY_TYPE_END = [] {
    std::int32_t end = 0;
    for (std::int32_t value : {
#define QORL_PROPERTY_TYPE(name, value, family, search, reading, statistical, game, game_kind) value,
#include "query/property_type_list.def"
         }) {
        if (value >= end) end = value + 1;
    }
    return end;
}();

namespace detail {

struct property_row_t
{
    PropertyFamily family = PropertyFamily::none;
    SymbolicSearch search = SymbolicSearch::none;
    OutcomeReading reading = OutcomeReading::witness;
    bool statistical = false;
    bool game = false;
    GameKind gameKind = GameKind::none;
};

// The list's rows indexed by value; the unused value keeps family none. A value out of range
// fails to compile, one given twice fails the static_assert below.
inline constexpr std::array<property_row_t, PROPERTY_TYPE_END> propertyRows = [] {
    std::array<property_row_t, PROPERTY_TYPE_END> rows{};
#define QORL_PROPERTY_TYPE(name, value, family, search, reading, statistical, game, game_kind)                     \
    rows[value] =                                                                                                  \
        property_row_t{PropertyFamily::family, SymbolicSearch::search, OutcomeReading::reading, statistical, game, \
                       GameKind::game_kind};
#include "query/property_type_list.def"
    return rows;
}();

constexpr bool valuesAreDistinct()
{
    std::array<int, PROPERTY_TYPE_END> seen{};
    for (std::int32_t value : {
#define QORL_PROPERTY_TYPE(name, value, family, search, reading, statistical, game, game_kind) value,
#include "query/property_type_list.def"
         }) {
        if (seen[value]++ != 0) return false;
    }
    return true;
}

// Whether the value is one of the options.
template <typename T, typename... Options>
constexpr bool oneOf(T value, Options... options) noexcept
{
    return ((value == options) || ...);
}

// The row of a value; a row of family none for a value outside the list.
constexpr property_row_t row(PropertyType type) noexcept
{
    return static_cast<std::uint32_t>(type) < static_cast<std::uint32_t>(PROPERTY_TYPE_END) ? propertyRows[type]
                                                                                            : property_row_t{};
}

}  // namespace detail

static_assert(detail::valuesAreDistinct(), "each property type value once");
// Anchors: the values the builders, stored strategies and clients rely on.
static_assert(PT_AG == 0 && PT_MITL == 13 && PT_CONTROL_AF == 14 && PT_PO_CONTROL_AW == 33);
static_assert(PT_SAVE_STRATEGY == 39 && PT_SUP == 40 && PT_INF == 41 && PT_SCENARIO == 43 && PROPERTY_TYPE_END == 44);

/// The family of the type; PropertyFamily::none for a value outside the list (42 included).
constexpr PropertyFamily propertyFamily(PropertyType type) noexcept
{
    return detail::row(type).family;
}

/// The symbolic search that answers the type; none for the others.
constexpr SymbolicSearch symbolicSearch(PropertyType type) noexcept
{
    return detail::row(type).search;
}

/// How the engine's outcome reads; witness for a value outside the list (the unused 42 reads
/// as a witness).
constexpr OutcomeReading outcomeReading(PropertyType type) noexcept
{
    return detail::row(type).reading;
}

/// Run by the symbolic model checker itself: the symbolic, statistical and observation
/// families. The game solver runs the others.
constexpr bool runsOnModelChecker(PropertyType type) noexcept
{
    return detail::oneOf(propertyFamily(type), PropertyFamily::symbolic, PropertyFamily::statistical,
                         PropertyFamily::observation);
}

/// Run by the game solver: games, strategy learning, strategies loaded and saved.
constexpr bool runsOnGameSolver(PropertyType type) noexcept
{
    return detail::oneOf(propertyFamily(type), PropertyFamily::game, PropertyFamily::strategy);
}

/// A[], E<>, E[], A<> and leads-to: the types whose search may use lower/upper extrapolation.
constexpr bool isPathFormula(PropertyType type) noexcept
{
    return propertyFamily(type) == PropertyFamily::symbolic;
}

/// A[] and E<>: one reachability search.
constexpr bool isSafetyOrReachability(PropertyType type) noexcept
{
    return symbolicSearch(type) == SymbolicSearch::reachability;
}

/// A[], E<>, E[] and A<>: a search for states of one state formula, the goal of their traces.
constexpr bool hasGoalFormula(PropertyType type) noexcept
{
    return detail::oneOf(symbolicSearch(type), SymbolicSearch::reachability, SymbolicSearch::liveness);
}

/// E[], A<>, leads-to and scenarios: the nested depth-first searches of the liveness checkers.
constexpr bool isLivenessSearch(PropertyType type) noexcept
{
    return detail::oneOf(symbolicSearch(type), SymbolicSearch::liveness, SymbolicSearch::leads_to,
                         SymbolicSearch::scenario);
}

/// The symbolic searches over the model as loaded, whose states carry the trace index of the
/// checker's own store: every one but the scenario's, which runs over its observer.
constexpr bool searchesLoadedModel(PropertyType type) noexcept
{
    return !detail::oneOf(symbolicSearch(type), SymbolicSearch::none, SymbolicSearch::scenario);
}

/// The result is a text of values: probabilities, expectations, MITL, sup and inf.
constexpr bool isQuantitative(PropertyType type) noexcept
{
    return outcomeReading(type) == OutcomeReading::quantitative;
}

/// The job is statistical (`AbstractJob::isStatistical`).
constexpr bool isStatistical(PropertyType type) noexcept
{
    return detail::row(type).statistical;
}

/// The job is a game (`AbstractJob::isGame`).
constexpr bool isGame(PropertyType type) noexcept
{
    return detail::row(type).game;
}

/// What the game solver plays; none for the types that are no game of its own.
constexpr GameKind gameKind(PropertyType type) noexcept
{
    return detail::row(type).gameKind;
}

/// Control, testing and time-optimal games: solved forwards and backwards on the game graph.
constexpr bool playsOnGameGraph(PropertyType type) noexcept
{
    return detail::oneOf(gameKind(type), GameKind::control, GameKind::testing, GameKind::time_optimal);
}

/// E<> control: games.
constexpr bool isTestingGame(PropertyType type) noexcept
{
    return gameKind(type) == GameKind::testing;
}

/// control_t* games.
constexpr bool isTimeOptimalGame(PropertyType type) noexcept
{
    return gameKind(type) == GameKind::time_optimal;
}

/// {obs} control: games.
constexpr bool isPartiallyObservableGame(PropertyType type) noexcept
{
    return gameKind(type) == GameKind::partially_observable;
}

/// Bounded control and expectations: their strategies are learned by simulation.
constexpr bool learnsStrategy(PropertyType type) noexcept
{
    return detail::oneOf(gameKind(type), GameKind::bounded, GameKind::expected);
}

}  // namespace query
