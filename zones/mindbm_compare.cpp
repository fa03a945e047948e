// Relation and equality of a DBM with an encoded zone. Full copies are compared bound by
// bound; minimal forms are compared on their stored constraints only, since every DBM of
// non-negative clocks satisfies the trimmed lower bounds, and the relation decodes only when
// the stored constraints leave the answer open.
#include "zones/mindbm_compare.h"

#include <cstring>

#include "zones/dbm.h"
#include "zones/internal/compare.h"
#include "zones/internal/mindbm_format.h"
#include "zones/mindbm.h"
#include "zones/mingraph.h"

using dbm::raw_bound_t;
using dbm::relation_t;
using namespace dbm::mindbm;

namespace {

// The one-word encoding of dimension 1.
constexpr uint32_t kDimensionOne = 1;

struct Verdict
{
    relation_t code;
    bool final;  // the encoding settled the exact relation
};

using RelationHandler = Verdict (*)(const raw_bound_t*, uint32_t, const uint32_t*, bool);

// Clears the relation bits that each off-diagonal bound rules out; without exact only the
// subset bit is tracked. 32-bit values are compared a run at a time: the n entries between
// two diagonal entries lie side by side in both.
template <bool Wide16>
Verdict relationFull(const raw_bound_t* dbm, uint32_t n, const uint32_t* encoding, bool exact)
{
    const uint32_t* values = encoding + 1;
    relation_t relation = exact ? dbm::relation_equal : dbm::relation_subset;
    if constexpr (!Wide16) {
        const auto* stored = reinterpret_cast<const raw_bound_t*>(values);
        for (uint32_t run = 0; run + 1 < n && relation != dbm::relation_different; ++run) {
            relation =
                dbm::internal::compareEntries(dbm + 1 + size_t{run} * (n + 1), stored + size_t{run} * n, n, relation);
        }
        return {relation, true};
    }
    const size_t cells = size_t{n} * n;
    size_t diagonal = 0;
    size_t k = 0;
    for (size_t p = 0; p < cells; ++p) {
        if (p == diagonal) {
            diagonal += size_t{n} + 1;
            continue;
        }
        const raw_bound_t stored = fullAt<Wide16>(values, k++);
        if (dbm[p] > stored) {
            relation &= ~dbm::relation_subset;
        } else if (dbm[p] < stored) {
            relation &= ~dbm::relation_superset;
        }
        if (relation == dbm::relation_different) {
            break;
        }
    }
    return {relation, true};
}

// A stored bound below the DBM's: not inside. A DBM bound below a stored one: the DBM is
// strictly tighter somewhere, so it is not a superset and the answer is final.
template <bool Wide16, bool Pairs>
Verdict relationMinimal(const raw_bound_t* dbm, uint32_t n, const uint32_t* encoding, bool)
{
    bool tighter = false;
    const bool inside = forEachStored<Wide16, Pairs>(encoding, [&](uint32_t i, uint32_t j, raw_bound_t v) {
        const raw_bound_t mine = dbm[size_t{i} * n + j];
        if (v < mine) {
            return false;
        }
        tighter = tighter || mine < v;
        return true;
    });
    return {inside ? dbm::relation_subset : dbm::relation_different, tighter};
}

[[noreturn]] Verdict relationInvalid(const raw_bound_t*, uint32_t, const uint32_t*, bool)
{
    invalidEncoding("compute relation with");
}

constexpr RelationHandler kRelationHandlers[8] = {
    relationFull<false>,
    relationFull<true>,
    relationInvalid,
    relationInvalid,
    relationMinimal<false, false>,
    relationMinimal<true, false>,
    relationMinimal<false, true>,
    relationMinimal<true, true>,
};

// Equality handlers; graph and count are used by the minimal forms only.
using EqualsHandler = bool (*)(const raw_bound_t*, uint32_t, uint32_t*, size_t*, const uint32_t*);

template <bool Wide16>
bool equalsFull(const raw_bound_t* dbm, uint32_t n, uint32_t*, size_t*, const uint32_t* encoding)
{
    return relationFull<Wide16>(dbm, n, encoding, true).code == dbm::relation_equal;
}

template <bool Wide16>
bool equalsMatrix(const raw_bound_t* dbm, uint32_t n, uint32_t* graph, size_t* count, const uint32_t* encoding)
{
    *count = dbm_minimal_graph_trim(dbm, n, graph, *count);
    const size_t stored = countOf(encoding);
    if (stored != *count) {
        return false;
    }
    const uint32_t* matrix = valuesOf(encoding) + valueWords(stored, Wide16);
    if (std::memcmp(matrix, graph, dbm::graphWords(n) * sizeof(uint32_t)) != 0) {
        return false;
    }
    return forEachStored<Wide16, false>(
        encoding, [&](uint32_t i, uint32_t j, raw_bound_t v) { return v == dbm[size_t{i} * n + j]; });
}

template <bool Wide16>
bool equalsPairs(const raw_bound_t* dbm, uint32_t n, uint32_t* graph, size_t* count, const uint32_t* encoding)
{
    *count = dbm_minimal_graph_trim(dbm, n, graph, *count);
    const size_t stored = countOf(encoding);
    if (stored != *count) {
        return false;
    }
    if (stored == 0) {
        return dbm_is_init(dbm, n);
    }
    return forEachStored<Wide16, true>(encoding, [&](uint32_t i, uint32_t j, raw_bound_t v) {
        return i < n && j < n && dbm::graphHas(graph, n, i, j) && v == dbm[size_t{i} * n + j];
    });
}

[[noreturn]] bool equalsInvalid(const raw_bound_t*, uint32_t, uint32_t*, size_t*, const uint32_t*)
{
    invalidEncoding("compare with");
}

constexpr EqualsHandler kEqualsHandlers[8] = {
    equalsFull<false>,   equalsFull<true>,   equalsInvalid,      equalsInvalid,
    equalsMatrix<false>, equalsMatrix<true>, equalsPairs<false>, equalsPairs<true>,
};

// The rules every comparison starts with; true when they decided, with the answer in
// *oneWordMatch (the header names dimension 1, or another dimension than n).
bool settledByHeader(const raw_bound_t* dbm, uint32_t n, const uint32_t* encoding, bool* oneWordMatch)
{
    const uint32_t header = encoding[0];
    if (header == kDimensionOne) {
        *oneWordMatch = n == 1 && dbm[0] == dbm::kLeZero;
        return true;
    }
    if ((header & kDimensionMask) != n) {
        *oneWordMatch = false;
        return true;
    }
    return false;
}

}  // namespace

relation_t dbm_min_relation(const raw_bound_t* dbm, uint32_t n, const uint32_t* encoding, raw_bound_t* buffer)
{
    bool match = false;
    if (settledByHeader(dbm, n, encoding, &match)) {
        if (!match) {
            return dbm::relation_different;
        }
        return buffer != nullptr ? dbm::relation_equal : dbm::relation_subset;
    }
    const Verdict verdict = kRelationHandlers[formatOf(encoding[0])](dbm, n, encoding, buffer != nullptr);
    if (buffer == nullptr || verdict.final) {
        return verdict.code;
    }
    dbm_min_read(buffer, encoding);
    return dbm_relation(dbm, buffer, n);
}

bool dbm_min_equals(const raw_bound_t* dbm, uint32_t n, const uint32_t* encoding)
{
    bool match = false;
    if (settledByHeader(dbm, n, encoding, &match)) {
        return match;
    }
    const uint32_t format = formatOf(encoding[0]);
    if (!(encoding[0] & kBitMinimal)) {
        return kEqualsHandlers[format](dbm, n, nullptr, nullptr, encoding);
    }
    GraphScratch graph(n);
    size_t count = dbm_minimal_graph(dbm, n, graph.data());
    return kEqualsHandlers[format](dbm, n, graph.data(), &count, encoding);
}

bool dbm_min_equals_graph(const raw_bound_t* dbm, uint32_t n, uint32_t* graph, size_t* count, const uint32_t* encoding)
{
    bool match = false;
    if (settledByHeader(dbm, n, encoding, &match)) {
        return match;
    }
    return kEqualsHandlers[formatOf(encoding[0])](dbm, n, graph, count, encoding);
}
