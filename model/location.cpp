// Locations and the table that owns them.
#include "model/location.h"

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/system.h"

#include <algorithm>
#include <cassert>
#include <ostream>
#include <string_view>

namespace {

// Whether the term bounds a clock from above: its right side is the reference clock.
bool isUpperBound(const ClockConstraint& term)
{
    const Expression& right = *term.right;
    const Constant* constant = exact_cast<Constant>(&right);
    // A right side of any other form, or a constant other than 0, counts as no upper bound, which
    // leads excludesBeforeDelay to answer true.
    return constant != nullptr && constant->value == 0;
}

// Whether some valuation outside the invariant reaches it by a delay. Conjunctions of upper
// bounds and of conditions without clocks are closed under going back in time; a lower
// bound is not, nor a difference of clocks once a clock may stop, and any other form with
// clocks (a disjunction, a double bound) is counted in.
bool excludesBeforeDelay(const Expression& invariant)
{
    if (invariant.trivial) {
        return false;
    }
    if (const AndExpr* conjunction = exact_cast<AndExpr>(&invariant)) {
        // One side that is not closed under going back in time is enough to make the whole
        // conjunction so.
        return excludesBeforeDelay(*conjunction->left) || excludesBeforeDelay(*conjunction->right);
    }
    // What is neither a conjunction nor a plain list of clock constraints is not looked into: the
    // answer is true, which asks for the check on entry.
    const ClockExpr* clocks = exact_cast<ClockExpr>(&invariant);
    if (clocks == nullptr) {
        return true;
    }
    for (const ClockConstraint& term : clocks->terms) {
        if (!isUpperBound(term)) {
            return true;
        }
    }
    return false;
}

}  // namespace

Location::Location(uint64_t& changes, uint32_t id, int32_t processNumber, int32_t number, std::string name,
                   QORL::position_t position, bool committed, bool urgent)
    : id(id),
      number(number),
      committed_(committed),
      urgent_(urgent),
      name(std::move(name)),
      processNumber(processNumber),
      position(position),
      changes(&changes)
{
}

void Location::accept(ModelVisitor& visitor)
{
    visitor.visitLocation(*this);
}

void Location::setInvariant(std::shared_ptr<Expression> compiled, QORL::expression_t source)
{
    ++*changes;
    invariant_ = std::move(compiled);
    // This reads invariant_ and not the parameter, which is empty after the move above. The flags
    // below depend on both members, so they are worked out last.
    plainInvariant_ = PlainConstraints::of(invariant_.get());
    invariantOnEntry_ = invariant_ != nullptr && excludesBeforeDelay(*invariant_);
    // Index 0 is the reference clock, so a constraint with i = 2 and j = 0 bounds clock 2 from
    // above. One with i = 0 and j = 2 is a lower bound, and one with i = 2 and j = 1 a difference;
    // either makes the flag false, as does an invariant that is not plain. A plain invariant with
    // an empty constraint list gives true.
    invariantBoundsAbove_ =
        invariant_ == nullptr ||
        (plainInvariant_.plain && std::all_of(plainInvariant_.constraints.begin(), plainInvariant_.constraints.end(),
                                              [](const dbm::clock_constraint_t& c) { return c.i != 0 && c.j == 0; }));
    invariantSource = std::move(source);
}

void Location::dropPlainInvariant()
{
    ++*changes;
    // Only the raw constraints go. The compiled invariant and the two flags keep what setInvariant
    // gave them.
    plainInvariant_ = PlainConstraints();
}

void Location::setCommitted(bool value)
{
    // The count moves even when the flag already has this value, so tables of derived facts may
    // start afresh without need but do not miss a change.
    ++*changes;
    committed_ = value;
}

void Location::setUrgent(bool value)
{
    ++*changes;
    urgent_ = value;
}

std::string Location::writtenInvariant() const
{
    // The rewrite's literal has no source position; a 1 the user wrote has one.
    const auto isAddedLiteral = [](const QORL::expression_t& e) {
        return !e.empty() && e.getKind() == QORL::CONSTANT && e.getPosition().isUnknown();
    };
    if (invariantSource.empty() || invariantSource.getKind() != QORL::AND) {
        return invariantSource.toString();
    }
    // With the added literal as the direct left operand, the right operand is the whole invariant
    // as written, and no text has to be cut.
    if (isAddedLiteral(invariantSource.get(0))) {
        return invariantSource.get(1).toString();
    }
    // In a longer conjunction the literal sits at the leftmost leaf, as in ((1 && x <= 5) && y <=
    // 3), so the walk follows the first operands down to it.
    QORL::expression_t head = invariantSource;
    while (head.getKind() == QORL::AND) {
        head = head.get(0);
    }
    std::string text = invariantSource.toString();
    constexpr std::string_view added = "1 && ";
    // Both tests are needed: the leaf tells an added 1 from one the user wrote, and the text must
    // really begin with the five characters to be cut. The example above becomes x <= 5 && y <= 3.
    if (isAddedLiteral(head) && text.starts_with(added)) {
        text.erase(0, added.size());
    }
    return text;
}

void Location::setExponentialRate(std::shared_ptr<Expression> compiled, QORL::expression_t source)
{
    // The change count does not move here or in addRate, so facts derived from rates cannot rely
    // on it to notice a new one.
    exponentialRate = std::move(compiled);
    exponentialRateSource = std::move(source);
}

void Location::addRate(std::shared_ptr<Expression> clock, std::shared_ptr<Expression> rate)
{
    rates.push_back(Rate{std::move(clock), std::move(rate)});
}

void Location::initChannelSets(const System& system)
{
    ++*changes;
    // This has to come before addUrgentReceive and addUrgentSend, as it discards the positions
    // added so far.
    urgentChannels_ = ChannelSets(system.size());
}

void Location::addUrgentReceive(int32_t position)
{
    ++*changes;
    urgentChannels_.addReceive(position);
}

void Location::addUrgentSend(int32_t position)
{
    ++*changes;
    urgentChannels_.addSend(position);
}

void Location::addUrgentBinaryEdge(std::shared_ptr<Edge> edge)
{
    ++*changes;
    urgentBinaryEdges_.push_back(std::move(edge));
}

void Location::addUrgentBroadcastEdge(std::shared_ptr<Edge> edge)
{
    ++*changes;
    urgentBroadcastEdges_.push_back(std::move(edge));
}

std::ostream& Location::print(std::ostream& os) const
{
    return os << "{ " << invariantSource.toString(false) << "; " << exponentialRateSource.toString(false) << "}"
              << std::endl;
}

LocationTable::LocationTable() = default;

LocationTable::~LocationTable()
{
    // The vector holds plain pointers, so the heap locations are freed by hand; the in-place ones
    // go with their own vector.
    for (Location* location : onHeap) {
        delete location;
    }
}

void LocationTable::reserve(uint64_t count)
{
    // The check comes before either reservation, so a refused count changes nothing. 16777216
    // itself is accepted.
    if (count > maximalSize) {
        throw LogicError("Cannot handle systems with more than 16777216 locations");
    }
    inPlace.reserve(count);
    // Growing past this reservation is harmless to references, since only the pointers move and
    // not the locations.
    onHeap.reserve(10 * count);
}

Location* LocationTable::add(int32_t processNumber, int32_t number, std::string name, const QORL::position_t* position,
                             bool committed, bool urgent, bool heap)
{
    const QORL::position_t where = position != nullptr ? *position : QORL::position_t::unknown();
    if (!heap) {
        if (inPlace.size() == inPlace.capacity()) {
            throw Bug("LocationTable::add() beyond the reserved in-place locations");
        }
        const auto id = static_cast<uint32_t>(inPlace.size());
        ++changeCount;
        // Each location keeps the address of changeCount. It stays valid because the table can be
        // neither copied nor moved.
        inPlace.push_back(Location(changeCount, id, processNumber, number, std::move(name), where, committed, urgent));
        return &inPlace.back();
    }
    // Heap ids continue after the in-place ones. With 3 locations in place and 2 on the heap the
    // new id is 5, and get finds it at onHeap[5 - 3]. A later in-place location would shift that
    // mapping.
    const auto id = static_cast<uint32_t>(inPlace.size() + onHeap.size());
    ++changeCount;
    auto location =
        std::make_unique<Location>(changeCount, id, processNumber, number, std::move(name), where, committed, urgent);
    // The unique pointer still owns the location here, so it is freed if push_back throws;
    // ownership passes to the table only with the release below.
    onHeap.push_back(location.get());
    return location.release();
}

Location* LocationTable::get(uint32_t id)
{
    assert(id < size());
    return id < inPlace.size() ? &inPlace[id] : onHeap[id - inPlace.size()];
}

const Location* LocationTable::get(uint32_t id) const
{
    assert(id < size());
    return id < inPlace.size() ? &inPlace[id] : onHeap[id - inPlace.size()];
}
