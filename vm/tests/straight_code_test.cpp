// The runner of straight code on hand-written steps, each case with its value or its failure
// worked out by hand: arithmetic and jumps, the cells an address meets (integers, packed
// booleans, constants, other kinds), the failures (division by zero, index out of its array,
// an address past its cells, a value out of its variable's range) and the writes taken back
// when a later step fails, the interned-integers mark, and locations.
#include "model/discrete_state.h"
#include "model/location.h"
#include "model/system.h"
#include "model/tests/system_fixture.h"
#include "model/variable.h"
#include "vm/straight_code.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace straight_code_test {
namespace {

using vm::Cell;
using vm::StepOperand;
using vm::StraightStep;

StepOperand reg(uint32_t i)
{
    return {StepOperand::reg, i};
}
StepOperand slot(uint32_t i)
{
    return {StepOperand::integer, i};
}
StepOperand constant(uint32_t i)
{
    return {StepOperand::constant, i};
}

// A step whose result is its own register.
StraightStep step(StraightStep::Op op, StepOperand a = {}, StepOperand b = {})
{
    StraightStep s;
    s.op = op;
    s.a = a;
    s.b = b;
    return s;
}

struct Case
{
    std::string name;
    std::vector<StraightStep> steps;
    std::vector<int32_t> constants;
    std::vector<int32_t> before;
    // The value (the last step's register) where the run succeeds; none where it fails.
    std::optional<int32_t> value;
    // The integers after a run that succeeds (a failing one leaves them as they were).
    std::vector<int32_t> after;
};

// Integers 0..3 with the range [-5, 5], slot 4 a packed word, a constant 9, and one cell of
// another kind: the cells at addresses 10..16.
std::vector<Cell> cells()
{
    return {{Cell::integer, 0, 0, -5, 5}, {Cell::integer, 1, 0, -5, 5}, {Cell::integer, 2, 0, -5, 5},
            {Cell::integer, 3, 0, -5, 5}, {Cell::bit, 4, 0x4, 0, 0},    {Cell::constant, 9, 0, 0, 0},
            {Cell::other, 0, 0, 0, 0}};
}

// Reads or writes at the address a among the cells at 10..16.
StraightStep at(StraightStep::Op op, StepOperand a, StepOperand b = {})
{
    StraightStep s = step(op, a, b);
    s.value = 10;
    s.count = 7;
    s.slot = 0;
    return s;
}

StraightStep indexed(StepOperand base, StepOperand i, int32_t length, int32_t stride)
{
    StraightStep s = step(StraightStep::index, base, i);
    s.value = length;
    s.stride = stride;
    return s;
}

StraightStep jumpIfZero(StepOperand a, uint32_t result, uint32_t target)
{
    StraightStep s = step(StraightStep::jumpIfZero, a);
    s.result = result;
    s.target = target;
    return s;
}

std::vector<Case> cases()
{
    const std::vector<int32_t> start{1, -2, 3, 0, 0x6};
    StraightStep store7 = step(StraightStep::storeAt, {}, constant(1));  // cell 0 := 7
    store7.slot = 0;
    StraightStep storeBig = step(StraightStep::storeAt, {}, constant(2));  // cell 1 := 6
    storeBig.slot = 1;
    return {
        {"wrapping arithmetic",
         {step(StraightStep::plus, constant(0), slot(0)), step(StraightStep::mult, reg(0), reg(0))},
         {65536},
         start,
         131073 /* 65537^2 mod 2^32 */,
         start},
        {"quotient and remainder round towards zero",
         {step(StraightStep::div, constant(0), slot(1)), step(StraightStep::mod, constant(0), slot(1)),
          step(StraightStep::minus, reg(0), reg(1))},
         {-7},
         start,
         3 - (-1),
         start},
        {"division by zero fails", {step(StraightStep::div, slot(0), slot(3))}, {}, start, std::nullopt, start},
        {"&& as a jump: the right side is not run where the left is 0",
         {jumpIfZero(slot(3), 2, 3), step(StraightStep::div, slot(0), slot(3)), step(StraightStep::truth, reg(1))},
         {},
         start,
         0,
         start},
        {"?: as jumps takes the side its test picks",
         {jumpIfZero(slot(0), vm::noResult, 3),
          [] {
              // The then-side writes the register of the else-side's move.
              StraightStep s = step(StraightStep::move, slot(2));
              s.result = 3;
              return s;
          }(),
          [] {
              StraightStep s = step(StraightStep::jump);
              s.target = 4;
              return s;
          }(),
          step(StraightStep::move, slot(1))},
         {},
         start,
         3,
         start},
        {"an element's address, and its index out of range",
         {indexed(constant(0), slot(2), 3, 2), at(StraightStep::load, reg(0))},
         {10},
         start,
         std::nullopt,
         {}},
        {"an element inside its array reads its cell",
         {indexed(constant(0), slot(0), 4, 2), at(StraightStep::load, reg(0))},
         {10},
         start,
         3,
         start},
        {"a packed boolean and a constant cell",
         {at(StraightStep::load, constant(0)), at(StraightStep::load, constant(1)),
          step(StraightStep::plus, reg(0), reg(1))},
         {14, 15},
         start,
         1 + 9,
         start},
        {"a cell of another kind fails", {at(StraightStep::load, constant(0))}, {16}, start, std::nullopt, {}},
        {"an address past the cells fails", {at(StraightStep::load, constant(0))}, {17}, start, std::nullopt, {}},
        {"stores and increments write in order and leave their value",
         {at(StraightStep::store, constant(0), constant(1)), at(StraightStep::increment, constant(0), constant(2)),
          at(StraightStep::load, constant(0))},
         {12, -4, 3},
         start,
         -1,
         {1, -2, -1, 0, 0x6}},
        {"a write out of range fails and takes back the writes before it",
         {at(StraightStep::increment, constant(0), constant(2)), store7, storeBig},
         {11, 7, 6},
         start,
         std::nullopt,
         {}},
        {"a failure after writes takes them back",
         {at(StraightStep::store, constant(0), constant(1)), at(StraightStep::increment, constant(0), constant(1)),
          step(StraightStep::mod, slot(0), constant(2))},
         {13, 2, 0},
         start,
         std::nullopt,
         {}},
        {"writing a packed boolean or a constant fails",
         {at(StraightStep::store, constant(0), constant(1))},
         {14, 1},
         start,
         std::nullopt,
         {}},
    };
}

TEST(StraightCode, RunsEachCaseToItsValueOrFailure)
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    const std::vector<Cell> cellTable = cells();
    for (Case c : cases()) {
        SCOPED_TRACE(c.name);
        // Each step into its own register, unless the case names one.
        for (uint32_t i = 0; i < c.steps.size(); ++i) {
            if (c.steps[i].op != StraightStep::jumpIfZero && c.steps[i].result == 0) c.steps[i].result = i;
        }
        const vm::StraightCode code{c.steps.data(),
                                    c.steps.data() + c.steps.size(),
                                    cellTable.data(),
                                    c.constants.data(),
                                    reg(static_cast<uint32_t>(c.steps.size() - 1)),
                                    true};
        // Formulas jump and write nothing; updates write and do not jump.
        bool writes = false;
        bool jumps = false;
        for (const StraightStep& s : c.steps) {
            writes = writes || s.op == StraightStep::store || s.op == StraightStep::storeAt ||
                     s.op == StraightStep::increment;
            jumps = jumps || s.op == StraightStep::jump || s.op == StraightStep::jumpIfZero;
        }
        DiscreteState state(*h.system);
        state.intValues = c.before;
        state.internedIntegers.epoch = 5;
        if (!jumps) {
            int32_t out = 12345;
            const bool ran = vm::runStraight(code, state, out);
            ASSERT_EQ(ran, c.value.has_value());
            if (ran) {
                EXPECT_EQ(out, *c.value);
                EXPECT_EQ(state.intValues, c.after);
                // Only a run that wrote drops the mark.
                EXPECT_EQ(state.internedIntegers.epoch, c.after == c.before ? 5u : 0u);
            } else {
                EXPECT_EQ(out, 12345);
                EXPECT_EQ(state.intValues, c.before);
                EXPECT_EQ(state.internedIntegers.epoch, 5u);
            }
        }
        if (!writes) {
            const DiscreteState& readOnly = state;
            int32_t value = 12345;
            EXPECT_EQ(vm::runStraight(code, readOnly, value), c.value.has_value());
            EXPECT_EQ(value, c.value.value_or(12345));
        }
    }
}

TEST(StraightCode, ReadsLocationsAndTheirNumbers)
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    DiscreteState state(*h.system);
    ASSERT_GE(state.locations.size(), 2u);
    state.locations[0] = h.c;
    state.locations[1] = nullptr;
    StraightStep inC = step(StraightStep::atLocation);
    inC.slot = 0;
    inC.location = h.c;
    StraightStep inA = inC;
    inA.location = h.a;
    StraightStep number = step(StraightStep::locationNumber);
    number.slot = 0;
    StraightStep inactive = number;
    inactive.slot = 1;
    const std::vector<std::pair<StraightStep, int32_t>> table{
        {inC, 1}, {inA, 0}, {number, h.c->number}, {inactive, -1}};
    for (const auto& [s, expected] : table) {
        const std::vector<StraightStep> steps{s};
        const vm::StraightCode code{steps.data(), steps.data() + steps.size(), nullptr, nullptr, reg(0), true};
        int32_t out = 0;
        ASSERT_TRUE(vm::runStraight(code, static_cast<const DiscreteState&>(state), out));
        EXPECT_EQ(out, expected);
    }
}

// Frame variables written by a formula keep the run's last values where it succeeds, and all
// their values where a later step fails (a division by zero) or a write leaves the range;
// code longer than the runner's stack holds registers for runs alike, its jumps included.
TEST(StraightCode, WritesFramesAndRunsLongCode)
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    SystemMetaVariable x("x", true, -5, 5, 0);
    SystemMetaVariable y("y", true, 0, 3, 0);
    SystemMetaVariable* const frames[] = {&x, &y};
    const auto write = [](StepOperand value, uint32_t frame) {
        StraightStep s = step(StraightStep::frameWrite, value);
        s.slot = frame;
        return s;
    };
    DiscreteState state(*h.system);
    state.intValues = {4, 0, -2};
    const DiscreteState& readOnly = state;
    const std::vector<int32_t> constants{1, 3, 9};
    const struct
    {
        const char* name;
        std::vector<StraightStep> steps;
        std::optional<int32_t> value;
        int32_t x;
        int32_t y;
    } cases[] = {
        {"written in order, the last one kept",
         {write(slot(2), 0), write(constant(1), 1), write(slot(0), 0), step(StraightStep::plus, slot(0), constant(1))},
         7,
         4,
         3},
        {"a failure after the writes takes them back",
         {write(slot(0), 0), write(constant(1), 1), step(StraightStep::div, slot(0), slot(1))},
         std::nullopt,
         -1,
         2},
        {"a value out of its variable's range fails",
         {write(constant(0), 1), write(constant(2), 0), step(StraightStep::plus, slot(0), slot(0))},
         std::nullopt,
         -1,
         2},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < c.steps.size(); ++i) c.steps[i].result = i;
        x.value = -1;
        y.value = 2;
        const vm::StraightCode code{c.steps.data(),
                                    c.steps.data() + c.steps.size(),
                                    nullptr,
                                    constants.data(),
                                    reg(static_cast<uint32_t>(c.steps.size() - 1)),
                                    true,
                                    frames};
        int32_t out = 12345;
        ASSERT_EQ(vm::runStraight(code, readOnly, out), c.value.has_value());
        EXPECT_EQ(out, c.value.value_or(12345));
        EXPECT_EQ(x.value, c.x);
        EXPECT_EQ(y.value, c.y);
    }

    // 1 + 2 + ... + n by a chain of n sums, step k adding k - 1 to the sum before it; where
    // the state's slot 1 is 0, the first jumps to the middle with the sum there set to 0.
    const auto stack = static_cast<uint32_t>(vm::maxStackRegisters);
    for (const uint32_t n : {stack - 2, stack - 1, 3 * stack}) {
        SCOPED_TRACE(n);
        const uint32_t half = n / 2;
        std::vector<StraightStep> steps{jumpIfZero(slot(1), half, half + 1), step(StraightStep::constant)};
        std::vector<int32_t> numbers{0};
        for (uint32_t k = 2; k <= n + 1; ++k) {
            numbers.push_back(static_cast<int32_t>(k - 1));
            steps.push_back(step(StraightStep::plus, reg(k - 1), constant(k - 1)));
        }
        for (uint32_t i = 1; i < steps.size(); ++i) steps[i].result = i;
        const vm::StraightCode code{steps.data(), steps.data() + steps.size(), nullptr, numbers.data(), reg(n + 1),
                                    true};
        for (const int32_t taken : {1, 0}) {
            state.intValues[1] = taken;
            int32_t out = 0;
            ASSERT_TRUE(vm::runStraight(code, readOnly, out));
            const auto last = static_cast<int32_t>(n);
            const int32_t from = taken != 0 ? 1 : static_cast<int32_t>(half);
            EXPECT_EQ(out, (last * (last + 1) - from * (from - 1)) / 2);
        }
    }
}

}  // namespace
}  // namespace straight_code_test
