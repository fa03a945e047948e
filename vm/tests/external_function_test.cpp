// External library functions: preparing a declared function (type mapping and the compile
// errors of types that cannot cross the call) and calling it through the interpreter's
// ecall on the functions of the fixture library (ffi_fixture_library.cpp): arguments out of
// variables, results into the variable the return variable names, references and arrays
// written back.
#include "program_testing.h"

#include "model/exceptions.h"
#include "model/variable.h"
#include "modeldoc/shared_library.h"
#include "tests/support/paths.h"
#include "vm/ffi_function.h"
#include "vm/program_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using QORL::expression_t;
using QORL::position_t;
using QORL::type_t;
using vm_testing::ProgramBench;

// Each ExternalCalls bench opens its library from this path and then looks up functions and
// globals in it by symbol name, so a renamed fixture symbol is noticed at run time, not when this
// is built.
const std::string fixturePath = tolmar_test::binaryPath("vm/ffi_fixture/libtolmar_ffi_fixture.so");

// Array bounds are constants here; the fake counts the evaluations.
class FakeCompiler : public ProgramCompiler
{
public:
    // Lets a test check that preparing a function evaluates an array's bounds once each: one array
    // type costs two evaluations.
    int evaluations = 0;

    int32_t evaluate(const expression_t& expression) override
    {
        // The value is read straight out of the expression, so the bounds given to the type
        // helpers must be constant nodes, as arrayOf and intType make them.
        ++evaluations;
        return expression.getValue();
    }
    // Preparing a function needs integer bounds only. Throwing here and in spawn turns an
    // unexpected use into a test failure instead of a made-up value.
    double evaluateDouble(const expression_t&) override { throw Bug("not used"); }
    void spawn(int32_t, const std::vector<int32_t>&, EvaluationContext&, position_t) override { throw Bug("not used"); }
};

// ---- Types as the parser builds them, each at a position of its own.
uint32_t nextPosition = 1000;

// Successive ranges are 10 apart and 5 long, for example 1010 to 1015 and then 1020 to 1025, so no
// two overlap and a reported position identifies one type. Calls nested in one argument list may
// run in any order, so tests should ask a type for its position and not work out the number.
position_t fresh()
{
    nextPosition += 10;
    return position_t(nextPosition, nextPosition + 5);
}

type_t primitive(QORL::kind_t kind)
{
    return type_t::createPrimitive(kind, fresh());
}

// The bounds have empty positions; only the primitive and the range take one from fresh(). Values
// beyond 16 bits do not fit this type, though the variables passed for it may be wider.
type_t intType()
{
    return type_t::createRange(type_t::createPrimitive(QORL::INT, fresh()), expression_t::createConstant(-32768, {}),
                               expression_t::createConstant(32767, {}), fresh());
}

type_t ref(const type_t& type)
{
    return type.createPrefix(QORL::REF, fresh());
}

type_t constant(const type_t& type)
{
    return type.createPrefix(QORL::CONSTANT, fresh());
}

// Both bounds are inclusive: 0 and 3 declare four elements, 1 and 5 declare five. They stay
// expressions until FFIFunction has them evaluated by the compiler it is given.
type_t arrayOf(const type_t& element, int32_t lower, int32_t upper)
{
    const type_t size =
        type_t::createRange(type_t::createPrimitive(QORL::INT, fresh()), expression_t::createConstant(lower, {}),
                            expression_t::createConstant(upper, {}), fresh());
    return type_t::createArray(element, size, fresh());
}

// Labels are generated as f0, f1 and so on, one per field, because the record needs as many labels
// as fields. An empty list makes a record without fields, which the error cases use.
type_t record(const std::vector<type_t>& fields)
{
    std::vector<std::string> labels;
    for (size_t i = 0; i < fields.size(); ++i) {
        labels.push_back("f" + std::to_string(i));
    }
    return type_t::createRecord(fields, labels, fresh());
}

type_t stringType()
{
    return constant(primitive(QORL::STRING));
}

// The parameter names are empty strings, one per parameter; the tests identify parameters by
// index.
type_t function(const type_t& result, const std::vector<type_t>& parameters)
{
    return type_t::createExternalFunction(result, parameters, std::vector<std::string>(parameters.size()), fresh());
}

// The variables the calls use: arguments, parameter variables, targets and arrays.
struct CallVariables
{
    Variable* n = nullptr;  // int argument
    Variable* x = nullptr;  // double argument
    Variable* intTarget = nullptr;
    Variable* fpTarget = nullptr;
    Variable* low = nullptr;  // low, high: a pair of full-range ints
    Variable* high = nullptr;
    std::vector<Variable*> flags;      // four ints in [-10, 10]
    Variable* counter = nullptr;       // [0, 100]
    Variable* fp = nullptr;            // declared just before the constants
    std::vector<Variable*> constants;  // 1..5, constant
    std::vector<Variable*> numbers;    // five ints, writable
    std::vector<Variable*> pairs;      // two records of two ints
    Variable* text = nullptr;          // a string number
    Variable* channel = nullptr;       // a channel code
    std::vector<Variable*> parameter;  // parameter variables p0..p2
    Variable* returnVariable = nullptr;
    std::shared_ptr<Variable> returnShared;
};

// The order of the bases matters. CallVariables must be constructed before ProgramBench, whose
// constructor argument fills in its pointers; the other way round, the default initialisers would
// reset them to null afterwards. The members library and compiler do not exist yet while that
// callback runs, so it must not touch them.
struct ExternalCalls : CallVariables, ProgramBench
{
    QORL::SharedLibrary library{fixturePath.c_str()};
    FakeCompiler compiler;

    // The order of creation is part of the fixture: arrays and records are reached from the
    // variable of one element through its neighbours, so variables that form one must be made one
    // after the other. Insert new variables between groups, not inside one.
    ExternalCalls()
        : ProgramBench([this](System& s) {
              constexpr int32_t lowest = INT32_MIN;
              constexpr int32_t highest = INT32_MAX;
              n = s.makeStateVariable("n", -100000, 100000, 0, false).get();
              x = s.makeFPVariable("x", false, 0.0).get();
              intTarget = s.makeStateVariable("intTarget", -100000, 100000, 0, false).get();
              fpTarget = s.makeFPVariable("fpTarget", false, 0.0).get();
              // low must come directly before high: a pointer result is stored from low onwards,
              // and a pointer argument is found from high backwards. The full int range is needed
              // because half of a pointer can be any 32-bit pattern.
              low = s.makeStateVariable("low", lowest, highest, 0, false).get();
              high = s.makeStateVariable("high", lowest, highest, 0, false).get();
              for (int i = 0; i < 4; ++i) {
                  flags.push_back(s.makeStateVariable("flag" + std::to_string(i), -10, 10, 0, false).get());
              }
              // counter, fp and the five constants form one run. The test of constant elements
              // starts an array of five at counter, so it covers an int, a double and the
              // constants 1, 2 and 3.
              counter = s.makeStateVariable("counter", 0, 100, 0, false).get();
              fp = s.makeFPVariable("fp", false, 0.0).get();
              for (int i = 1; i <= 5; ++i) {
                  constants.push_back(s.makeConstantVariable(i, false).get());
              }
              for (int i = 0; i < 5; ++i) {
                  numbers.push_back(s.makeStateVariable("k" + std::to_string(i), 0, 1000, 0, false).get());
              }
              // Four variables make two records of two ints; there is no variable for a record
              // itself.
              for (int i = 0; i < 4; ++i) {
                  pairs.push_back(s.makeStateVariable("r" + std::to_string(i), lowest, highest, 0, false).get());
              }
              text = s.makeStateVariable("text", 0, 10, 0, false).get();
              channel = s.makeStateVariable("channel", -10, 10, 0, false).get();
              for (int i = 0; i < 3; ++i) {
                  parameter.push_back(s.makeStateVariable("p" + std::to_string(i), lowest, highest, 0, false).get());
              }
              // This variable holds the index of the variable that receives a result, not the
              // result, hence the lower bound 0. It is kept as a shared pointer because import
              // hands it to each prepared function.
              returnShared = s.makeSystemMetaVariable("return", true, 0, highest, 0, false);
              returnVariable = returnShared.get();
              // A recognisable position, which the string result test expects in the error raised
              // for the return variable.
              returnVariable->position = position_t(7, 8);
              // A string variable holds an index into this table: 0 is "alpha" and 1 is "beta
              // gamma".
              s.compilerLayout().strings = {"alpha", "beta gamma"};
          })
    {
    }

    int32_t value(Variable* v) { return v->getValue(*context); }
    std::vector<int32_t> values(const std::vector<Variable*>& variables)
    {
        std::vector<int32_t> result;
        for (Variable* v : variables) {
            result.push_back(value(v));
        }
        return result;
    }
    double doubleValue(Variable* v) { return v->getDoubleValue(*context, nullptr); }
    // A store that is refused fails the test, but the fatal assertion only leaves this helper; the
    // test body carries on with the old value.
    void set(Variable* v, int32_t a) { ASSERT_TRUE(v->setValue(*context, a)); }
    void setDouble(Variable* v, double a) { v->setDoubleValue(*context, nullptr, a); }

    // T has to match the type the fixture library declares, since nothing checks the cast. For an
    // array global, T is the element type and the result refers to the first element, so its
    // address is the start of the array.
    template <typename T>
    T& global(const char* name)
    {
        return *static_cast<T*>(library.lookup(name));
    }

    // Prepares the named library function with the declared type; parameter i is passed in
    // arguments[i] (parameter variable i by default), the result goes to target. Returns the
    // index of the variable that holds the function's id.
    int32_t import(const char* name, const type_t& type, Variable* target = nullptr,
                   const std::vector<Variable*>& arguments = {})
    {
        // The type is checked and converted in this constructor, so an unsupported parameter
        // throws here, before anything is added to the program.
        auto ffi = std::make_unique<FFIFunction>(type, library.lookup(name), compiler);
        // There are three default parameter variables, so a function with more parameters needs
        // explicit arguments for those after the third.
        for (uint64_t i = 0; i < ffi->parameterCount; ++i) {
            ffi->parameters[i].variable = i < arguments.size() ? arguments[i] : parameter[i];
        }
        ffi->returnVariable = returnShared;
        // The target is set now, not at the call, and the return variable is shared. A later
        // import with another target therefore redirects functions imported earlier, and a test
        // that mixes targets must set the variable again before calling.
        if (target != nullptr) {
            set(returnVariable, target->index);
        }
        // The program takes ownership of the function. Its id is wrapped in a constant variable
        // because ecall finds the function through a variable index on the stack, which is what
        // call() pushes.
        const int32_t id = program->addExternalFunction(std::move(ffi));
        return h.system->makeConstantVariable(id, false)->index;
    }

    // Emits push f, ecall, halt and runs it; returns the ecall's address.
    uint32_t call(int32_t functionId)
    {
        // The block is appended at the end of the code, so repeated calls run separate copies. If
        // ecall throws, no address is returned; a test can still find the instruction two words
        // from the end, just before halt.
        const auto entry = static_cast<uint32_t>(program->code.size());
        emit(Opcode::push, {functionId});
        const uint32_t ecall = emit(Opcode::ecall);
        emit(Opcode::halt);
        EXPECT_EQ(program->execute(*context, entry), 0);
        return ecall;
    }
};

TEST(ExternalFunctionCall, IntAndDoubleInDoubleOutTruncatedThenDouble)
{
    ExternalCalls t;
    const type_t type = function(primitive(QORL::DOUBLE), {intType(), primitive(QORL::DOUBLE)});
    // The same native function is prepared twice, as the conversion of the result depends on the
    // target variable and not on the declared type. After both imports the return variable names
    // fpTarget.
    const int32_t intResult = t.import("ffi_multiply", type, t.intTarget, {t.n, t.x});
    const int32_t fpResult = t.import("ffi_multiply", type, t.fpTarget, {t.n, t.x});
    t.set(t.n, -3);
    t.setDouble(t.x, 2.5);

    // Points the result back at intTarget, since the second import moved it. The product -3 * 2.5
    // = -7.5 is cut towards zero, giving -7 and not -8.
    t.set(t.returnVariable, t.intTarget->index);
    t.call(intResult);
    EXPECT_EQ(t.global<int>("fixture_last_int"), -3);
    EXPECT_EQ(t.global<double>("fixture_last_double"), 2.5);
    EXPECT_EQ(t.value(t.intTarget), -7);

    t.set(t.returnVariable, t.fpTarget->index);
    t.call(fpResult);
    EXPECT_EQ(t.doubleValue(t.fpTarget), -7.5);
}

TEST(ExternalFunctionCall, BoolResultAndVoidFunctionWithoutParameters)
{
    ExternalCalls t;
    const int32_t isOdd = t.import("ffi_is_odd", function(primitive(QORL::BOOL), {intType()}), t.n);
    t.set(t.parameter[0], 7);
    t.call(isOdd);
    EXPECT_EQ(t.value(t.n), 1);
    t.set(t.parameter[0], -4);
    t.call(isOdd);
    EXPECT_EQ(t.value(t.n), 0);

    // Cleared first so that the count of 2 comes from the two calls below alone.
    t.global<int>("fixture_ticks") = 0;
    const int32_t tick = t.import("ffi_tick", function(primitive(QORL::VOID_TYPE), {}));
    t.call(tick);
    t.call(tick);
    EXPECT_EQ(t.global<int>("fixture_ticks"), 2);
}

TEST(ExternalFunctionCall, BoolArrayByReferenceCrossesAsBytesAndComesBackElementByElement)
{
    ExternalCalls t;
    const int32_t flip =
        t.import("ffi_flip_flags", function(primitive(QORL::VOID_TYPE), {ref(arrayOf(primitive(QORL::BOOL), 0, 3))}));
    // For a reference, the parameter variable holds the index of the variable referred to; for an
    // array, that of its first element.
    t.set(t.parameter[0], t.flags[0]->index);
    // The flags are now 0, 7, -1, 0. Any nonzero value crosses as the byte 1, so the library sees
    // 0, 1, 1, 0 and its negation 1, 0, 0, 1 is stored back.
    t.set(t.flags[1], 7);
    t.set(t.flags[2], -1);
    t.call(flip);
    const unsigned char* bytes = &t.global<unsigned char>("fixture_last_bytes");
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0, 1, 1, 0}));
    EXPECT_EQ(t.values(t.flags), (std::vector<int32_t>{1, 0, 0, 1}));
}

TEST(ExternalFunctionCall, ReferencesPassStagingSlotsWhoseValuesReachTheVariables)
{
    ExternalCalls t;
    const int32_t addTen = t.import("ffi_add_ten", function(primitive(QORL::VOID_TYPE), {ref(intType())}));
    const int32_t halve = t.import("ffi_halve", function(primitive(QORL::VOID_TYPE), {ref(primitive(QORL::DOUBLE))}));
    t.set(t.counter, 31);
    t.set(t.parameter[0], t.counter->index);
    t.call(addTen);
    EXPECT_EQ(t.value(t.counter), 41);

    t.setDouble(t.fp, 5.0);
    t.set(t.parameter[0], t.fp->index);
    t.call(halve);
    EXPECT_EQ(t.doubleValue(t.fp), 2.5);

    // The written value is range-checked as a store is, and reported at the call.
    t.set(t.counter, 95);
    t.set(t.parameter[0], t.counter->index);
    try {
        // The library computes 95 + 10 = 105 without complaint; the error arises when that value
        // is stored into counter, whose maximum is 100.
        const uint32_t ecall = t.call(addTen);
        ADD_FAILURE() << "no error at " << ecall;
    } catch (const CannotEvaluateExpression& error) {
        EXPECT_STREQ(error.what(), "Assignment of value '105' to variable 'counter' is out of range");
        EXPECT_EQ(error.getPosition(), vm_testing::positionOf(t.program->code.size() - 2));
    }
    // The native function changed only the staging slot, so the refused store leaves the variable
    // at its old value.
    EXPECT_EQ(t.value(t.counter), 95);
}

TEST(ExternalFunctionCall, ArraysByReferenceCountTheirRangeAndConstantOnesAreNotWrittenBack)
{
    ExternalCalls t;
    // Declared [1, 5]: five elements.
    const type_t fiveInts = ref(arrayOf(intType(), 1, 5));
    const int32_t sum = t.import("ffi_sum_five_and_scribble", function(intType(), {fiveInts}), t.n);
    // One evaluation for each bound, made during import; the calls below work with the stored
    // element count.
    EXPECT_EQ(t.compiler.evaluations, 2);
    EXPECT_EQ(t.program->externalFunctions[0]->parameters[0].slots[0].int64, 5);

    t.set(t.parameter[0], t.constants[0]->index);
    t.call(sum);
    EXPECT_EQ(t.value(t.n), 15);
    EXPECT_EQ(t.values(t.constants), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // The copy back stops at the first constant element: counter and fp (declared just
    // before the constants) take the scribbled values, the constants keep theirs.
    t.set(t.counter, 4);
    // The element type is int, so 5.75 crosses as 5 and the sum is 4 + 5 + 1 + 2 + 3 = 15.
    t.setDouble(t.fp, 5.75);
    t.set(t.parameter[0], t.counter->index);
    t.call(sum);
    EXPECT_EQ(t.value(t.n), 4 + 5 + 1 + 2 + 3);
    EXPECT_EQ(t.value(t.counter), 99);
    EXPECT_EQ(t.doubleValue(t.fp), 99.0);
    EXPECT_EQ(t.values(t.constants), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // The elements are 0, 10, 20, 30 and 40, which sum to 100. All five are writable, so all of
    // them take the scribbled 99.
    for (int i = 0; i < 5; ++i) {
        t.set(t.numbers[i], 10 * i);
    }
    t.set(t.parameter[0], t.numbers[0]->index);
    t.call(sum);
    EXPECT_EQ(t.value(t.n), 100);
    EXPECT_EQ(t.values(t.numbers), std::vector<int32_t>(5, 99));
}

TEST(ExternalFunctionCall, RecordArrayElementsArePairsOfVariables)
{
    ExternalCalls t;
    const type_t pairsType = ref(arrayOf(record({intType(), intType()}), 0, 1));
    const int32_t swap = t.import("ffi_swap_halves", function(primitive(QORL::VOID_TYPE), {pairsType}));
    for (int i = 0; i < 4; ++i) {
        t.set(t.pairs[i], i + 1);
    }
    t.set(t.parameter[0], t.pairs[0]->index);
    t.call(swap);
    EXPECT_EQ(t.values(t.pairs), (std::vector<int32_t>{2, 1, 4, 3}));
}

TEST(ExternalFunctionCall, RecordsStandForPointersInBothDirections)
{
    ExternalCalls t;
    const type_t pointer = record({intType(), intType()});
    // The low half of the 64-bit result goes to the target and the high half to the variable after
    // it. 0xfedcba98 does not fit a positive int32_t, so low reads as negative and is compared as
    // unsigned.
    const int32_t make = t.import("ffi_make_pointer", function(pointer, {}), t.low);
    t.call(make);
    EXPECT_EQ(static_cast<uint32_t>(t.value(t.low)), 0xfedcba98u);
    EXPECT_EQ(static_cast<uint32_t>(t.value(t.high)), 0x12345678u);

    // By value: the variable before the parameter's variable is the low half.
    const int32_t take =
        t.import("ffi_take_pointer", function(intType(), {record({intType(), intType()})}), t.n, {t.high});
    // The pointer is put together as high * 2^32 + low, here 0x00000007 followed by 0x0badcafe.
    t.set(t.low, 0x0badcafe);
    t.set(t.high, 0x7);
    t.call(take);
    EXPECT_EQ(t.global<uint64_t>("fixture_last_pointer"), 0x00000007'0badcafeu);
    EXPECT_EQ(t.value(t.low), 0x0badcafe);
}

TEST(ExternalFunctionCall, StringAndChannelReferencesPassTheirTexts)
{
    ExternalCalls t;
    const int32_t byString = t.import("ffi_text_length", function(intType(), {ref(stringType())}), t.n);
    t.set(t.text, 1);
    t.set(t.parameter[0], t.text->index);
    t.call(byString);
    EXPECT_STREQ(&t.global<char>("fixture_last_text"), "beta gamma");
    EXPECT_EQ(t.value(t.n), 10);

    const type_t broadcast = primitive(QORL::CHANNEL).createPrefix(QORL::BROADCAST, fresh());
    const int32_t byChannel = t.import("ffi_text_length", function(intType(), {ref(broadcast)}), t.n);
    // A receiving code names the channel as well: |-2| is "go".
    t.set(t.channel, -2);
    t.set(t.parameter[0], t.channel->index);
    t.call(byChannel);
    EXPECT_STREQ(&t.global<char>("fixture_last_text"), "go");
    // Passing the name does not store anything back: the code keeps its sign.
    EXPECT_EQ(t.value(t.channel), -2);
}

TEST(ExternalFunctionCall, StringResultFailsAtTheReturnVariableBeforeTheCall)
{
    ExternalCalls t;
    t.global<int>("fixture_ticks") = 0;
    // Preparing a function that returns a string succeeds, which is why this line is outside the
    // try block; the error comes from ecall. The tick count of 0 at the end shows that the native
    // function was not entered.
    const int32_t tick = t.import("ffi_tick", function(stringType(), {}), t.n);
    try {
        t.call(tick);
        ADD_FAILURE() << "no error";
    } catch (const CompileError& error) {
        EXPECT_STREQ(error.what(), "Return type from external function is not supported");
        EXPECT_EQ(error.getPosition(), position_t(7, 8));
    }
    EXPECT_EQ(t.global<int>("fixture_ticks"), 0);
}

// A by-value string or channel converts nothing into its slot: it passes zero.
TEST(ExternalFunctionCall, ByValueStringAndChannelSlotsAreZero)
{
    FakeCompiler compiler;
    // The function address can be null because this test only prepares the function and does not
    // call it.
    FFIFunction ffi(function(primitive(QORL::VOID_TYPE), {stringType(), primitive(QORL::CHANNEL)}), nullptr, compiler);
    ASSERT_EQ(ffi.parameterCount, 2u);
    for (const FFIFunction::Parameter& parameter : ffi.parameters) {
        EXPECT_EQ(parameter.slots[0].raw, 0u);
        EXPECT_EQ(parameter.variable, nullptr);
    }
    EXPECT_EQ(ffi.argumentTypes[0], &ffi_type_sint8);
    // The argument array points into the parameters' own slots, so a value written to a slot is
    // what the call passes. The parameters must therefore stay where they are in memory once the
    // function is prepared.
    EXPECT_EQ(ffi.argumentValues[1], &ffi.parameters[1].slots[0]);
}

TEST(ExternalFunctionTypes, KindsMapToLibffiTypes)
{
    const struct
    {
        const char* name;
        type_t type;
        ffi_type* expected;
    } cases[] = {
        {"void", primitive(QORL::VOID_TYPE), &ffi_type_void},
        {"const int", constant(primitive(QORL::INT)), &ffi_type_sint32},
        {"int range", intType(), &ffi_type_sint32},
        {"bool", primitive(QORL::BOOL), &ffi_type_uint8},
        {"clock", primitive(QORL::CLOCK), &ffi_type_double},
        {"named double", primitive(QORL::DOUBLE).createLabel("real", fresh()), &ffi_type_double},
        {"string", stringType(), &ffi_type_sint8},
        {"record of two", record({intType(), intType()}), &ffi_type_pointer},
        {"record of three doubles", record({primitive(QORL::DOUBLE), primitive(QORL::DOUBLE), intType()}),
         &ffi_type_pointer},
        {"ref int", ref(intType()), &ffi_type_pointer},
        {"ref const string", ref(stringType()), &ffi_type_pointer},
        {"ref array", ref(arrayOf(intType(), 0, 2)), &ffi_type_pointer},
        {"ref const array", ref(constant(arrayOf(intType(), 0, 2))), &ffi_type_pointer},
    };
    for (const auto& c : cases) {
        // Compares addresses: libffi describes its basic types by global objects, so the mapping
        // has to return those very objects.
        EXPECT_EQ(FFIFunction::ffiType(c.type), c.expected) << c.name;
    }
}

TEST(ExternalFunctionTypes, UnsupportedDeclarationsAreCompileErrorsAtTheirTypes)
{
    const char* const recordMessage = "Records are currently used for external pointers - thus must have one "
                                      "integer-field for 32 bit platform, two for a 64 bit platform.";
    const type_t voidType = primitive(QORL::VOID_TYPE);
    // Types whose position is expected in an error are named, so that the table below can ask the
    // same object for it. Building one again would give it a new position.
    const type_t byValueArray = arrayOf(intType(), 0, 3);
    const type_t recordReference = ref(record({intType(), intType()}));
    const type_t oneField = record({intType()});
    const type_t noField = record({});
    const type_t threeInts = record({intType(), intType(), intType()});
    const type_t urgent = primitive(QORL::CHANNEL).createPrefix(QORL::URGENT, fresh());
    // For this case and for the string array, the error is expected at the position of the whole
    // function type; in the other cases it is at the parameter's type.
    const type_t returnsReference = function(ref(intType()), {});
    const type_t stringArray = function(voidType, {ref(arrayOf(stringType(), 0, 1))});
    const struct
    {
        const char* name;
        type_t type;
        const char* message;
        position_t position;
    } cases[] = {
        {"reference return", returnsReference, "Return of reference-type from external function is not supported",
         returnsReference.getPosition()},
        {"array by value", function(voidType, {byValueArray}), "Array must be sent as reference",
         byValueArray.getPosition()},
        {"reference to a record", function(voidType, {recordReference}),
         "Passing to external function of this type is not supported", recordReference.getPosition()},
        {"one-field record", function(voidType, {oneField}), recordMessage, oneField.getPosition()},
        {"empty record parameter", function(voidType, {noField}), recordMessage, noField.getPosition()},
        {"three-int record", function(voidType, {threeInts}), recordMessage, threeInts.getPosition()},
        {"urgent channel", function(voidType, {urgent}), "Passing to external function of this type is not supported",
         urgent.getPosition()},
        {"string array", stringArray, "Array type not supported for FFI", stringArray.getPosition()},
    };
    for (const auto& c : cases) {
        FakeCompiler compiler;
        try {
            // The constructor alone must reject the type, so no library function is involved.
            // Reaching the next line means that it was accepted.
            FFIFunction ffi(c.type, nullptr, compiler);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const CompileError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
            EXPECT_EQ(error.getPosition(), c.position) << c.name;
        }
    }
}

}  // namespace
