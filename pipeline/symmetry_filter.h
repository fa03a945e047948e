// SymmetryFilter ("symmetry-filter"): brings every successor to a canonical representative
// under renaming of scalarset values, so that states that differ only by such a renaming
// meet in the passed list. For each scalarset in turn the values are sorted by a signature
// read from the state (the locations of their processes, their variables, their clocks) and
// the state is permuted into that order by transpositions. The form is a heuristic: values
// with equal signatures may leave twins in different representatives.
//
// The sort compares on the state as it stands and changes it only afterwards, so an already
// canonical state costs one pass of size - 1 comparisons per scalarset. Each zone of a
// federation is canonicalised on its own, since the clock signature depends on the zone.
#pragma once

#include "compiler/scalarset_info.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"

#include <cstdint>
#include <memory>
#include <vector>

class SymbolicEvalContext;
class System;

namespace pipeline {

class FilterConfiguration;

class SymmetryFilter : public AbstractFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // "verifier:SCALARSET_INFO": copies the compiler's scalarset records; "verifier:SYSTEM"
    // keeps the system (not owned). Other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // Resets the permutations to the identity.
    void init() override;
    // Every zone after the first leaves as a successor of its own (a pooled copy of the
    // discrete part, no condition); the successor itself keeps the first zone. Each is
    // canonicalised before it is sent. True when some put answered true. The federation
    // must not be empty.
    bool put(Successor* x) override;

    // Permutes the state (the first zone of its federation) into its canonical form.
    void canonicalise(SymbolicState& state);

private:
    using Scalarset = ScalarsetInfo::Scalarset;

    std::vector<Scalarset> scalarsets;
    std::vector<std::vector<int64_t>> permutations;
    System* system = nullptr;

    // Negative when value a comes before value b in the state, positive when after, 0 when
    // the signatures are equal.
    int compare(const Scalarset& scalarset, SymbolicState& state, SymbolicEvalContext& context, int64_t a,
                int64_t b) const;
    // Renames a to b and b to a in the state.
    void exchange(const Scalarset& scalarset, SymbolicState& state, SymbolicEvalContext& context, int64_t a,
                  int64_t b) const;
    // The number within its process of the slot's current location; -1 for an empty slot.
    static int32_t locationNumber(const SymbolicState& state, int32_t slot);
};

}  // namespace pipeline
