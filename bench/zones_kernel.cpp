// The zone kernel's hot operations at 5, 10, 20 and 50 clocks: closure (full and after one
// tightening), constrain, intersect, delay and extrapolation; and the inclusion tests
// (relation, subset, intersection test) at 5, 10, 20 and 40 clocks. Every operation whose
// cost is the row relaxation or an entry-wise comparison runs in the same binary with the
// kernel's vectors ("vector": 8 lanes where the processor has AVX2, else 4), with 4 lanes
// forced ("vector4")
// and with the scalar reference ("scalar", from zones/tests/reference_kernel.h), so the
// speed-ups read as ratios of the lines.
#include <benchmark/benchmark.h>

#include "bench/zone_generators.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "zones/clock_ops.h"
#include "zones/dbm.h"
#include "zones/extrapolation.h"
#include "zones/internal/relax.h"
#include "zones/tests/reference_kernel.h"

namespace {

using dbm::clock_constraint_t;
using dbm::raw_bound_t;

using Matrix = std::vector<raw_bound_t>;

// Dense zones as a model produces them: every clock in an interval, most differences
// bounded, constants up to a few hundred. Constraints that would empty the zone are skipped.
Matrix randomZone(uint32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    return bench::randomClosedZone(n, random, 3 * n);
}

// The same bounds written without closure: what a full closure starts from.
Matrix unclosedZone(uint32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    Matrix d(size_t{n} * n);
    dbm_init(d.data(), n);
    for (int round = 0; round < static_cast<int>(3 * n); ++round) {
        const uint32_t i = random() % n;
        const uint32_t j = random() % n;
        if (i != j) {
            const int32_t c = static_cast<int32_t>(random() % 400);
            d[size_t{i} * n + j] = dbm::boundLE(i == 0 ? -(c / 4) : c + 200);
        }
    }
    return d;
}

// A tightening of a finite entry (i, j) by a little that keeps the zone non-empty.
clock_constraint_t tightening(const Matrix& d, uint32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    for (;;) {
        const uint32_t i = random() % n;
        const uint32_t j = random() % n;
        const raw_bound_t b = d[size_t{i} * n + j];
        if (i == j || !dbm::isFinite(b)) {
            continue;
        }
        const raw_bound_t tighter = b - 6;
        if (!dbm::contradicts(tighter, d[size_t{j} * n + i])) {
            return {i, j, tighter};
        }
    }
}

uint32_t dimension(const benchmark::State& state)
{
    return static_cast<uint32_t>(state.range(0)) + 1;
}

// The kernel with its vector width fixed to 4 lanes for the duration of a benchmark.
class FourLanes
{
public:
    FourLanes() : saved_(dbm::internal::wideRelaxation) { dbm::internal::wideRelaxation = false; }
    ~FourLanes() { dbm::internal::wideRelaxation = saved_; }
    FourLanes(const FourLanes&) = delete;
    FourLanes& operator=(const FourLanes&) = delete;

private:
    bool saved_;
};

template <bool Vector>
void BM_CloseFull(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    const Matrix source = unclosedZone(n, 1);
    Matrix work(source.size());
    uint32_t all[dbm::kMaxTouchedWords];
    std::memset(all, 0xff, sizeof all);
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * sizeof(raw_bound_t));
        const bool ok =
            Vector ? dbm_close_touched(work.data(), n, all) : dbm::reference::closeTouched(work.data(), n, all);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
}

template <bool Vector>
void BM_CloseAfterTightening(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    const Matrix source = randomZone(n, 2);
    const clock_constraint_t c = tightening(source, n, 3);
    Matrix work(source.size());
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * sizeof(raw_bound_t));
        work[size_t{c.i} * n + c.j] = c.value;
        if (Vector) {
            dbm_close_pair(work.data(), n, c.i, c.j);
        } else {
            dbm::reference::closePair(work.data(), n, c.i, c.j);
        }
        benchmark::ClobberMemory();
    }
}

template <bool Vector>
void BM_Constrain(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    const Matrix source = randomZone(n, 4);
    const clock_constraint_t cs[] = {tightening(source, n, 5), tightening(source, n, 6), tightening(source, n, 7)};
    const size_t count = static_cast<size_t>(state.range(1));
    Matrix work(source.size());
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * sizeof(raw_bound_t));
        const bool ok =
            Vector ? dbm_constrain_n(work.data(), n, cs, count) : dbm::reference::constrain(work.data(), n, cs, count);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
}

template <bool Vector>
void BM_Intersect(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    // Two zones that overlap: a zone, and the hull of its delayed copy with another zone,
    // tightened where the first zone is not.
    const Matrix a = randomZone(n, 8);
    Matrix other = a;
    dbm_delay(other.data(), n);
    dbm_convex_union(other.data(), randomZone(n, 10).data(), n);
    const clock_constraint_t cs[] = {tightening(a, n, 9), tightening(a, n, 10)};
    dbm_constrain_n(other.data(), n, cs, 2);
    Matrix work(a.size());
    for (auto _ : state) {
        std::memcpy(work.data(), a.data(), a.size() * sizeof(raw_bound_t));
        const bool ok = Vector ? dbm_intersect(work.data(), other.data(), n)
                               : dbm::reference::intersect(work.data(), other.data(), n);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
}

// Two overlapping zones: a zone, and the hull of its delayed copy with another zone.
Matrix overlapping(const Matrix& a, uint32_t n)
{
    Matrix other = a;
    dbm_delay(other.data(), n);
    dbm_convex_union(other.data(), randomZone(n, 10).data(), n);
    return other;
}

// The inclusion tests as the state stores run them: a new zone against a stored one that
// includes it, so that every entry is compared; and the exact intersection test on a zone
// inside the other, on crossing zones (no contradicting pair, so the search runs to the
// end) and on disjoint ones.
template <bool Vector>
void BM_Relation(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    const Matrix a = randomZone(n, 8);
    const Matrix stored = overlapping(a, n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vector ? dbm_relation(a.data(), stored.data(), n)
                                        : dbm::reference::relation(a.data(), stored.data(), n));
    }
}

template <bool Vector>
void BM_IsSubset(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    const Matrix a = randomZone(n, 8);
    const Matrix stored = overlapping(a, n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vector ? dbm_is_subset(a.data(), stored.data(), n)
                                        : dbm::reference::isSubset(a.data(), stored.data(), n));
    }
}

enum class Overlap { inside, crossing, disjoint };

template <bool Vector, Overlap Kind>
void BM_HaveIntersection(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    const Matrix a = randomZone(n, 8);
    Matrix other = overlapping(a, n);
    if (Kind == Overlap::crossing) {
        // Tightened where the first zone is not: neither zone includes the other, and the
        // intersection must be closed to be sure it is not empty.
        const clock_constraint_t cs[] = {tightening(a, n, 9), tightening(a, n, 10)};
        dbm_constrain_n(other.data(), n, cs, 2);
    }
    if (Kind == Overlap::disjoint) {
        // Beyond the upper bound of the first bounded clock.
        uint32_t i = 1;
        while (i + 1 < n && !dbm::isFinite(a[size_t{i} * n])) {
            ++i;
        }
        dbm_init(other.data(), n);
        const clock_constraint_t c{0, i, dbm::boundLS(-dbm::constantOf(a[size_t{i} * n]))};
        dbm_constrain_n(other.data(), n, &c, 1);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vector ? dbm_have_intersection(a.data(), other.data(), n)
                                        : dbm::reference::haveIntersection(a.data(), other.data(), n));
    }
}

void BM_Delay(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    const Matrix source = randomZone(n, 11);
    Matrix work(source.size());
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * sizeof(raw_bound_t));
        dbm_delay(work.data(), n);
        benchmark::ClobberMemory();
    }
}

// Maximal constants below most of the zone's constants, so that bounds widen and the
// closure over active clocks runs; one clock in ten inactive.
std::vector<int32_t> maximalConstants(uint32_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int32_t> max(n, 0);
    for (uint32_t k = 1; k < n; ++k) {
        max[k] = random() % 10 == 0 ? dbm::kConstantMinusInfinity : static_cast<int32_t>(random() % 150);
    }
    return max;
}

// diagonalLuUnchanged: the diagonal lower/upper extrapolation of a zone it already
// extrapolated. Nothing changes, as for many successors of a search (their bounds stay within
// the constants), so this is the pass over the rows alone.
enum class Extrapolation { max, diagonalMax, diagonalLu, diagonalLuUnchanged };

template <Extrapolation Variant>
void BM_Extrapolate(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    Matrix source = randomZone(n, 12);
    dbm_delay(source.data(), n);
    const std::vector<int32_t> max = maximalConstants(n, 13);
    std::vector<int32_t> lower = maximalConstants(n, 14);
    for (uint32_t k = 0; k < n; ++k) {
        if (max[k] == dbm::kConstantMinusInfinity) {
            lower[k] = max[k];
        }
    }
    if (Variant == Extrapolation::diagonalLuUnchanged) {
        dbm_extrapolate_diag_lu(source.data(), n, lower.data(), max.data());
    }
    Matrix work(source.size());
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * sizeof(raw_bound_t));
        switch (Variant) {
        case Extrapolation::max: dbm_extrapolate_max(work.data(), n, max.data()); break;
        case Extrapolation::diagonalMax: dbm_extrapolate_diag_max(work.data(), n, max.data()); break;
        case Extrapolation::diagonalLu:
        case Extrapolation::diagonalLuUnchanged:
            dbm_extrapolate_diag_lu(work.data(), n, lower.data(), max.data());
            break;
        }
        benchmark::ClobberMemory();
    }
}

// The closure behind every extrapolation, on a zone whose upper bounds were dropped.
template <bool Vector>
void BM_CloseActive(benchmark::State& state)
{
    const uint32_t n = dimension(state);
    Matrix source = randomZone(n, 15);
    for (uint32_t i = 1; i < n; i += 2) {
        for (uint32_t j = 0; j < n; ++j) {
            if (i != j) {
                source[size_t{i} * n + j] = dbm::kInfinity;
            }
        }
    }
    const std::vector<int32_t> max = maximalConstants(n, 16);
    Matrix work(source.size());
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * sizeof(raw_bound_t));
        if (Vector) {
            dbm_close_active(work.data(), n, max.data(), max.data());
        } else {
            dbm::reference::closeActive(work.data(), n, max.data(), max.data());
        }
        benchmark::ClobberMemory();
    }
}

template <void (*Benchmark)(benchmark::State&)>
void BM_FourLanes(benchmark::State& state)
{
    const FourLanes lanes;
    Benchmark(state);
}

void clocks(benchmark::internal::Benchmark* b)
{
    b->ArgName("clocks");
    for (const int c : {5, 10, 20, 50}) {
        b->Arg(c);
    }
}

void inclusionClocks(benchmark::internal::Benchmark* b)
{
    b->ArgName("clocks");
    for (const int c : {5, 10, 20, 40}) {
        b->Arg(c);
    }
}

void clocksAndConstraints(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"clocks", "constraints"});
    for (const int c : {5, 10, 20, 50}) {
        b->Args({c, 1});
        b->Args({c, 3});
    }
}

}  // namespace

BENCHMARK_TEMPLATE(BM_CloseFull, true)->Name("CloseFull/vector")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_FourLanes, BM_CloseFull<true>)->Name("CloseFull/vector4")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_CloseFull, false)->Name("CloseFull/scalar")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_CloseAfterTightening, true)->Name("CloseAfterTightening/vector")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_FourLanes, BM_CloseAfterTightening<true>)->Name("CloseAfterTightening/vector4")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_CloseAfterTightening, false)->Name("CloseAfterTightening/scalar")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_Constrain, true)->Name("Constrain/vector")->Apply(clocksAndConstraints);
BENCHMARK_TEMPLATE(BM_FourLanes, BM_Constrain<true>)->Name("Constrain/vector4")->Apply(clocksAndConstraints);
BENCHMARK_TEMPLATE(BM_Constrain, false)->Name("Constrain/scalar")->Apply(clocksAndConstraints);
BENCHMARK_TEMPLATE(BM_Intersect, true)->Name("Intersect/vector")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_FourLanes, BM_Intersect<true>)->Name("Intersect/vector4")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_Intersect, false)->Name("Intersect/scalar")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_Relation, true)->Name("Relation/vector")->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_FourLanes, BM_Relation<true>)->Name("Relation/vector4")->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_Relation, false)->Name("Relation/scalar")->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_IsSubset, true)->Name("IsSubset/vector")->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_FourLanes, BM_IsSubset<true>)->Name("IsSubset/vector4")->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_IsSubset, false)->Name("IsSubset/scalar")->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_HaveIntersection, true, Overlap::inside)->Name("HaveIntersection/vector")->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_FourLanes, BM_HaveIntersection<true, Overlap::inside>)
    ->Name("HaveIntersection/vector4")
    ->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_HaveIntersection, false, Overlap::inside)
    ->Name("HaveIntersection/scalar")
    ->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_HaveIntersection, true, Overlap::crossing)
    ->Name("HaveIntersectionCrossing/vector")
    ->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_HaveIntersection, false, Overlap::crossing)
    ->Name("HaveIntersectionCrossing/scalar")
    ->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_HaveIntersection, true, Overlap::disjoint)
    ->Name("HaveIntersectionDisjoint/vector")
    ->Apply(inclusionClocks);
BENCHMARK_TEMPLATE(BM_HaveIntersection, false, Overlap::disjoint)
    ->Name("HaveIntersectionDisjoint/scalar")
    ->Apply(inclusionClocks);
BENCHMARK(BM_Delay)->Name("Delay")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_CloseActive, true)->Name("CloseActive/vector")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_FourLanes, BM_CloseActive<true>)->Name("CloseActive/vector4")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_CloseActive, false)->Name("CloseActive/scalar")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_Extrapolate, Extrapolation::max)->Name("ExtrapolateMax")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_Extrapolate, Extrapolation::diagonalMax)->Name("ExtrapolateDiagMax")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_Extrapolate, Extrapolation::diagonalLu)->Name("ExtrapolateDiagLu")->Apply(clocks);
BENCHMARK_TEMPLATE(BM_Extrapolate, Extrapolation::diagonalLuUnchanged)
    ->Name("ExtrapolateDiagLuUnchanged")
    ->Apply(clocks);
