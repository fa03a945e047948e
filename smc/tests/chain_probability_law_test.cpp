// The probability law of the statistical runs, against exactly integrated probabilities: on
// random chains of stages that a process P passes through to Goal, Pr[<=T](<> P.Goal) as the
// runs estimate it must agree with the probability the stochastic semantics gives the chain.
//
// A stage is entered with its clock x set to 0 and left by an edge guarded x >= a that sets
// it to 0 again:
// - an exponential stage (no invariant, a rate) or a uniform one (x <= u or x < u), whose
//   location also has trap edges into locations whose invariants refuse the entry at some
//   delays: a reset into x >= 1 (never), x <= h or x < h after a guard x >= g (up to h),
//   x >= h (from h on), and a broadcast that a second process Q receives from x >= h into an
//   invariant that refuses it (before h only, the sender alone);
// - a loop of 40 transitions under x <= c or x < c, which ever shorter draws take to the
//   bound (its duration c);
// - a wait for x >= K, that loop, and a location whose invariant y >= c + K the loop meets at
//   its bound, a clock y that the loop's tiny delays leave a rounding past it at times; P
//   leaves it once y >= c + K + 1, at rate mu (the duration K + c + 1 + Exp(mu)).
//
// The oracle is the semantics, computed here on the windows written by hand: a process's
// event time is drawn over the delays at which one of its edges can be taken (its guard holds
// and the invariants it enters hold), uniformly up to a bounded invariant and by the rate
// otherwise, and a draw in a gap between windows is drawn again from the next window; at that
// time each edge that can be taken is chosen with the same probability. The density of each
// stage's duration towards Goal is integrated exactly over bins of width h, and the sum of the
// stages bracketed by the bins' ends: the probability lies in [lower, upper], whose width is
// below the density times the number of stages times h.
//
// Each chain is run N times with the seeds fixed; its count of runs reaching Goal must not lie
// in a tail of the binomial distributions of the bracket's ends whose probability is below
// ALPHA / (2 * chains): a false alarm on a correct engine has probability below ALPHA over the
// whole table (Bonferroni), whatever seeds are drawn.
#include "smc/tests/query_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace chain_probability_law_test {
namespace {

constexpr int CHAINS = 25;
constexpr uint64_t RUNS = 1000;
constexpr double ALPHA = 1e-4;
constexpr int LOOPS = 40;

// A density on [from, to): constant + coefficient * e^(-lambda x).
struct Piece
{
    double from;
    double to;
    double constant;
    double coefficient;
    double lambda;

    // The integral over [lo, hi] within the piece.
    double mass(double lo, double hi) const
    {
        lo = std::max(lo, from);
        hi = std::min(hi, to);
        if (!(lo < hi)) {
            return 0.0;
        }
        double m = constant != 0.0 ? constant * (hi - lo) : 0.0;
        if (coefficient != 0.0) {
            m += coefficient / lambda * (std::exp(-lambda * lo) - (std::isinf(hi) ? 0.0 : std::exp(-lambda * hi)));
        }
        return m;
    }
};

// The sub-distribution of a stage's duration, counting only the runs that go on to the next
// stage: pieces of density.
struct Law
{
    std::vector<Piece> pieces;

    double mass(double lo, double hi) const
    {
        double m = 0.0;
        for (const Piece& p : pieces) {
            m += p.mass(lo, hi);
        }
        return m;
    }
};

struct Trap
{
    enum Kind { NEVER, UP_TO, UP_TO_STRICT, FROM, RECEIVED } kind;
    int g;  // the trap's guard x >= g (0: none)
    int h;  // the bound of the invariant, or of the receiver's guard
};

struct Stage
{
    enum Kind { EXPONENTIAL, UNIFORM, LOOP, AT_BOUND } kind = EXPONENTIAL;
    int rate = 1;         // EXPONENTIAL: the rate; AT_BOUND: mu
    int rateDivisor = 1;  // the rate is rate / rateDivisor
    int u = 0;            // UNIFORM: the invariant's bound
    bool strict = false;  // UNIFORM, LOOP: x < u (x < c) rather than x <= u
    int a = 0;            // EXPONENTIAL, UNIFORM: the guard x >= a of the way on
    int c = 0;            // LOOP, AT_BOUND: the loop's bound
    int k = 0;            // AT_BOUND: the wait before the loop
    std::vector<Trap> traps;

    double lambda() const { return static_cast<double>(rate) / rateDivisor; }
};

struct Window
{
    double from;
    double to;
};

// The windows of the delays at which the traps of a stage can be taken (its clock from 0).
std::vector<Window> trapWindows(const Stage& s, double end)
{
    std::vector<Window> windows;
    for (const Trap& t : s.traps) {
        switch (t.kind) {
        case Trap::NEVER: windows.push_back({1, 0}); break;
        case Trap::UP_TO:
        case Trap::UP_TO_STRICT:
        case Trap::RECEIVED: windows.push_back({static_cast<double>(t.g), std::min<double>(t.h, end)}); break;
        case Trap::FROM: windows.push_back({static_cast<double>(t.h), end}); break;
        }
    }
    return windows;
}

// The law of an exponential or uniform stage.
Law drawnStageLaw(const Stage& s)
{
    const bool uniform = s.kind == Stage::UNIFORM;
    const double end = uniform ? s.u : INFINITY;
    const double lambda = s.lambda();
    const std::vector<Window> traps = trapWindows(s, end);
    // The windows merged: the way on [a, end] and the traps'.
    std::vector<Window> all{{static_cast<double>(s.a), end}};
    for (const Window& w : traps) {
        if (w.from <= w.to) {
            all.push_back(w);
        }
    }
    std::sort(all.begin(), all.end(), [](const Window& x, const Window& y) { return x.from < y.from; });
    std::vector<Window> merged;
    for (const Window& w : all) {
        if (!merged.empty() && w.from <= merged.back().to) {
            merged.back().to = std::max(merged.back().to, w.to);
        } else {
            merged.push_back(w);
        }
    }
    // restart[j]: the probability that a draw starts at merged[j].from.
    const size_t m = merged.size();
    std::vector<double> restart(m, 0.0);
    restart[0] = 1.0;
    for (size_t i = 0; i + 1 < m; ++i) {
        for (size_t j = 0; j <= i; ++j) {
            const double s0 = merged[j].from;
            restart[i + 1] += uniform ? restart[j] * (merged[i + 1].from - merged[i].to) / (end - s0)
                                      : restart[j] * (std::exp(-lambda * (merged[i].to - s0)) -
                                                      std::exp(-lambda * (merged[i + 1].from - s0)));
        }
    }
    // Where the number of edges that can be taken changes.
    std::vector<double> cuts{0.0, static_cast<double>(s.a)};
    for (const Window& w : merged) {
        cuts.push_back(w.from);
        cuts.push_back(w.to);
    }
    for (const Window& w : traps) {
        if (w.from <= w.to) {
            cuts.push_back(w.from);
            cuts.push_back(w.to);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    Law law;
    for (size_t q = 0; q + 1 < cuts.size(); ++q) {
        const double lo = cuts[q];
        const double hi = cuts[q + 1];
        const double mid = std::isinf(hi) ? lo + 1 : (lo + hi) / 2;
        // The window the piece lies in.
        size_t w = 0;
        while (w < m && !(merged[w].from <= mid && mid <= merged[w].to)) {
            ++w;
        }
        if (w == m || mid < s.a) {
            continue;
        }
        int takeable = 1;
        for (const Window& t : traps) {
            takeable += t.from <= mid && mid <= t.to ? 1 : 0;
        }
        double constant = 0.0;
        double coefficient = 0.0;
        for (size_t j = 0; j <= w; ++j) {
            const double s0 = merged[j].from;
            if (uniform) {
                constant += restart[j] / (end - s0);
            } else {
                coefficient += restart[j] * lambda * std::exp(lambda * s0);
            }
        }
        law.pieces.push_back({lo, hi, constant / takeable, coefficient / takeable, lambda});
    }
    return law;
}

Law stageLaw(const Stage& s)
{
    switch (s.kind) {
    case Stage::EXPONENTIAL:
    case Stage::UNIFORM: return drawnStageLaw(s);
    case Stage::LOOP: {
        // The loop ends within the kept offset of a strict bound, or a rounding of a
        // non-strict one: spread over a ten-millionth below c.
        const double c = s.c;
        return Law{{{c - 1e-7, c + 1e-12, 1 / (1e-7 + 1e-12), 0.0, 1.0}}};
    }
    case Stage::AT_BOUND: {
        const double start = s.k + s.c + 1;
        const double mu = s.lambda();
        return Law{{{start, INFINITY, 0.0, mu * std::exp(mu * start), mu}}};
    }
    }
    return {};
}

struct Bracket
{
    double lower;
    double upper;
};

// Pr(the sum of the stages' durations <= horizon), all stages passed, bracketed by bins of
// width horizon / bins.
Bracket probability(const std::vector<Stage>& stages, double horizon, int bins)
{
    const double h = horizon / bins;
    std::vector<double> sum(static_cast<size_t>(bins) + 1, 0.0);
    sum[0] = 1.0;
    for (const Stage& s : stages) {
        const Law law = stageLaw(s);
        std::vector<double> masses(sum.size());
        for (size_t k = 0; k < masses.size(); ++k) {
            masses[k] = law.mass(static_cast<double>(k) * h, static_cast<double>(k + 1) * h);
        }
        std::vector<double> next(sum.size(), 0.0);
        for (size_t i = 0; i < sum.size(); ++i) {
            if (sum[i] == 0.0) {
                continue;
            }
            for (size_t k = 0; i + k < next.size(); ++k) {
                next[i + k] += sum[i] * masses[k];
            }
        }
        sum = std::move(next);
    }
    // A duration in bin k lies in [k h, (k + 1) h): the sum of n stages' bins k_i lies in
    // [sum k_i h, (sum k_i + n) h).
    const auto n = static_cast<long>(stages.size());
    Bracket b{0.0, 0.0};
    for (long k = 0; k <= bins; ++k) {
        b.upper += sum[static_cast<size_t>(k)];
        if (k <= bins - n) {
            b.lower += sum[static_cast<size_t>(k)];
        }
    }
    return b;
}

// log P(X = k) for X ~ Binomial(n, p).
double logBinomial(uint64_t n, uint64_t k, double p)
{
    if (p <= 0.0) {
        return k == 0 ? 0.0 : -INFINITY;
    }
    if (p >= 1.0) {
        return k == n ? 0.0 : -INFINITY;
    }
    const auto nn = static_cast<double>(n);
    const auto kk = static_cast<double>(k);
    return std::lgamma(nn + 1) - std::lgamma(kk + 1) - std::lgamma(nn - kk + 1) + kk * std::log(p) +
           (nn - kk) * std::log1p(-p);
}

// P(X <= k) (below) or P(X >= k) for X ~ Binomial(n, p).
double binomialTail(uint64_t n, uint64_t k, double p, bool below)
{
    double tail = 0.0;
    for (uint64_t j = below ? 0 : k; below ? j <= k : j <= n; ++j) {
        tail += std::exp(logBinomial(n, j, p));
    }
    return tail;
}

// The model text of a chain.
std::string chainText(const std::vector<Stage>& stages)
{
    std::ostringstream decl;
    std::ostringstream states;
    std::ostringstream edges;
    std::ostringstream receivers;
    int channels = 0;
    const auto rateOf = [](const Stage& s) {
        return std::to_string(s.rate) + (s.rateDivisor != 1 ? " : " + std::to_string(s.rateDivisor) : "");
    };
    const auto edge = [&](const std::string& from, const std::string& to, const std::string& labels) {
        edges << (edges.tellp() > 0 ? ", " : "") << from << " -> " << to << " { " << labels << " }";
    };
    states << "Goal { ; 1 }, Sink";
    for (size_t i = 0; i < stages.size(); ++i) {
        const Stage& s = stages[i];
        const std::string at = "S" + std::to_string(i);
        const std::string next = i + 1 < stages.size() ? "S" + std::to_string(i + 1) : std::string("Goal");
        // Entering a stage sets x to 0, and y too before a wait for a bound.
        const std::string enter =
            i + 1 < stages.size() && stages[i + 1].kind == Stage::AT_BOUND ? "x = 0, y = 0" : "x = 0";
        const std::string lt = s.strict ? " < " : " <= ";
        switch (s.kind) {
        case Stage::EXPONENTIAL:
        case Stage::UNIFORM: {
            if (s.kind == Stage::EXPONENTIAL) {
                states << ", " << at << " { ; " << rateOf(s) << " }";
            } else {
                states << ", " << at << " { x" << lt << s.u << " }";
            }
            edge(at, next, (s.a > 0 ? "guard x >= " + std::to_string(s.a) + "; " : "") + "assign " + enter + ";");
            for (size_t t = 0; t < s.traps.size(); ++t) {
                const Trap& trap = s.traps[t];
                const std::string into = "T" + std::to_string(i) + "_" + std::to_string(t);
                const std::string guard = trap.g > 0 ? "guard x >= " + std::to_string(trap.g) + "; " : "";
                const std::string h = std::to_string(trap.h);
                switch (trap.kind) {
                case Trap::NEVER:
                    states << ", " << into << " { x >= 1; 1 }";
                    edge(at, into, "assign x = 0;");
                    break;
                case Trap::UP_TO:
                    states << ", " << into << " { x <= " << h << " }";
                    edge(at, into, guard);
                    break;
                case Trap::UP_TO_STRICT:
                    states << ", " << into << " { x < " << h << " }";
                    edge(at, into, guard);
                    break;
                case Trap::FROM:
                    states << ", " << into << " { x >= " << h << "; 1 }";
                    edge(at, into, guard);
                    break;
                case Trap::RECEIVED: {
                    const std::string channel = "c" + std::to_string(channels++);
                    states << ", " << into << " { ; 1 }";
                    edge(at, into, guard + "sync " + channel + "!;");
                    receivers << (receivers.tellp() > 0 ? ", " : "") << "Q0 -> Q1 { guard x >= " << h << "; sync "
                              << channel << "?; assign z = 0; }";
                    break;
                }
                }
                edge(into, "Sink", "");
            }
            break;
        }
        case Stage::LOOP:
            states << ", " << at << " { x" << lt << s.c << " }";
            edge(at, at, "guard i < " + std::to_string(LOOPS) + "; assign i = i + 1;");
            edge(at, next, "guard i == " + std::to_string(LOOPS) + "; assign i = 0, " + enter + ";");
            break;
        case Stage::AT_BOUND: {
            const std::string loop = at + "L";
            const std::string met = at + "M";
            const int bound = s.k + s.c;
            states << ", " << at << " { x <= " << s.k << " }, " << loop << " { x <= " << s.c << " }, " << met
                   << " { y >= " << bound << "; " << rateOf(s) << " }";
            edge(at, loop, "guard x >= " + std::to_string(s.k) + "; assign x = 0;");
            edge(loop, loop, "guard i < " + std::to_string(LOOPS) + "; assign i = i + 1;");
            edge(loop, met, "guard i == " + std::to_string(LOOPS) + "; assign i = 0;");
            edge(met, next, "guard y >= " + std::to_string(bound + 1) + "; assign " + enter + ";");
            break;
        }
        }
    }
    decl << "clock x, y, z; int[0," << LOOPS << "] i;";
    for (int c = 0; c < channels; ++c) {
        decl << " broadcast chan c" << c << ";";
    }
    std::string text = decl.str() + " process P() { state " + states.str() + "; init S0; trans " + edges.str() + "; }";
    if (channels > 0) {
        text += " process Q() { state Q0, Q1 { z >= 1 }; init Q0; trans " + receivers.str() + "; } system P, Q;";
    } else {
        text += " system P;";
    }
    return text;
}

// The kinds of stage the table makes sure of, one in each chain in turn: an exponential stage
// whose way on opens only later beside a trap that its target refuses until then, a uniform
// one with a trap, a loop under a strict bound, a wait whose loop meets a lower bound at it, a
// loop under a non-strict bound.
enum class Feature { REFUSED_UNTIL_LATER, UNIFORM_TRAP, STRICT_LOOP, AT_BOUND, LOOP, COUNT };

// A random stage of the kind (0 to 9: exponential 0-3, uniform 4-7, loop 8, at a bound 9),
// with up to maxTraps traps.
Stage drawStage(std::mt19937& random, int kind, int minTraps, int maxTraps)
{
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    Stage s;
    if (kind < 4) {
        s.kind = Stage::EXPONENTIAL;
        s.rate = pick(1, 2);
        s.rateDivisor = pick(1, 2);
        s.a = pick(0, 2);
    } else if (kind < 8) {
        s.kind = Stage::UNIFORM;
        s.u = pick(2, 4);
        s.strict = pick(0, 1) == 1;
        s.a = pick(0, s.u - 1);
    } else if (kind < 9) {
        s.kind = Stage::LOOP;
        s.c = pick(1, 5);
        s.strict = pick(0, 1) == 1;
        return s;
    } else {
        s.kind = Stage::AT_BOUND;
        s.k = pick(1, 2);
        s.c = pick(1, 2);
        s.rate = pick(1, 2);
        return s;
    }
    const int end = s.kind == Stage::UNIFORM ? s.u : 5;
    for (int t = pick(minTraps, maxTraps); t > 0; --t) {
        Trap trap{static_cast<Trap::Kind>(pick(0, 4)), 0, 0};
        trap.g = pick(0, end - 1);
        trap.h = pick(trap.kind == Trap::FROM ? 1 : trap.g + 1, end);
        if (trap.kind == Trap::FROM || trap.kind == Trap::NEVER) {
            trap.g = 0;
        }
        s.traps.push_back(trap);
    }
    return s;
}

// A random chain of 2 to 4 stages, one of them with the feature; the strict loops of the
// table go up to the bounds 1 to 5 in turn (turn), whose kept ends rounding meets differently.
std::vector<Stage> drawChain(std::mt19937& random, Feature feature, int turn)
{
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<Stage> stages;
    for (int n = pick(2, 4); n > 0; --n) {
        stages.push_back(drawStage(random, pick(0, 9), 0, 2));
    }
    Stage& featured = stages[static_cast<size_t>(pick(0, static_cast<int>(stages.size()) - 1))];
    switch (feature) {
    case Feature::REFUSED_UNTIL_LATER:
        featured = drawStage(random, 0, 1, 2);
        featured.a = pick(1, 2);
        featured.traps[0] = {pick(0, 1) == 0 ? Trap::NEVER : Trap::FROM, 0, 4};
        break;
    case Feature::UNIFORM_TRAP: featured = drawStage(random, 4, 1, 2); break;
    case Feature::STRICT_LOOP:
        featured = drawStage(random, 8, 0, 0);
        featured.strict = true;
        featured.c = 1 + turn % 5;
        break;
    case Feature::LOOP:
        featured = drawStage(random, 8, 0, 0);
        featured.strict = false;
        break;
    case Feature::AT_BOUND: featured = drawStage(random, 9, 0, 0); break;
    case Feature::COUNT: break;
    }
    return stages;
}

// The oracle itself against closed forms: its brackets must hold them, and be narrow.
TEST(ChainOracle, BracketsTheClosedForms)
{
    const auto exponential = [](int a, std::vector<Trap> traps) {
        Stage s;
        s.kind = Stage::EXPONENTIAL;
        s.a = a;
        s.traps = std::move(traps);
        return s;
    };
    Stage uniform;
    uniform.kind = Stage::UNIFORM;
    uniform.u = 3;
    uniform.a = 2;
    uniform.traps = {{Trap::UP_TO, 0, 1}};
    Stage atBound;
    atBound.kind = Stage::AT_BOUND;
    atBound.k = 1;
    atBound.c = 1;
    struct Case
    {
        const char* name;
        std::vector<Stage> stages;
        double horizon;
        double exact;
    };
    const Case cases[] = {
        // Rate 1 from x = 2: a trap that is never entered, or only at the instant x = 1, takes
        // nothing.
        {"NeverEntered", {exponential(2, {{Trap::NEVER, 0, 0}})}, 10, 1 - std::exp(-8.0)},
        {"EnteredAtAnInstant", {exponential(2, {{Trap::UP_TO, 1, 1}})}, 10, 1 - std::exp(-8.0)},
        // Up to x = 1 only the trap is taken: a third of the draws; a draw in (1, 2) is drawn
        // again in [2, 3]: the density on [2, 3] is 2/3.
        {"UniformWithAGap", {uniform}, 2.5, 1.0 / 3},
        {"UniformWithAGapToItsEnd", {uniform}, 3, 2.0 / 3},
        // Two exponential stages: Gamma(2, 1).
        {"TwoStages", {exponential(0, {}), exponential(0, {})}, 2, 1 - 3 * std::exp(-2.0)},
        // Waits 1, loops up to 1, leaves after 1 + Exp(1).
        {"AtTheBound", {atBound}, 5, 1 - std::exp(-2.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bracket b = probability(c.stages, c.horizon, 4000);
        EXPECT_LE(b.lower, c.exact + 1e-12);
        EXPECT_GE(b.upper, c.exact - 1e-12);
        EXPECT_LT(b.upper - b.lower, 0.01);
    }
}

using ChainProbabilityLaw = smc_testing::QueryTest;

TEST_F(ChainProbabilityLaw, RunsReachGoalWithTheProbabilityTheChainGives)
{
    std::mt19937 random(20240917);
    std::string failures;
    for (int chain = 0; chain < CHAINS; ++chain) {
        // A chain in which a tenth of the runs or more reach Goal.
        std::vector<Stage> stages;
        double total = 0;
        const auto feature = static_cast<Feature>(chain % static_cast<int>(Feature::COUNT));
        while (total < 0.1) {
            stages = drawChain(random, feature, chain / static_cast<int>(Feature::COUNT));
            total = 1;
            for (const Stage& s : stages) {
                total *= stageLaw(s).mass(0, INFINITY);
            }
        }
        const std::string text = chainText(stages);
        // A horizon where about half the runs that reach Goal have reached it.
        double horizon = 1;
        while (probability(stages, horizon, 400).upper < total / 2 && horizon < 100) {
            horizon += 1;
        }
        const Bracket exact = probability(stages, horizon, 4000);
        const std::string query =
            "Pr[<=" + std::to_string(static_cast<int>(horizon)) + "; " + std::to_string(RUNS) + "](<> P.Goal)";
        std::ostringstream what;
        what << "chain " << chain << ": " << text << "\n  " << query << ": ";
        smc_testing::QueryRun<>::Answer answered;
        try {
            answered = check(text.c_str(), query.c_str());
        } catch (const std::exception& e) {
            failures += what.str() + "a run stopped with \"" + e.what() + "\"\n";
            continue;
        }
        if (answered.runs != static_cast<int64_t>(RUNS)) {
            failures += what.str() + "the runs ended with \"" + answered.message + "\"\n";
            continue;
        }
        const auto reached = static_cast<uint64_t>(answered.accepted);
        const double level = ALPHA / (2 * CHAINS);
        const double tooFew = binomialTail(RUNS, reached, exact.lower, true);
        const double tooMany = binomialTail(RUNS, reached, exact.upper, false);
        if (tooFew < level || tooMany < level) {
            what << reached << " of " << RUNS << " runs, where the chain gives [" << exact.lower << ", " << exact.upper
                 << "]";
            failures += what.str() + "\n";
        }
    }
    EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace chain_probability_law_test
