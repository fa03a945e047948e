// Expression nodes: destruction, accessors, factories and structural predicates.
#include "modeldoc/expression.h"

#include <bit>
#include <new>
#include <utility>

#include "modeldoc/internal/expression_access.h"
#include "modeldoc/internal/walk_stack.h"

namespace QORL {

using internal::walk_stack;
using access = internal::expression_access;
using node_t = internal::expression_node;

expression_t::expression_data::~expression_data()
{
    // Children that only this node holds would be destroyed recursively by their handles;
    // detach them onto a heap stack instead, so that each node dies with an empty vector. A
    // child the stack has no room for (memory ran out) is destroyed where it is: a destructor
    // must not throw.
    std::vector<internal::node_ref<expression_data>> pending;
    // A use count of 1 means this handle is the last owner, so the node would die inside clear().
    // Children with other owners stay in place and merely lose one reference there, since their
    // subtrees must survive.
    auto detach = [&pending](internal::node_array<expression_t>& children) {
        for (expression_t& child : children) {
            if (child.data && child.data.use_count() == 1) {
                try {
                    pending.push_back(std::move(child.data));
                } catch (const std::bad_alloc&) {
                    // Left in children, cleared below.
                }
            }
        }
        children.clear();
    };
    detach(sub);
    while (!pending.empty()) {
        // The handle is moved out before pop_back, and detach empties the node's children before
        // it goes out of scope. Its own destructor then finds nothing to detach, so nesting stays
        // at one extra level however deep the tree is.
        internal::node_ref<expression_data> node = std::move(pending.back());
        pending.pop_back();
        detach(node->sub);
    }  // node released here with no children left
}

double expression_t::expression_data::doubleValue() const noexcept
{
    return std::bit_cast<double>(slot);
}

void expression_t::expression_data::setDoubleValue(double d) noexcept
{
    // This overwrites the whole slot, so value() then reads the low half of the bit pattern. For
    // 1.0, which is 0x3FF0000000000000, that half is 0.
    slot = std::bit_cast<std::uint64_t>(d);
}

// ---- Accessors ----

type_t expression_t::getType() const
{
    assert(data);
    return data->type;
}

void expression_t::setType(type_t type) const
{
    assert(data);
    // The method is const because only the shared node changes, not the handle. To retype one
    // occurrence alone, clone the node first.
    data->type = std::move(type);
}

std::int32_t expression_t::getValue() const
{
    assert(data);
    // The type decides the reading: a slot of 3 gives 3 under INT but 1 under a type that is
    // neither INT nor STRING. getSize and getFieldIndex read the slot directly and get 3 either
    // way.
    if (data->type.is(INT) || data->type.is(STRING)) return data->value();
    return data->value() != 0 ? 1 : 0;
}

double expression_t::getDoubleValue() const noexcept
{
    assert(data);
    return data->doubleValue();
}

symbol_t expression_t::getSymbol() const
{
    // Unlike the accessors above, this accepts the empty handle and answers the empty symbol.
    return findSymbol();
}

// ---- Factories ----

expression_t expression_t::make(kind_t kind, position_t position)
{
    return expression_t(internal::node_ref<expression_data>(new expression_data(kind, position)));
}

expression_t expression_t::create(kind_t kind, position_t position)
{
    // The node has no operands yet, although getSize already reports the fixed count of a kind
    // that has one.
    return make(kind, position);
}

expression_t expression_t::createNary(kind_t kind, std::vector<expression_t> sub, position_t position)
{
    return createNary(kind, std::move(sub), position, type_t());
}

expression_t expression_t::createNary(kind_t kind, std::vector<expression_t> sub, position_t position, type_t type)
{
    expression_t e = make(kind, position);
    // The count is taken before the next line moves the vector away. getSize relies on it for
    // variable-operand kinds. Since equal compares slots, a two-operand node built here (slot 2)
    // differs from one built by createBinary (slot 0).
    e.data->setValue(static_cast<std::int32_t>(sub.size()));
    e.data->sub.assign(std::move(sub));
    e.data->type = std::move(type);
    return e;
}

expression_t expression_t::createUnary(kind_t kind, expression_t a, position_t position, type_t type)
{
    expression_t e = make(kind, position);
    e.data->sub.reserve(1);
    e.data->sub.push_back(std::move(a));
    e.data->type = std::move(type);
    return e;
}

expression_t expression_t::createBinary(kind_t kind, expression_t a, expression_t b, position_t position, type_t type)
{
    expression_t e = make(kind, position);
    e.data->sub.reserve(2);
    e.data->sub.push_back(std::move(a));
    e.data->sub.push_back(std::move(b));
    e.data->type = std::move(type);
    return e;
}

expression_t expression_t::createTernary(kind_t kind, expression_t a, expression_t b, expression_t c,
                                         position_t position, type_t type)
{
    expression_t e = make(kind, position);
    e.data->sub.reserve(3);
    e.data->sub.push_back(std::move(a));
    e.data->sub.push_back(std::move(b));
    e.data->sub.push_back(std::move(c));
    e.data->type = std::move(type);
    return e;
}

expression_t expression_t::createDot(expression_t a, std::int32_t fieldIndex, position_t position, type_t type)
{
    expression_t e = createUnary(DOT, std::move(a), position, std::move(type));
    // The slot holds the field's index in the operand's record type. The text writer looks the
    // label up in the operand's type, not in the type given to this node.
    e.data->setValue(fieldIndex);
    return e;
}

expression_t expression_t::createSync(expression_t channel, std::int32_t direction, position_t position)
{
    expression_t e = createUnary(SYNC, std::move(channel), position, type_t());
    // The text writer prints direction 0 as "?" and 1 as "!"; other values print no mark.
    e.data->setValue(direction);
    return e;
}

expression_t expression_t::createConstant(std::int32_t value, position_t position)
{
    expression_t e = make(CONSTANT, position);
    e.data->setValue(value);
    // Without the INT type, getValue would reduce the constant to 0 or 1.
    e.data->type = type_t::createPrimitive(INT, position_t::unknown());
    return e;
}

expression_t expression_t::createRefIndex(std::int32_t value, position_t position)
{
    // The number prints like a CONSTANT, but the different kind means isTrue is false even for the
    // value 1.
    expression_t e = make(REF_INDEX, position);
    e.data->setValue(value);
    e.data->type = type_t::createPrimitive(INT, position_t::unknown());
    return e;
}

expression_t expression_t::createDouble(double value, position_t position)
{
    expression_t e = make(CONSTANT, position);
    e.data->setDoubleValue(value);
    // The DOUBLE type tells readers such as the text writer that the slot holds a double rather
    // than an integer.
    e.data->type = type_t::createPrimitive(DOUBLE, position_t::unknown());
    return e;
}

expression_t expression_t::createIdentifier(symbol_t symbol, position_t position)
{
    expression_t e = make(IDENTIFIER, position);
    // The type is read first because the next line moves the symbol away. An empty symbol leaves
    // the type at its default.
    if (!symbol.empty()) e.data->type = symbol.getType();
    e.data->symbol = std::move(symbol);
    return e;
}

expression_t expression_t::createExit(position_t position)
{
    expression_t e = make(EXIT, position);
    e.data->type = type_t::createPrimitive(VOID_TYPE, position_t::unknown());
    return e;
}

expression_t expression_t::createDeadlock(position_t position)
{
    expression_t e = make(DEADLOCK, position);
    e.data->type = type_t::createPrimitive(CONSTRAINT, position_t::unknown());
    return e;
}

// ---- Predicates ----

namespace {

/// True when some node of the tree below root (root itself when includeRoot) satisfies the
/// test. Empty sub-expressions are skipped; the walk stops at the first match.
template <class Test>
bool anyNode(const node_t* root, bool includeRoot, Test test)
{
    if (root == nullptr) return false;
    if (includeRoot && test(*root)) return true;
    walk_stack<const node_t*> stack;
    // Operands are pushed last to first, so the leftmost is popped first and the walk runs in text
    // order. A node shared by two parents is tested once under each.
    for (auto it = root->sub.rbegin(); it != root->sub.rend(); ++it)
        if (!it->empty()) stack.push(access::node(*it));
    while (!stack.empty()) {
        const node_t* node = stack.pop();
        if (test(*node)) return true;
        for (auto it = node->sub.rbegin(); it != node->sub.rend(); ++it)
            if (!it->empty()) stack.push(access::node(*it));
    }
    return false;
}

}  // namespace

bool expression_t::isDynamic() const noexcept
{
    return data && isDynamicKind(data->kind);
}

bool expression_t::hasDynamicSub() const
{
    return anyNode(data.get(), false, [](const node_t& n) { return isDynamicKind(n.kind); });
}

bool expression_t::usesFP() const
{
    return anyNode(data.get(), true, [](const node_t& n) { return n.type.is(DOUBLE) || isFloatingPointKind(n.kind); });
}

bool expression_t::usesClock() const
{
    return anyNode(data.get(), true, [](const node_t& n) { return n.type.is(CLOCK); });
}

bool expression_t::usesHybrid() const
{
    return anyNode(data.get(), true, [](const node_t& n) { return n.type.is(HYBRID); });
}

bool expression_t::containsDeadlock() const
{
    return anyNode(data.get(), true, [](const node_t& n) { return n.kind == DEADLOCK; });
}

bool expression_t::isTrue() const
{
    if (!data) return true;
    // An INT constant of 2 is not true, because getValue returns it unchanged.
    return data->type.isIntegral() && data->kind == CONSTANT && getValue() == 1;
}

symbol_t expression_t::findSymbol() const
{
    // Each kind leads to at most one operand, so a plain loop suffices. For a[i].f = 3 the path is
    // assignment, DOT, ARRAY, then the identifier a; the index i is never entered.
    const node_t* node = data.get();
    while (node != nullptr) {
        switch (node->kind) {
        case IDENTIFIER: return node->symbol;
        case SCENARIO:
        case ARRAY:
        case PRE_INCREMENT:
        case PRE_DECREMENT:
        case DOT:
        case SYNC:
        case CALL:
        case CALL_EXTERNAL: node = node->sub.empty() ? nullptr : node->sub[0].data.get(); break;
        case INLINE_IF:
        // Only the then-branch is followed here, whereas collectLvalueSymbols follows both
        // branches.
        case COMMA: node = node->sub.size() < 2 ? nullptr : node->sub[1].data.get(); break;
        default:
            if (isAssignmentKind(node->kind)) {
                node = node->sub.empty() ? nullptr : node->sub[0].data.get();
                break;
            }
            return symbol_t();
        }
    }
    return symbol_t();
}

bool expression_t::equal(const expression_t& other) const
{
    struct pair_t
    {
        const node_t* a;
        const node_t* b;
    };
    walk_stack<pair_t> stack;
    stack.push({data.get(), other.data.get()});
    while (!stack.empty()) {
        pair_t p = stack.pop();
        // A subtree shared by both sides is settled here without being walked.
        if (p.a == p.b) continue;  // the same node, or both empty
        if (p.a == nullptr || p.b == nullptr) return false;
        std::uint32_t n = access::size(*p.a);
        // Types and positions are not compared. Doubles compare by their bits, so 0.0 and -0.0
        // differ, while an integer 0 and a double 0.0 have the same slot.
        if (n != access::size(*p.b) || p.a->kind != p.b->kind || p.a->slot != p.b->slot || p.a->symbol != p.b->symbol)
            return false;
        if (p.a->sub.size() < n || p.b->sub.size() < n)
            return false;  // malformed node; never equal to anything but itself
        // The test precedes the decrement, so the unsigned index runs from n-1 to 0 without
        // wrapping, and n = 0 pushes nothing.
        for (std::uint32_t i = n; i-- > 0;) stack.push({p.a->sub[i].data.get(), p.b->sub[i].data.get()});
    }
    return true;
}

}  // namespace QORL
