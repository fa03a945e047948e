// Matching initialisers against declared types: plain values, array lists and record lists
// with positional and named elements.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Matches hand-built initialiser expressions against hand-built types and compares both the
// expression that matchInitialiser returns and the errors it leaves in the document. Plain values
// and whole records come back unchanged, even when they do not fit, while a list given for an
// array or a record comes back as a LIST whose elements were matched one by one. Errors pile up in
// the document across calls, so a test with several cases either expects the whole sequence at its
// end or clears the errors before each case.
class InitialiserMatch : public CheckerFixture
{
protected:
    type_t abType() { return record({{"a", intType()}, {"b", intType()}}); }
    type_t abcType() { return record({{"a", intType()}, {"b", intType()}, {"c", intType()}}); }
};

TEST_F(InitialiserMatch, FittingValuesAreKeptAsTheyStand)
{
    // A record may also be initialised by another value of its type, without a list, which the
    // last row needs a declared variable for.
    symbol_t s = declare("s", abType());
    struct row_t
    {
        const char* text;
        type_t type;
        expression_t init;
    };
    std::vector<row_t> rows = {
        {"int x = 5", intType(), num(5)},     {"double d = 1", prim(DOUBLE), num(1)},
        {"clock c = 0", prim(CLOCK), num(0)}, {"clock c = 1.5", prim(CLOCK), dbl(1.5)},
        {"bool b = 2", prim(BOOL), num(2)},   {"struct t = s", abType(), id(s)},
    };
    // No conversion is written into the expression: the 1 given for a double stays the integer
    // literal 1, and the 2 given for a bool stays 2.
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(checker().matchInitialiser(row.type, row.init), row.init);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(InitialiserMatch, ValuesThatDoNotFitAreInvalid)
{
    symbol_t x = clockVar("x");
    expression_t real = dbl(1.5);
    expression_t clock = id(x);
    expression_t listForInt = list({{"", num(1)}});
    // A misfit is reported, yet the initialiser still comes back, so the caller has an expression
    // to go on with.
    EXPECT_EQ(checker().matchInitialiser(intType(), real), real);
    EXPECT_EQ(checker().matchInitialiser(prim(DOUBLE), clock), clock);  // no clock value for a double
    EXPECT_EQ(checker().matchInitialiser(intType(), listForInt), listForInt);
    EXPECT_EQ(errors(), (std::vector<report_t>{at(msg::Invalid_initialiser, real), at(msg::Invalid_initialiser, clock),
                                               at(msg::Invalid_initialiser, listForInt)}));
}

TEST_F(InitialiserMatch, ArrayListsAreRebuiltWithTheirElementsMatched)
{
    // The CONSTANT prefix sits outside the array type, so this also shows that matching looks
    // through the prefix and that the result keeps the full declared type.
    type_t type = prefixed(CONSTANT, arrayOf(intType(), 3));
    expression_t one = num(1);
    expression_t bad = dbl(2.5);
    // The second element carries a name and the third is a double for an int. Each draws its own
    // report, and neither stops the remaining elements from being matched.
    expression_t init = list({{"", one}, {"x", num(2)}, {"", bad}});
    expression_t result = checker().matchInitialiser(type, init);
    ASSERT_FALSE(result.empty());
    EXPECT_NE(result, init);
    EXPECT_EQ(result.getKind(), LIST);
    EXPECT_EQ(result.getType(), type);
    EXPECT_EQ(result.getPosition(), init.getPosition());
    ASSERT_EQ(result.getSize(), 3u);
    EXPECT_EQ(result[0], one);
    EXPECT_EQ(errors(), (std::vector<report_t>{at(msg::Field_name_not_allowed_in_array_initialiser, init[1]),
                                               at(msg::Invalid_initialiser, bad)}));
}

TEST_F(InitialiserMatch, ArrayListLengthIsNotComparedWithTheSize)
{
    // The size of the result follows the list and not the declared type: two elements stay two and
    // five stay five for an array of 3, without a report.
    EXPECT_EQ(checker().matchInitialiser(arrayOf(intType(), 3), list({{"", num(1)}, {"", num(2)}})).getSize(), 2u);
    EXPECT_EQ(checker()
                  .matchInitialiser(arrayOf(intType(), 3),
                                    list({{"", num(1)}, {"", num(2)}, {"", num(3)}, {"", num(4)}, {"", num(5)}}))
                  .getSize(),
              5u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(InitialiserMatch, NestedListsMatchNestedTypes)
{
    // Matching descends with the element type: each inner list is held against the record {a, b}.
    // The second one, {b: 2}, leaves a without a value, and the report points at that inner list,
    // not at the outer one.
    type_t type = arrayOf(abType(), 2);
    expression_t inner = list({{"b", num(2)}});
    expression_t result =
        checker().matchInitialiser(type, list({{"", list({{"", num(1)}, {"", num(2)}})}, {"", inner}}));
    ASSERT_EQ(result.getSize(), 2u);
    EXPECT_EQ(result[0].getKind(), LIST);
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Incomplete_initialiser, inner)});
}

TEST_F(InitialiserMatch, RecordListsAreOrderedByField)
{
    struct row_t
    {
        const char* text;
        std::vector<std::pair<std::string, int>> elements;
        std::vector<int> fieldValues;  // the value each field ends with
    };
    // Both rows end as a = 1, b = 2. In the second the names decide, so the value written first
    // lands at index 1.
    std::vector<row_t> rows = {
        {"{1, 2}", {{"", 1}, {"", 2}}, {1, 2}},
        {"{b: 2, a: 1}", {{"b", 2}, {"a", 1}}, {1, 2}},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<std::pair<std::string, expression_t>> elements;
        for (const auto& [name, value] : row.elements) elements.push_back({name, num(value)});
        expression_t result = checker().matchInitialiser(abType(), list(elements));
        ASSERT_EQ(result.getSize(), row.fieldValues.size());
        for (std::size_t f = 0; f < row.fieldValues.size(); ++f)
            EXPECT_EQ(result[static_cast<std::uint32_t>(f)].getValue(), row.fieldValues[f]);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(InitialiserMatch, PositionalElementsContinueAfterTheLastNamedOne)
{
    // struct { int a; int b; int c; } = { b: 1, 2 }: the 2 initialises c, a stays empty.
    expression_t init = list({{"b", num(1)}, {"", num(2)}});
    expression_t result = checker().matchInitialiser(abcType(), init);
    ASSERT_EQ(result.getSize(), 3u);
    // A field without a value keeps its slot as an empty expression, so an index into the result
    // is still a field index. Code that reads the result has to allow for such empty slots.
    EXPECT_TRUE(result[0].empty());
    EXPECT_EQ(result[1].getValue(), 1);
    EXPECT_EQ(result[2].getValue(), 2);
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Incomplete_initialiser, init)});
}

TEST_F(InitialiserMatch, RecordListFaults)
{
    struct row_t
    {
        const char* text;
        std::vector<std::string> names;                     // one per element, all of value 1
        std::vector<std::pair<const char*, int>> expected;  // message and element index, -1 for the list
    };
    // The faults differ in what follows them. With {1, 2, 3, 4} only element 2 is reported, so
    // matching stops at the first surplus element. With {1, c: 1, b: 2} the unknown c stops it
    // too: b never gets its 2, hence the incomplete report. With {b: 1, 2} the unnamed element
    // would go to index 2, past the last field, while a stays without a value.
    std::vector<row_t> rows = {
        {"{1}", {""}, {{msg::Incomplete_initialiser, -1}}},
        {"{1, 2, 3}", {"", "", ""}, {{msg::Too_many_elements_in_initialiser, 2}}},
        {"{1, 2, 3, 4}", {"", "", "", ""}, {{msg::Too_many_elements_in_initialiser, 2}}},
        {"{a: 1, a: 2}", {"a", "a"}, {{msg::Multiple_initialisers_for_field, 1}, {msg::Incomplete_initialiser, -1}}},
        {"{c: 1}", {"c"}, {{msg::Unknown_field, 0}, {msg::Incomplete_initialiser, -1}}},
        {"{1, c: 1, b: 2}", {"", "c", "b"}, {{msg::Unknown_field, 1}, {msg::Incomplete_initialiser, -1}}},
        {"{b: 1, 2}", {"b", ""}, {{msg::Too_many_elements_in_initialiser, 1}, {msg::Incomplete_initialiser, -1}}},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        // All rows share one document, and without this the reports of earlier rows would count
        // against the later ones.
        doc.errors.clear();
        std::vector<std::pair<std::string, expression_t>> elements;
        for (const std::string& name : row.names) elements.push_back({name, num(1)});
        expression_t init = list(elements);
        expression_t result = checker().matchInitialiser(abType(), init);
        // Whatever the fault, the result is a list with one slot for each of the two fields.
        EXPECT_EQ(result.getKind(), LIST);
        EXPECT_EQ(result.getSize(), 2u);
        std::vector<report_t> expected;
        for (const auto& [message, index] : row.expected)
            expected.push_back(at(message, index < 0 ? init : init[static_cast<std::uint32_t>(index)]));
        EXPECT_EQ(errors(), expected);
    }
}

}  // namespace
}  // namespace typecheck_test
