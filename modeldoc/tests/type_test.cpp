// Types: constructors, accessors and the queries that look through qualifiers and wrappers.
#include "modeldoc/type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

// Builds small type trees and checks how the queries walk them: prefixes, ranges, references and
// labels wrap a base type, and many queries look through these to reach it. The tests wrap a base
// step by step, so the wrapper applied last is the outermost node. Comparing two types with ==
// works as an identity check: a renamed copy with the same text is unequal, so a match means the
// same node came back. The closing test compares is() with an independent walk over every kind, so
// a change to the wrapper rules must be made in both places.
type_t range(type_t base, int lower, int upper, position_t position = position_t())
{
    return type_t::createRange(base, num(lower), num(upper), position);
}

/// The array type the parser makes for "element name[size]": size as the range 0..size - 1.
type_t arrayOf(type_t element, int size)
{
    // The upper bound stays an unevaluated expression: size 3 gives the range 0..3 - 1, not 0..2.
    // The element becomes child 0 and the size range child 1.
    return type_t::createArray(element,
                               type_t::createRange(prim(INT), num(0), bin(MINUS, num(size), num(1)), position_t()));
}

}  // namespace

TEST(Type, NullType)
{
    // A default-constructed type has no node at all, so each query has to answer without reading
    // one.
    type_t t;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.getKind(), UNKNOWN);
    EXPECT_TRUE(t.isUnknown());
    EXPECT_TRUE(t.is(UNKNOWN));
    EXPECT_FALSE(t.is(INT));
    EXPECT_FALSE(t.isPrefix());
    EXPECT_FALSE(t.isIntegral());
    EXPECT_FALSE(t.isInvariant());
    EXPECT_FALSE(t.isGuard());
    EXPECT_FALSE(t.isConstraint());
    EXPECT_FALSE(t.isFormula());
    EXPECT_FALSE(t.isNumeric());
    EXPECT_TRUE(t.strip().empty());
    EXPECT_TRUE(t.stripArray().empty());
    // A real node of kind UNKNOWN is also unknown, so isUnknown does not imply empty.
    EXPECT_TRUE(prim(UNKNOWN).isUnknown());
}

TEST(Type, PrefixKinds)
{
    // This is the full list of kinds that are not prefixes. Every other value below KIND_COUNT
    // counts as one, even an operator such as PLUS, so a newly added kind is a prefix by default.
    // One that should not be has to be excluded in isPrefixKind, listed here and added to both
    // counts of 37.
    const std::vector<kind_t> notPrefixes = {
        RATE,          FRACTION,   ARRAY,       UNKNOWN,     VOID_TYPE,     CLOCK,
        INT,           DOUBLE,     STRING,      BOOL,        SCALAR,        LOCATION,
        LOCATION_EXPR, CHANNEL,    COST,        INVARIANT,   INVARIANT_WR,  GUARD,
        DIFF,          CONSTRAINT, FORMULA,     BRANCHPOINT, INSTANCE_LINE, LSC_MESSAGE,
        LSC_CONDITION, LSC_UPDATE, RANGE,       LABEL,       STRUCT,        REF,
        TYPEDEF,       PROCESS,    PROCESS_SET, INSTANCE,    FUNCTION,      EXTERNAL_FUNCTION,
        LSC_INSTANCE};
    ASSERT_EQ(notPrefixes.size(), 37u);
    int prefixes = 0;
    for (int k = 0; k < KIND_COUNT; ++k) prefixes += type_t::isPrefixKind(static_cast<kind_t>(k)) ? 1 : 0;
    EXPECT_EQ(prefixes, KIND_COUNT - 37);
    for (kind_t k : notPrefixes) EXPECT_FALSE(type_t::isPrefixKind(k)) << k;
    for (kind_t k : {CONSTANT, UNUSED_170, URGENT, COMMITTED, BROADCAST, HYBRID, META, PROCESSVAR,
                     DYNAMIC_CONSTRAINT_SUM, LIST, PLUS})
        EXPECT_TRUE(type_t::isPrefixKind(k)) << k;
    EXPECT_TRUE(prim(INT).createPrefix(META).isPrefix());
}

TEST(Type, ConstantBoundedInteger)
{
    type_t base = prim(INT);
    type_t bounded = range(base, 0, 5);
    // The tree is CONSTANT over RANGE over INT. The is() query holds for each node on the way
    // down, while strip skips to the INT and getRange stops at the RANGE.
    type_t t = bounded.createPrefix(CONSTANT);
    EXPECT_TRUE(t.is(INT));
    EXPECT_TRUE(t.is(RANGE));
    EXPECT_TRUE(t.is(CONSTANT));
    EXPECT_FALSE(t.is(BOOL));
    EXPECT_TRUE(t.isIntegral());
    EXPECT_TRUE(t.isFormula());
    EXPECT_TRUE(t.strip() == base);
    auto [lower, upper] = t.getRange();
    EXPECT_EQ(lower.getValue(), 0);
    EXPECT_EQ(upper.getValue(), 5);
    EXPECT_TRUE(t.isConstant());
    EXPECT_FALSE(t.isNonConstant());
    // A range on its own adds no constness; only the CONSTANT wrapper does.
    EXPECT_FALSE(bounded.isConstant());
    EXPECT_TRUE(bounded.isNonConstant());
    EXPECT_FALSE(base.isConstant());
    EXPECT_TRUE(base.isNonConstant());
}

TEST(Type, Arrays)
{
    type_t element = prim(INT);
    type_t array = arrayOf(element, 3);
    // An array ends the walk of is(), so the element kind stays hidden. Reaching it takes
    // stripArray or getSub.
    EXPECT_FALSE(array.is(INT));
    EXPECT_TRUE(array.is(ARRAY));
    EXPECT_TRUE(array.stripArray() == element);
    // Four rows of two elements: the outer array carries size 4, and its element is the array of
    // size 2. Here stripArray passes two arrays, a CONSTANT and a RANGE before it reaches the INT.
    type_t matrix = arrayOf(arrayOf(range(element, 0, 9).createPrefix(CONSTANT), 2), 4);
    EXPECT_TRUE(matrix.stripArray() == element);
    EXPECT_EQ(matrix.getArraySize().getRange().second.toString(), "4 - 1");
    EXPECT_TRUE(array.createPrefix(REF).createLabel("A").getArraySize() == array.get(1));
    EXPECT_TRUE(array.getSub() == element);

    // getSub keeps qualifiers and drops references.
    type_t constArray = array.createPrefix(CONSTANT);
    // Taking an element of a constant array must give a constant element, so the CONSTANT is built
    // anew around the INT. That new node has no source position, whereas get(0) returns the raw
    // child, which is the array itself.
    type_t sub = constArray.getSub();
    EXPECT_EQ(sub.getKind(), CONSTANT);
    EXPECT_TRUE(sub.getPosition().isUnknown());
    EXPECT_TRUE(sub.get(0) == element);
    EXPECT_TRUE(constArray.get(0) == array);
    EXPECT_TRUE(array.createPrefix(REF).getSub() == element);
    type_t metaConst = array.createPrefix(CONSTANT).createPrefix(META).getSub();
    // With several qualifiers the nesting order is kept: META over CONSTANT over array becomes
    // META over CONSTANT over INT.
    EXPECT_EQ(metaConst.getKind(), META);
    EXPECT_EQ(metaConst.get(0).getKind(), CONSTANT);
    EXPECT_TRUE(metaConst.get(0).get(0) == element);
}

TEST(Type, LabelsAndTypedefs)
{
    type_t base = prim(INT);
    type_t named = range(base, 0, 3).createLabel("T");
    EXPECT_EQ(named.getKind(), LABEL);
    EXPECT_EQ(named.getLabel(0), "T");
    EXPECT_TRUE(named.is(INT));
    EXPECT_TRUE(named.strip() == base);
    // There is no array here, so getSub goes through the label and returns the range's first
    // child, the INT.
    EXPECT_TRUE(named.getSub() == base);
    type_t def = type_t::createTypeDef("T", range(base, 0, 3));
    EXPECT_TRUE(def.is(TYPEDEF));
    // Unlike a label, a typedef is not looked through: it is its own base, and strip returns it
    // unchanged.
    EXPECT_FALSE(def.is(INT));
    EXPECT_TRUE(def.strip() == def);
    EXPECT_EQ(def.getLabel(0), "T");
}

TEST(Type, DynamicVariableTypes)
{
    type_t pv = prim(PROCESSVAR);
    EXPECT_TRUE(pv.is(PROCESSVAR));
    // PROCESSVAR belongs to the integral family without being an INT, so code that tests is(INT)
    // does not cover it.
    EXPECT_TRUE(pv.isIntegral());
    EXPECT_FALSE(pv.is(INT));
    type_t sum = prim(DYNAMIC_CONSTRAINT_SUM);
    EXPECT_TRUE(sum.is(DYNAMIC_CONSTRAINT_SUM));
    EXPECT_FALSE(sum.is(PROCESSVAR));
    EXPECT_FALSE(sum.isIntegral());
}

// Childless wrapper nodes count as their own base type instead of reading a missing child.
TEST(Type, ChildlessWrappersAreTheirOwnBase)
{
    for (kind_t kind : {LIST, PROCESSVAR, DYNAMIC_CONSTRAINT_SUM}) {
        type_t t = prim(kind);
        EXPECT_TRUE(t.isPrefix()) << kind;
        EXPECT_TRUE(t.is(kind)) << kind;
        EXPECT_FALSE(t.is(INT)) << kind;
        EXPECT_TRUE(t.strip() == t) << kind;
        EXPECT_TRUE(t.stripArray() == t) << kind;
        EXPECT_TRUE(t.getSub().empty()) << kind;
        EXPECT_TRUE(t.getSubField(1).empty()) << kind;
        EXPECT_TRUE(t.getArraySize().empty()) << kind;
        EXPECT_EQ(t.getRecordSize(), 0u) << kind;
        EXPECT_EQ(t.getRecordLabel(0), "") << kind;
        EXPECT_EQ(t.findIndexOf("x"), -1) << kind;
        EXPECT_TRUE(t.getRange().first.empty()) << kind;
        EXPECT_FALSE(t.isConstant()) << kind;
        EXPECT_TRUE(t.isNonConstant()) << kind;
        // With a wrapper added, the walk must take one step down and then stop at the childless
        // node.
        type_t wrapped = t.createPrefix(CONSTANT);
        EXPECT_TRUE(wrapped.is(kind)) << kind;
        EXPECT_TRUE(wrapped.strip() == t) << kind;
        // The CONSTANT is put back even though there is no element to qualify, so the result is
        // not empty but a CONSTANT over a null child. Callers cannot detect the missing element
        // with empty() on the result alone.
        EXPECT_EQ(wrapped.getSub().getKind(), CONSTANT) << kind;
        EXPECT_TRUE(wrapped.getSub().get(0).empty()) << kind;
    }
    EXPECT_FALSE(prim(LIST).is(PROCESSVAR));
}

TEST(Type, KindFamilies)
{
    struct case_t
    {
        kind_t kind;
        // The first five flags widen from left to right: once one is true for a kind, those up to
        // formula are true as well. GUARD, for instance, is a guard, a constraint and a formula,
        // but not an invariant. The numeric flag is independent of that chain.
        bool integral, invariant, guard, constraint, formula, numeric;
    };
    const std::vector<case_t> cases = {
        {INT, true, true, true, true, true, true},
        {BOOL, true, true, true, true, true, false},
        {LOCATION, true, true, true, true, true, false},
        {LOCATION_EXPR, true, true, true, true, true, false},
        {INVARIANT, false, true, true, true, true, false},
        {GUARD, false, false, true, true, true, false},
        {CONSTRAINT, false, false, false, true, true, false},
        {FORMULA, false, false, false, false, true, false},
        {CLOCK, false, false, false, false, false, true},
        {DOUBLE, false, false, false, false, false, true},
        {UNUSED_170, false, false, false, false, false, true},
        {INVARIANT_WR, false, false, false, false, false, false},
        {PROCESSVAR, true, true, true, true, true, false},
        {DYNAMIC_CONSTRAINT_SUM, false, false, false, false, false, false},
    };
    for (const case_t& c : cases) {
        // Each kind is tried bare, under a prefix, under a label, and under META over LABEL over
        // CONSTANT. Wrapping must not change a single answer.
        for (type_t t : {prim(c.kind), prim(c.kind).createPrefix(URGENT), prim(c.kind).createLabel("L"),
                         prim(c.kind).createPrefix(CONSTANT).createLabel("K").createPrefix(META)}) {
            EXPECT_EQ(t.isIntegral(), c.integral) << c.kind;
            EXPECT_EQ(t.isInvariant(), c.invariant) << c.kind;
            EXPECT_EQ(t.isGuard(), c.guard) << c.kind;
            EXPECT_EQ(t.isConstraint(), c.constraint) << c.kind;
            EXPECT_EQ(t.isFormula(), c.formula) << c.kind;
            EXPECT_EQ(t.isNumeric(), c.numeric) << c.kind;
        }
    }
}

TEST(Type, Records)
{
    type_t empty = type_t::createRecord({}, {});
    // With no fields, both "all fields are constant" and "all fields are non-constant" hold, so
    // the two queries are not opposites.
    EXPECT_TRUE(empty.isConstant());
    EXPECT_TRUE(empty.isNonConstant());
    EXPECT_EQ(empty.getRecordSize(), 0u);
    EXPECT_EQ(empty.findIndexOf("x"), -1);

    type_t constInt = prim(INT).createPrefix(CONSTANT);
    type_t mixed = type_t::createRecord({constInt, prim(INT)}, {"a", "b"});
    // One constant and one plain field satisfy neither query, the reverse of the empty record.
    // Code that needs one of the two has to ask for it and not negate the other.
    EXPECT_FALSE(mixed.isConstant());
    EXPECT_FALSE(mixed.isNonConstant());
    EXPECT_TRUE(type_t::createRecord({constInt, constInt}, {"a", "b"}).isConstant());

    type_t twice = type_t::createRecord({prim(INT), prim(BOOL), prim(CLOCK)}, {"x", "y", "x"});
    // With a repeated field name the search returns the first match, so the second x at index 2
    // can be reached by index only.
    EXPECT_EQ(twice.findIndexOf("x"), 0);
    EXPECT_EQ(twice.findIndexOf("y"), 1);
    EXPECT_EQ(twice.findIndexOf("z"), -1);
    EXPECT_EQ(twice.getRecordSize(), 3u);
    EXPECT_EQ(twice.getRecordLabel(2), "x");

    // The tree is REF over META over the record. Size, field lookup and field access pass through
    // both wrappers.
    type_t wrapped = twice.createPrefix(META).createPrefix(REF);
    EXPECT_EQ(wrapped.getRecordSize(), 3u);
    EXPECT_EQ(wrapped.findIndexOf("y"), 1);
    type_t field = wrapped.getSubField(1);
    EXPECT_EQ(field.getKind(), META);  // REF dropped, META kept
    EXPECT_TRUE(field.get(0) == twice.get(1));
    // META qualifies the record without making it constant, so the answer still comes from the
    // three plain fields.
    EXPECT_TRUE(wrapped.isConstant() == false && wrapped.isNonConstant() == true);
}

TEST(Type, ProcessesAndInstances)
{
    scope_t params;
    params.declare("p");
    params.declare("q", prim(BOOL));
    type_t process = type_t::createProcess(params.frame, position_t(1, 2));
    EXPECT_EQ(process.getKind(), PROCESS);
    EXPECT_EQ(process.getPosition(), position_t(1, 2));
    ASSERT_EQ(process.getSize(), 2u);
    EXPECT_EQ(process.getLabel(1), "q");
    EXPECT_EQ(process.get(1).getKind(), BOOL);
    // The largest 32-bit index is no child position: it yields the label "location" although the
    // process has just two children. A bounds check on the index must let it through.
    EXPECT_EQ(process.getRecordLabel(0x7fffffff), "location");
    EXPECT_EQ(process.getRecordLabel(0), "p");
    EXPECT_FALSE(process.isConstant());
    EXPECT_FALSE(process.isNonConstant());

    type_t instance = type_t::createInstance(params.frame);
    // The child types are those of the moment of creation.
    params.frame[0].setType(prim(DOUBLE));
    // Changing the symbol's type later does not reach the instance, so the frame's types have to
    // be final before createInstance is called.
    EXPECT_EQ(instance.get(0).getKind(), INT);
    EXPECT_EQ(instance.getKind(), INSTANCE);
    EXPECT_EQ(type_t::createLscInstance(params.frame).getKind(), LSC_INSTANCE);

    type_t set = type_t::createProcessSet(instance);
    EXPECT_EQ(set.getKind(), PROCESS_SET);
    ASSERT_EQ(set.getSize(), 2u);
    // The set takes over the instance's child nodes and labels, and shares the nodes without
    // copying them.
    EXPECT_TRUE(set.get(0) == instance.get(0));
    EXPECT_EQ(set.getLabel(0), "p");
}

TEST(Type, Constructors)
{
    type_t blank = type_t::create(STRUCT, position_t(5, 6), 2);
    // The requested children exist but are null and have blank labels, so their count says nothing
    // about whether they are filled.
    EXPECT_EQ(blank.getSize(), 2u);
    EXPECT_TRUE(blank.get(0).empty());
    EXPECT_EQ(blank.getLabel(1), "");
    EXPECT_TRUE(blank.getExpression().empty());

    type_t fn = type_t::createFunction(prim(VOID_TYPE), {prim(INT), prim(BOOL)}, {"a", "b"});
    EXPECT_EQ(fn.getKind(), FUNCTION);
    // The return type takes child 0 with a blank label, so parameter i sits at child i + 1: b, the
    // second parameter, is child 2. Without parameters, one child is left.
    ASSERT_EQ(fn.getSize(), 3u);
    EXPECT_EQ(fn.get(0).getKind(), VOID_TYPE);
    EXPECT_EQ(fn.getLabel(0), "");
    EXPECT_EQ(fn.getLabel(2), "b");
    EXPECT_EQ(type_t::createExternalFunction(prim(INT), {}, {}).getKind(), EXTERNAL_FUNCTION);
    EXPECT_EQ(type_t::createExternalFunction(prim(INT), {}, {}).getSize(), 1u);

    expression_t lower = num(0), upper = num(7);
    type_t r = type_t::createRange(prim(INT), lower, upper, position_t(3, 4));
    ASSERT_EQ(r.getSize(), 3u);
    // The bounds are not held by the range node itself. Children 1 and 2 are UNKNOWN leaves that
    // carry the expressions and take the range's position, while child 0 is the base type.
    EXPECT_TRUE(r.getExpression().empty());
    EXPECT_TRUE(r.get(1).getExpression() == lower);
    EXPECT_TRUE(r.get(2).getExpression() == upper);
    EXPECT_EQ(r.get(1).getKind(), UNKNOWN);
    EXPECT_EQ(r.get(2).getPosition(), position_t(3, 4));
    EXPECT_EQ(r.get(1).getSize(), 0u);

    type_t array = type_t::createArray(prim(BOOL), r);
    EXPECT_TRUE(array.get(1) == r);
    EXPECT_TRUE(array[1] == r);
}

TEST(Type, RenameCopiesEveryNode)
{
    scope_t s;
    expression_t n = id(s.declare("N"));
    type_t marked = range(prim(SCALAR), 0, 2).createLabel("P::");
    type_t t = type_t::createRecord({marked, type_t::createRange(prim(INT), num(0), n, position_t())}, {"s", "i"});
    // "Q::" occurs nowhere in this type, so no label changes, yet the tree is still copied: the
    // text is equal while the nodes differ.
    type_t same = t.rename("Q::", "R::");
    EXPECT_FALSE(same == t);
    EXPECT_EQ(same.toString(), t.toString());
    EXPECT_FALSE(same.get(1) == t.get(1));
    EXPECT_TRUE(same.get(1).get(2).getExpression() == n);  // carried expressions are shared

    type_t renamed = t.rename("P::", "Q::");
    // The matching label is changed in the copy only, so other holders of the original tree keep
    // "P::".
    EXPECT_EQ(renamed.get(0).getLabel(0), "Q::");
    EXPECT_EQ(t.get(0).getLabel(0), "P::");
    EXPECT_EQ(renamed.getLabel(0), "s");  // only LABEL nodes are renamed
    EXPECT_TRUE(type_t().rename("a", "b").empty());
}

namespace {

// The walk the wrapper queries promise, step by step: a childless node or any node but a
// prefix, RANGE, REF or LABEL is the base; PROCESSVAR and DYNAMIC_CONSTRAINT_SUM are bases
// even with a child; a missing node is UNKNOWN.
bool walkedIs(const type_t& t, kind_t kind)
{
    type_t node = t;
    for (;;) {
        const kind_t k = node.empty() ? UNKNOWN : node.getKind();
        // This test must come first. These two kinds end the walk even when they have a child, and
        // the prefix test further down would otherwise step into it.
        if (k == PROCESSVAR || k == DYNAMIC_CONSTRAINT_SUM) return kind == k;
        // The kind is compared before the child count is checked, so that a childless node still
        // matches its own kind.
        if (k == kind) return true;
        if (node.empty() || node.getSize() == 0) return false;
        // An array, a record or a plain base kind ends the search here, and what lies below it is
        // not considered.
        if (!type_t::isPrefixKind(k) && k != RANGE && k != REF && k != LABEL) return false;
        node = node[0];
    }
}

TEST(TypeWrapperWalk, EveryWrapperKindOverEveryQueryKindAgreesWithTheStepwiseWalk)
{
    // The bases cover distinct ways for a walk to end: plain kinds, an array without children, and
    // a PROCESSVAR that has a child slot but must not be entered. The null type is skipped in the
    // loop below, where the null-child case is built separately.
    const type_t bases[] = {type_t::createPrimitive(INT), type_t::createPrimitive(CLOCK), type_t::create(ARRAY, {}, 0),
                            type_t(), type_t::create(PROCESSVAR, {}, 1)};
    std::vector<type_t> types;
    for (std::int32_t w = 0; w < KIND_COUNT; ++w) {
        const auto wrapper = static_cast<kind_t>(w);
        types.push_back(type_t::create(wrapper));
        types.push_back(type_t::create(wrapper, {}, 1));  // a null child
        for (const type_t& base : bases) {
            if (!base.empty()) {
                types.push_back(base.createPrefix(wrapper));
                // Two more wrappers go on top, giving LABEL over CONSTANT over the tested kind
                // over the base, so that kind is also met in the middle of a chain. Each wrapper
                // kind contributes 2 + 4 * 2 = 10 types.
                types.push_back(base.createPrefix(wrapper).createPrefix(CONSTANT).createPrefix(LABEL));
            }
        }
    }
    for (const type_t& t : types) {
        for (std::int32_t q = 0; q < KIND_COUNT; ++q) {
            const auto kind = static_cast<kind_t>(q);
            const bool expected = walkedIs(t, kind);
            // The assertion ends the test at the first mismatch, since one wrong rule could
            // otherwise report a failure for a great many combinations.
            ASSERT_EQ(t.is(kind), expected) << "kind " << q << " in a type of kind " << (t.empty() ? -1 : t.getKind());
        }
    }
}

}  // namespace
