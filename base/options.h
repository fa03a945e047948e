// The record of every verification, simulation, learning and output setting. A plain
// value type: copying it copies every field, strings included.
//
// Two records exist from start-up on, both built during static initialisation: the
// default record (default_options, never written afterwards) and the session's. Each
// takes its seed from the clock when it is built, so the default seed is the server's
// start time, and an option string without a seed restores that same seed.
#pragma once

#include "base/option_codes.h"

#include <cstdint>
#include <string>

struct Options
{
    // Every field takes the default below; seed the current time in seconds and
    // oldSyntax the presence of TOLMAR_OLD_SYNTAX, both read now.
    Options();

    StateRepresentation stateRepresentation = StateRepresentation::COMPACT_DBM;
    ExplorationMode exploration = ExplorationMode::EXHAUSTIVE;
    DiscreteCompression discreteCompression = DiscreteCompression::COMPRESSED;
    SearchOrder searchOrder = SearchOrder::BREADTH_FIRST;
    BackwardsOrder backwardsOrder = BackwardsOrder::DEPTH_FIRST;
    PriorityOrder priorityOrder = PriorityOrder::AUTOMATIC;
    StrategyGeneration generateStrategy = StrategyGeneration::WINNING_OF_ALL_STATES;
    StrategyStore strategyStore = StrategyStore::FEDERATIONS;
    LearningMethod learningMethod = LearningMethod::Q_LEARNING;
    LearningFilter filter = LearningFilter::LOCAL_HEAP;
    uint64_t goodRuns = 200;
    uint64_t totalRuns = 500;
    uint64_t runsPrState = 100;
    uint64_t evalRuns = 100;
    uint64_t maxIterations = 30;
    uint64_t resetNoBetter = 10;
    uint64_t maxImitation = 5;
    uint64_t maxResetLearning = 3;
    double randomSearchLimit = 0.5;
    double deterministicSearchLimit = 0.5;
    uint64_t indifferenceSmoothing = 10;
    uint64_t qlearningAlpha = 2;  // the learning rate is 1/qlearningAlpha
    double splitUpperT = 1.75;
    double splitLowerT = 0.15;
    double splitKs = 0.25;
    double splitFilterRate = 0.02;
    double splitFilterVal = 0.99;
    double discount = 0.99;
    double indifferenceScale = 0.005;
    bool parametricComp = true;
    bool countLocationEntries = false;  // no option sets it
    double lowerDelta = 0.01;
    double upperDelta = 0.01;
    double discretization = 0.01;
    double alpha = 0.05;
    double beta = 0.05;
    double epsilon = 0.05;
    double u0 = 0.9;
    double u1 = 1.1;
    double truncationError = 0.01;
    double truncationTimeError = 0.01;
    double histogramBarWidth = 0;   // 0 chooses automatically
    int32_t histogramBarCount = 0;  // 0 chooses automatically
    int32_t resolution = 4000;      // pixels
    std::string probabilityLog;
    double samplingTime = 0;
    SimulationFormat simulationFormat = SimulationFormat::STD;
    RandomHeuristic randHeur = RandomHeuristic::RET;
    uint32_t rdepth = 262144;
    int32_t rtimeout = 300;  // seconds
    DiagnosticTrace diagnosticTrace = DiagnosticTrace::NONE;
    OptimalityCriterion optimalityCriterion = OptimalityCriterion::NONE;
    StatespaceConsumption statespaceConsumption = StatespaceConsumption::CONSERVATIVE;
    uint32_t hashtableSize = 27;  // 2**n bits, 5 to 32
    // Both switches start off, as after any option string that leaves them out: a fresh
    // server behaves like one after "setOptions" with an empty string.
    bool reuseStatespace = false;
    bool noReuseInGameSetup = false;  // no option sets it
    Extrapolation extrapolation = Extrapolation::AUTOMATIC;
    std::string saveDocument;
    bool modest = false;
    bool noSummary = false;
    int32_t queryIndex = -1;  // -1 verifies all queries
    bool symbolicTraces = false;
    bool preSymbolicTraces = false;
    bool tracesToFiles = false;
    std::string prefix;
    // No progress reports, and no final one; "getSystemInfo" clears it again.
    bool silenceProgress = false;
    bool summary = false;
    int64_t seed;
    bool oldSyntax;
    std::string fmu;
    std::string saveTrace;
    bool saveTraceRequested = false;
    double testAlpha = 0;  // 0 disables testing; valid 0 to 0.5
};

// The default record; resetting a record means assigning this one to it.
const Options& default_options();

// True when TOLMAR_OLD_SYNTAX was present at start-up; the model loader reads this flag,
// not Options::oldSyntax.
bool old_syntax_flag();

// True when a model compiled under a may serve under b: the fields that shape the
// compiled model and its state storage are equal (with randomized exploration also
// those of the random walk). The trace-optimality criterion never counts.
bool binds_same_model(const Options& a, const Options& b);
