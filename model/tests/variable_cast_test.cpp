// variable_cast: every kind casts to its own class and to no other, as RTTI says; a kind
// asked for by reference that the variable is not stops a debug build.
#include "system_fixture.h"

#include "model/variable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using model_testing::buildHandBuiltSystem;

// A variable and the name of the class it is.
struct Row
{
    std::string own;
    Variable* variable;
};

// The pointer form agrees with dynamic_cast, keeps const, and finds only the own class.
template <class T>
void expectPointerCast(const Row& row, const char* target)
{
    T* cast = variable_cast<T*>(row.variable);
    EXPECT_EQ(cast, dynamic_cast<T*>(row.variable)) << row.own << " as " << target;
    EXPECT_EQ(cast != nullptr, row.own == target) << row.own << " as " << target;
    const Variable* constant = row.variable;
    EXPECT_EQ(variable_cast<const T*>(constant), cast) << row.own << " as const " << target;
}

// The reference form on the variable's own class: the same object.
template <class T>
void expectReferenceCast(const Row& row, const char* target)
{
    if (row.own == target) {
        EXPECT_EQ(&variable_cast<T&>(*row.variable), row.variable) << target;
        EXPECT_EQ(&variable_cast<const T&>(std::as_const(*row.variable)), row.variable) << target;
    }
}

template <class T>
void expectCasts(const Row& row, const char* target)
{
    expectPointerCast<T>(row, target);
    expectReferenceCast<T>(row, target);
}

TEST(VariableCast, EachKindCastsToItsOwnClassOnly)
{
    model_testing::OneOfEachKind kinds;
    std::vector<Row> rows;
    for (const auto& [own, variable] : kinds.all()) {
        rows.push_back({own, variable});
    }
    for (const Row& row : rows) {
        expectCasts<ConstantVariable>(row, "ConstantVariable");
        expectCasts<ConstantFPVariable>(row, "ConstantFPVariable");
        expectCasts<ClockVariable>(row, "ClockVariable");
        expectCasts<StateBitVariable>(row, "StateBitVariable");
        expectCasts<StateMetaBitVariable>(row, "StateMetaBitVariable");
        expectCasts<FPVariable>(row, "FPVariable");
        expectCasts<LocationVariable>(row, "LocationVariable");
        expectCasts<SystemMetaVariable>(row, "SystemMetaVariable");
        expectCasts<SystemMetaFPVariable>(row, "SystemMetaFPVariable");
        // The two kinds that share a code have only the reference form.
        expectReferenceCast<StateVariable>(row, "StateVariable");
        expectReferenceCast<StateMetaVariable>(row, "StateMetaVariable");
    }
    EXPECT_EQ(variable_cast<ClockVariable*>(static_cast<Variable*>(nullptr)), nullptr);
}

TEST(VariableCast, AWrongKindByReferenceStopsADebugBuild)
{
#ifdef NDEBUG
    GTEST_SKIP() << "checked in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto h = buildHandBuiltSystem();
    ClockVariable clock("c", 1, 0.0);
    StateMetaVariable meta("sm", 0, 1, 0, 0);
    LocationVariable location(0, h.a);
    EXPECT_DEATH(variable_cast<LocationVariable&>(static_cast<Variable&>(clock)), "Assertion");
    EXPECT_DEATH(variable_cast<ClockVariable&>(static_cast<Variable&>(location)), "Assertion");
    // The same kind code, another class.
    EXPECT_DEATH(variable_cast<StateVariable&>(static_cast<Variable&>(meta)), "Assertion");
#endif
}

}  // namespace
