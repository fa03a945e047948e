// Blocks as expressions: shared constants across programs, the variable a block only
// reads, and ProgramExpressions with their sets, evaluation, errors, visits and listing.
#include "program_testing.h"

#include "model/basic_expressions.h"
#include "model/exceptions.h"
#include "model/program_expression.h"
#include "model/read_write_visitor.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/variable.h"
#include "model/visitors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <typeinfo>

namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

using Ranges = ExpressionAnalyser::indexrange_t;

// Emits doublePush with the bits of value split low word first, the order getDouble reads, and
// returns the address of the opcode for use as a block entry. 0.5 becomes the words 0 and
// 0x3FE00000.
uint32_t emitDoublePush(ProgramBench& b, double value)
{
    const auto address = static_cast<uint32_t>(b.program->code.size());
    const auto bits = std::bit_cast<uint64_t>(value);
    b.program->emit2(positionOf(address), Opcode::doublePush, static_cast<int32_t>(bits & 0xFFFFFFFFu),
                     static_cast<int32_t>(bits >> 32));
    return address;
}

// A block of push and halt becomes a Constant taken from a cache that spans programs. The
// comparisons are between shared pointers, so they check that it is the same object and not merely
// an equal value.
TEST(ProgramExpressionTest, ConstantBlocksShareOneObjectAcrossPrograms)
{
    ProgramBench first;
    const uint32_t a = first.emit(Opcode::push, {7});
    first.emit(Opcode::halt);
    const uint32_t b = first.emit(Opcode::push, {7});
    first.emit(Opcode::halt);
    ProgramBench later;
    const uint32_t c = later.emit(Opcode::push, {7});
    later.emit(Opcode::halt);

    const auto e = first.program->makeExpression(a, {}, {});
    ASSERT_NE(dynamic_cast<Constant*>(e.get()), nullptr);
    EXPECT_EQ(e->evaluate(*first.context), 7);
    EXPECT_EQ(first.program->makeExpression(b, {}, {}), e);
    EXPECT_EQ(later.program->makeExpression(c, {}, {}), e);
}

// A doublePush block counts as a double constant when doubleRet follows the push. With halt
// directly after it, the same push stays an ordinary ProgramExpression.
TEST(ProgramExpressionTest, DoubleConstantBlocksNeedDoubleRet)
{
    ProgramBench b;
    const uint32_t half = emitDoublePush(b, 0.5);
    b.emit(Opcode::doubleRet);
    b.emit(Opcode::halt);
    const uint32_t again = emitDoublePush(b, 0.5);
    b.emit(Opcode::doubleRet);
    b.emit(Opcode::halt);
    const uint32_t bare = emitDoublePush(b, 0.5);
    b.emit(Opcode::halt);

    const auto e = b.program->makeExpression(half, {}, {});
    const auto* constant = dynamic_cast<DoubleConstant*>(e.get());
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->value, 0.5);
    // A second block at another address with the same bits yields the same object.
    EXPECT_EQ(b.program->makeExpression(again, {}, {}), e);
    EXPECT_NE(dynamic_cast<ProgramExpression*>(b.program->makeExpression(bare, {}, {}).get()), nullptr);
}

// NaN and -0.0 have cache entries of their own: a NaN block must not become 0.5, nor a
// -0.0 block the constant 0.0.
TEST(ProgramExpressionTest, NaNAndNegativeZeroGetTheirOwnDoubleConstants)
{
    ProgramBench b;
    std::vector<std::shared_ptr<Expression>> made;
    // The order matters: 0.5 and 0.0 are cached first. With plain comparison -0.0 equals 0.0, and
    // a NaN is neither less nor greater than an existing key, so an ordered map would take it for
    // one already there.
    for (const double value : {0.5, 0.0, -0.0, std::numeric_limits<double>::quiet_NaN()}) {
        const uint32_t entry = emitDoublePush(b, value);
        b.emit(Opcode::doubleRet);
        b.emit(Opcode::halt);
        made.push_back(b.program->makeExpression(entry, {}, {}));
    }
    const auto value = [](const std::shared_ptr<Expression>& e) { return dynamic_cast<DoubleConstant&>(*e).value; };
    // signbit is needed because -0.0 == 0.0 holds, so an equality test could not tell the two
    // apart.
    EXPECT_TRUE(std::signbit(value(made[2])));
    EXPECT_FALSE(std::signbit(value(made[1])));
    EXPECT_TRUE(std::isnan(value(made[3])));
    EXPECT_EQ(value(made[0]), 0.5);
}

// Making an expression of lid and halt returns the existing variable object, without a wrapper,
// for static and dynamic variables alike.
TEST(ProgramExpressionTest, ALoneLidBlockIsTheVariableItself)
{
    std::shared_ptr<Variable> dynamicVariable;
    ProgramBench b([&](System& s) { dynamicVariable = s.makeStateVariable("w", 0, 5, 0, true); });
    const uint32_t stat = b.emit(Opcode::lid, {3});
    b.emit(Opcode::halt);
    const uint32_t dyn = b.emit(Opcode::lid, {dynamicVariable->index});
    b.emit(Opcode::halt);
    // The layout holds plain pointers, so the static variable is compared by address.
    EXPECT_EQ(b.program->makeExpression(stat, {}, {}).get(), b.h.system->layout().variables[3]);
    EXPECT_EQ(b.program->makeExpression(dyn, {}, {}), dynamicVariable);
    // Guards the setup: the dynamic variable's index must lie beyond the static list, or both
    // blocks would test the same lookup.
    EXPECT_GE(static_cast<size_t>(dynamicVariable->index), b.h.system->layout().variables.size());
}

// Copies the read and write sets out of a visited block. A later visit overwrites the sets, so
// visits shows whether exactly one block was reached.
class SetReader : public ExpressionVisitor
{
public:
    Ranges reads;
    Ranges writes;
    int visits = 0;

    void visitVariable(Variable&) override {}
    void visitProgramExpression(ProgramExpression& e) override
    {
        ++visits;
        reads = e.getReads();
        writes = e.getWrites();
    }
};

// Blocks that are neither a constant nor a lone variable become ProgramExpressions. The steps
// depend on one another: v starts at 4, the writer block sets it to 2, and the negation afterwards
// sees the new value.
TEST(ProgramExpressionTest, OtherBlocksRunTheInterpreter)
{
    ProgramBench b;
    b.h.v->setValue(*b.context, 4);
    const int32_t v = b.h.v->index;
    const uint32_t entry = b.emit(Opcode::lid, {v});
    b.emit(Opcode::push, {1});
    b.emit(Opcode::plus);
    b.emit(Opcode::halt);
    const uint32_t empty = b.emit(Opcode::halt);
    const uint32_t writer = b.emit(Opcode::storeIPop, {v, 2});
    b.emit(Opcode::halt);

    // A range holds its first and last index, so {v, v} names v alone. The sets are given by the
    // caller along with the entry.
    const auto e = b.program->makeExpression(entry, {{v, v}}, {});
    auto* block = dynamic_cast<ProgramExpression*>(e.get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->program, b.program.get());
    EXPECT_EQ(block->entry, 0);
    EXPECT_TRUE(block->trivial);
    EXPECT_TRUE(block->convex);
    EXPECT_FALSE(block->clockConstraint);
    EXPECT_TRUE(block->position.isUnknown());
    // The block has v in its read set, so its value can change with the state.
    EXPECT_FALSE(block->isConstant());
    // v is 4, and the block adds 1.
    EXPECT_EQ(e->evaluate(*b.context), 5);

    // A block that pushes nothing evaluates to 0 instead of failing.
    EXPECT_EQ(b.program->makeExpression(empty, {}, {})->evaluate(*b.context), 0);
    const auto w = b.program->makeExpression(writer, {}, {{v, v}});
    // With an empty read set the block counts as constant, yet evaluating it still stores 2 in v.
    // So isConstant speaks of the value and does not mean that an evaluation may be left out.
    EXPECT_TRUE(w->isConstant());
    EXPECT_EQ(w->evaluate(*b.context), 0);
    EXPECT_EQ(b.h.v->getValue(*b.context), 2);

    SetReader reader;
    w->accept(reader);
    EXPECT_EQ(reader.visits, 1);
    EXPECT_TRUE(reader.reads.empty());
    EXPECT_EQ(reader.writes, (Ranges{{v, v}}));

    const auto negated = negation(e);
    ASSERT_NE(dynamic_cast<NotExpression*>(negated.get()), nullptr);
    // negation wraps the block and shares it; no new code is emitted into the program.
    EXPECT_EQ(dynamic_cast<NotExpression&>(*negated).operand, e);
    // v is now 2, so the block gives 3, and the negation of any nonzero value is 0.
    EXPECT_EQ(negated->evaluate(*b.context), 0);

    std::ostringstream os;
    e->print(os);
    // The listing gives the address, raw words, mnemonic and arguments, and stops at the block's
    // halt although more blocks follow in the program. It prints lid with argument 3, so the text
    // relies on v having index 3 in the bench.
    EXPECT_EQ(os.str(), "Function {\n0: 4 3 \t\t\tlid 3\n2: 0 1 \t\t\tpush 1\n4: 5 \t\t\tplus\n5: 47 \t\t\thalt\n}\n");
}

// A variable whose read fails with a class derived from CannotEvaluateExpression.
class FailingVariable : public Variable
{
public:
    // A distinct type, so that the tests can tell whether evaluate passes on the original
    // exception or throws one of the base class.
    struct DerivedError : CannotEvaluateExpression
    {
        using CannotEvaluateExpression::CannotEvaluateExpression;
    };

    FailingVariable() : Variable(false, 0, 0, 0, "failing") {}
    using Variable::accept;
    VariableKind getKind() const override { return VariableKind::State; }
    int32_t getValue(EvaluationContext&) override
    {
        // The index 12 is chosen to differ from what the tests expect, -1 or the trace index,
        // which shows that evaluate replaces it.
        throw DerivedError("cannot read", QORL::position_t(3, 4), "detail", 12);
    }
    void accept(VariableVisitor&) override {}
};

// Two sources of errors, the interpreter itself and a variable it reads, must look alike to the
// caller of evaluate.
TEST(ProgramExpressionTest, ErrorsArriveAsCannotEvaluateExpressionWithTheStateIndex)
{
    auto failing = std::make_shared<FailingVariable>();
    ProgramBench b([&](System& s) { s.addVariable(failing, false); });
    const uint32_t entry = b.emit(Opcode::push, {1});
    b.emit(Opcode::push, {0});
    const uint32_t div = b.emit(Opcode::div);
    b.emit(Opcode::halt);
    // push and load are used instead of lid, since a lone lid block would be the variable itself
    // and its error would not pass through a ProgramExpression.
    const uint32_t reading = b.emit(Opcode::push, {failing->index});
    b.emit(Opcode::load);
    b.emit(Opcode::halt);

    try {
        b.program->makeExpression(entry, {}, {})->evaluate(*b.context);
        FAIL() << "no throw";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
        // The error carries the position of the failing div and not that of the block's entry; the
        // bench gives each instruction a position made from its address.
        EXPECT_EQ(e.getPosition(), positionOf(div));
        EXPECT_EQ(e.getIndex(), -1);
    }
    try {
        b.program->makeExpression(reading, {{failing->index, failing->index}}, {})->evaluate(*b.context);
        FAIL() << "no throw";
    } catch (const CannotEvaluateExpression& e) {
        // catch would also accept the derived class, so typeid checks that the exception is
        // exactly the base class. Message, position and context are carried over, while the thrown
        // index 12 becomes -1 because this context has no symbolic state.
        EXPECT_EQ(typeid(e), typeid(CannotEvaluateExpression));
        EXPECT_STREQ(e.what(), "cannot read");
        EXPECT_EQ(e.getPosition(), QORL::position_t(3, 4));
        EXPECT_EQ(e.getContext(), "detail");
        EXPECT_EQ(e.getIndex(), -1);
    }
}

// A variable whose read fails as symbolic evaluation refuses a real-valued operation.
class SymbolicFailingVariable : public Variable
{
public:
    SymbolicFailingVariable() : Variable(false, 0, 0, 0, "refused") {}
    using Variable::accept;
    VariableKind getKind() const override { return VariableKind::State; }
    int32_t getValue(EvaluationContext&) override
    {
        // Thrown with index -1, so an index of 21 later on can only have been filled in by the
        // evaluation.
        throw SymbolicEvaluationError("no doubles", QORL::position_t(5, 6), "d", -1);
    }
    void accept(VariableVisitor&) override {}
};

// The index is taken from the state behind the context. SymbolicEvaluationError keeps its own type
// on the way out, where the failing variable's DerivedError is reduced to
// CannotEvaluateExpression.
TEST(ProgramExpressionTest, ErrorsOverASymbolicStateCarryItsTraceIndex)
{
    auto failing = std::make_shared<FailingVariable>();
    auto refused = std::make_shared<SymbolicFailingVariable>();
    ProgramBench b([&](System& s) {
        s.addVariable(failing, false);
        s.addVariable(refused, false);
    });
    const uint32_t readFailing = b.emit(Opcode::push, {failing->index});
    b.emit(Opcode::load);
    b.emit(Opcode::halt);
    const uint32_t readRefused = b.emit(Opcode::push, {refused->index});
    b.emit(Opcode::load);
    b.emit(Opcode::halt);

    // allocate hands out a plain pointer, which the test gives back itself with release once the
    // last evaluation on this context is done.
    SymbolicState* state = SymbolicState::allocate(*b.h.system);
    state->traceIndex = 21;
    SymbolicEvalContext context(state);
    try {
        b.program->makeExpression(readRefused, {{refused->index, refused->index}}, {})->evaluate(context);
        FAIL() << "no throw";
    } catch (const SymbolicEvaluationError& e) {
        EXPECT_STREQ(e.what(), "no doubles");
        EXPECT_EQ(e.getPosition(), QORL::position_t(5, 6));
        EXPECT_EQ(e.getContext(), "d");
        // The -1 from the variable has been replaced by the state's trace index, while message,
        // position and context are unchanged.
        EXPECT_EQ(e.getIndex(), 21);
    }
    try {
        b.program->makeExpression(readFailing, {{failing->index, failing->index}}, {})->evaluate(context);
        FAIL() << "no throw";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(typeid(e), typeid(CannotEvaluateExpression));
        // The 12 given by the variable is overwritten here too: the trace index wins over an index
        // the exception already has.
        EXPECT_EQ(e.getIndex(), 21);
    }
    // Without a symbolic state the index is unknown.
    try {
        b.program->makeExpression(readRefused, {{refused->index, refused->index}}, {})->evaluate(*b.context);
        FAIL() << "no throw";
    } catch (const SymbolicEvaluationError& e) {
        EXPECT_EQ(e.getIndex(), -1);
    }
    state->release();
}

// A Program held by value has no shared owner, and shared_from_this answers that with
// std::bad_weak_ptr. The block is a single halt because it is neither a constant nor a variable
// and so needs a ProgramExpression.
TEST(ProgramExpressionTest, AProgramThatIsNotSharedCannotMakeProgramExpressions)
{
    ProgramBench b;
    Program alone(b.h.system);
    alone.emit0(QORL::position_t(), Opcode::halt);
    EXPECT_THROW(alone.makeExpression(0, {}, {}), std::bad_weak_ptr);
}

}  // namespace

namespace {

// An update that assigns the clock x and the integer m and reads v (and tests location A)
// sorts each index into its own set.
TEST(ProgramExpressionTest, ReadWriteSetsAreClassified)
{
    ProgramBench b;
    const int32_t v = b.h.v->index;
    const int32_t x = b.h.x->index;
    const int32_t m = b.h.m->index;
    // The lowest location index is that of location A. The index goes into the read set, but the
    // visitor reports the location's id instead.
    const int32_t locationA = b.h.system->layout().locationIndices.ranges.front().low;
    const uint32_t entry = b.emit(Opcode::lid, {v});
    b.emit(Opcode::push, {1});
    b.emit(Opcode::plus);
    b.emit(Opcode::halt);
    // The code at entry reads v and writes nothing; x, m and the location appear just in the sets
    // passed here. The visitor therefore sorts what the sets say and does not derive it from the
    // code.
    const auto e = b.program->makeExpression(entry, {{v, v}, {locationA, locationA}}, {{x, x}, {m, m}});
    ASSERT_NE(dynamic_cast<ProgramExpression*>(e.get()), nullptr);

    ReadWriteVisitor visitor(*b.h.system);
    e->accept(visitor);
    EXPECT_EQ(visitor.variablesRead, (Ranges{{v, v}}));
    EXPECT_EQ(visitor.variablesWritten, (Ranges{{m, m}}));
    EXPECT_EQ(visitor.clocksWritten, (Ranges{{x, x}}));
    EXPECT_TRUE(visitor.clocksRead.empty());
    // The location is listed here and is absent from variablesRead, although it came in through
    // the same read set.
    EXPECT_EQ(visitor.locations, (Ranges{{static_cast<int32_t>(b.h.a->id), static_cast<int32_t>(b.h.a->id)}}));
    EXPECT_EQ(visitor.getLocationProcesses(), (Ranges{{0, 0}}));
}

}  // namespace

// A context whose clock constraints answer from a script, recording what was asked.
class ScriptedClocks : public EvaluationContext
{
public:
    // Must be filled before the first constraint is tested, since satisfies takes a remainder by
    // its size.
    std::vector<bool> answers;
    std::vector<int32_t> asked;

    explicit ScriptedClocks(DiscreteState* state) : EvaluationContext(state, nullptr) {}

    // Ignores which clocks are compared and notes the bound, which is enough to tell apart the two
    // constraints used below. The script repeats: with the answers true and false, a third
    // question gets true again. The question is recorded first, hence the size() - 1.
    bool satisfies(uint32_t, uint32_t, int32_t rawBound) override
    {
        asked.push_back(rawBound);
        return answers[(asked.size() - 1) % answers.size()];
    }
};

// Blocks that compare variables (an integer, a meta variable) with constants and test clock
// constraints, alone or in a conjunction, are evaluated without the interpreter; the interpreter running the same code
// is the oracle: the same value for every value of the variables and every answer of the
// clocks, and the same constraints asked in the same order. Blocks of another shape (a jump
// elsewhere, a comparison of two variables, a disjunction) keep the interpreter and agree
// as well.
TEST(ProgramExpressionTest, ComparisonBlocksAgreeWithTheInterpreter)
{
    ProgramBench b;
    const int32_t v = b.h.v->index;
    using Code = std::vector<std::pair<Opcode, std::vector<int32_t>>>;
    const int32_t m = b.h.m->index;
    // Builds the code of one comparison with the constant pushed before or after the variable and,
    // if asked, a not_ at the end. A variable of -1 stands for v, the usual operand.
    const auto compare = [&](Opcode op, bool constantFirst, int32_t c, bool negated, int32_t variable = -1) {
        const int32_t read = variable < 0 ? v : variable;
        Code code;
        if (constantFirst) {
            code = {{Opcode::push, {c}}, {Opcode::lid, {read}}, {op, {}}};
        } else {
            code = {{Opcode::lid, {read}}, {Opcode::push, {c}}, {op, {}}};
        }
        if (negated) {
            code.push_back({Opcode::not_, {}});
        }
        return code;
    };
    const Code clock{{Opcode::cexpri, {2, 0, 5}}};
    const Code otherClock{{Opcode::cexpri, {0, 2, -3}}};
    // A conjunction: each further part as copy, jmpz to the end, the part, and.
    const auto conjunction = [&](const std::vector<Code>& parts, int32_t jumpOffset = 0) {
        // label returns the entry address and also empties the window, so the first instruction of
        // this block cannot be joined with the end of the previous one.
        const auto entry = static_cast<uint32_t>(b.program->label());
        // Addresses of the jmpz instructions, whose target is unknown until halt has been emitted.
        std::vector<uint32_t> jumps;
        for (size_t k = 0; k < parts.size(); ++k) {
            if (k > 0) {
                // The copy is there for jmpz to test. The value so far stays below it, as the left
                // operand of and_ or, when the jump is taken, as the result at the halt.
                b.emit(Opcode::copy);
                jumps.push_back(b.emit(Opcode::jmpz, {0}));
            }
            for (const auto& [op, args] : parts[k]) {
                // emit takes a braced list whose length is fixed in the source, so the stored
                // arguments are spelled out by count. The default branch reads three, which suits
                // cexpri; an opcode with two arguments would need a case of its own.
                switch (args.size()) {
                case 0: b.emit(op); break;
                case 1: b.emit(op, {args[0]}); break;
                default: b.emit(op, {args[0], args[1], args[2]}); break;
                }
            }
            if (k > 0) {
                b.emit(Opcode::and_);
            }
        }
        const uint32_t end = b.emit(Opcode::halt);
        for (const uint32_t jump : jumps) {
            // jump + 1 is the argument word of jmpz. An offset of 1 sends the jump to the word
            // after the halt, which breaks the recognised shape.
            b.program->setWord(jump + 1, static_cast<int32_t>(end) + jumpOffset);
        }
        return entry;
    };
    struct Case
    {
        const char* what;
        uint32_t entry;
        // Whether the block is expected to be evaluated without the interpreter.
        bool direct;
    };
    std::vector<Case> cases;
    // Three operators, two operand orders, and with or without negation make twelve blocks. The
    // constant 1 lies inside the values 0 to 4 tried below, so v is smaller, equal and greater in
    // turn.
    for (const Opcode op : {Opcode::lt, Opcode::le, Opcode::eq}) {
        for (const bool constantFirst : {false, true}) {
            for (const bool negated : {false, true}) {
                cases.push_back({"one comparison", conjunction({compare(op, constantFirst, 1, negated)}), true});
            }
        }
    }
    cases.push_back({"a clock constraint", conjunction({clock}), true});
    cases.push_back({"a meta variable", conjunction({compare(Opcode::le, false, 2, false, m)}), true});
    cases.push_back({"clock and comparison", conjunction({clock, compare(Opcode::eq, false, 2, false)}), true});
    // Joins a comparison with the constant first, a clock constraint and a negated comparison, so
    // two jumps lead to the same halt.
    cases.push_back(
        {"three parts",
         conjunction({compare(Opcode::le, true, 0, false), otherClock, compare(Opcode::lt, false, 3, true)}), true});
    cases.push_back({"a jump past the halt", conjunction({clock, compare(Opcode::eq, false, 2, false)}, 1), false});
    // Where that jump lands.
    b.emit(Opcode::push, {0});
    // These two instructions must directly follow the block above: its taken jump lands on the
    // push and ends with 0, the same value the jump to its own halt would give.
    b.emit(Opcode::halt);
    // Has the length and opcodes of a comparison but no constant operand.
    cases.push_back(
        {"two variables", conjunction({{{Opcode::lid, {v}}, {Opcode::lid, {v}}, {Opcode::le, {}}}}), false});
    // Passed as a single part, so no copy or jmpz is added and the block is one straight run that
    // ends in bor.
    cases.push_back({"a disjunction",
                     conjunction({{{Opcode::lid, {v}},
                                   {Opcode::push, {1}},
                                   {Opcode::eq, {}},
                                   {Opcode::lid, {v}},
                                   {Opcode::push, {3}},
                                   {Opcode::eq, {}},
                                   {Opcode::bor, {}}}}),
                     false});

    // Both contexts share one state, so they see the same variable values, but each keeps its own
    // record of the constraints asked.
    ScriptedClocks interpreted(b.state.get());
    ScriptedClocks direct(b.state.get());
    for (const Case& c : cases) {
        const auto e = b.program->makeExpression(static_cast<int32_t>(c.entry), {}, {});
        // Holds for the direct cases too, so their class derives from ProgramExpression. A
        // dynamic_cast therefore cannot tell the two kinds apart, and the checks below use typeid,
        // kind and the exact casts.
        ASSERT_NE(dynamic_cast<ProgramExpression*>(e.get()), nullptr) << c.what;
        const Expression& made = *e;
        EXPECT_EQ(typeid(made) != typeid(ProgramExpression), c.direct) << c.what;
        // Its kind names its class exactly: a comparison block is not a ProgramExpression.
        EXPECT_STREQ(kindName(made.kind), c.direct ? "ComparisonExpression" : "ProgramExpression") << c.what;
        EXPECT_EQ(isExactly<ProgramExpression>(made), !c.direct) << c.what;
        EXPECT_EQ(exact_cast<ProgramExpression>(&made),
                  c.direct ? nullptr : dynamic_cast<const ProgramExpression*>(&made))
            << c.what;
        // The values 0 to 4 lie below, on and above the constants 1, 2 and 3 used in the blocks.
        for (int32_t value = 0; value <= 4; ++value) {
            for (const std::vector<bool>& answers :
                 {std::vector<bool>{true}, std::vector<bool>{false}, std::vector<bool>{true, false}}) {
                ASSERT_TRUE(b.h.v->setValue(*b.context, value));
                ASSERT_TRUE(b.h.m->setValue(*b.context, value));
                interpreted.answers = direct.answers = answers;
                // Clearing the records also restarts both scripts at their first answer, so the
                // two evaluations begin on equal terms.
                interpreted.asked.clear();
                direct.asked.clear();
                const int64_t top = b.program->execute(interpreted, c.entry);
                // Read at once, because evaluate may run the interpreter on the same program and
                // overwrite its int stack.
                const int32_t expected = b.program->intStack[static_cast<size_t>(top)];
                EXPECT_EQ(e->evaluate(direct), expected) << c.what << " at " << value;
                // Equal values are not enough: when an earlier part is 0, the jump skips the later
                // constraints, and the direct evaluation must leave them unasked as well.
                EXPECT_EQ(direct.asked, interpreted.asked) << c.what << " at " << value;
            }
        }
    }
}
