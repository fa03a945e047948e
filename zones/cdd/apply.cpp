// Conjunction by simultaneous descent, with a one-slot-per-key memo cache.
//
// At each step the operand on the lower level contributes its intervals (children
// complemented when the operand carries the mark); an operand on a deeper level counts as a
// single interval. The merged interval lists give one child conjunction per interval, and
// adjacent equal results fold into one entry, so the result is canonical.
#include "zones/cdd/apply.h"

#include <algorithm>
#include <utility>

#include "zones/cdd/internal/store_state.h"
#include "zones/cdd/store.h"

namespace cdd::internal {

namespace {

// One operand's interval list at the current level.
struct IntervalList
{
    const cdd_entry* entries;  // null: the operand lies deeper and is one interval
    cdd_value self;
    cdd_value mark;
    uint32_t index;

    cdd_value child() const { return entries == nullptr ? self : entries[index].child ^ mark; }
    dbm::raw_bound_t bound() const { return entries == nullptr ? dbm::kInfinity : entries[index].bound; }
};

IntervalList listAt(cdd_value v, uint32_t level)
{
    cdd_node* n = nodeOf(v);
    if (levelOf(n) != level) {
        return {nullptr, v, 0, 0};
    }
    return {entriesOf(n), v, v & 1u, 0};
}

size_t cacheSlot(cdd_value a, cdd_value b)
{
    const uint64_t key = ((uint64_t{a} + 0) * 0xC00005u + uint64_t{b}) * 0x40F1F9u;
    return static_cast<size_t>(key % store.cache.size);
}

}  // namespace

cdd_value applyAnd(cdd_value a, cdd_value b)
{
    if (a == b || b == cdd_true) {
        return a;
    }
    if (b == cdd_false || a == cdd_false || a == (b ^ 1u)) {
        return cdd_false;
    }
    if (a == cdd_true) {
        return b;
    }
    if (a > b) {
        std::swap(a, b);
    }
    cdd_apply_entry& slot = store.cache.entries[cacheSlot(a, b)];
    if (slot.left == a && slot.right == b && slot.op == cdd_op_and) {
        if (!cdd_is_terminal(slot.result)) {
            revive(nodeOf(slot.result));
        }
        return slot.result;
    }

    const uint32_t level = std::min(levelOfValue(a), levelOfValue(b));
    IntervalList left = listAt(a, level);
    IntervalList right = listAt(b, level);
    const uint32_t most = (left.entries ? entryCountOf(nodeOf(a)) : 1) + (right.entries ? entryCountOf(nodeOf(b)) : 1);
    if (!reserveStack(most)) {
        return cdd_null;
    }
    const size_t base = store.stack.top;

    const cdd_value r0 = applyAnd(left.child(), right.child());
    if (r0 == cdd_null) {
        return cdd_null;
    }
    protect(r0);
    const cdd_value mark = r0 & 1u;
    cdd_value v = r0;
    for (;;) {
        const dbm::raw_bound_t w = std::min(left.bound(), right.bound());
        if (w == dbm::kInfinity) {
            break;
        }
        if (left.bound() == w) {
            ++left.index;
        }
        if (right.bound() == w) {
            ++right.index;
        }
        const cdd_value r = applyAnd(left.child(), right.child());
        if (r == cdd_null) {
            unprotectFrom(base, v);
            return cdd_null;
        }
        if (r != v) {
            pushEntry(v ^ mark, w);
            protect(r);
            v = r;
        }
    }
    pushEntry(v ^ mark, dbm::kInfinity);

    const auto k = static_cast<uint32_t>(store.stack.top - base);
    cdd_value result = makeIntervalNode(level, base, k);
    if (result != cdd_null) {
        result ^= mark;
    }
    unprotectFrom(base, cdd_null);
    if (result != cdd_null) {
        // The slot may have been emptied by a collection while the node was made.
        cdd_apply_entry& target = store.cache.entries[cacheSlot(a, b)];
        target = {result, a, b, static_cast<uint32_t>(cdd_op_and)};
    }
    return result;
}

void cleanCache()
{
    auto dead = [](cdd_value v) { return !cdd_is_terminal(v) && countOf(nodeOf(v)) == 0; };
    for (size_t s = 0; s < store.cache.size; ++s) {
        cdd_apply_entry& e = store.cache.entries[s];
        if (e.left == cdd_null) {
            continue;
        }
        if (dead(e.left) || dead(e.result) || (e.right != cdd_null && dead(e.right))) {
            e.left = cdd_null;
            e.right = cdd_null;
        }
    }
}

}  // namespace cdd::internal

cdd_value cdd_apply(cdd_value a, cdd_value b, int op)
{
    using namespace cdd::internal;
    if (op != cdd_op_and) {
        reportError(cdd_error_unsupported);
        return cdd_null;
    }
    if (a == cdd_null || b == cdd_null) {
        return cdd_null;
    }
    if (cdd_is_terminal(a) && cdd_is_terminal(b)) {
        return applyAnd(a, b);
    }
    if (!store.running) {
        reportError(cdd_error_not_running);
        return cdd_null;
    }
    // Operands handed over without a reference must survive collections inside the call.
    cdd_ref(a);
    cdd_ref(b);
    const cdd_value result = applyAnd(a, b);
    unprotect(a);
    unprotect(b);
    return result;
}
