// The closure contract is wired into the operations that promise it: each one, handed a DBM
// that a path through the reference clock shortens, stops the sanitized build where the
// broken zone enters. Release builds do not check (nothing to test there).
#include <gtest/gtest.h>

#include <functional>

#include "zones/clock_ops.h"
#include "zones/dbm.h"
#include "zones/tests/dbm_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

#if defined(TOLMAR_EXPENSIVE_ASSERTS)

// 1 <= x1 <= 2 and 0 <= x2 <= 3, closed, except that x1 - x2 stays unbounded although the
// path through the reference clock gives x1 - x2 <= 2.
Dbm unclosed()
{
    Dbm d = closedFrom(3, {{1, 0, le(2)}, {0, 1, le(-1)}, {2, 0, le(3)}});
    d(1, 2) = kInfinity;
    return d;
}

struct Operation
{
    const char* name;
    std::function<void(Dbm&)> apply;
};

TEST(ClosureContract, OperationsRefuseAnUnclosedInput)
{
    uint32_t stopped[1] = {1u << 2};
    const Dbm closed = closedFrom(3, {{1, 0, le(4)}});
    const std::vector<Operation> operations = {
        {"delay", [](Dbm& d) { dbm_delay(d.data(), 3); }},
        {"delay with a stopped clock", [&](Dbm& d) { dbm_delay_stopped(d.data(), 3, stopped); }},
        {"past", [](Dbm& d) { dbm_past_from(d.data(), 3, 1); }},
        {"past with a stopped clock", [&](Dbm& d) { dbm_past_stopped(d.data(), 3, stopped); }},
        {"assign a clock", [](Dbm& d) { dbm_assign_clock(d.data(), 3, 2, 1); }},
        {"release", [](Dbm& d) { dbm_release_clock(d.data(), 3, 1); }},
        {"swap", [](Dbm& d) { dbm_swap_clocks(d.data(), 3, 1, 2); }},
        {"convex union", [&](Dbm& d) { dbm_convex_union(d.data(), closed.data(), 3); }},
        {"convex union with it",
         [&](Dbm& d) {
             Dbm other = closed;
             dbm_convex_union(other.data(), d.data(), 3);
         }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // Closed input: the operation runs.
        Dbm good = closedFrom(3, {{1, 0, le(2)}, {0, 1, le(-1)}, {2, 0, le(3)}});
        operation.apply(good);
        Dbm bad = unclosed();
        EXPECT_DEATH(operation.apply(bad), "expensive assertion failed");
    }
}

#endif

}  // namespace
