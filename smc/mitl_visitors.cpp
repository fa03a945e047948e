// The MITL monitor's visitors: the measures, the rewriting of a formula through a state and
// its delay, and the search for the first change of an atom inside a delay.
#include "smc/mitl_visitors.h"

#include "base/float_step.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/process.h"
#include "model/read_write_visitor.h"
#include "model/system.h"
#include "model/variable.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

// How far past an atom's change a delay is cut, as the other stops inside a delay are.
constexpr double ATOM_CHANGE_STEP = 2e-6;

std::shared_ptr<MitlExpr> self(MitlExpr& e)
{
    return std::static_pointer_cast<MitlExpr>(e.shared_from_this());
}

// l ∧ r after both were rewritten; `original` is returned when it has exactly these
// operands, so that an unchanged conjunction is not rebuilt.
std::shared_ptr<MitlExpr> conjoin(std::shared_ptr<MitlExpr> l, std::shared_ptr<MitlExpr> r, MitlConj* original)
{
    if (l->isFalse()) {
        return l;
    }
    if (r->isFalse()) {
        return r;
    }
    if (l->isTrue()) {
        return r;
    }
    if (r->isTrue()) {
        return l;
    }
    if (original != nullptr && original->left == l && original->right == r) {
        return self(*original);
    }
    return std::make_shared<MitlConj>(std::move(l), std::move(r));
}

std::shared_ptr<MitlExpr> disjoin(std::shared_ptr<MitlExpr> l, std::shared_ptr<MitlExpr> r, MitlDisj* original)
{
    if (l->isTrue()) {
        return l;
    }
    if (r->isTrue()) {
        return r;
    }
    if (l->isFalse()) {
        return r;
    }
    if (r->isFalse()) {
        return l;
    }
    if (original != nullptr && original->left == l && original->right == r) {
        return self(*original);
    }
    return std::make_shared<MitlDisj>(std::move(l), std::move(r));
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
    const size_t statics = system.processes.size();
    for (size_t slot = statics; slot < state.locations.size(); ++slot) {
        const Location* location = state.getLocation(static_cast<uint32_t>(slot));
        if (location == nullptr) {
            continue;
        }
        const auto number = static_cast<size_t>(location->processNumber);
        const Process& process = number < statics ? *system.processes[number] : *system.dynamicProcesses[number - statics];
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
