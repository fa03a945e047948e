// Listing and picking moves: the candidate moves of a concrete state, the best candidates,
// greedy and random choice, the delay windows of actionInterval, and the symbolic answer of
// restrictTransition.
#include "learning/tests/move_fixture.h"

#include "model/symbolic_state.h"
#include "model/transition.h"
#include "pipeline/tests/inert_strategy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace move_selection_test {
namespace {

using learning::AbstractLearningStrategy;
using learning::CandidateMove;
using learning::CandidateMoves;
using learning::NaiveCloud;
using learning_test::MoveFixture;
using model_testing::clockExpr;
using model_testing::term;
using QSimple = kavlin::QLearning<kavlin::SimpleRegressor>;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double LARGEST = std::numeric_limits<double>::max();
constexpr uint32_t X = model_testing::SymbolicFixture::X;

// An under-strategy that sets the windows of edges and waiting.
class WindowUnder : public pipeline_testing::InertStrategy
{
public:
    bool edgesAllowed = true;
    double edgeLower = 0.0;
    double waitUpper = INF;
    bool delayInterval(const ConcreteState&, const Edge* edge, double& lower, double& upper) override
    {
        if (edge != nullptr) {
            lower = edgeLower;
            return edgesAllowed;
        }
        upper = waitUpper;
        return true;
    }
};

std::vector<const Edge*> edgesOf(const CandidateMoves& c)
{
    std::vector<const Edge*> out;
    for (const CandidateMove& m : c.moves) {
        out.push_back(m.edge);
    }
    return out;
}

// The global time's clock.
constexpr uint32_t TIME = 1;

// Where a run stands: A under the invariant x <= invariant (none for 0) at x, the opponent
// with an edge of its own there or not.
struct Standing
{
    const char* name;
    bool opponent;
    int32_t invariant;
    double x;
};

struct MoveSelectionTest : MoveFixture
{
    std::vector<const Edge*> listed(AbstractLearningStrategy& s)
    {
        CandidateMoves c;
        s.candidateMoves(concrete, c);
        return edgesOf(c);
    }

    // P without edges, and A under the invariant x <= bound (none for 0).
    void startOver(int32_t bound)
    {
        f.h.p->outgoing.assign(f.h.p->outgoing.size(), {});
        std::shared_ptr<Expression> invariant = std::make_shared<Constant>(1);
        if (bound > 0) {
            invariant = clockExpr({term(X, 0, bound, false)});
        }
        f.h.a->setInvariant(invariant, QORL::expression_t());
    }

    // P without edges, A under the invariant, x as given.
    void standAt(const Standing& at)
    {
        startOver(at.invariant);
        concrete.getClockValues().first[X] = at.x;
    }

    // A under the invariant x <= bound, an own edge from x = 1 on and the opponent's edge
    // beside it; returns the own edge.
    Edge& edgeFromOneBesideTheOpponent(int32_t bound)
    {
        f.h.a->setInvariant(clockExpr({term(X, 0, bound, false)}), QORL::expression_t());
        Edge& own = edge(f.h.a);
        own.setGuard(model_testing::constant(1), clockExpr({term(0, X, -1, false)}), QORL::expression_t());
        edge(f.h.a, -2, false);
        return own;
    }
};

TEST_F(MoveSelectionTest, CandidateMovesOfAConcreteState)
{
    Edge& enabled = edge(f.h.a);
    edge(f.h.a, -2, true, 0, model_testing::constant(0));  // guard false
    edge(f.h.a, -2, true, -1);                             // receiving
    auto s = strategy<NaiveCloud>();
    // Time passes in A without end: only time is ahead of a wait, which is no move beside the
    // edge (but the way out where the strategy's moves loop without time).
    EXPECT_EQ(listed(*s), (std::vector<const Edge*>{&enabled}));
    CandidateMoves moves;
    s->candidateMoves(concrete, moves);
    EXPECT_TRUE(moves.endlessWait);

    // The opponent may move first, invariant or none: waiting is a move.
    edge(f.h.a, -2, false);
    EXPECT_EQ(listed(*s), (std::vector<const Edge*>{&enabled, nullptr}));

    // With an invariant that leaves time, the opponent may move first: waiting is a move.
    f.h.a->setInvariant(clockExpr({term(X, 0, 10, false)}), QORL::expression_t());
    concrete.getClockValues().first[X] = 2.0;
    EXPECT_EQ(listed(*s), (std::vector<const Edge*>{&enabled, nullptr}));
    // At the invariant's end a move is forced.
    concrete.getClockValues().first[X] = 10.0;
    EXPECT_EQ(listed(*s), (std::vector<const Edge*>{&enabled}));

    // Nothing enabled: waiting, which no invariant bounds.
    concrete.setLocation(0, nullptr);
    EXPECT_EQ(listed(*s), (std::vector<const Edge*>{nullptr}));
}

// Beside an edge it may take now, a strategy may wait where time can pass and the wait leads
// to a decision: the opponent may move, or where it ends (an own edge opens, the invariant
// ends) the strategy has a move. Where nothing ends a wait, time passes without end: no
// move, but noted. Where the strategy has no move at its end, the wait runs into a
// time-lock: neither.
TEST_F(MoveSelectionTest, WaitingIsListedWhereItLeadsToADecision)
{
    enum Wait { NONE, LISTED, ENDLESS };
    struct Case
    {
        const char* name;
        bool opponent;
        int32_t invariant;  // x <= invariant; 0: none
        int32_t opens;      // another own edge opens at x >= opens; 0: none
        int32_t closes;     // the edge enabled now closes after x <= closes; 0: never
        Wait wait;
    };
    const Case cases[] = {
        {"the opponent, no invariant", true, 0, 0, 0, LISTED},
        {"the opponent, an invariant", true, 5, 0, 0, LISTED},
        {"the opponent, the edge closing before the invariant's end", true, 5, 0, 3, LISTED},
        {"an own edge opening later, no invariant", false, 0, 3, 0, LISTED},
        {"an own edge opening later, an invariant", false, 5, 3, 0, LISTED},
        {"an own edge opening at the invariant's end", false, 5, 5, 0, LISTED},
        {"an own edge opening after the invariant's end, the edge open there", false, 5, 7, 0, LISTED},
        {"an own edge opening after the invariant's end, the edge closed there: a time-lock", false, 5, 7, 3, NONE},
        {"nothing to wait for: time passes without end", false, 0, 0, 0, ENDLESS},
        {"nothing to wait for, the edge closing: time passes without end", false, 0, 0, 3, ENDLESS},
        {"nothing to wait for under an invariant, the edge open at its end", false, 5, 0, 0, LISTED},
        {"the edge closing before the invariant's end: a time-lock", false, 5, 0, 3, NONE},
        {"the edge closing where the invariant ends", false, 5, 0, 5, LISTED},
        {"the edge closing, another opening where the invariant ends", false, 5, 5, 3, LISTED},
    };
    for (const Case& c : cases) {
        startOver(c.invariant);
        Edge& now = edge(f.h.a);
        if (c.closes > 0) {
            now.setGuard(model_testing::constant(1), clockExpr({term(X, 0, c.closes, false)}), QORL::expression_t());
        }
        if (c.opens > 0) {
            edge(f.h.a).setGuard(model_testing::constant(1), clockExpr({term(0, X, -c.opens, false)}),
                                 QORL::expression_t());
        }
        if (c.opponent) {
            edge(f.h.a, -2, false);
        }
        concrete.getClockValues().first[X] = 1.0;
        auto s = strategy<NaiveCloud>();
        const std::vector<const Edge*> expected =
            c.wait == LISTED ? std::vector<const Edge*>{&now, nullptr} : std::vector<const Edge*>{&now};
        CandidateMoves moves;
        s->candidateMoves(concrete, moves);
        EXPECT_EQ(edgesOf(moves), expected) << c.name;
        EXPECT_EQ(moves.endlessWait, c.wait == ENDLESS) << c.name;
    }
}

// A strategy that waits is handed over as what it does where it next decides: here at x = 3,
// where `late` opens, or at the invariant's end x = 5, where a move is forced; looking ahead
// records no choice. An exploring strategy is asked again at the first of them.
TEST_F(MoveSelectionTest, AWaitingStrategyMovesWhereItNextDecides)
{
    f.h.a->setInvariant(clockExpr({term(X, 0, 5, false)}), QORL::expression_t());
    // Guards as the compiler leaves them: the clock part is checked by the constraint form.
    Edge& late = edge(f.h.a);
    late.setGuard(model_testing::constant(1), clockExpr({term(0, X, -3, false)}), QORL::expression_t());
    Edge& early = edge(f.h.a);
    early.setGuard(model_testing::constant(1), clockExpr({term(X, 0, 1, false)}), QORL::expression_t());
    edge(f.h.a, -2, false);  // the opponent
    struct Case
    {
        const char* name;
        bool deterministic;
        double late, wait;  // the learned values at x = 3 (maximising)
        double x;
        Edge* edge;
        double delay;
    };
    const Case cases[] = {
        {"late is taken where it opens", true, 5.0, 1.0, 2.0, &late, 1.0},
        {"waiting on there: late at the end", true, 1.0, 5.0, 2.0, &late, 3.0},
        {"exploring: asked again where late opens", false, 1.0, 5.0, 2.0, &late, 1.0},
        {"early open: waiting is chosen over it", true, 5.0, 1.0, 0.5, &late, 2.5},
    };
    for (const Case& c : cases) {
        auto s = strategy<QSimple>();
        s->deterministic = c.deterministic;
        s->explorationThreshold = 1000;
        // The early edge is the worst move wherever it is open.
        s->regressorOf(one).entries =
            learning_test::entries({{&late, c.late, 1, 0.0}, {nullptr, c.wait, 1, 0.0}, {&early, -10.0, 1, 0.0}});
        concrete.getClockValues().first[X] = c.x;
        s->waited = false;
        const auto [edge, delay] = s->nextMove(concrete, INF);
        EXPECT_EQ(edge, c.edge) << c.name;
        EXPECT_DOUBLE_EQ(delay, c.delay) << c.name;
        EXPECT_EQ(concrete.getClockValues().first[X], c.x) << c.name;
        // The choice recorded is the one made now, to wait.
        EXPECT_EQ(s->lastChoice.edge, nullptr) << c.name;
        EXPECT_EQ(s->waited, c.x < 1.0) << c.name;
    }
}

// A won safety game's strategy as an under-strategy: its winning region ends before x = 4
// (strict), where the opponent may win; it allows the edge from x = `opens` on and waiting
// before x = `waitEnds` (the whole region, or only its wait zone, before the edge's), and, as
// a game strategy does, refuses to judge an edge outside the region.
class SafetyUnder : public pipeline_testing::InertStrategy
{
public:
    double opens = 1.0;
    double waitEnds = 4.0;
    bool delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper) override
    {
        const double x = state.getClockValuesConst().first[X];
        if (x >= 4.0) {
            if (edge != nullptr) {
                throw std::logic_error("asked outside the winning region");
            }
            return false;
        }
        // The end of a wait zone closed inward, as a strategy may close a strict bound.
        const double end = waitEnds < 4.0 ? waitEnds - 2e-6 : 4.0;
        if (edge == nullptr && x >= end) {
            return false;
        }
        lower = edge != nullptr ? std::max(0.0, opens - x) : 0.0;
        upper = (edge != nullptr ? 4.0 : end) - x;
        return true;
    }
};

// Under such a strategy a waiting learner decides again where the under-strategy's edge
// opens and just before its winning region ends, never where the guards or the invariant
// alone would have it (the invariant x <= 5 ends past the region).
TEST_F(MoveSelectionTest, AWaitingStrategyStaysInsideTheUnderStrategysRegion)
{
    Edge& reset = edgeFromOneBesideTheOpponent(5);
    const double margin = AbstractLearningStrategy::UNDER_WAIT_MARGIN;
    struct Case
    {
        const char* name;
        double opens;     // the under-strategy allows the edge from here on
        double waitEnds;  // and waiting before here
        bool deterministic;
        double edge, wait;  // the learned values (maximising)
        double x;
        double delay;  // until the edge is taken
    };
    const Case cases[] = {
        {"waiting on to the region's end", 1.0, 4.0, true, 1.0, 5.0, 1.0, 3.0 - margin},
        {"waiting on from before the guard opens", 1.0, 4.0, true, 1.0, 5.0, 0.5, 3.5 - margin},
        {"the edge where the under-strategy opens it", 2.0, 4.0, true, 5.0, 1.0, 0.5, 1.5},
        {"exploring: asked again where the under-strategy opens it", 2.0, 4.0, false, 1.0, 5.0, 0.5, 1.5},
        {"the wait ends where the edge opens: taken there", 2.0, 2.0, true, 1.0, 5.0, 0.5, 1.5},
        {"... also where its guard opens", 1.0, 1.0, true, 1.0, 5.0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        auto under = std::make_shared<SafetyUnder>();
        under->opens = c.opens;
        under->waitEnds = c.waitEnds;
        auto s = std::make_unique<learning::LearningStrategy<QSimple>>(&f.system(), under, false);
        s->setStateVariables({}, {});
        s->deterministic = c.deterministic;
        s->explorationThreshold = 1000;
        s->regressorOf(one).entries = learning_test::entries({{&reset, c.edge, 1, 0.0}, {nullptr, c.wait, 1, 0.0}});
        concrete.getClockValues().first[X] = c.x;
        const auto [edge, delay] = s->nextMove(concrete, INF);
        EXPECT_EQ(edge, &reset) << c.name;
        EXPECT_NEAR(delay, c.delay, 1e-12) << c.name;
        EXPECT_LT(c.x + delay, 4.0) << c.name;
    }
    // Within the margin of the region's end the wait leads nowhere: the edge is the move.
    auto s = std::make_unique<learning::LearningStrategy<QSimple>>(&f.system(), std::make_shared<SafetyUnder>(), false);
    s->setStateVariables({}, {});
    concrete.getClockValues().first[X] = 4.0 - margin / 2;
    EXPECT_EQ(listed(*s), (std::vector<const Edge*>{&reset}));
}

// An under-strategy that lets time pass up to x = 1, where an invariant x <= 1 stops it, and
// allows the edge from x = `opens` on: a safety strategy whose only way on at x = 1 is its
// edge (P2's zero-time loop beside a location whose invariant stops time).
class PointOpeningUnder : public pipeline_testing::InertStrategy
{
public:
    double opens = 1.0;
    bool delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper) override
    {
        const double x = state.getClockValuesConst().first[X];
        if (edge != nullptr) {
            lower = std::max(0.0, opens - x);
            return true;
        }
        upper = 1.0 - x;
        return x <= 1.0;
    }
};

// Where the under-strategy's wait window is shorter than twice the wait margin, a wait that
// ended inside it would lead nowhere; but where the under-strategy opens its edge at the
// window's end, the wait ends there and the edge is taken. The learner listed no wait there
// (nor the edge, not open yet), so the run let time pass to x = 1 by its own rules, and with
// no one to act stopped with a time-lock beside the strategy's move.
TEST_F(MoveSelectionTest, AWaitShorterThanTheMarginLeadsToTheEdgeOpeningAtItsEnd)
{
    Edge& point = edgeFromOneBesideTheOpponent(1);
    const double margin = AbstractLearningStrategy::UNDER_WAIT_MARGIN;
    const double touch = AbstractLearningStrategy::UNDER_TOUCH;
    struct Case
    {
        const char* name;
        double x;
        double opens;  // the under-strategy allows the edge from here on
        std::vector<const Edge*> listed;
        Edge* edge;  // the move, after 1 - x
    };
    const Case cases[] = {
        {"a margin before the edge opens", 1.0 - margin, 1.0, {nullptr}, &point},
        {"half a margin before", 1.0 - margin / 2, 1.0, {nullptr}, &point},
        {"one and a half margins before", 1.0 - 1.5 * margin, 1.0, {nullptr}, &point},
        {"well before: a wait as any other", 0.5, 1.0, {nullptr}, &point},
        {"where it opens: the edge alone", 1.0, 1.0, {&point}, &point},
        {"the under-strategy opens the edge beyond a touch of the window: no way on",
         1.0 - margin,
         1.0 + 2 * touch,
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        auto under = std::make_shared<PointOpeningUnder>();
        under->opens = c.opens;
        auto s = std::make_unique<learning::LearningStrategy<QSimple>>(&f.system(), under, false);
        s->setStateVariables({}, {});
        s->deterministic = true;
        concrete.getClockValues().first[X] = c.x;
        EXPECT_EQ(listed(*s), c.listed) << c.name;
        const auto [edge, delay] = s->nextMove(concrete, INF);
        EXPECT_EQ(edge, c.edge) << c.name;
        if (c.edge != nullptr) {
            // The move comes due exactly where the guard opens, not a rounding short of it.
            EXPECT_EQ(c.x + delay, 1.0) << c.name;
        }
    }
}

TEST_F(MoveSelectionTest, CommittedProcessesMoveFirst)
{
    Edge& fromB = edge(f.h.bLocation);
    std::shared_ptr<Edge> fromC = model_testing::makeEdge(f.h.c, f.h.c, 0);
    fromC->controllable = true;
    fromC->setProcess(f.h.q.get());
    f.h.q->addOutgoing(f.h.c->number, fromC);
    auto s = strategy<NaiveCloud>();
    EXPECT_EQ(listed(*s), (std::vector<const Edge*>{fromC.get()}));
    concrete.setLocation(0, f.h.bLocation);
    EXPECT_EQ(listed(*s), (std::vector<const Edge*>{&fromB}));
}

// What the under-strategy's windows and urgent channels do to the list, where an invariant
// bounds the delay. A game strategy answers with the windows of its zones, which know nothing
// of urgency: where an urgent or committed location stops time, its wait window is no wait,
// and its edge is a move only where it is allowed now, with no delay. A wait listed there was
// handed to the run as the edge after a delay that time cannot take: a time-lock beside the
// strategy's move.
TEST_F(MoveSelectionTest, WindowsAndUrgentChannels)
{
    f.h.a->setInvariant(clockExpr({term(X, 0, 10, false)}), QORL::expression_t());
    enum Stop { NONE, URGENT, COMMITTED };
    struct Case
    {
        const char* name;
        int32_t code;
        bool edgesAllowed;
        double edgeLower;
        double waitUpper;
        bool edgeListed;
        bool waitListed;
        Stop stop = NONE;
    };
    const int32_t urgent = 1;
    const int32_t plain = 2;
    const Case cases[] = {
        {"an edge allowed only later is not listed", plain, true, 1.0, INF, false, true},
        {"a refused edge on an urgent channel forbids waiting", urgent, false, 0.0, INF, false, false},
        {"a refused edge on a plain channel leaves waiting", plain, false, 0.0, INF, false, true},
        {"waiting needs an open window", plain, false, 0.0, 0.0, false, false},
        {"an allowed edge", plain, true, 0.0, INF, true, true},
        {"a wait window short of the edges' is a wait all the same", plain, true, 0.0, 5.0, true, true},
        {"urgent: the edge alone", plain, true, 0.0, INF, true, false, URGENT},
        {"committed: the edge alone", plain, true, 0.0, INF, true, false, COMMITTED},
        {"urgent, the edge allowed only later: nothing", plain, true, 1.0, INF, false, false, URGENT},
    };
    for (const Case& c : cases) {
        f.h.p->outgoing.assign(f.h.p->outgoing.size(), {});
        f.h.a->setUrgent(c.stop == URGENT);
        f.h.a->setCommitted(c.stop == COMMITTED);
        Edge& e = edge(f.h.a, -2, true, c.code);
        edge(f.h.a, -2, false);  // the opponent may move
        auto under = std::make_shared<WindowUnder>();
        under->edgesAllowed = c.edgesAllowed;
        under->edgeLower = c.edgeLower;
        under->waitUpper = c.waitUpper;
        auto s = std::make_unique<learning::LearningStrategy<NaiveCloud>>(&f.system(), under, false);
        s->setStateVariables({}, {});
        std::vector<const Edge*> expected;
        if (c.edgeListed) {
            expected.push_back(&e);
        }
        if (c.waitListed) {
            expected.push_back(nullptr);
        }
        CandidateMoves moves;
        s->candidateMoves(concrete, moves);
        EXPECT_EQ(edgesOf(moves), expected) << c.name;
        if (c.edgeListed) {
            EXPECT_EQ(moves.maxDelay, c.stop == NONE ? INF : 0.0) << c.name;
        }
    }
    f.h.a->setUrgent(false);
    f.h.a->setCommitted(false);
}

TEST_F(MoveSelectionTest, BestCandidates)
{
    struct Move
    {
        double weight;
        uint64_t visits;
        bool wait;
        double delay;
    };
    struct Case
    {
        const char* name;
        std::vector<Move> moves;
        double x;
        std::vector<size_t> kept;
        double best;
    };
    const Case cases[] = {
        {"more visits win a tie", {{3, 0, false, 0}, {5, 2, false, 0}, {5, 7, false, 0}}, 0, {2}, 5},
        {"an edge displaces waiting", {{5, 0, true, 0}, {5, 0, false, 0}}, 0, {1}, 5},
        {"waiting does not join an edge", {{5, 0, false, 0}, {5, 0, true, 0}}, 0, {0}, 5},
        {"more visits on waiting keep it", {{5, 1, false, 0}, {5, 2, true, 0}}, 0, {1}, 5},
        {"equal edges are all kept", {{1, 0, false, 0}, {1, 0, false, 0}, {0, 9, false, 0}}, 0, {0, 1}, 1},
        {"NaN is never kept", {{NaN, 0, false, 0}, {NaN, 0, true, 0}}, 0, {}, -INF},
        {"-infinity is a weight", {{-INF, 0, false, 0}, {NaN, 0, false, 0}}, 0, {0}, -INF},
    };
    static Edge edges[3];
    for (const Case& c : cases) {
        std::vector<CandidateMove> moves;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            const Move& m = c.moves[i];
            moves.push_back({m.delay, m.wait ? nullptr : &edges[i], m.weight, m.visits, 0.0, 0});
        }
        std::vector<CandidateMove> kept;
        const double best = AbstractLearningStrategy::bestCandidates(moves, c.x, kept);
        EXPECT_EQ(best, c.best) << c.name;
        ASSERT_EQ(kept.size(), c.kept.size()) << c.name;
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].edge, moves[c.kept[i]].edge) << c.name;
        }
    }
    // A kept wait move waits no longer than x when x is 0.
    std::vector<CandidateMove> kept;
    AbstractLearningStrategy::bestCandidates({{3.0, nullptr, 1.0, 0, 0.0, 0}}, 0.0, kept);
    EXPECT_EQ(kept.at(0).delay, 0.0);
    AbstractLearningStrategy::bestCandidates({{3.0, nullptr, 1.0, 0, 0.0, 0}}, 2.0, kept);
    EXPECT_EQ(kept.at(0).delay, 3.0);
}

TEST_F(MoveSelectionTest, ChooseRecordsOnlyChoicesAmongSeveral)
{
    auto s = strategy<QSimple>();
    Edge& a = edge(f.h.a);
    Edge& b = edge(f.h.a);
    CandidateMoves none;
    EXPECT_EQ(s->choose(none, 0, NaN), (std::pair<Edge*, double>{nullptr, 0.0}));

    CandidateMoves one;
    one.moves = {{-1.0, &a, 1.0, 0, 0.0, 0}};
    s->lastChoice = {2.0, &b, 3.0, 4, 5.0, 6};
    s->waited = true;
    EXPECT_EQ(s->choose(one, 0, 1.0), (std::pair<Edge*, double>{&a, -1.0}));
    EXPECT_EQ(s->lastChoice.edge, nullptr);
    EXPECT_EQ(s->lastChoice.weight, 0.0);
    EXPECT_EQ(s->lastChoice.visits, 0u);
    EXPECT_TRUE(s->waited);

    // Nothing to prefer: the all-zero record, taken for waiting.
    s->waited = false;
    CandidateMoves unknown;
    unknown.moves = {{0.0, &a, NaN, 0, 0.0, 0}, {0.0, &b, NaN, 0, 0.0, 0}};
    EXPECT_EQ(s->choose(unknown, 0, NaN), (std::pair<Edge*, double>{nullptr, 0.0}));
    EXPECT_EQ(s->lastChoice.edge, nullptr);
    EXPECT_TRUE(s->waited);

    // Deterministic: the best, recorded.
    s->waited = false;
    s->deterministic = true;
    CandidateMoves three;
    three.moves = {{0.0, &a, 3.0, 0, 0.0, 0}, {0.0, &b, 5.0, 2, 0.0, 0}, {0.0, &a, 5.0, 7, 0.5, 0}};
    EXPECT_EQ(s->choose(three, 0, 13.0).first, &a);
    EXPECT_EQ(s->lastChoice.visits, 7u);
    EXPECT_EQ(s->lastChoice.variance, 0.5);
    EXPECT_FALSE(s->waited);
}

// Past the exploration threshold the pick is random by weight; a zero sum picks uniformly.
TEST_F(MoveSelectionTest, RandomChoiceFollowsTheWeights)
{
    struct Case
    {
        std::vector<double> weights;
        std::vector<double> shares;
    };
    const Case cases[] = {{{1, 3}, {0.25, 0.75}}, {{0, 0, 0}, {1.0 / 3, 1.0 / 3, 1.0 / 3}}};
    static Edge edges[3];
    for (const Case& c : cases) {
        auto s = strategy<QSimple>();
        CandidateMoves moves;
        double sum = 0;
        for (size_t i = 0; i < c.weights.size(); ++i) {
            moves.moves.push_back({0.0, &edges[i], c.weights[i], 0, 0.0, 0});
            sum += c.weights[i];
        }
        std::vector<int> picks(c.weights.size());
        constexpr int draws = 100000;
        for (int n = 0; n < draws; ++n) {
            picks[static_cast<size_t>(s->choose(moves, 0, sum).first - edges)]++;
        }
        for (size_t i = 0; i < picks.size(); ++i) {
            EXPECT_NEAR(picks[i] / double(draws), c.shares[i], 0.01) << "candidate " << i;
        }
    }
}

TEST_F(MoveSelectionTest, ActionIntervalAllowsTheBestAndEverythingUncontrollable)
{
    Edge& good = edge(f.h.a);
    Edge& bad = edge(f.h.a);
    Edge& opponent = edge(f.h.a, -2, false);
    auto s = strategy<QSimple>();
    s->deterministic = true;
    s->regressorOf(one).entries = learning_test::entries({{&good, 5.0, 1, 0.0}, {&bad, 3.0, 1, 0.0}});
    const auto window = [&](std::vector<Edge*> edges) {
        edges.push_back(nullptr);
        return s->actionInterval(concrete, Transition(edges.data()));
    };
    struct Case
    {
        const char* name;
        std::vector<Edge*> edges;
        pipeline::ActionWindow expected;
    };
    const Case cases[] = {
        {"the best edge", {&good}, {LARGEST, 0, 0, true}},
        {"another edge", {&bad}, {0, 0, 0, false}},
        {"waiting is no candidate", {}, {0, 0, 0, false}},
        {"an uncontrollable transition", {&opponent}, {LARGEST, 0, LARGEST, true}},
        {"uncontrollable, first edge among the best", {&good, &opponent}, {LARGEST, 0, 0, true}},
    };
    for (const Case& c : cases) {
        const pipeline::ActionWindow w = window(c.edges);
        EXPECT_EQ(w.allowed, c.expected.allowed) << c.name;
        EXPECT_EQ(w.span, c.expected.span) << c.name;
        EXPECT_EQ(w.lower, c.expected.lower) << c.name;
        EXPECT_EQ(w.upper, c.expected.upper) << c.name;
    }
}

TEST_F(MoveSelectionTest, NextMoveTakesTheBestMoveGreedily)
{
    Edge& good = edge(f.h.a);
    Edge& bad = edge(f.h.a);
    auto s = strategy<QSimple>();
    s->explorationThreshold = 1000;
    s->regressorOf(one).entries = learning_test::entries({{&good, 5.0, 1, 0.0}, {&bad, 3.0, 1, 0.0}});
    for (int i = 0; i < 20; ++i) {
        // A run of its own each: asked again at one instant after taking an edge, a strategy
        // waits (below).
        s->reset();
        EXPECT_EQ(s->nextMove(concrete, INF).first, &good);
    }
    EXPECT_EQ(s->predictions, 20u);
    EXPECT_EQ(s->lastChoice.edge, &good);
}

// A run back, at one instant, in a state the strategy took an edge from at once loops
// without time: asked there again, the strategy lets time pass (the wait recorded as its
// choice), where a wait is listed or time passes without end; at a later instant, or in a
// new run, it takes the edge again. Where no time passes (the invariant's end) there is no
// way out; through a branch point the run may have come back by chance, and tries again.
// The strategy has learned nothing: greedy, it takes the edge before waiting.
TEST_F(MoveSelectionTest, AStrategyBackWhereItStoodAtOneInstantWaits)
{
    struct Case : Standing
    {
        bool waits;
        bool branch = false;
    };
    const Case cases[] = {
        {{"time passes without end", false, 0, 1.0}, true},
        {{"the opponent may move", true, 0, 1.0}, true},
        {{"a wait up to the invariant's end, where the edge is open", false, 5, 1.0}, true},
        {{"the invariant's end: no time passes", false, 5, 5.0}, false},
        {{"through a branch point", false, 0, 1.0}, false, true},
        {{"through a branch point, the opponent may move", true, 0, 1.0}, false, true},
    };
    for (const Case& c : cases) {
        standAt(c);
        Edge& now = edge(f.h.a);
        now.branchKey = c.branch ? 1 : 0;
        if (c.opponent) {
            edge(f.h.a, -2, false);
        }
        auto s = strategy<QSimple>();
        EXPECT_EQ(s->nextMove(concrete, INF), (std::pair<Edge*, double>{&now, 0.0})) << c.name;
        for (int again = 0; again < 2; ++again) {
            s->waited = false;
            const auto [edge, delay] = s->nextMove(concrete, INF);
            // A wait is handed over as the move where it ends, after a delay.
            EXPECT_EQ(edge == nullptr || delay > 0.0, c.waits) << c.name;
            EXPECT_EQ(s->waited, c.waits) << c.name;
            if (c.waits) {
                EXPECT_EQ(s->lastChoice.edge, nullptr) << c.name;
            }
        }
        // Later the state is another one; a new run starts afresh.
        concrete.getClockValues().first[TIME] += 1.0;
        EXPECT_EQ(s->nextMove(concrete, INF), (std::pair<Edge*, double>{&now, 0.0})) << c.name;
        s->reset();
        EXPECT_EQ(s->nextMove(concrete, INF), (std::pair<Edge*, double>{&now, 0.0})) << c.name;
    }
    startOver(0);
}

// Back at one instant where a wait leads to no move of its own (only the opponent, or
// nothing, ends it), a strategy that preferred its loop takes the best edge it has not taken
// from there at this instant, recorded as its choice, even where it weighs waiting higher
// (the opponent would only bring it back), and with none left lets time pass without end;
// where a wait leads to a move of its own, it waits the first time it comes back to that
// discrete state in the run, and takes the way out the next; where no time passes, it
// loops on once every edge was tried. The loop is A's first edge (best), the way out its
// second.
TEST_F(MoveSelectionTest, AStrategyBackWhereItStoodAtOneInstantTriesAnotherMove)
{
    struct Case : Standing
    {
        double waitValue;
        // What the run back takes first and next: the loop, the way out, or waiting (null).
        const char* expected;
    };
    const Case cases[] = {
        {{"the opponent alone ends a wait", true, 0, 1.0}, 2.0, "out, wait"},
        {{"time passes without end", false, 0, 1.0}, 2.0, "out, wait"},
        {{"a wait that the opponent alone ends, better than the way out", true, 0, 1.0}, 4.0, "out, wait"},
        {{"the invariant's end: no time passes", false, 5, 5.0}, 2.0, "out, loop"},
        {{"a wait up to the invariant's end, where the loop is open", false, 5, 1.0}, 2.0, "loop later, out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standAt(c);
        Edge& loop = edge(f.h.a);
        Edge& out = edge(f.h.a);
        if (c.opponent) {
            edge(f.h.a, -2, false);
        }
        concrete.getClockValues().first[TIME] = 0.0;
        auto s = strategy<QSimple>();
        s->explorationThreshold = 1000;
        s->regressorOf(one).entries =
            learning_test::entries({{&loop, 5.0, 1, 0.0}, {&out, 3.0, 1, 0.0}, {nullptr, c.waitValue, 1, 0.0}});
        EXPECT_EQ(s->nextMove(concrete, INF), (std::pair<Edge*, double>{&loop, 0.0}));
        std::string taken;
        for (int again = 0; again < 2; ++again) {
            s->waited = false;
            const auto [edge, delay] = s->nextMove(concrete, INF);
            taken += again == 0 ? "" : ", ";
            if (edge == nullptr) {
                EXPECT_EQ(delay, 0.0);
                EXPECT_TRUE(s->waited);
                EXPECT_EQ(s->lastChoice.edge, nullptr);
                taken += "wait";
            } else if (delay > 0.0) {
                EXPECT_TRUE(s->waited);
                taken += edge == &loop ? "loop later" : "out later";
            } else {
                EXPECT_FALSE(s->waited);
                EXPECT_EQ(s->lastChoice.edge, edge);
                taken += edge == &loop ? "loop" : "out";
            }
        }
        EXPECT_EQ(taken, c.expected);
        // At a later instant the run stands elsewhere: the loop again.
        concrete.getClockValues().first[TIME] += 1.0;
        EXPECT_EQ(s->nextMove(concrete, INF), (std::pair<Edge*, double>{&loop, 0.0}));
    }
    concrete.getClockValues().first[TIME] = 0.0;
    startOver(0);
}

// An under-strategy that allows an edge with a window that never opens (its lower end
// infinite, beyond its upper end) allows nothing: the edge is neither listed nor an edge
// that opens later, for which a wait would be listed; time passing without end is noted.
TEST_F(MoveSelectionTest, AnUnderStrategysWindowThatNeverOpensAllowsNothing)
{
    class NeverOpens : public pipeline_testing::InertStrategy
    {
    public:
        const Edge* never = nullptr;
        bool delayInterval(const ConcreteState&, const Edge* edge, double& lower, double& upper) override
        {
            if (edge == never) {
                lower = INF;
                upper = 0.0;
            }
            return true;
        }
    };
    startOver(0);
    Edge& now = edge(f.h.a);
    Edge& never = edge(f.h.a);
    auto under = std::make_shared<NeverOpens>();
    under->never = &never;
    auto s = std::make_unique<learning::LearningStrategy<QSimple>>(&f.system(), under, false);
    s->setStateVariables({}, {});
    CandidateMoves moves;
    s->candidateMoves(concrete, moves);
    EXPECT_EQ(edgesOf(moves), (std::vector<const Edge*>{&now}));
    EXPECT_TRUE(moves.endlessWait);
    startOver(0);
}

struct RestrictTransitionTest : MoveFixture
{
    model_testing::StateHandle z{f.state(model_testing::fedOf(4, {model_testing::le(X, 0, 5)}))};

    bool allows(AbstractLearningStrategy& s, Edge* e)
    {
        Edge* const edges[] = {e, nullptr};
        return s.restrictTransition(*z, Transition(e == nullptr ? edges + 1 : edges));
    }
};

TEST_F(RestrictTransitionTest, AStateNeverLearnedAllowsEveryEdgeAndRefusesWaiting)
{
    Edge& a = edge(f.h.a);
    Edge& b = edge(f.h.a);
    Edge& elsewhere = edge(f.h.bLocation);
    auto s = strategy<QSimple>();
    EXPECT_TRUE(allows(*s, &a));
    EXPECT_TRUE(allows(*s, &b));
    EXPECT_FALSE(allows(*s, &elsewhere));
    EXPECT_FALSE(allows(*s, nullptr));
}

// Runs wait where the strategy's best edges loop back without time (nextMove), or take the
// moves they have not taken there, so zones allow the delay and every listed edge where a
// best edge's process can come back from the edge's target to its source, learned or not;
// where it cannot, waiting and the edges of lower weight stay refused.
TEST_F(RestrictTransitionTest, WaitingIsAllowedWhereTheBestEdgesMayComeBack)
{
    Edge& out = edge(f.h.a);    // A -> B
    Edge& worse = edge(f.h.a);  // A -> B
    for (const bool back : {false, true}) {
        if (back) {
            std::shared_ptr<Edge> home = model_testing::makeEdge(f.h.bLocation, f.h.a, 0);
            home->controllable = true;
            home->setProcess(f.h.p.get());
            f.h.p->addOutgoing(f.h.bLocation->number, home);
        }
        for (const bool learned : {false, true}) {
            SCOPED_TRACE(std::string(back ? "B -> A, " : "") + (learned ? "learned" : "never learned"));
            auto s = strategy<QSimple>();
            if (learned) {
                s->regressorOf(one).entries = learning_test::entries({{&out, 5.0, 1, 0.0}, {&worse, 3.0, 1, 0.0}});
            }
            EXPECT_TRUE(allows(*s, &out));
            EXPECT_EQ(allows(*s, &worse), back || !learned);
            EXPECT_EQ(allows(*s, nullptr), back);
        }
    }
}

TEST_F(RestrictTransitionTest, AnEdgeWinsATieWithWaiting)
{
    f.h.a->setInvariant(clockExpr({term(X, 0, 10, false)}), QORL::expression_t());
    Edge& a = edge(f.h.a);
    edge(f.h.a, -2, false);  // the opponent: waiting is a candidate
    for (const bool tie : {true, false}) {
        auto s = strategy<QSimple>();
        s->regressorOf(one).entries = learning_test::entries({{&a, 5.0, 1, 0.0}, {nullptr, tie ? 5.0 : 6.0, 1, 0.0}});
        const dbm::fed_t before = z->zone;
        EXPECT_EQ(allows(*s, &a), tie);
        EXPECT_EQ(allows(*s, nullptr), !tie);
        EXPECT_TRUE(z->zone.relation(before) == dbm::relation_equal);
        EXPECT_EQ(s->predictions, 0u);
    }
}

TEST_F(RestrictTransitionTest, ASingleCandidateIsTakenAlone)
{
    Edge& a = edge(f.h.a);
    Edge& other = edge(f.h.bLocation);
    auto s = strategy<QSimple>();
    s->regressorOf(one);
    EXPECT_TRUE(allows(*s, &a));
    EXPECT_FALSE(allows(*s, &other));
    EXPECT_FALSE(allows(*s, nullptr));
}

// B's edge labelled a learned under its representative, A's edge a. Every edge leads to A,
// from which P never comes back to B: no run loops at B, where only the best move is taken.
TEST_F(RestrictTransitionTest, EdgesAreJudgedByTheirAction)
{
    Edge& representative = edge(f.h.a, 1);
    Edge& labelled = edge(f.h.bLocation, 1);
    Edge& plain = edge(f.h.bLocation);
    for (Edge* e : {&representative, &labelled, &plain}) {
        e->target = f.h.a;
    }
    z->setLocation(0, f.h.bLocation);
    for (const bool cloud : {false, true}) {
        std::unique_ptr<AbstractLearningStrategy> s;
        if (cloud) {
            auto naive = strategy<NaiveCloud>();
            naive->regressorOf(one).counts = learning_test::counts({{&representative, 8.0}, {&plain, 2.0}});
            s = std::move(naive);
        } else {
            auto q = strategy<QSimple>();
            q->regressorOf(one).entries =
                learning_test::entries({{&representative, 8.0, 1, 0.0}, {&plain, 2.0, 1, 0.0}});
            s = std::move(q);
        }
        EXPECT_TRUE(allows(*s, &labelled)) << "cloud " << cloud;
        EXPECT_FALSE(allows(*s, &plain)) << "cloud " << cloud;
    }
}

// The branches of one branch point are one move: the candidate list holds the first of them
// (so a random choice weighs the move once, not once per branch), and a transition through
// any branch is that move, labelled or not. The other move and waiting are refused.
TEST_F(RestrictTransitionTest, TheBranchesOfABranchPointAreOneMove)
{
    for (const int32_t label : {-2, 3}) {
        SCOPED_TRACE(label);
        Edge& cheap = edge(f.h.a, label);
        Edge& dear = edge(f.h.a, label);
        cheap.branchKey = dear.branchKey = 7;
        Edge& other = edge(f.h.a);
        auto s = strategy<QSimple>();
        CandidateMoves moves;
        s->candidateMoves(concrete, moves);
        ASSERT_EQ(moves.moves.size(), 2u);
        EXPECT_EQ(moves.moves[0].edge, &cheap);
        EXPECT_EQ(moves.moves[1].edge, &other);
        // Zones list waiting wherever time may pass.
        s->symbolicCandidateMoves(*z, moves);
        EXPECT_EQ(moves.moves.size(), 3u);

        s->regressorOf(one).entries = learning_test::entries({{&cheap, 5.0, 1, 0.0}, {&other, 3.0, 1, 0.0}});
        EXPECT_TRUE(allows(*s, &cheap));
        EXPECT_TRUE(allows(*s, &dear));
        EXPECT_FALSE(allows(*s, &other));
        EXPECT_FALSE(allows(*s, nullptr));
        // The simulator's question about a transition through the other branch.
        Edge* const through[] = {&dear, nullptr};
        EXPECT_TRUE(s->actionInterval(concrete, Transition(through)).allowed);
        Edge* const elsewhere[] = {&other, nullptr};
        EXPECT_FALSE(s->actionInterval(concrete, Transition(elsewhere)).allowed);
        // The next round adds its own edges beside these.
        f.h.p->outgoing[static_cast<size_t>(f.h.a->number)].clear();
    }
}

}  // namespace
}  // namespace move_selection_test
