// The code the emitter appends for each expression kind: operand order, jumps and their
// targets, array and record addressing, the double paths, and the refusals.
#include "compiler_fixture.h"

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"

namespace {

using compiler_testing::CompilerTest;

// Emits one expression at a time and compares the appended words with a hand-written list.
// Variables are laid out first, because their addresses appear in the code as pushed constants.
// Jump targets are absolute, so a test that expects one reads the program's label just before
// emitting and counts from there. Other tests run the code, or check which exception is raised.
class EmitTest : public CompilerTest
{
protected:
    void SetUp() override
    {
        load("int v; int w; bool c; int a[3]; double d; double e; chan ch;\n"
             "typedef struct { int f1; int f2; int f3; int f4; } Rec; Rec r; Rec s;");
    }

    // The code of the expression's block, without its halt; emitExpression's result in storage.
    std::vector<int32_t> emitted(const std::string& text, Symbol** storage = nullptr)
    {
        const QORL::expression_t e = parse(text);
        // Read after parsing and before emitting, so that earlier blocks of the same test stay out
        // of the result.
        const int32_t start = program().label();
        Symbol* result = compiler->emitExpression(e);
        // The result is passed on even when it is null: a null symbol means that the code leaves a
        // value, a symbol that it leaves the address of that storage.
        if (storage != nullptr) {
            *storage = result;
        }
        return codeFrom(start);
    }
};

TEST_F(EmitTest, EmptyAndSingletonQuantifierRanges)
{
    using V = std::vector<int32_t>;
    // With 3 above 2 the range has no values, so the body is not emitted and the result is the
    // neutral value: 1 for forall, 0 for exists and for sum.
    EXPECT_EQ(emitted("forall (i : int[3,2]) i == 1"), (V{op(Opcode::push), 1}));
    EXPECT_EQ(emitted("exists (i : int[3,2]) i == 1"), (V{op(Opcode::push), 0}));
    EXPECT_EQ(emitted("sum (i : int[3,2]) i"), (V{op(Opcode::push), 0}));

    // Body for 2, a jmp over a push 0 that no jump reaches.
    const int32_t start = program().label();
    // Words 0 to 4 compute 2 == 2, words 5 and 6 are the jump and words 7 and 8 the push 0, so the
    // end lies at start + 9. With one value the body's own result is the answer and needs no test.
    const V code = emitted("forall (i : int[2,2]) i == 2");
    EXPECT_EQ(code, (V{op(Opcode::push), 2, op(Opcode::push), 2, op(Opcode::eq), op(Opcode::jmp), start + 9,
                       op(Opcode::push), 0}));
}

TEST_F(EmitTest, ForallJumpsToTheZeroAndExistsToTheOne)
{
    const int32_t start = program().label();
    // The first body with its not_ and jmpz takes words 0 to 7, the second with its jmp words 8 to
    // 14, so T is 15 and the end T + 2. The not_ turns a true body into zero, which makes jmpz
    // leave early; the last body's value is already the result.
    const std::vector<int32_t> code = emitted("exists (i : int[0,1]) i == 1");
    // body(0) not jmpz T; body(1) jmp END; T: push 1; END:
    const int32_t t = start + 15;
    EXPECT_EQ(code, (std::vector<int32_t>{op(Opcode::push), 0, op(Opcode::push), 1, op(Opcode::eq), op(Opcode::not_),
                                          op(Opcode::jmpz), t, op(Opcode::push), 1, op(Opcode::push), 1, op(Opcode::eq),
                                          op(Opcode::jmp), t + 2, op(Opcode::push), 1}));
}

TEST_F(EmitTest, ArrayIndexShiftsByTheLowerBound)
{
    Symbol& array = layoutArray("a", 3, 5);
    const int32_t base = array.getAbsoluteOffset();
    Symbol* storage = nullptr;
    // The code adds the negated lower bound, -3, to the index before the array operation. The
    // operands are the element count 5 - 3 + 1 = 3, then 1, then the lower bound 3. The index 1
    // lies outside 3..5, which does not matter because this code is compared and not run.
    EXPECT_EQ(emitted("a[1]", &storage),
              (std::vector<int32_t>{op(Opcode::push), base, op(Opcode::push), 1, op(Opcode::push), -3, op(Opcode::plus),
                                    op(Opcode::array), 3, 1, 3}));
    EXPECT_EQ(storage, array.children.front().get());

    // The emitter reads the bounds from the symbol on each call, so the count becomes 9 - 0 + 1 =
    // 10. A lower bound of 0 still gets its push and plus.
    array.arrayLower = 0;
    array.arrayUpper = 9;
    EXPECT_EQ(emitted("a[1]"), (std::vector<int32_t>{op(Opcode::push), base, op(Opcode::push), 1, op(Opcode::push), 0,
                                                     op(Opcode::plus), op(Opcode::array), 10, 1, 0}));
}

TEST_F(EmitTest, RecordEqualityComparesEveryCell)
{
    const int32_t rAt = layoutRecord("r").getAbsoluteOffset();
    const int32_t sAt = layoutRecord("s").getAbsoluteOffset();
    using V = std::vector<int32_t>;
    EXPECT_EQ(emitted("r == s"), (V{op(Opcode::push), rAt, op(Opcode::push), sAt, op(Opcode::compareN), 4}));
    EXPECT_EQ(emitted("r != s"),
              (V{op(Opcode::push), rAt, op(Opcode::push), sAt, op(Opcode::compareN), 4, op(Opcode::not_)}));
    // A field is the record's address plus the field's offset.
    Symbol* storage = nullptr;
    EXPECT_EQ(emitted("s.f3", &storage), (V{op(Opcode::push), sAt, op(Opcode::push), 2, op(Opcode::plus)}));
    EXPECT_EQ(storage->name, "f3");
}

TEST_F(EmitTest, ConditionalLoadsWhereOnlyOneBranchIsStorage)
{
    layoutInt("c");
    const int32_t vAt = layoutInt("v").getAbsoluteOffset();
    const int32_t wAt = layoutInt("w").getAbsoluteOffset();
    const int32_t cAt = global("c").getAbsoluteOffset();
    using V = std::vector<int32_t>;

    const int32_t start = program().label();
    Symbol* storage = nullptr;
    // c; jmpz ELSE; v; the three reserved words; ELSE: 5. The then-branch is storage, so the
    // reserved words become load, jmp END.
    EXPECT_EQ(emitted("c ? v : 5", &storage),
              (V{op(Opcode::push), cAt, op(Opcode::loadN), 1, op(Opcode::jmpz), start + 11, op(Opcode::push), vAt,
                 op(Opcode::load), op(Opcode::jmp), start + 13, op(Opcode::push), 5}));
    EXPECT_EQ(storage, nullptr);

    // Here the else-branch is the storage and ends with its own load, which moves the end to 14.
    // The then-branch is already a value, so the reserved words hold the jmp and its target, and a
    // nop fills the third to keep ELSE at 11.
    const int32_t second = program().label();
    EXPECT_EQ(emitted("c ? 5 : v", &storage),
              (V{op(Opcode::push), cAt, op(Opcode::loadN), 1, op(Opcode::jmpz), second + 11, op(Opcode::push), 5,
                 op(Opcode::jmp), second + 14, op(Opcode::nop), op(Opcode::push), vAt, op(Opcode::load)}));
    EXPECT_EQ(storage, nullptr);

    emitted("c ? v : w", &storage);
    // With storage on both sides the result still counts as storage: the code leaves one of two
    // addresses, and the symbol of the then-branch stands for both.
    EXPECT_EQ(storage, &global("v"));
    (void)wAt;
}

TEST_F(EmitTest, ConditionalRunsTheChosenBranch)
{
    layoutConstant("c", 0);
    layoutConstant("v", 7);
    layoutConstant("w", 9);
    for (const auto& [text, value] : std::vector<std::pair<std::string, int32_t>>{
             {"c ? v : 5", 5}, {"!c ? v : 5", 7}, {"c ? 5 : w", 9}, {"(c ? v : w) + 1", 10}}) {
        EXPECT_EQ(compiler->evaluate(parse(text)), value) << text;
    }
}

TEST_F(EmitTest, MixedChainsConvertWhereIntegersMeetDoubles)
{
    // A double constant takes two words after doublePush, the low half first. The low half is 0
    // for 1.0, 2.0 and 3.0, and the high halves are 0x3ff00000, 0x40000000 and 0x40080000, written
    // here in decimal.
    const int32_t dAt = layoutDouble("d").getAbsoluteOffset();
    using V = std::vector<int32_t>;
    // (1 + 2) + d: the integer sum, then its conversion, then the double.
    EXPECT_EQ(emitted("1 + 2 + d"),
              (V{op(Opcode::push), 1, op(Opcode::push), 2, op(Opcode::plus), op(Opcode::int2Double), op(Opcode::push),
                 dAt, op(Opcode::doubleLoadN), 1, op(Opcode::doublePlus)}));
    // (d + 1) + 2: every constant pushed as a double.
    EXPECT_EQ(emitted("d + 1 + 2"),
              (V{op(Opcode::push), dAt, op(Opcode::doubleLoadN), 1, op(Opcode::doublePush), 0, 1072693248,
                 op(Opcode::doublePlus), op(Opcode::doublePush), 0, 1073741824, op(Opcode::doublePlus)}));
    // 3 > d compiles as not (3 <= d).
    EXPECT_EQ(emitted("3 > d"), (V{op(Opcode::doublePush), 0, 1074266112, op(Opcode::push), dAt,
                                   op(Opcode::doubleLoadN), 1, op(Opcode::doubleLE), op(Opcode::not_)}));
}

// The operation that closes each arithmetic expression: the double form where an operand is a
// double, the integer form otherwise, and pow by an integer exponent kept apart.
TEST_F(EmitTest, ArithmeticClosesWithTheOperationOfItsOperandTypes)
{
    layoutDouble("d");
    layoutDouble("e");
    layoutInt("v");
    struct Case
    {
        const char* text;
        Opcode last;
    };
    for (const Case& c :
         {Case{"d * e", Opcode::doubleMul}, Case{"d * 2", Opcode::doubleMul}, Case{"d + e", Opcode::doublePlus},
          Case{"d / e", Opcode::doubleDiv}, Case{"v * v", Opcode::mult}, Case{"v / 2", Opcode::div},
          Case{"sqrt(2.0)", Opcode::doubleSqrt}, Case{"abs(v)", Opcode::abs}, Case{"pow(d, 2)", Opcode::doublePowInt},
          Case{"pow(d, e)", Opcode::doublePow}, Case{"fmax(d, e)", Opcode::doubleFMax}}) {
        const std::vector<int32_t> code = emitted(c.text);
        ASSERT_FALSE(code.empty()) << c.text;
        // Operands are emitted before their operation, and none of these operations has operand
        // words after it, so the last word is the operation itself.
        EXPECT_EQ(code.back(), op(c.last)) << c.text;
    }
}

TEST_F(EmitTest, SynchronisationsYieldSignedChannelNumbers)
{
    Symbol& channel = layoutConstant("ch", 4);
    const QORL::expression_t identifier = QORL::expression_t::createIdentifier(channel.symbol, QORL::position_t{});
    // The second argument picks the direction: 1 for sending, 0 for receiving. Channel 4 becomes 4
    // for the sender and -4 for the receiver, so one integer carries both the channel and the
    // direction.
    const QORL::expression_t send = QORL::expression_t::createSync(identifier, 1, QORL::position_t{});
    const QORL::expression_t receive = QORL::expression_t::createSync(identifier, 0, QORL::position_t{});
    EXPECT_EQ(compiler->compileExpression(send)->evaluate(globalEvaluationContext), 4);
    EXPECT_EQ(compiler->compileExpression(receive)->evaluate(globalEvaluationContext), -4);
}

TEST_F(EmitTest, InitialiserListsMustMatchTheArraySize)
{
    layoutArray("a", 0, 2);
    const QORL::type_t arrayType = global("a").type;
    const QORL::position_t at{10, 20};
    const auto list = [&](std::vector<QORL::expression_t> elements) {
        return QORL::expression_t::createNary(QORL::LIST, std::move(elements), at, arrayType);
    };
    const auto constant = [](int32_t v) { return QORL::expression_t::createConstant(v, QORL::position_t{}); };
    try {
        compiler->emitExpression(list({constant(1), constant(2)}));
        FAIL() << "no error";
    } catch (const CompileError& error) {
        EXPECT_STREQ(error.what(), "$Wrong_number_of_elements_in_array_initialiser");
        EXPECT_EQ(error.getPosition(), at);
    }
    // Taken only now, so that anything emitted before the refusal stays out of the comparison.
    const int32_t start = program().label();
    EXPECT_EQ(compiler->emitExpression(list({constant(1), constant(2), constant(3)})), nullptr);
    EXPECT_EQ(codeFrom(start), (std::vector<int32_t>{op(Opcode::push), 1, op(Opcode::push), 2, op(Opcode::push), 3}));
}

TEST_F(EmitTest, KindsWithoutCodeAreRefusedAtTheirPosition)
{
    const QORL::position_t at{3, 9};
    const QORL::type_t integer = QORL::type_t::createPrimitive(QORL::INT);
    // The operands carry a default position, so the check against 3, 9 holds only if the error
    // takes the position of the refused node itself.
    const QORL::expression_t two = QORL::expression_t::createConstant(2, QORL::position_t{});
    const std::vector<QORL::expression_t> refused = {
        QORL::expression_t::createBinary(QORL::POWER, two, two, at, integer),
        QORL::expression_t::createDeadlock(at),
        QORL::expression_t::createUnary(QORL::ISNAN, QORL::expression_t::createDouble(1.0, {}), at,
                                        QORL::type_t::createPrimitive(QORL::BOOL)),
    };
    for (const QORL::expression_t& e : refused) {
        try {
            compiler->emitExpression(e);
            ADD_FAILURE() << "no error for kind " << e.getKind();
        } catch (const CompileError& error) {
            EXPECT_STREQ(error.what(), "$Cannot_build_expression");
            EXPECT_EQ(error.getPosition(), at);
        }
    }
}

TEST_F(EmitTest, InternalFaultsAreBugs)
{
    // A template local is not visible from the global scope.
    QORL::symbol_t local;
    ASSERT_TRUE(doc.templates.front().frame.resolve("local", local));
    EXPECT_THROW(compiler->emitExpression(QORL::expression_t::createIdentifier(local, {})), Bug);
    // A declaration without cells has nothing to address.
    global("v").size = 0;
    EXPECT_THROW(compiler->emitExpression(parse("v")), Bug);
    // No process of the system carries the name.
    const QORL::expression_t process = QORL::expression_t::createIdentifier(global("v").symbol, {});
    const QORL::expression_t location =
        QORL::expression_t::createDot(process, 0x7fffffff, {}, QORL::type_t::createPrimitive(QORL::LOCATION_EXPR));
    EXPECT_THROW(compiler->emitExpression(location), Bug);
    EXPECT_THROW(compiler->emitReference(parse("1 + 2")), Bug);
    EXPECT_THROW(mathOpcode(QORL::PLUS), Bug);
    // ISNAN has an opcode in this table although emitExpression refuses the kind, so an answer
    // from mathOpcode does not mean that the expression can be emitted.
    EXPECT_EQ(mathOpcode(QORL::ISNAN), Opcode::doubleIsNaN);
}

TEST_F(EmitTest, DoubleValuedAndClockReferenceTests)
{
    const QORL::expression_t d = parse("d");
    EXPECT_TRUE(isDoubleValued(d));
    EXPECT_FALSE(isClockReference(d));
    EXPECT_FALSE(isDoubleValued(parse("v + 1")));
    const QORL::symbol_t symbol = global("v").symbol;
    const QORL::expression_t body = parse("v * v + 1");
    // Both occurrences of v are replaced in a new tree. The body itself stays unchanged, so it can
    // be used again for another value.
    EXPECT_EQ(substituteConstant(body, symbol, 3).toString(), "3 * 3 + 1");
    EXPECT_EQ(body.toString(), "v * v + 1");
    EXPECT_TRUE(substituteConstant(QORL::expression_t(), symbol, 3).empty());
}

}  // namespace
