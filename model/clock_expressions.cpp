// Evaluation, negation, printing and visiting of the clock-constraint expressions, and the
// conjunction builder.
#include "model/clock_expressions.h"

#include "model/basic_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/visitors.h"
#include "zones/internal/small_buffer.h"

#include <ostream>
#include <vector>

namespace {

// Sets the three flags of a clock-constraint kind.
void setFlags(Expression& e, bool trivial, bool convex)
{
    e.trivial = trivial;
    e.convex = convex;
    e.clockConstraint = true;
}

}  // namespace

ClockConstraint::ClockConstraint(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right,
                                 std::shared_ptr<Expression> bound, bool strict,
                                 ExpressionAnalyser::indexrange_t leftClocks,
                                 ExpressionAnalyser::indexrange_t rightClocks, BoundRange boundRange,
                                 ExpressionAnalyser::indexrange_t reads)
    : left(std::move(left)),
      right(std::move(right)),
      bound(std::move(bound)),
      strict(strict),
      leftClocks(std::move(leftClocks)),
      rightClocks(std::move(rightClocks)),
      boundRange(boundRange),
      reads(std::move(reads))
{
}

ClockConstraint ClockConstraint::negated() const
{
    // x_i - x_j < c fails exactly where x_j - x_i <= -c holds.
    auto negatedBound = std::make_shared<Product>(std::make_shared<Constant>(-1), bound);
    return ClockConstraint(right, left, std::move(negatedBound), !strict, rightClocks, leftClocks,
                           BoundRange{-boundRange.high, -boundRange.low}, reads);
}

void ClockConstraint::print(std::ostream& os) const
{
    left->print(os);
    os << " - ";
    right->print(os);
    os << (strict ? " < " : " <= ");
    bound->print(os);
}

ClockExpr::ClockExpr(const std::vector<ClockConstraint>& terms) : terms(terms)
{
    kind = ExpressionKind::ClockExpr;
    setFlags(*this, false, true);
}

void ClockExpr::append(const ClockExpr& other)
{
    terms.insert(terms.end(), other.terms.begin(), other.terms.end());
}

void ClockExpr::accept(ExpressionVisitor& visitor)
{
    visitor.visitClockExpr(*this);
}

std::shared_ptr<Expression> ClockExpr::negate(const std::shared_ptr<Expression>&)
{
    if (terms.empty()) {
        return std::make_shared<Constant>(0);
    }
    std::shared_ptr<Expression> result = std::make_shared<ClockExpr>(std::vector{terms.front().negated()});
    for (size_t k = 1; k < terms.size(); ++k) {
        result =
            std::make_shared<OrExpr>(std::move(result), std::make_shared<ClockExpr>(std::vector{terms[k].negated()}));
    }
    return result;
}

int32_t ClockExpr::evaluate(EvaluationContext& context)
{
    dbm::internal::small_buffer<dbm::clock_constraint_t, 16> constraints(terms.size());
    for (size_t k = 0; k < terms.size(); ++k) {
        const ClockConstraint& term = terms[k];
        const auto i = static_cast<uint32_t>(term.left->evaluate(context));
        const auto j = static_cast<uint32_t>(term.right->evaluate(context));
        const auto bound = static_cast<uint32_t>(term.bound->evaluate(context));
        const uint32_t raw = 2u * bound + (term.strict ? 0u : 1u);
        constraints[k] = dbm::clock_constraint_t{i, j, static_cast<int32_t>(raw)};
    }
    try {
        return context.tighten(constraints.data(), terms.size()) ? 1 : 0;
    } catch (SymbolicEvaluationError& refusal) {
        // A zone refuses a clock it leaves out without a position: placed at this constraint.
        if (refusal.getPosition().isUnknown()) {
            refusal.setPosition(position);
        }
        throw;
    }
}

std::ostream& ClockExpr::print(std::ostream& os) const
{
    for (size_t k = 0; k < terms.size(); ++k) {
        os << (k == 0 ? "(" : " && (");
        terms[k].print(os);
        os << ")";
    }
    return os;
}

DoubleClockExpr::DoubleClockExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right,
                                 std::shared_ptr<Expression> bound, bool strict, bool negateBound)
    : left(std::move(left)), right(std::move(right)), bound(std::move(bound)), strict(strict), negateBound(negateBound)
{
    kind = ExpressionKind::DoubleClockExpr;
    setFlags(*this, false, true);
}

void DoubleClockExpr::accept(ExpressionVisitor& visitor)
{
    visitor.visitDoubleClockExpr(*this);
}

std::shared_ptr<Expression> DoubleClockExpr::negate(const std::shared_ptr<Expression>&)
{
    auto negated = std::make_shared<DoubleClockExpr>(right, left, bound, !strict, !negateBound);
    negated->sideClocks = sideClocks;
    negated->steadyBound = steadyBound;
    return negated;
}

int32_t DoubleClockExpr::evaluate(EvaluationContext& context)
{
    const auto i = static_cast<uint32_t>(left->evaluate(context));
    const auto j = static_cast<uint32_t>(right->evaluate(context));
    bound->evaluate(context);
    const double value = negateBound ? -context.doubleResult : context.doubleResult;
    return context.tightenDouble(i, j, strict, &position, value) ? 1 : 0;
}

bool DoubleClockExpr::isSimpleInvariant() const
{
    return steadyBound || bound->isConstant();
}

std::ostream& DoubleClockExpr::print(std::ostream& os) const
{
    left->print(os);
    os << " - ";
    right->print(os);
    os << (strict ? " < " : " <= ") << (negateBound ? "-" : "");
    return bound->print(os);
}

namespace {

// The links of a chain of one kind (AndExpr or OrExpr) from node down its left side, node
// first; the chain's first operand is the left operand of the last link. Chains lean left
// and may be as long as a model's formula, so their walks are loops, never recursions.
template <class Link>
std::vector<Link*> leftChain(Link& node)
{
    std::vector<Link*> links{&node};
    while (auto* next = dynamic_cast<Link*>(links.back()->left.get())) {
        links.push_back(next);
    }
    return links;
}

// The left operand of an AndExpr or OrExpr, null for other kinds.
std::shared_ptr<Expression>* leftOperand(Expression& e)
{
    if (auto* link = dynamic_cast<AndExpr*>(&e)) {
        return &link->left;
    }
    if (auto* link = dynamic_cast<OrExpr*>(&e)) {
        return &link->left;
    }
    return nullptr;
}

// Frees a chain below a dying link one link at a time: each link that nothing else holds
// gives up its left operand before it dies, so no destructor frees the rest of the chain.
void releaseLeftChain(std::shared_ptr<Expression> e)
{
    while (e != nullptr && e.use_count() == 1) {
        std::shared_ptr<Expression>* left = leftOperand(*e);
        if (left == nullptr) {
            return;
        }
        std::shared_ptr<Expression> next = std::move(*left);
        e = std::move(next);
    }
}

// visits the chain's first operand, then each link's right operand and the link, bottom up,
// as the nested calls would.
template <class Link, class Visit>
void acceptChain(Link& node, ExpressionVisitor& visitor, Visit visitLink)
{
    const std::vector<Link*> links = leftChain(node);
    links.back()->left->accept(visitor);
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        (*link)->right->accept(visitor);
        visitLink(**link);
    }
}

}  // namespace

std::shared_ptr<Expression> conjoin(std::shared_ptr<Expression> a, const std::shared_ptr<Expression>& b)
{
    auto* const left = dynamic_cast<ClockExpr*>(a.get());
    const auto* const right = dynamic_cast<const ClockExpr*>(b.get());
    if (left != nullptr && right != nullptr && a.use_count() == 1) {
        left->append(*right);
        return a;
    }
    return makeAnd(a, b);
}

AndExpr::AndExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right)
    : left(std::move(left)), right(std::move(right))
{
    kind = ExpressionKind::AndExpr;
    setFlags(*this, this->left->trivial && this->right->trivial, this->left->convex && this->right->convex);
}

AndExpr::~AndExpr()
{
    releaseLeftChain(std::move(left));
}

void AndExpr::accept(ExpressionVisitor& visitor)
{
    acceptChain(*this, visitor, [&visitor](AndExpr& link) { visitor.visitAndExpr(link); });
}

std::shared_ptr<Expression> AndExpr::negate(const std::shared_ptr<Expression>&)
{
    // Not (a && b && c) is !a || !b || !c, a chain of the same length.
    const std::vector<AndExpr*> links = leftChain(*this);
    std::shared_ptr<Expression> result = negation(links.back()->left);
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        result = std::make_shared<OrExpr>(std::move(result), negation((*link)->right));
    }
    return result;
}

int32_t AndExpr::evaluate(EvaluationContext& context)
{
    const std::vector<AndExpr*> links = leftChain(*this);
    if (links.back()->left->evaluate(context) == 0) {
        return 0;
    }
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        if ((*link)->right->evaluate(context) == 0) {
            return 0;
        }
    }
    return 1;
}

bool AndExpr::isSimpleInvariant() const
{
    const std::vector<AndExpr*> links = leftChain(const_cast<AndExpr&>(*this));
    if (!links.back()->left->isSimpleInvariant()) {
        return false;
    }
    for (const AndExpr* link : links) {
        if (!link->right->isSimpleInvariant()) {
            return false;
        }
    }
    return true;
}

std::ostream& AndExpr::print(std::ostream& os) const
{
    // Each link writes "(" left ") && (" right ")".
    const std::vector<AndExpr*> links = leftChain(const_cast<AndExpr&>(*this));
    for (size_t k = 0; k < links.size(); ++k) {
        os << "(";
    }
    links.back()->left->print(os);
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        os << ") && (";
        (*link)->right->print(os);
        os << ")";
    }
    return os;
}

OrExpr::OrExpr(std::shared_ptr<Expression> left, std::shared_ptr<Expression> right)
    : left(std::move(left)), right(std::move(right))
{
    kind = ExpressionKind::OrExpr;
    // A trivial left side leaves the right side's zone alone; the converse is not marked.
    setFlags(*this, this->left->trivial && this->right->trivial, this->left->trivial && this->right->convex);
}

OrExpr::~OrExpr()
{
    releaseLeftChain(std::move(left));
}

void OrExpr::accept(ExpressionVisitor& visitor)
{
    acceptChain(*this, visitor, [&visitor](OrExpr& link) { visitor.visitOrExpr(link); });
}

std::shared_ptr<Expression> OrExpr::negate(const std::shared_ptr<Expression>&)
{
    // Not (a || b || c) is !a && !b && !c; negated clock constraints gather in one conjunction.
    const std::vector<OrExpr*> links = leftChain(*this);
    std::shared_ptr<Expression> result = negation(links.back()->left);
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        result = conjoin(std::move(result), negation((*link)->right));
    }
    return result;
}

int32_t OrExpr::evaluate(EvaluationContext& context)
{
    // Each link evaluates as the nested calls would: a trivial left side first, short-
    // circuiting; else a trivial right side first, short-circuiting; else, without a
    // symbolic state, left then right; else both sides from the same zone, whose union is
    // left. The links are entered top down in a loop; what a link does after its left side
    // waits on a list and is done bottom up.
    enum class Then : uint8_t {
        orRight,  // left || right
        unite,    // both sides from `start`
        truth,    // the right side gave 0: the left side's value as 0 or 1
    };
    struct Pending
    {
        OrExpr* link;
        Then then;
        dbm::fed_t start;
    };
    SymbolicState* state = context.getSymbolicState();
    std::vector<Pending> pending;
    Expression* node = this;
    int32_t value = 0;
    bool decided = false;
    while (auto* link = dynamic_cast<OrExpr*>(node)) {
        if (!link->left->trivial && link->right->trivial) {
            if (link->right->evaluate(context) != 0) {
                value = 1;
                decided = true;
                break;
            }
            pending.push_back({link, Then::truth, dbm::fed_t{}});
        } else if (link->left->trivial || state == nullptr) {
            pending.push_back({link, Then::orRight, dbm::fed_t{}});
        } else {
            // The copy shares the zone's body.
            pending.push_back({link, Then::unite, state->zone});
        }
        node = link->left.get();
    }
    if (!decided) {
        value = node->evaluate(context);
    }
    for (auto entry = pending.rbegin(); entry != pending.rend(); ++entry) {
        Expression& right = *entry->link->right;
        if (entry->then == Then::truth) {
            value = value != 0 ? 1 : 0;
        } else if (entry->then == Then::orRight) {
            value = value != 0 || right.evaluate(context) != 0 ? 1 : 0;
        } else if (value == 0) {
            state->zone = entry->start;
            value = right.evaluate(context);
        } else {
            dbm::fed_t leftPart = entry->start;
            leftPart.swap(state->zone);
            if (right.evaluate(context) != 0) {
                state->zone.addFed(leftPart);
            } else {
                state->zone.swap(leftPart);
            }
            value = 1;
        }
    }
    return value;
}

std::ostream& OrExpr::print(std::ostream& os) const
{
    const std::vector<OrExpr*> links = leftChain(const_cast<OrExpr&>(*this));
    links.back()->left->print(os);
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        os << " || ";
        (*link)->right->print(os);
    }
    return os;
}

SumExpr::SumExpr()
{
    kind = ExpressionKind::SumExpr;
    trivial = true;
    convex = true;
    clockConstraint = false;
}

void SumExpr::add(std::shared_ptr<Expression> term)
{
    if (trivial) {
        convex = term->convex;
        trivial = term->trivial;
    } else {
        convex = false;
    }
    terms.push_front(std::move(term));
}

void SumExpr::accept(ExpressionVisitor& visitor)
{
    for (const std::shared_ptr<Expression>& term : terms) {
        term->accept(visitor);
    }
    visitor.visitSumExpr(*this);
}

std::shared_ptr<Expression> SumExpr::negate(const std::shared_ptr<Expression>&)
{
    throw Bug("SumExpr cannot be negated.");
}

int32_t SumExpr::evaluate(EvaluationContext& context)
{
    uint32_t sum = 0;
    for (const std::shared_ptr<Expression>& term : terms) {
        sum += static_cast<uint32_t>(term->evaluate(context));
    }
    return static_cast<int32_t>(sum);
}

std::ostream& SumExpr::print(std::ostream& os) const
{
    os << "sum(";
    for (const std::shared_ptr<Expression>& term : terms) {
        term->print(os);
        os << ", ";
    }
    return os << ")";
}

std::shared_ptr<Expression> makeAnd(const std::shared_ptr<Expression>& a, const std::shared_ptr<Expression>& b)
{
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    const auto* left = dynamic_cast<const ClockExpr*>(a.get());
    const auto* right = dynamic_cast<const ClockExpr*>(b.get());
    if (left != nullptr && right != nullptr) {
        auto merged = std::make_shared<ClockExpr>(left->terms);
        merged->trivial = left->trivial;
        merged->convex = left->convex;
        merged->clockConstraint = left->clockConstraint;
        merged->position = left->position;
        merged->append(*right);
        return merged;
    }
    return std::make_shared<AndExpr>(a, b);
}
