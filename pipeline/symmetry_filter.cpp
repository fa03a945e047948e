// The symmetry filter: a bidirectional bubble sort of each scalarset's values on the state
// as it is, then the transpositions that apply the sorted order.
#include "pipeline/symmetry_filter.h"

#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/variable.h"
#include "pipeline/keys.h"

#include <cassert>
#include <utility>

namespace pipeline {

namespace {

// -1, 0 or 1 as a is below, equal to or above b.
template <typename T>
int order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The value a variable holds after a and b trade places.
int32_t traded(int32_t value, int64_t a, int64_t b)
{
    if (value == a) return static_cast<int32_t>(b);
    if (value == b) return static_cast<int32_t>(a);
    return value;
}

// Whether both clock numbers are clocks of a zone of dimension n (hybrid clocks are not).
bool inZone(int32_t i, int32_t j, uint32_t n)
{
    return i > 0 && j > 0 && static_cast<uint32_t>(i) < n && static_cast<uint32_t>(j) < n;
}

}  // namespace

std::unique_ptr<Connectable> SymmetryFilter::create(FilterConfiguration*)
{
    return std::make_unique<SymmetryFilter>();
}

void SymmetryFilter::setProperty(const char* k, const void* value)
{
    if (const auto* info = received(key::SCALARSET_INFO, k, value)) {
        scalarsets.assign(info->scalarsets.begin(), info->scalarsets.end());
    } else if (auto* given = received(key::SYSTEM, k, value)) {
        system = given;
    }
}

void SymmetryFilter::init()
{
    permutations.assign(scalarsets.size(), {});
    for (size_t k = 0; k < scalarsets.size(); ++k) {
        std::vector<int64_t>& p = permutations[k];
        p.resize(static_cast<size_t>(scalarsets[k].size));
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<int64_t>(i);
    }
}

bool SymmetryFilter::put(Successor* x)
{
    SymbolicState& state = *x->state;
    assert(!state.zone.isEmpty() && "the stages in front pass on non-empty zones only");
    bool accepted = false;
    if (state.zone.size() > 1) {
        // Held here: the state's own federation is replaced below.
        const dbm::fed_t all = state.zone;
        auto zone = all.begin();
        const dbm::zone_t first = *zone;
        for (++zone; zone != all.end(); ++zone) {
            Successor alone{state.cloneDiscrete(), x->transition, nullptr};
            alone.state->zone.setZone(*zone);
            canonicalise(*alone.state);
            accepted = next->put(&alone) || accepted;
        }
        state.zone.setZone(first);
    }
    x->discreteHashes.reset();
    canonicalise(state);
    return next->put(x) || accepted;
}

void SymmetryFilter::canonicalise(SymbolicState& state)
{
    if (permutations.size() != scalarsets.size()) init();
    SymbolicEvalContext context(&state);
    for (size_t s = 0; s < scalarsets.size(); ++s) {
        const Scalarset& scalarset = scalarsets[s];
        std::vector<int64_t>& p = permutations[s];
        const size_t size = p.size();
        if (size < 2) continue;
        // Bidirectional bubble sort on the state as it is: values move, the state does not.
        auto greater = [&](size_t i) { return compare(scalarset, state, context, p[i - 1], p[i]) > 0; };
        size_t low = 1;
        size_t high = size;
        while (low < high) {
            bool exchanged = false;
            for (size_t l = low; l < high; ++l) {
                if (greater(l)) {
                    std::swap(p[l - 1], p[l]);
                    exchanged = true;
                }
            }
            --high;
            if (!exchanged) break;
            for (size_t m = high - 1; m >= low; --m) {
                if (greater(m)) std::swap(p[m - 1], p[m]);
            }
            ++low;
        }
        // Position i is to hold what value p[i] holds now; each transposition fixes one
        // position, and p is the identity again at the end.
        for (size_t i = 0; i < size; ++i) {
            if (p[i] == static_cast<int64_t>(i)) continue;
            size_t j = i + 1;
            while (p[j] != static_cast<int64_t>(i)) ++j;
            exchange(scalarset, state, context, p[i], static_cast<int64_t>(i));
            p[j] = p[i];
            p[i] = static_cast<int64_t>(i);
        }
    }
}

int32_t SymmetryFilter::locationNumber(const SymbolicState& state, int32_t slot)
{
    const Location* location = state.getLocation(static_cast<uint32_t>(slot));
    return location != nullptr ? location->number : -1;
}

int SymmetryFilter::compare(const Scalarset& scalarset, SymbolicState& state, SymbolicEvalContext& context, int64_t a,
                            int64_t b) const
{
    const ScalarsetInfo::Element& ea = scalarset.elements[static_cast<size_t>(a)];
    const ScalarsetInfo::Element& eb = scalarset.elements[static_cast<size_t>(b)];

    for (size_t i = 0; i < ea.processes.size() && i < eb.processes.size(); ++i) {
        if (int c = order(locationNumber(state, ea.processes[i]), locationNumber(state, eb.processes[i]))) return c;
    }

    // a's variables (paired with b's) and the variables holding scalarset values, walked
    // together by variable index.
    const std::vector<Variable*>& data = scalarset.dataVariables;
    const size_t pairs = std::min(ea.variables.size(), eb.variables.size());
    size_t i = 0;
    size_t d = 0;
    while (i < pairs || d < data.size()) {
        if (d < data.size() && (i == pairs || data[d]->index < ea.variables[i]->index)) {
            // A value that points at a or b orders them.
            const int32_t value = data[d]->getValue(context);
            if (value == a) return -1;
            if (value == b) return 1;
            ++d;
        } else if (d == data.size() || ea.variables[i]->index < data[d]->index) {
            if (int c = order(ea.variables[i]->getValue(context), eb.variables[i]->getValue(context))) return c;
            ++i;
        } else {
            // a's own cell holds a scalarset value: compare it with b's cell as if a and b
            // had traded places.
            const int32_t mine = ea.variables[i]->getValue(context);
            const int32_t theirs = traded(eb.variables[i]->getValue(context), a, b);
            if (int c = order(mine, theirs)) return c;
            ++i;
            ++d;
        }
    }

    const dbm::zone_t& zone = *state.zone.begin();
    const uint32_t n = zone.getDimension();
    for (size_t k = 0; k < ea.clocks.size() && k < eb.clocks.size(); ++k) {
        const int32_t ca = ea.clocks[k];
        const int32_t cb = eb.clocks[k];
        if (!inZone(ca, cb, n)) continue;
        const dbm::raw_bound_t ab = zone(static_cast<uint32_t>(ca), static_cast<uint32_t>(cb));
        const dbm::raw_bound_t ba = zone(static_cast<uint32_t>(cb), static_cast<uint32_t>(ca));
        if (ab <= dbm::kLsZero) return -1;  // ca < cb everywhere
        if (ab == dbm::kLeZero) {
            if (ba == dbm::kLeZero) continue;  // ca == cb everywhere
            return -1;
        }
        if (ba <= dbm::kLeZero) return 1;  // cb <= ca everywhere
        // Incomparable: the next clock decides.
    }
    return 0;
}

void SymmetryFilter::exchange(const Scalarset& scalarset, SymbolicState& state, SymbolicEvalContext& context, int64_t a,
                              int64_t b) const
{
    const ScalarsetInfo::Element& ea = scalarset.elements[static_cast<size_t>(a)];
    const ScalarsetInfo::Element& eb = scalarset.elements[static_cast<size_t>(b)];

    for (Variable* variable : scalarset.dataVariables) {
        const int32_t value = variable->getValue(context);
        const int32_t renamed = traded(value, a, b);
        if (renamed != value) variable->setValue(context, renamed);
    }

    const System& owner = system != nullptr ? *system : *state.system;
    auto processOf = [&owner](int32_t slot) -> const Process& {
        const auto k = static_cast<size_t>(slot);
        return k < owner.layout().processes.size()
                   ? *owner.layout().processes[k]
                   : *owner.dynamicParts().processes[k - owner.layout().processes.size()];
    };
    for (size_t i = 0; i < ea.processes.size() && i < eb.processes.size(); ++i) {
        const int32_t pa = ea.processes[i];
        const int32_t pb = eb.processes[i];
        const int32_t la = locationNumber(state, pa);
        const int32_t lb = locationNumber(state, pb);
        if (la < 0 || lb < 0) continue;
        state.setLocation(static_cast<uint32_t>(pa), processOf(pa).locations[static_cast<size_t>(lb)]);
        state.setLocation(static_cast<uint32_t>(pb), processOf(pb).locations[static_cast<size_t>(la)]);
    }

    for (size_t i = 0; i < ea.variables.size() && i < eb.variables.size(); ++i) {
        const int32_t va = ea.variables[i]->getValue(context);
        const int32_t vb = eb.variables[i]->getValue(context);
        ea.variables[i]->setValue(context, vb);
        eb.variables[i]->setValue(context, va);
    }

    const uint32_t n = state.zone.getDimension();
    for (size_t k = 0; k < ea.clocks.size() && k < eb.clocks.size(); ++k) {
        if (inZone(ea.clocks[k], eb.clocks[k], n)) {
            state.zone.swapClocks(static_cast<uint32_t>(ea.clocks[k]), static_cast<uint32_t>(eb.clocks[k]));
        }
    }
}

}  // namespace pipeline
