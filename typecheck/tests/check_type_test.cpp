// The check of declared types (as a quantifier's variable type is checked): prefixes, ranges
// and their bounds, array sizes, structure fields and references.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Runs checkType over types built node by node and compares the whole error list, message and
// position, with what is expected. Each type or bound that a report should blame is kept in a
// local, since every node has its own position and a rebuilt copy would not match. SetUp declares
// one variable and one constant before the checker exists, so that range bounds can be made that
// fail or pass the compile-time test. The table tests go through expectReports; two tests call the
// checker directly on a single type.
class CheckType : public CheckerFixture
{
protected:
    void SetUp() override
    {
        // An int without const, so a bound naming it is not computable at compile time; N below is
        // const with the value 4, and int[0,N] is accepted.
        n = intVar("n");
        bigN = constant("N", 4);
    }

    // Hides the fixture's row_t inside this class. The inherited expectTypes still uses its own,
    // which pairs an expression with a kind.
    struct row_t
    {
        const char* text;
        type_t type;
        std::vector<report_t> reports;
    };
    // Runs all rows through one checker and one document. Errors are cleared before each row, so a
    // row is compared with its own reports, and the vector comparison makes their order and number
    // count as well.
    void expectReports(std::vector<row_t> rows)
    {
        for (row_t& row : rows) {
            SCOPED_TRACE(row.text);
            doc.errors.clear();
            checker().checkType(row.type, false, false);
            EXPECT_EQ(errors(), row.reports);
        }
        // The last row's reports would otherwise stay in the document for whatever the test does
        // next.
        doc.errors.clear();
    }
    // Takes the bounds as expressions where the fixture's range() takes ints, so a caller can keep
    // the bound's node and expect a report at its position.
    type_t rangeOver(const type_t& base, expression_t lower, expression_t upper)
    {
        return type_t::createRange(base, std::move(lower), std::move(upper), fresh());
    }

    symbol_t n, bigN;
};

TEST_F(CheckType, AcceptedTypes)
{
    // Each row expects an empty list. The array helpers differ in the index: arrayOf(..., 3) is
    // indexed by int[0,2], while arrayOver takes the index type itself, here a scalar set.
    expectReports({
        {"int", intType(), {}},
        {"bool", prim(BOOL), {}},
        {"clock", prim(CLOCK), {}},
        {"double", prim(DOUBLE), {}},
        {"const int[0,N]", prefixed(CONSTANT, rangeOver(prim(INT), num(0), id(bigN))), {}},
        {"const double", prefixed(CONSTANT, prim(DOUBLE)), {}},
        {"meta int", prefixed(META, intType()), {}},
        {"int[0,N] a[3]", arrayOf(rangeOver(prim(INT), num(0), id(bigN)), 3), {}},
        {"int a[S] (a scalar-set index)", arrayOver(intType(), scalarSet("S", 3)), {}},
        {"const S", prefixed(CONSTANT, scalarSet("S", 2)), {}},
        {"struct { int f; bool g; }", record({{"f", intType()}, {"g", prim(BOOL)}}), {}},
        {"urgent chan", prefixed(URGENT, prim(CHANNEL)), {}},
        {"broadcast chan", prefixed(BROADCAST, prim(CHANNEL)), {}},
        {"committed location", prefixed(COMMITTED, prim(LOCATION)), {}},
        {"hybrid clock", prefixed(HYBRID, prim(CLOCK)), {}},
        {"hybrid clock x[2]", prefixed(HYBRID, arrayOf(prim(CLOCK), 2)), {}},
        {"int& (a reference)", prefixed(REF, intType()), {}},
        {"chan&", prefixed(REF, prim(CHANNEL)), {}},
    });
}

TEST_F(CheckType, RangeBounds)
{
    // Each call to id() or dbl() takes a fresh position, so the node placed in the type must be
    // the same one given to at().
    expression_t variable = id(n);
    // The local hides the fixture method of the same name within its own initialiser, so the call
    // needs this->.
    expression_t boolean = this->boolean(true);
    expression_t real = dbl(2.5);
    // d is a double and also not constant, which makes it fail two separate tests on a bound; the
    // type fault is reported first.
    expression_t both = id(doubleVar("d"));
    expectReports({
        {"int[0,n]", rangeOver(prim(INT), num(0), variable), {at(msg::Must_be_computable_at_compile_time, variable)}},
        {"int[0,true]", rangeOver(prim(INT), num(0), boolean), {at(msg::Integer_expected, boolean)}},
        {"int[0,2.5]", rangeOver(prim(INT), num(0), real), {at(msg::Integer_expected, real)}},
        // Both faults of one bound are reported.
        {"int[0,d]",
         rangeOver(prim(INT), num(0), both),
         {at(msg::Integer_expected, both), at(msg::Must_be_computable_at_compile_time, both)}},
    });
}

TEST_F(CheckType, ABoundThatFailsItsOwnCheckIsNotJudgedFurther)
{
    // Adding a struct to an int gives the bound a type error of its own.
    symbol_t s = declare("s", record({{"f", intType()}}));
    expression_t faulty = bin(PLUS, id(n), id(s));
    checker().checkType(rangeOver(prim(INT), num(0), faulty), false, false);
    // n in the sum is a variable too, yet no compile-time report follows: the bound's failed check
    // ends the judging of it.
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, faulty)});
}

TEST_F(CheckType, RefusedTypesAreReportedAtTheirOwnNode)
{
    type_t doubleRangeBase = prim(DOUBLE);
    type_t doubleRange = rangeOver(doubleRangeBase, num(0), num(5));
    // Wrapper and clock are held separately because a const clock is reported twice: the prefix
    // fault at the prefix node, then the const-or-meta fault at the clock beneath it.
    type_t constClockInner = prim(CLOCK);
    type_t constClock = prefixed(CONSTANT, constClockInner);
    type_t metaClockInner = prim(CLOCK);
    type_t metaClock = prefixed(META, metaClockInner);
    type_t constChanInner = prim(CHANNEL);
    type_t constChan = prefixed(CONSTANT, constChanInner);
    type_t doubleField = prim(DOUBLE);
    type_t stringField = prim(STRING);
    // In the struct row this field gets the const-or-meta message, not the inside-a-struct message
    // that the double and the string get.
    type_t clockField = prim(CLOCK);
    // The index type is a struct, neither an integer range nor a scalar set, and the report stands
    // at the array node and not at the index.
    type_t badSize = arrayOver(intType(), record({{"f", intType()}}));
    type_t voidRef = prefixed(REF, prim(VOID_TYPE));
    // The type under this prefix is a bool, as the row's text says.
    type_t urgentInt = prefixed(URGENT, prim(BOOL));
    type_t committedChan = prefixed(COMMITTED, prim(CHANNEL));
    type_t broadcastInt = prefixed(BROADCAST, prim(INT));
    type_t hybridInt = prefixed(HYBRID, prim(INT));
    type_t namedClockInner = prim(CLOCK);
    // The label T has a position of its own between prefix and clock. The second report is
    // expected at the clock, so the check has to look through the typedef name.
    type_t namedClock = prefixed(CONSTANT, namedClockInner.createLabel("T", fresh()));
    expectReports({
        {"a range over double", doubleRange, {at(msg::Range_over_this_type_not_allowed, doubleRange)}},
        {"const clock",
         constClock,
         {at(msg::Prefix_const_not_allowed_for_clocks, constClock),
          at(msg::This_type_cannot_be_declared_const_or_meta, constClockInner)}},
        {"meta clock",
         metaClock,
         {at(msg::Prefix_meta_not_allowed_for_clocks, metaClock),
          at(msg::This_type_cannot_be_declared_const_or_meta, metaClockInner)}},
        {"const T, T a typedef of clock",
         namedClock,
         {at(msg::Prefix_const_not_allowed_for_clocks, namedClock),
          at(msg::This_type_cannot_be_declared_const_or_meta, namedClockInner)}},
        {"const chan", constChan, {at(msg::This_type_cannot_be_declared_const_or_meta, constChanInner)}},
        {"struct { double d; string s; clock c; }",
         record({{"d", doubleField}, {"s", stringField}, {"c", clockField}}),
         {at(msg::This_type_cannot_be_declared_inside_a_struct, doubleField),
          at(msg::This_type_cannot_be_declared_inside_a_struct, stringField),
          at(msg::This_type_cannot_be_declared_const_or_meta, clockField)}},
        {"an array sized by a struct", badSize, {at(msg::Invalid_array_size, badSize)}},
        {"void&", voidRef, {at(msg::Reference_to_this_type_not_allowed, voidRef)}},
        {"urgent bool", urgentInt, {at(msg::Prefix_urgent_only_allowed_for_locations_and_channels, urgentInt)}},
        {"committed chan", committedChan, {at(msg::Prefix_committed_only_allowed_for_locations, committedChan)}},
        {"broadcast int", broadcastInt, {at(msg::Prefix_broadcast_only_allowed_for_channels, broadcastInt)}},
        {"hybrid int", hybridInt, {at(msg::Prefix_hybrid_only_allowed_for_clocks, hybridInt)}},
    });
}

TEST_F(CheckType, AnArraysSizeAndElementAreBothChecked)
{
    expression_t variable = id(n);
    type_t elementInner = prim(CLOCK);
    // The prefixed element is created inline, so its node is fetched back with array.get(0) for
    // the expected report.
    type_t array = arrayOver(prefixed(CONSTANT, elementInner), rangeOver(prim(INT), num(0), variable));
    checker().checkType(array, false, false);
    // Three reports in a fixed order: the size's bound first, then the element's prefix, then the
    // clock inside it. A bad size does not keep the element from being checked.
    EXPECT_EQ(errors(), (std::vector<report_t>{at(msg::Must_be_computable_at_compile_time, variable),
                                               at(msg::Prefix_const_not_allowed_for_clocks, array.get(0)),
                                               at(msg::This_type_cannot_be_declared_const_or_meta, elementInner)}));
}

}  // namespace
}  // namespace typecheck_test
