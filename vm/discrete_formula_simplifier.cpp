// Simplifying the truth of a DiscreteFormula's root term as a boolean formula: chains of
// && and of unrolled quantifiers become one junction, constants fold away, comparisons of an
// integer with a constant become `Comparison`s, and a conjunction that excludes every pair
// of a set of location tests (forall i, j: P(i).cs && P(j).cs imply i == j) becomes one count
// of the processes in those locations. The nodes are then copied into the formula's flat
// arrays.
#include "model/location.h"
#include "vm/discrete_formula.h"
#include "vm/internal/formula_builder.h"
#include "vm/internal/formula_terms.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <numeric>
#include <utility>

namespace vm {

// Turns a term, read as true or false and possibly negated, into an entry of `built`, whose
// children stand at the same index in `lists`. truth pushes negation towards the leaves and
// handles single operations; junctionOf flattens a chain of one kind and passes its items to
// simplified, which folds constants, splices nested lists and lets countPairs merge pairs. emit
// expects a finished root and writes children before their parent. Both recursions are bounded by
// the shared `depth`; going past it sets `failed`, after which the returned index means nothing.
uint32_t FormulaBuilder::truth(uint32_t t, bool neg)
{
    DepthGuard guard(depth);
    if (guard.tooDeep()) return refuseNode();
    Node::Kind kind;
    if (junction(t, neg, kind)) return junctionOf(t, neg, kind);
    const Term term = f.terms[t];
    switch (term.op) {
    case Term::constant: return constantNode((term.value != 0) != neg);
    case Term::not_: return truth(term.a, !neg);
    case Term::atLocation: {
        f.locationTests.push_back({term.slot, term.location});
        // `first` is the position of the test just appended. The sign stays in the node, where
        // pairOf reads it.
        return addNode({Node::location, neg, static_cast<uint32_t>(f.locationTests.size() - 1), 0});
    }
    case Term::lt:
    case Term::le:
    case Term::eq: {
        const Term& left = f.terms[term.a];
        const Term& right = f.terms[term.b];
        // Two constants or two integer slots match neither order and end up as a plain term node
        // below.
        const bool slotFirst = left.op == Term::integer && right.op == Term::constant;
        if (slotFirst || (left.op == Term::constant && right.op == Term::integer)) {
            const Term& slot = slotFirst ? left : right;
            const Comparison::Kind kind = term.op == Term::lt   ? Comparison::LESS
                                          : term.op == Term::le ? Comparison::LESS_EQUAL
                                                                : Comparison::EQUAL;
            // The order of the sides is kept as a flag, the operator is not mirrored: 5 < x
            // becomes LESS with !slotFirst true and the value 5. The negation goes into the
            // Comparison too, so its node is added with negated false.
            Comparison k{kind, !slotFirst, neg, -1, (slotFirst ? right : left).value, static_cast<int32_t>(slot.slot)};
            k.plainSlot = true;
            f.comparisons.push_back(k);
            return addNode({Node::comparison, false, static_cast<uint32_t>(f.comparisons.size() - 1), 0});
        }
        break;
    }
    case Term::xor_: {
        // Negating a xor needs only the node's own sign, so both operands are built unnegated.
        const uint32_t left = truth(term.a, false);
        const uint32_t right = truth(term.b, false);
        return addNode({Node::xor_, neg, 0, 0}, {left, right});
    }
    case Term::conditional: {
        // Neither branch is a constant: (c and a) or (not c and b).
        const uint32_t then = addNode({Node::and_, false, 0, 0}, {truth(term.a, false), truth(term.b, neg)});
        // The condition is built a second time, negated. neg reaches only the branches, since not
        // (c ? a : b) is c ? not a : not b.
        const uint32_t otherwise = addNode({Node::and_, false, 0, 0}, {truth(term.a, true), truth(term.c, neg)});
        return addNode({Node::or_, false, 0, 0}, {then, otherwise});
    }
    default: break;
    }
    // Evaluated by recursion: chains of && and of quantifiers were taken apart above.
    if (f.terms[t].depth > static_cast<uint32_t>(maxDepth)) return refuseNode();
    return addNode({Node::term, neg, t, 0});
}

uint32_t FormulaBuilder::emit(uint32_t node)
{
    assert(node < built.size() && built.size() == lists.size());
    DepthGuard guard(depth);
    if (guard.tooDeep()) {
        failed = true;
        return 0;
    }
    Node n = built[node];
    const std::vector<uint32_t>& items = lists[node];
    if (n.kind == Node::and_ || n.kind == Node::or_ || n.kind == Node::xor_) {
        // The children's new indices are gathered here first: each nested emit appends its own
        // list to f.children, so appending directly would break up this node's run from first to
        // first + count.
        std::vector<uint32_t> emitted;
        emitted.reserve(items.size());
        for (const uint32_t item : items) {
            emitted.push_back(emit(item));
            if (failed) return 0;
        }
        n.first = static_cast<uint32_t>(f.children.size());
        n.count = static_cast<uint32_t>(emitted.size());
        f.children.insert(f.children.end(), emitted.begin(), emitted.end());
    }
    f.nodes.push_back(n);
    return static_cast<uint32_t>(f.nodes.size() - 1);
}

// Records the failure but still returns a valid index, so that callers may look the node up in
// `built` before they notice `failed`.
uint32_t FormulaBuilder::refuseNode()
{
    failed = true;
    return constantNode(false);
}

// Keeps `built` and `lists` the same length: a leaf gets an empty list. Both vectors may
// reallocate here, so a reference into either must not be used after the call.
uint32_t FormulaBuilder::addNode(const Node& n, std::vector<uint32_t> items)
{
    assert(std::all_of(items.begin(), items.end(), [this](uint32_t item) { return item < built.size(); }));
    built.push_back(n);
    lists.push_back(std::move(items));
    return static_cast<uint32_t>(built.size() - 1);
}

// A constant node stands for !negated, so true is the one whose negated is false.
bool FormulaBuilder::isConstantNode(uint32_t node, bool value) const
{
    return built[node].kind == Node::constant && built[node].negated != value;
}

// Tells whether the term, under neg, is an `and` or an `or`, and sets kind only when it returns
// true. A negated && is an `or` of negated operands. If both branches of a conditional are
// constants, the else branch decides; junctionOf tests them in the same order, and the two must
// agree.
bool FormulaBuilder::junction(uint32_t t, bool neg, Node::Kind& kind) const
{
    const Term& term = f.terms[t];
    if (term.op == Term::and_) {
        kind = neg ? Node::or_ : Node::and_;
        return true;
    }
    if (term.op != Term::conditional) return false;
    const Term& then = f.terms[term.b];
    const Term& otherwise = f.terms[term.c];
    if (otherwise.op == Term::constant) {
        // c ? a : 0 is c and a; c ? a : 1 is not c or a.
        kind = (otherwise.value != 0) != neg ? Node::or_ : Node::and_;
        return true;
    }
    if (then.op == Term::constant) {
        // c ? 0 : b is not c and b; c ? 1 : b is c or b.
        kind = (then.value != 0) != neg ? Node::or_ : Node::and_;
        return true;
    }
    return false;
}

// Walks the chain with a work list of (term, negated) entries, so its length adds no recursion
// depth. Every item takes the sign gathered on the way down to it: for not (a && not b) the kind
// is `or` and the items are not a, b.
uint32_t FormulaBuilder::junctionOf(uint32_t t, bool neg, Node::Kind kind)
{
    std::vector<uint32_t> items;
    std::vector<std::pair<uint32_t, bool>> work{{t, neg}};
    while (!work.empty()) {
        // Copied out, because pop_back destroys the entry.
        const auto [u, n] = work.back();
        work.pop_back();
        const Term& term = f.terms[u];
        Node::Kind inner;
        if (term.op == Term::not_) {
            work.emplace_back(term.a, !n);
            continue;
        }
        // A junction of the other kind is a single item here; truth opens it with a junctionOf of
        // its own.
        if (!junction(u, n, inner) || inner != kind) {
            items.push_back(truth(u, n));
            if (failed) return items.back();
            continue;
        }
        // Pushed last first, so that the list keeps the order of evaluation.
        if (term.op == Term::and_) {
            work.emplace_back(term.b, n);
            work.emplace_back(term.a, n);
        } else if (f.terms[term.c].op == Term::constant) {
            work.emplace_back(term.b, n);
            // The condition is negated exactly when the result is an `or`: c ? a : 1 gives not c
            // or a, and not (c ? a : 0) gives not c or not a.
            work.emplace_back(term.a, kind == Node::or_);
        } else {
            work.emplace_back(term.c, n);
            // With the constant in the then branch it is the `and` that negates the condition: c ?
            // 0 : b gives not c and b.
            work.emplace_back(term.a, kind == Node::and_);
        }
    }
    return simplified(kind, std::move(items));
}

uint32_t FormulaBuilder::simplified(Node::Kind kind, std::vector<uint32_t> items)
{
    const bool conjunction = kind == Node::and_;
    std::vector<uint32_t> kept;
    for (const uint32_t item : items) {
        // True is neutral in an `and` and false in an `or`; the opposite constant decides the
        // whole junction.
        if (isConstantNode(item, conjunction)) continue;
        if (isConstantNode(item, !conjunction)) return constantNode(!conjunction);
        // Items can still have this kind although junctionOf flattened the terms: truth makes an
        // `or` of a conditional, and a junction of the other kind may have shrunk to its one
        // remaining item.
        if (built[item].kind == kind) {
            const std::vector<uint32_t>& nested = lists[item];
            kept.insert(kept.end(), nested.begin(), nested.end());
        } else {
            kept.push_back(item);
        }
    }
    if (kept.empty()) return constantNode(conjunction);
    countPairs(kind, kept);
    // Tested after countPairs, which can merge all items into one count.
    if (kept.size() == 1) return kept.front();
    return addNode({kind, false, 0, 0}, std::move(kept));
}

// In a conjunction a pair is "not a or not b", in a disjunction "a and b", so both signs must
// equal `conjunction`. A test paired with itself is refused, which keeps self-edges out of
// countPairs. a and b are meaningful only when the result is true.
bool FormulaBuilder::pairOf(uint32_t item, bool conjunction, DiscreteFormula::AtLocation& a,
                            DiscreteFormula::AtLocation& b) const
{
    const Node& n = built[item];
    if (n.kind != (conjunction ? Node::or_ : Node::and_) || lists[item].size() != 2) return false;
    const Node& x = built[lists[item][0]];
    const Node& y = built[lists[item][1]];
    if (x.kind != Node::location || y.kind != Node::location || x.negated != conjunction || y.negated != conjunction) {
        return false;
    }
    a = f.locationTests[x.first];
    b = f.locationTests[y.first];
    return a.slot != b.slot || a.location != b.location;
}

// Treats distinct location tests as vertices and pairs as edges, and replaces each connected
// component that is a complete graph by one atMostOne node, negated in a disjunction. Other items
// keep their order.
void FormulaBuilder::countPairs(Node::Kind kind, std::vector<uint32_t>& items)
{
    const bool conjunction = kind == Node::and_;
    using Key = std::pair<uint32_t, const Location*>;
    std::map<Key, uint32_t> ids;
    std::vector<DiscreteFormula::AtLocation> tests;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (item position, pair number)
    std::vector<std::pair<uint32_t, uint32_t>> ends;
    for (uint32_t i = 0; i < items.size(); ++i) {
        DiscreteFormula::AtLocation a{};
        DiscreteFormula::AtLocation b{};
        if (!pairOf(items[i], conjunction, a, b)) continue;
        uint32_t e[2];
        for (int k = 0; k < 2; ++k) {
            const DiscreteFormula::AtLocation& test = k == 0 ? a : b;
            const auto [at, fresh] = ids.try_emplace(Key{test.slot, test.location}, tests.size());
            if (fresh) tests.push_back(test);
            e[k] = at->second;
        }
        pairs.emplace_back(i, static_cast<uint32_t>(ends.size()));
        // Ordered by test number, so that (a, b) and (b, a) count as one edge after the sort and
        // unique below.
        ends.emplace_back(std::min(e[0], e[1]), std::max(e[0], e[1]));
    }
    if (tests.size() < 3) return;
    // The tests joined by pairs, as components.
    std::vector<uint32_t> parent(tests.size());
    std::iota(parent.begin(), parent.end(), 0u);
    const auto find = [&](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const auto& [u, v] : ends) parent[find(u)] = find(v);
    std::map<uint32_t, std::vector<uint32_t>> members;
    for (uint32_t t = 0; t < tests.size(); ++t) members[find(t)].push_back(t);
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> distinct;
    for (const auto& e : ends) distinct[find(e.first)].push_back(e);
    std::vector<bool> replaced(items.size(), false);
    std::map<uint32_t, uint32_t> countAt;  // item position -> count node
    for (auto& [component, edges] : distinct) {
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        const size_t k = members[component].size();
        // Without duplicates and self-edges, k tests have at most k(k - 1)/2 edges, and only a
        // complete graph reaches that: 4 tests need 6 pairs, and with 5 the items stay as they
        // are.
        if (k < 3 || edges.size() != k * (k - 1) / 2) continue;
        // The start is taken before the tests are appended, so that first and count frame a
        // contiguous run of f.locationTests.
        Node count{Node::atMostOne, !conjunction, static_cast<uint32_t>(f.locationTests.size()),
                   static_cast<uint32_t>(k)};
        for (const uint32_t t : members[component]) f.locationTests.push_back(tests[t]);
        bool placed = false;
        // Every pair of the component goes, repeated ones included; the count takes the place of
        // the first.
        for (const auto& [position, number] : pairs) {
            if (find(ends[number].first) != component) continue;
            replaced[position] = true;
            if (!placed) {
                countAt[position] = addNode(count);
                placed = true;
            }
        }
    }
    if (countAt.empty()) return;
    std::vector<uint32_t> result;
    for (uint32_t i = 0; i < items.size(); ++i) {
        // The position that receives a count is itself marked replaced, so its old item is not
        // added again.
        if (const auto at = countAt.find(i); at != countAt.end()) result.push_back(at->second);
        if (!replaced[i]) result.push_back(items[i]);
    }
    items = std::move(result);
}

}  // namespace vm
