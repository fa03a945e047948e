// The MITL monitor's visitors: the measures, the rewriting of a formula through a state and
// its delay (with operands that have windows of their own carried past the delay, and the
// nestings that cannot be carried exactly found beforehand), and the search for the first
// change of an atom inside a delay.
#include "smc/mitl_visitors.h"

#include "base/float_step.h"
#include "model/basic_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/read_write_visitor.h"
#include "model/system.h"
#include "model/variable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <sstream>
#include <type_traits>
#include <utility>

namespace {

// How far past an atom's change a delay is cut, as the other stops inside a delay are.
constexpr double ATOM_CHANGE_STEP = 2e-6;

// A formula outside the shapes undecidableNesting accepts reached the rewriting.
const char* const undecidableText = "An MITL formula with windows a run cannot follow was not refused";

std::shared_ptr<MitlExpr> self(MitlExpr& e)
{
    return e.shared_from_this();
}

// Whether the formula has a time window that a stretch of constant state can reach: an
// until or release that is not under a next operator (whose operand waits for the next
// step whatever the stretch).
bool hasWindow(const MitlExpr& formula)
{
    switch (formula.kind) {
    case ExpressionKind::MitlAtom:
    case ExpressionKind::MitlNext:
    case ExpressionKind::MitlTrue:
    case ExpressionKind::MitlFalse: return false;
    case ExpressionKind::MitlUntil:
    case ExpressionKind::MitlRelease: return true;
    default: break;
    }
    if (const auto* binary = dynamic_cast<const MitlBinary*>(&formula)) {
        return hasWindow(*binary->left) || hasWindow(*binary->right);
    }
    if (const auto* quantifier = dynamic_cast<const MitlQuantifier*>(&formula)) {
        if (hasWindow(*quantifier->body)) {
            return true;
        }
        for (const std::shared_ptr<MitlExpr>& instance : quantifier->instances) {
            if (hasWindow(*instance)) {
                return true;
            }
        }
    }
    return false;
}

// A formula whose value is the same in every state: the constants, and atoms over a constant
// (the left operands that eventually and always are built with).
bool isConstant(const MitlExpr& formula, bool value)
{
    if (formula.isTrue() || formula.isFalse()) {
        return formula.isTrue() == value;
    }
    const auto* atom = dynamic_cast<const MitlAtom*>(&formula);
    const auto* constant = atom != nullptr ? dynamic_cast<const Constant*>(atom->expression.get()) : nullptr;
    return constant != nullptr && (constant->value != 0) == value;
}

// Whether a run can follow formula, asked at every (all) or some point of a stretch.
bool followable(const MitlExpr& formula, bool all)
{
    if (!hasWindow(formula)) {
        return true;
    }
    if (const auto* timed = dynamic_cast<const MitlTimed*>(&formula)) {
        return !hasWindow(*timed->left) && !hasWindow(*timed->right);
    }
    const bool distributes =
        all ? dynamic_cast<const MitlConj*>(&formula) != nullptr : dynamic_cast<const MitlDisj*>(&formula) != nullptr;
    if (const auto* binary = dynamic_cast<const MitlBinary*>(&formula)) {
        if (!distributes && hasWindow(*binary->left) && hasWindow(*binary->right)) {
            return false;
        }
        return followable(*binary->left, all) && followable(*binary->right, all);
    }
    return false;  // a quantifier over formulas with windows
}

// One until or release that stands for x ∧ y (conjunction) or x ∨ y (disjunction), when both
// are untils or both releases over the same operands whose windows allow it; null
// otherwise. Windows carried past delays come in such pairs, the newer one often implying
// the older; merging them keeps the formula from growing with every step.
std::shared_ptr<MitlExpr> absorb(const std::shared_ptr<MitlExpr>& x, const std::shared_ptr<MitlExpr>& y,
                                 bool conjunction)
{
    const MitlExpr& first = *x;
    const MitlExpr& second = *y;
    const ExpressionKind kind = first.kind;
    if (kind != second.kind || (kind != ExpressionKind::MitlUntil && kind != ExpressionKind::MitlRelease)) {
        return nullptr;
    }
    const auto& a = static_cast<const MitlTimed&>(*x);
    const auto& b = static_cast<const MitlTimed&>(*y);
    if (a.left != b.left || a.right != b.right) {
        return nullptr;
    }
    const bool isUntil = kind == ExpressionKind::MitlUntil;
    const bool aInB = b.lower <= a.lower && a.upper <= b.upper;
    const bool bInA = a.lower <= b.lower && b.upper <= a.upper;
    // Until: a witness in a smaller window is one in a larger. Release: from the same
    // opening, a longer window asks more.
    if (isUntil && (aInB || bInA)) {
        return (aInB == conjunction) ? x : y;
    }
    if (!isUntil && a.lower == b.lower) {
        return ((a.upper >= b.upper) == conjunction) ? x : y;
    }
    // Always over overlapping windows is always over their union; so is eventually for a
    // disjunction.
    const bool meet = a.lower <= b.upper && b.lower <= a.upper;
    if (meet && isConstant(*a.left, isUntil) && conjunction != isUntil) {
        const double lower = std::min(a.lower, b.lower);
        const double upper = std::max(a.upper, b.upper);
        if (isUntil) {
            return std::make_shared<MitlUntil>(a.left, a.right, lower, upper);
        }
        return std::make_shared<MitlRelease>(a.left, a.right, lower, upper);
    }
    if (!isUntil && isConstant(*a.left, false) && (aInB || bInA)) {
        // Always over the smaller window is the weaker.
        return (aInB == conjunction) ? y : x;
    }
    return nullptr;
}

// The most operands of one connective that absorbInto looks at on each side.
constexpr size_t MERGE_LIMIT = 8;

// The operands of the connective (conjunction or disjunction) that f is a chain of, up to
// MERGE_LIMIT of them (what lies deeper stays one operand); f itself when it is no such chain.
size_t operandsOf(const std::shared_ptr<MitlExpr>& f, bool conjunction,
                  std::array<std::shared_ptr<MitlExpr>, MERGE_LIMIT>& out, size_t count)
{
    const MitlExpr& formula = *f;
    const bool chain = conjunction ? isExactly<MitlConj>(formula) : isExactly<MitlDisj>(formula);
    if (!chain || count + 2 > MERGE_LIMIT) {
        out[count] = f;
        return count + 1;
    }
    const auto& binary = static_cast<const MitlBinary&>(*f);
    return operandsOf(binary.right, conjunction, out, operandsOf(binary.left, conjunction, out, count));
}

// x ∧ y (or x ∨ y) with the untils and releases of x merged into those of y, or of y's first
// operand when y is a chain of the connective (a chain is nested to the right, and what a
// step adds comes first): the merged formula, or null when nothing merges.
std::shared_ptr<MitlExpr> absorbInto(const std::shared_ptr<MitlExpr>& x, const std::shared_ptr<MitlExpr>& y,
                                     bool conjunction)
{
    if (std::shared_ptr<MitlExpr> merged = absorb(x, y, conjunction)) {
        return merged;
    }
    const MitlExpr& formula = *y;
    const bool chain = conjunction ? isExactly<MitlConj>(formula) : isExactly<MitlDisj>(formula);
    if (!chain) {
        return nullptr;
    }
    const auto& rest = static_cast<const MitlBinary&>(*y);
    std::array<std::shared_ptr<MitlExpr>, MERGE_LIMIT> mine;
    std::array<std::shared_ptr<MitlExpr>, MERGE_LIMIT> theirs;
    const size_t n = operandsOf(x, conjunction, mine, 0);
    const size_t m = operandsOf(rest.left, conjunction, theirs, 0);
    bool mergedAny = false;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < m; ++j) {
            if (std::shared_ptr<MitlExpr> merged = absorb(mine[i], theirs[j], conjunction)) {
                theirs[j] = std::move(merged);
                mine[i] = nullptr;
                mergedAny = true;
                break;
            }
        }
    }
    if (!mergedAny) {
        return nullptr;
    }
    std::shared_ptr<MitlExpr> joined = rest.right;
    const auto join = [&joined, conjunction](std::shared_ptr<MitlExpr> f) {
        if (conjunction) {
            joined = std::make_shared<MitlConj>(std::move(f), std::move(joined));
        } else {
            joined = std::make_shared<MitlDisj>(std::move(f), std::move(joined));
        }
    };
    for (size_t j = m; j-- > 0;) {
        join(std::move(theirs[j]));
    }
    for (size_t i = n; i-- > 0;) {
        if (mine[i] != nullptr) {
            join(std::move(mine[i]));
        }
    }
    return joined;
}

// l ∧ r (Junction MitlConj) or l ∨ r (MitlDisj) after both were rewritten: an operand that is
// the junction's absorbing constant (false for ∧, true for ∨) is the result, one that is its
// unit gives the other operand; `original` is returned when it has exactly these operands, so
// that an unchanged junction is not rebuilt.
template <class Junction>
std::shared_ptr<MitlExpr> junction(std::shared_ptr<MitlExpr> l, std::shared_ptr<MitlExpr> r, Junction* original)
{
    constexpr bool conjunction = std::is_same_v<Junction, MitlConj>;
    static_assert(conjunction || std::is_same_v<Junction, MitlDisj>);
    const auto absorbs = [](const MitlExpr& f) { return conjunction ? f.isFalse() : f.isTrue(); };
    const auto isUnit = [](const MitlExpr& f) { return conjunction ? f.isTrue() : f.isFalse(); };
    if (absorbs(*l)) {
        return l;
    }
    if (absorbs(*r)) {
        return r;
    }
    if (isUnit(*l)) {
        return r;
    }
    if (isUnit(*r)) {
        return l;
    }
    if (original != nullptr && original->left == l && original->right == r) {
        return self(*original);
    }
    if (std::shared_ptr<MitlExpr> merged = absorbInto(l, r, conjunction)) {
        return merged;
    }
    return std::make_shared<Junction>(std::move(l), std::move(r));
}

// l ∧ r and l ∨ r, as junction makes them; the original may be null.
std::shared_ptr<MitlExpr> conjoin(std::shared_ptr<MitlExpr> l, std::shared_ptr<MitlExpr> r, MitlConj* original)
{
    return junction(std::move(l), std::move(r), original);
}

std::shared_ptr<MitlExpr> disjoin(std::shared_ptr<MitlExpr> l, std::shared_ptr<MitlExpr> r, MitlDisj* original)
{
    return junction(std::move(l), std::move(r), original);
}

// A window [lower, ...] meets a delay d (the state's span [0, d), a point when d is 0) when it
// opens before the delay ends.
bool windowMeetsDelay(double lower, double delay)
{
    return lower <= 0.0 || lower < delay;
}

// The process of the template `templateIndex` in the first live dynamic slot; -1 when none.
int64_t firstLiveInstance(const ConcreteState& state, int32_t templateIndex)
{
    const System& system = *state.system;
    const size_t statics = system.layout().processes.size();
    for (size_t slot = statics; slot < state.locations.size(); ++slot) {
        const Location* location = state.getLocation(static_cast<uint32_t>(slot));
        if (location == nullptr) {
            continue;
        }
        const auto number = static_cast<size_t>(location->processNumber);
        const Process& process =
            number < statics ? *system.layout().processes[number] : *system.dynamicParts().processes[number - statics];
        if (process.templateKey == templateIndex) {
            return static_cast<int64_t>(slot);
        }
    }
    return -1;
}

}  // namespace

void DepthCalculator::binary(MitlBinary& e)
{
    const int32_t left = depth(*e.left);
    const int32_t right = depth(*e.right);
    value = 1 + std::max(left, right);
}

void DepthCalculator::expanded(MitlQuantifier& e)
{
    int32_t deepest = 0;
    for (size_t k = 0; k < e.instances.size(); ++k) {
        deepest = std::max(deepest, depth(*e.instances[k]) + static_cast<int32_t>(k));
    }
    value = 1 + deepest;
}

void TermCalculator::binary(MitlBinary& e)
{
    const int32_t left = terms(*e.left);
    value = left + terms(*e.right);
}

void TermCalculator::expanded(MitlQuantifier& e)
{
    int32_t sum = 0;
    for (const std::shared_ptr<MitlExpr>& instance : e.instances) {
        sum += terms(*instance);
    }
    value = sum;
}

std::shared_ptr<MitlExpr> Alterator::alter(MitlExpr& formula, ConcreteState& at, double d)
{
    state = &at;
    delay = d;
    return rewrite(formula);
}

void Alterator::visitMitlConj(MitlConj& e)
{
    std::shared_ptr<MitlExpr> l = rewrite(*e.left);
    std::shared_ptr<MitlExpr> r = rewrite(*e.right);
    result = conjoin(std::move(l), std::move(r), &e);
}

void Alterator::visitMitlDisj(MitlDisj& e)
{
    std::shared_ptr<MitlExpr> l = rewrite(*e.left);
    std::shared_ptr<MitlExpr> r = rewrite(*e.right);
    result = disjoin(std::move(l), std::move(r), &e);
}

// The state holds throughout the delay that follows it (over [0, d), or at one point when
// d is 0), and the run controller cuts delays where an atom changes, so the operands keep
// their values over it. A window meets the delay when it opens before the delay ends: a
// window that opens during the delay is judged there, not only at the next step. The
// unfoldings are folded as they are rewritten, in the order the built formula would be,
// without building it; X U' rewrites to U' itself.
void Alterator::visitMitlUntil(MitlUntil& e)
{
    if (hasWindow(*e.left) || hasWindow(*e.right)) {
        // A step of no time leaves it to the stretch that follows from the same instant.
        if (delay > 0) {
            untilOverStretch(e);
        } else {
            result = self(e);
        }
        return;
    }
    const bool open = windowMeetsDelay(e.lower, delay);
    const bool late = e.lower > 0.0;  // φ must hold until the window opens
    const double upper = e.upper - delay;
    if (upper < 0.0) {
        // The window ends within the delay: the witness lies in it or nowhere.
        if (!open) {
            result = std::make_shared<MitlFalse>();
        } else if (late) {
            // φ ∧ ψ
            std::shared_ptr<MitlExpr> phi = rewrite(*e.left);
            std::shared_ptr<MitlExpr> psi = rewrite(*e.right);
            result = conjoin(std::move(phi), std::move(psi), nullptr);
        } else {
            e.right->accept(*this);
        }
        return;
    }
    const auto shifted = [&] {
        return std::make_shared<MitlUntil>(e.left, e.right, std::max(e.lower - delay, 0.0), upper);
    };
    if (open && !late) {
        // ψ ∨ (φ ∧ X U')
        std::shared_ptr<MitlExpr> psi = rewrite(*e.right);
        std::shared_ptr<MitlExpr> phi = rewrite(*e.left);
        result = disjoin(std::move(psi), conjoin(std::move(phi), shifted(), nullptr), nullptr);
    } else if (open) {
        // φ ∧ (ψ ∨ X U')
        std::shared_ptr<MitlExpr> phi = rewrite(*e.left);
        std::shared_ptr<MitlExpr> psi = rewrite(*e.right);
        result = conjoin(std::move(phi), disjoin(std::move(psi), shifted(), nullptr), nullptr);
    } else {
        // φ ∧ X U'
        std::shared_ptr<MitlExpr> phi = rewrite(*e.left);
        result = conjoin(std::move(phi), shifted(), nullptr);
    }
}

void Alterator::visitMitlRelease(MitlRelease& e)
{
    if (hasWindow(*e.left) || hasWindow(*e.right)) {
        // A step of no time leaves it to the stretch that follows from the same instant.
        if (delay > 0) {
            releaseOverStretch(e);
        } else {
            result = self(e);
        }
        return;
    }
    if (e.upper < delay) {
        // Ending within the delay: ψ must hold over what is left of the window.
        e.right->accept(*this);
        return;
    }
    std::shared_ptr<MitlExpr> shifted =
        std::make_shared<MitlRelease>(e.left, e.right, std::max(e.lower - delay, 0.0), e.upper - delay);
    if (windowMeetsDelay(e.lower, delay)) {
        // ψ ∧ (φ ∨ X R')
        std::shared_ptr<MitlExpr> psi = rewrite(*e.right);
        std::shared_ptr<MitlExpr> phi = rewrite(*e.left);
        result = conjoin(std::move(psi), disjoin(std::move(phi), std::move(shifted), nullptr), nullptr);
    } else {
        // Before its window a release asks nothing of the current state.
        result = std::move(shifted);
    }
}

// The points of the delay lie u before its end, for u from 0 to the delay (every u is
// +infinity in an endless delay). Only one operand has windows (undecidableNesting).
void Alterator::untilOverStretch(MitlUntil& e)
{
    const double d = delay;
    const double lo = std::max(e.lower, 0.0);
    std::shared_ptr<MitlExpr> witnessed = std::make_shared<MitlFalse>();
    if (lo < d) {
        // A witness inside the window's part [lo, min(upper, d)) of the delay.
        if (!hasWindow(*e.right)) {
            // The first point of that part is the best witness; φ must hold before it.
            std::shared_ptr<MitlExpr> psi = rewrite(*e.right);
            std::shared_ptr<MitlExpr> before =
                lo > 0 ? overStretch(*e.left, true, d - lo, d) : std::make_shared<MitlTrue>();
            witnessed = conjoin(std::move(psi), std::move(before), nullptr);
        } else {
            // φ must hold before the witness, except for a witness at the delay's start.
            std::shared_ptr<MitlExpr> phi = rewrite(*e.left);
            witnessed =
                conjoin(std::move(phi), overStretch(*e.right, false, d - std::min(e.upper, d), d - lo), nullptr);
            if (lo == 0) {
                witnessed = disjoin(overStretch(*e.right, false, d, d), std::move(witnessed), nullptr);
            }
        }
    }
    if (e.upper >= d) {
        // A witness after the delay, φ holding throughout it.
        std::shared_ptr<MitlExpr> phi = hasWindow(*e.left) ? overStretch(*e.left, true, 0.0, d) : rewrite(*e.left);
        auto shifted = std::make_shared<MitlUntil>(e.left, e.right, std::max(e.lower - d, 0.0), e.upper - d);
        witnessed = disjoin(std::move(witnessed), conjoin(std::move(phi), std::move(shifted), nullptr), nullptr);
    }
    result = std::move(witnessed);
}

// Before its window a release asks nothing; from the window's first point in the delay on,
// ψ must hold up to and including a point where φ holds.
void Alterator::releaseOverStretch(MitlRelease& e)
{
    const double d = delay;
    const double lo = std::max(e.lower, 0.0);
    std::shared_ptr<MitlExpr> shifted;
    if (e.upper >= d) {
        shifted = std::make_shared<MitlRelease>(e.left, e.right, std::max(e.lower - d, 0.0), e.upper - d);
    }
    if (!(lo < d)) {
        result = std::move(shifted);
        return;
    }
    if (!hasWindow(*e.right)) {
        std::shared_ptr<MitlExpr> psi = rewrite(*e.right);
        if (shifted == nullptr) {
            result = std::move(psi);
            return;
        }
        // ψ holds over the whole part; φ at some point of it ends the obligation.
        std::shared_ptr<MitlExpr> phi = overStretch(*e.left, false, 0.0, d - lo);
        result = conjoin(std::move(psi), disjoin(std::move(phi), std::move(shifted), nullptr), nullptr);
        return;
    }
    // ψ at the part's first point, where φ may end the obligation; else ψ over all of it.
    std::shared_ptr<MitlExpr> phi = rewrite(*e.left);
    std::shared_ptr<MitlExpr> first = overStretch(*e.right, true, d - lo, d - lo);
    std::shared_ptr<MitlExpr> rest = overStretch(*e.right, true, d - std::min(e.upper, d), d - lo);
    if (shifted != nullptr) {
        rest = conjoin(std::move(rest), std::move(shifted), nullptr);
    }
    result = conjoin(std::move(first), disjoin(std::move(phi), std::move(rest), nullptr), nullptr);
}

std::shared_ptr<MitlExpr> Alterator::overStretch(MitlExpr& formula, bool all, double u0, double u1)
{
    if (!hasWindow(formula)) {
        return rewrite(formula);  // the same at every point
    }
    if (auto* conj = dynamic_cast<MitlConj*>(&formula)) {
        // At some point, the side without windows factors out.
        if (!all && hasWindow(*conj->left) && hasWindow(*conj->right)) {
            throw Bug(undecidableText);
        }
        std::shared_ptr<MitlExpr> l = overStretch(*conj->left, all, u0, u1);
        return conjoin(std::move(l), overStretch(*conj->right, all, u0, u1), nullptr);
    }
    if (auto* disj = dynamic_cast<MitlDisj*>(&formula)) {
        if (all && hasWindow(*disj->left) && hasWindow(*disj->right)) {
            throw Bug(undecidableText);
        }
        std::shared_ptr<MitlExpr> l = overStretch(*disj->left, all, u0, u1);
        return disjoin(std::move(l), overStretch(*disj->right, all, u0, u1), nullptr);
    }
    if (auto* until = dynamic_cast<MitlUntil*>(&formula)) {
        return windowOverStretch(*until, true, all, u0, u1);
    }
    if (auto* release = dynamic_cast<MitlRelease*>(&formula)) {
        return windowOverStretch(*release, false, all, u0, u1);
    }
    throw Bug(undecidableText);
}

// Seen from a point u before the delay's end, the window [c, e] lies ahead (u <= c), has
// opened and is still open at the end (c < u <= e), or has passed (u > e). Ahead, the
// windows of the points slide: at the end they are [x, x + e - c] for x = c - u. Open, they
// are nested, [0, e - u], and the strongest or weakest of them stands for all. Passed, the
// stretch decides them alike.
std::shared_ptr<MitlExpr> Alterator::windowOverStretch(MitlTimed& e, bool isUntil, bool all, double u0, double u1)
{
    if (hasWindow(*e.left) || hasWindow(*e.right)) {
        throw Bug(undecidableText);
    }
    const double c = e.lower;
    const double length = e.upper - e.lower;
    const auto same = [&e, isUntil](double lower, double upper) -> std::shared_ptr<MitlExpr> {
        if (isUntil) {
            return std::make_shared<MitlUntil>(e.left, e.right, lower, upper);
        }
        return std::make_shared<MitlRelease>(e.left, e.right, lower, upper);
    };
    std::shared_ptr<MitlExpr> phi = rewrite(*e.left);
    std::shared_ptr<MitlExpr> psi = rewrite(*e.right);
    std::shared_ptr<MitlExpr> combined;
    const auto add = [&combined, all](std::shared_ptr<MitlExpr> piece) {
        if (combined == nullptr) {
            combined = std::move(piece);
        } else if (all) {
            combined = conjoin(std::move(combined), std::move(piece), nullptr);
        } else {
            combined = disjoin(std::move(combined), std::move(piece), nullptr);
        }
    };

    if (c > 0 && u0 <= c) {
        // Ahead: x from a to b.
        const double a = c - std::min(u1, c);
        const double b = c - u0;
        const auto always = [this, &e, length](double lower, double upper) -> std::shared_ptr<MitlExpr> {
            return std::make_shared<MitlRelease>(falseNode, fromOpening(e, length), lower, upper);
        };
        // Points are written as windows over e from its opening (a point as a window [x, x])
        // where e's meaning is its meaning from the opening on, so that the windows carried
        // from step to step merge.
        std::shared_ptr<MitlExpr> piece;
        if (!all) {
            piece = isUntil ? same(a, b + length) : std::make_shared<MitlUntil>(trueNode, fromOpening(e, length), a, b);
        } else if (!isUntil) {
            piece = isConstant(*e.left, false) ? same(a, b + length) : always(a, b);
        } else if (isConstant(*e.left, true)) {
            piece = always(a, b);
        } else {
            // φ from the point on up to its witness: every witness needs φ up to x, so the
            // last window stands for that part.
            piece = a == b ? same(a, a + length) : conjoin(same(b, b + length), always(a, b), nullptr);
        }
        // An until needs φ over the stretch already.
        add(isUntil ? conjoin(phi, std::move(piece), nullptr) : std::move(piece));
    }
    const double lo = std::max(u0, c);
    const double hi = std::min(u1, e.upper);
    if (lo <= hi && hi > c) {
        // Open: a wider window is weaker for an until, stronger for a release.
        const double width = isUntil == all ? e.upper - hi : e.upper - lo;
        if (!isUntil) {
            add(conjoin(psi, disjoin(phi, same(0, width), nullptr), nullptr));
        } else if (c > 0) {
            add(conjoin(phi, disjoin(psi, same(0, width), nullptr), nullptr));
        } else {
            add(disjoin(psi, conjoin(phi, same(0, width), nullptr), nullptr));
        }
    }
    if (u1 > e.upper) {
        // Passed.
        add(isUntil && c > 0 ? conjoin(phi, psi, nullptr) : psi);
    }
    if (combined == nullptr) {
        return all ? std::static_pointer_cast<MitlExpr>(std::make_shared<MitlTrue>()) : std::make_shared<MitlFalse>();
    }
    return combined;
}

std::shared_ptr<MitlExpr> Alterator::fromOpening(MitlTimed& e, double length)
{
    for (const auto& [node, kept] : opened) {
        if (node.get() == &e) {
            return kept;
        }
    }
    std::shared_ptr<MitlExpr> made;
    if (isExactly<MitlUntil>(e)) {
        made = std::make_shared<MitlUntil>(e.left, e.right, 0.0, length);
    } else {
        made = std::make_shared<MitlRelease>(e.left, e.right, 0.0, length);
    }
    opened.emplace_back(std::static_pointer_cast<MitlTimed>(self(e)), made);
    return made;
}

void Alterator::visitMitlAtom(MitlAtom& e)
{
    ConcreteEvalContext context(state);
    if (e.expression->evaluate(context) != 0) {
        result = std::make_shared<MitlTrue>();
    } else {
        result = std::make_shared<MitlFalse>();
    }
}

// Any step, delay or transition, consumes a next operator.
void Alterator::visitMitlNext(MitlNext& e)
{
    result = e.formula;
}

void Alterator::visitMitlTrue(MitlTrue&)
{
    result = std::make_shared<MitlTrue>();
}

void Alterator::visitMitlFalse(MitlFalse&)
{
    result = std::make_shared<MitlFalse>();
}

void Alterator::visitMitlExists(MitlExists& e)
{
    if (e.expanded) {
        progressInstances<true>(e);
    } else {
        expand<MitlExists, true>(e);
    }
}

void Alterator::visitMitlForall(MitlForall& e)
{
    if (e.expanded) {
        progressInstances<false>(e);
    } else {
        expand<MitlForall, false>(e);
    }
}

// A quantifier of the query's formula: only the first live instance is taken. A decisive
// instance (true for exists, false for forall) decides the quantifier; a neutral one is
// left out, so that the expanded node reads as decided the other way.
template <typename Quantifier, bool IsExists>
void Alterator::expand(Quantifier& e)
{
    const int64_t slot = firstLiveInstance(*state, e.templateIndex);
    if (slot < 0) {
        if constexpr (IsExists) {
            result = std::make_shared<MitlFalse>();
        } else {
            result = std::make_shared<MitlTrue>();
        }
        return;
    }
    auto expanded = std::make_shared<Quantifier>(e.variable, e.body, e.templateIndex);
    expanded->expanded = true;
    ConcreteEvalContext context(state);
    e.variable->setValue(context, static_cast<int32_t>(slot));
    std::shared_ptr<MitlExpr> instance = rewrite(*e.body);
    if (IsExists ? instance->isTrue() : instance->isFalse()) {
        result = std::move(instance);
        return;
    }
    if (!(IsExists ? instance->isFalse() : instance->isTrue())) {
        expanded->addInstance(static_cast<int32_t>(slot), std::move(instance));
    }
    result = std::move(expanded);
}

// An expanded node belongs to the current run's formula alone: its instances are progressed
// and the decided ones removed in place, keeping the order of the rest.
template <bool IsExists>
void Alterator::progressInstances(MitlQuantifier& e)
{
    size_t kept = 0;
    for (size_t k = 0; k < e.instances.size(); ++k) {
        ConcreteEvalContext context(state);
        e.variable->setValue(context, e.processes[k]);
        std::shared_ptr<MitlExpr> instance = rewrite(*e.instances[k]);
        if (IsExists ? instance->isTrue() : instance->isFalse()) {
            result = std::move(instance);
            return;
        }
        if (IsExists ? instance->isFalse() : instance->isTrue()) {
            continue;
        }
        e.instances[kept] = std::move(instance);
        e.processes[kept] = e.processes[k];
        ++kept;
    }
    e.instances.resize(kept);
    e.processes.resize(kept);
    result = self(e);
}

namespace {

// The first until or release below formula whose operands with windows do not have the
// shapes of followable; null when there is none.
const MitlExpr* firstUndecidable(const MitlExpr& formula)
{
    if (const auto* timed = dynamic_cast<const MitlTimed*>(&formula)) {
        const bool leftWindow = hasWindow(*timed->left);
        const bool rightWindow = hasWindow(*timed->right);
        const bool isUntil = dynamic_cast<const MitlUntil*>(timed) != nullptr;
        // φ of an until and ψ of a release must hold at every point they cover.
        if ((leftWindow && rightWindow) || !followable(*timed->left, isUntil) || !followable(*timed->right, !isUntil)) {
            return timed;
        }
    }
    if (const auto* binary = dynamic_cast<const MitlBinary*>(&formula)) {
        const MitlExpr* found = firstUndecidable(*binary->left);
        return found != nullptr ? found : firstUndecidable(*binary->right);
    }
    if (const auto* next = dynamic_cast<const MitlNext*>(&formula)) {
        return firstUndecidable(*next->formula);
    }
    if (const auto* quantifier = dynamic_cast<const MitlQuantifier*>(&formula)) {
        const MitlExpr* found = firstUndecidable(*quantifier->body);
        for (size_t k = 0; found == nullptr && k < quantifier->instances.size(); ++k) {
            found = firstUndecidable(*quantifier->instances[k]);
        }
        return found;
    }
    return nullptr;
}

}  // namespace

const MitlExpr* undecidableNesting(const MitlExpr& formula)
{
    return firstUndecidable(formula);
}

std::string queryText(const MitlExpr& formula)
{
    std::ostringstream os;
    if (const auto* timed = dynamic_cast<const MitlTimed*>(&formula)) {
        const bool isUntil = dynamic_cast<const MitlUntil*>(timed) != nullptr;
        const auto window = [timed](const char* op) {
            std::ostringstream w;
            w << op << "[" << timed->lower << "," << timed->upper << "] ";
            return w.str();
        };
        if (isConstant(*timed->left, isUntil)) {
            os << "(" << window(isUntil ? "<>" : "[]") << queryText(*timed->right) << ")";
        } else {
            os << "(" << queryText(*timed->left) << " " << window(isUntil ? "U" : "R") << queryText(*timed->right)
               << ")";
        }
    } else if (const auto* conj = dynamic_cast<const MitlConj*>(&formula)) {
        os << "(" << queryText(*conj->left) << " && " << queryText(*conj->right) << ")";
    } else if (const auto* disj = dynamic_cast<const MitlDisj*>(&formula)) {
        os << "(" << queryText(*disj->left) << " || " << queryText(*disj->right) << ")";
    } else if (const auto* next = dynamic_cast<const MitlNext*>(&formula)) {
        os << "(X " << queryText(*next->formula) << ")";
    } else if (formula.isTrue() || formula.isFalse()) {
        os << (formula.isTrue() ? "true" : "false");
    } else {
        formula.print(os);
    }
    return os.str();
}

namespace {

// Whether some atom of a formula reads clocks, looking under next operators and into the
// bodies of quantifiers.
class ClockAtomSearch : public MitlVisitor
{
public:
    explicit ClockAtomSearch(const System& system) : reads(system) {}

    bool found = false;

    void visitMitlConj(MitlConj& e) override { binary(e); }
    void visitMitlDisj(MitlDisj& e) override { binary(e); }
    void visitMitlUntil(MitlUntil& e) override { binary(e); }
    void visitMitlRelease(MitlRelease& e) override { binary(e); }
    void visitMitlAtom(MitlAtom& e) override { found = found || reads.usesClocks(*e.expression); }
    void visitMitlNext(MitlNext& e) override { e.formula->accept(*this); }
    void visitMitlTrue(MitlTrue&) override {}
    void visitMitlFalse(MitlFalse&) override {}
    void visitMitlExists(MitlExists& e) override { quantifier(e); }
    void visitMitlForall(MitlForall& e) override { quantifier(e); }

private:
    ReadWriteVisitor reads;

    void binary(MitlBinary& e)
    {
        e.left->accept(*this);
        e.right->accept(*this);
    }
    void quantifier(MitlQuantifier& e)
    {
        e.body->accept(*this);
        for (const std::shared_ptr<MitlExpr>& instance : e.instances) {
            instance->accept(*this);
        }
    }
};

}  // namespace

bool AtomChangeFinder::readsClocks(MitlExpr& formula, const System& system)
{
    ClockAtomSearch search(system);
    formula.accept(search);
    return search.found;
}

double AtomChangeFinder::firstChange(MitlExpr& formula, ConcreteState& at, const std::vector<double>& clockRates,
                                     double limit)
{
    state = &at;
    rates = &clockRates;
    earliest = limit;
    formula.accept(*this);
    return earliest;
}

void AtomChangeFinder::visitMitlAtom(MitlAtom& e)
{
    DelayEvalContext context(state, rates);
    e.expression->evaluate(context);
    double change = 0.0;
    if (context.getLower() > 0) {
        change = context.getLower();  // the constraints start to hold then
    } else if (!context.isBlocked() && !context.isUnbounded()) {
        change = context.getUpper();  // they stop holding then
    }
    if (!(change > 0)) {
        return;
    }
    // Just past the change, so that the state after the cut delay shows it.
    const double cut = base::stepUp(change, ATOM_CHANGE_STEP);
    if (cut < earliest) {
        earliest = cut;
    }
}

void AtomChangeFinder::quantifier(MitlQuantifier& e)
{
    ConcreteEvalContext context(state);
    if (!e.expanded) {
        const int64_t slot = firstLiveInstance(*state, e.templateIndex);
        if (slot >= 0) {
            e.variable->setValue(context, static_cast<int32_t>(slot));
            e.body->accept(*this);
        }
        return;
    }
    for (size_t k = 0; k < e.instances.size(); ++k) {
        e.variable->setValue(context, e.processes[k]);
        e.instances[k]->accept(*this);
    }
}
