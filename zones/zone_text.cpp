// The text form of a zone: "false" for the empty zone, "true" when no constraint is
// selected, otherwise the selected constraints in row-major order, each printed with clock
// names from a dbm::ClockAccessor, joined by " && " inside parentheses. A fixed clock or
// difference prints once as an equality and consumes its opposite bound.
#include <alloca.h>

#include <cstdio>
#include <vector>

#include "base/ints.h"
#include "zones/mingraph.h"
#include "zones/zone.h"

namespace dbm {

namespace {

inline void clearBit(uint32_t* bits, size_t k)
{
    bits[k >> 5] &= ~(1u << (k & 31));
}
inline void setBit(uint32_t* bits, size_t k)
{
    bits[k >> 5] |= 1u << (k & 31);
}
inline bool hasBit(const uint32_t* bits, size_t k)
{
    return (bits[k >> 5] >> (k & 31)) & 1u;
}

void appendInt(std::string& out, int32_t v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", v);
    out += buffer;
}

constexpr size_t kStackWords = 4096;

const char* comparison(raw_bound_t b)
{
    return isStrict(b) ? "<" : "<=";
}

}  // namespace

std::string zone_t::toString(const ClockAccessor& clocks, bool full) const
{
    if (isEmpty()) {
        return "false";
    }
    const uint32_t n = getDimension();
    const raw_bound_t* d = raws();
    // The selection lives on the stack; only zones of hundreds of clocks take the heap.
    std::vector<uint32_t> large;
    uint32_t* selected = nullptr;
    if (graphWords(n) <= kStackWords) {
        selected = static_cast<uint32_t*>(alloca(sizeof(uint32_t) * graphWords(n)));
    } else {
        large.resize(graphWords(n));
        selected = large.data();
    }
    size_t count = 0;
    if (full) {
        base::fillInts(selected, selected + graphWords(n), 0u);
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                if (i != j && isFinite(d[at(n, i, j)])) {
                    setBit(selected, at(n, i, j));
                }
            }
        }
        count = size_t{n} * (n - 1);
    } else {
        count = dbm_minimal_graph_trim(d, n, selected, dbm_minimal_graph(d, n, selected));
    }
    if (count == 0) {
        return "true";
    }

    // Takes the opposite bound of a printed equality out of the selection.
    auto consume = [&](uint32_t i, uint32_t j) {
        if (hasBit(selected, at(n, i, j))) {
            clearBit(selected, at(n, i, j));
            --count;
        }
    };

    std::string out = "(";
    bool first = true;
    for (uint32_t i = 0; i < n && count > 0; ++i) {
        for (uint32_t j = 0; j < n && count > 0; ++j) {
            if (!hasBit(selected, at(n, i, j))) {
                continue;
            }
            clearBit(selected, at(n, i, j));
            --count;
            if (!first) {
                out += " && ";
            }
            first = false;

            const raw_bound_t b = d[at(n, i, j)];
            const int32_t c = constantOf(b);
            const raw_bound_t opposite = d[at(n, j, i)];
            const bool fixed = isFinite(opposite) && addFinite(b, opposite) == kLeZero;
            if (i == 0) {
                // A lower bound of x_j.
                if (fixed) {
                    consume(j, 0);
                    out += clocks.getClockName(j);
                    out += "==";
                    appendInt(out, -c);
                } else {
                    appendInt(out, -c);
                    out += comparison(b);
                    out += clocks.getClockName(j);
                }
                continue;
            }
            if (fixed) {
                consume(j, i);
                out += clocks.getClockName(i);
                if (j != 0 && b == kLeZero) {
                    out += "==";
                    out += clocks.getClockName(j);
                    continue;
                }
                if (j != 0) {
                    out += "-";
                    out += clocks.getClockName(j);
                }
                out += "==";
                appendInt(out, c);
                continue;
            }
            out += clocks.getClockName(i);
            if (j != 0 && c == 0) {
                out += comparison(b);
                out += clocks.getClockName(j);
                continue;
            }
            if (j != 0) {
                out += "-";
                out += clocks.getClockName(j);
            }
            out += comparison(b);
            appendInt(out, c);
        }
    }
    out += ")";
    return out;
}

}  // namespace dbm
