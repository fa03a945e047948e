// The numbered choices of the options record, one enumeration per field. Each value is the
// code a client gives in its option string and reads back in the option description, and
// each underlying type is the field's own, so the record's layout stays as it is. Where a
// code meets text or takes its number, `option_code` gives it (8-bit codes: widen to print).
#pragma once

#include <cstdint>
#include <type_traits>

// `Options::stateRepresentation`: how zones are stored.
enum class StateRepresentation : int32_t {
    DBM = 0,
    COMPACT_DBM = 1,
    BIT_STATE_HASHING = 2,  // an under-approximation
    CONVEX_HULL = 3,        // an over-approximation
};

// `Options::exploration`
enum class ExplorationMode : int8_t {
    EXHAUSTIVE = 0,  // symbolic
    RANDOMIZED = 1,  // random walks over concrete states
};

// `Options::discreteCompression`: how the discrete part of a state is stored. The option
// that sets it gives the inverse code.
enum class DiscreteCompression : int32_t {
    RAW_COPY = 0,
    COMPRESSED = 1,
};

// `Options::searchOrder`
enum class SearchOrder : int8_t {
    BREADTH_FIRST = 0,
    DEPTH_FIRST = 1,
    RANDOM_DEPTH_FIRST = 2,
    OPTIMAL_FIRST = 3,  // needs an optimality criterion
    RANDOM_OPTIMAL_DEPTH_FIRST = 4,
    DISTANCE_GUIDED = 5,  // no option sets it; the checker supports it
};

// `Options::extrapolation`
enum class Extrapolation : int8_t {
    AUTOMATIC = 0,  // the checker picks one of the others per query
    NONE = 1,
    DIFFERENCE = 2,
    LOCATION_BASED = 3,
    LOWER_UPPER = 4,
};

// `Options::backwardsOrder`: the game solver's backward search.
enum class BackwardsOrder : int8_t {
    BREADTH_FIRST = 0,
    DEPTH_FIRST = 1,
};

// `Options::priorityOrder`: how the game solver interleaves forward and backward work.
enum class PriorityOrder : int8_t {
    AUTOMATIC = 0,
    MIXED = 1,  // one queue
    FORWARD_FIRST = 2,
    BACKWARD_FIRST = 3,
    ALTERNATE = 4,
};

// `Options::generateStrategy`: what strategy the game solver keeps.
enum class StrategyGeneration : int8_t {
    NONE = -1,
    SOME = 0,
    WINNING_OF_RESULT = 1,      // every winning action of the current result
    WINNING_OF_ALL_STATES = 2,  // every winning action of every state
};

// `Options::strategyStore`: how game strategies are stored.
enum class StrategyStore : int8_t {
    FEDERATIONS = 0,
    DECISION_DIAGRAMS = 1,  // clock decision diagrams
};

// `Options::learningMethod`: the learner of strategy learning.
enum class LearningMethod : int32_t {
    EXTERNAL = -1,  // a plug-in
    COVARIANCE = 0,
    SPLITTING = 1,
    REGRESSION = 2,  // logistic
    NAIVE = 3,
    Q_LEARNING = 4,
    MODEL_LEARNING = 5,
};

// `Options::simulationFormat`: where filtered simulation trajectories go.
enum class SimulationFormat : int32_t {
    STD = 0,  // one trajectory per line on standard output
    CSV = 1,  // one file per trajectory
};

// `Options::randHeur`: how a random walk of randomized exploration picks its step.
enum class RandomHeuristic : int32_t {
    RET = 0,        // a uniform candidate
    RLC = 1,        // a uniform candidate among the least visited first edges, counts zeroed per walk
    RLC_A = 2,      // as RLC, the counts accumulating over walks
    TOKENIZED = 3,  // walks start from a pool of novel states
    SEMANTIC = 4,   // a uniform delay over the union of the windows, then a candidate enabled there
};

// `Options::diagnosticTrace`: the trace a symbolic query reports.
enum class DiagnosticTrace : int8_t {
    NONE = 0,
    SOME = 1,
    OPTIMAL = 2,  // by `Options::optimalityCriterion`
};

// `Options::optimalityCriterion`: what an optimal trace minimises. No option gives SLOWEST.
enum class OptimalityCriterion : int8_t {
    NONE = 0,
    FASTEST = 1,  // least time
    SLOWEST = 2,
    SHORTEST = 3,  // fewest transitions
};

// `Options::statespaceConsumption`: how hard the search saves memory.
enum class StatespaceConsumption : int8_t {
    NONE = 0,
    CONSERVATIVE = 1,
    AGGRESSIVE = 2,
    EXTREME = 3,
};

template <typename Code>
concept OptionCode = std::is_enum_v<Code>;

// The number a code stands for, as the client writes it.
template <OptionCode Code>
constexpr std::underlying_type_t<Code> option_code(Code code)
{
    return static_cast<std::underlying_type_t<Code>>(code);
}
