// Document building of the global part of a model: partial instantiations, the system line with
// process priorities, and channel priorities.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"

namespace QORL::testing {
namespace {

// Parses small whole models and checks the instances, processes and priorities that their global
// part leaves in the document. Except in the test of restricted parameters, a model is this block
// of six templates, of which only T has a parameter, followed by the text under test. Unused
// templates create no process, so the expected counts depend on that text alone. The tests compare
// the complete error list first, because the later lookups make sense only for the expected
// outcome.
const char* const TEMPLATES = "process T(int a) { state s; init s; }\n"
                              "process U() { state s; init s; }\n"
                              "process A() { state s; init s; }\n"
                              "process B() { state s; init s; }\n"
                              "process C() { state s; init s; }\n"
                              "process D() { state s; init s; }\n";

// A comma stays on the current level and each "<" moves up by one, starting from 0: A and B get 0,
// C gets 1 and D gets 2.
TEST(SystemLine, LessThanRaisesThePriorityLevel)
{
    BuiltDocument built;
    built.model(std::string(TEMPLATES) + "system A, B < C < D;");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_EQ(built.document.getProcPriority("A"), 0);
    EXPECT_EQ(built.document.getProcPriority("B"), 0);
    EXPECT_EQ(built.document.getProcPriority("C"), 1);
    EXPECT_EQ(built.document.getProcPriority("D"), 2);
    EXPECT_TRUE(built.document.hasPriorityDeclaration());
    ASSERT_EQ(built.document.processes.size(), 4u);
    EXPECT_EQ(built.document.processes.back().uid.getName(), "D");
    // After the system line the global name D finds the process, no longer the template it was
    // made from.
    EXPECT_EQ(built.global("D").getType().getKind(), PROCESS);
}

TEST(SystemLine, WithoutLessThanEveryLevelIsZero)
{
    BuiltDocument built;
    built.model(std::string(TEMPLATES) + "system A, B;");
    ASSERT_EQ(built.errors(), Texts{});
    // Processes get an entry even at level 0, so a filled map does not mean that the model
    // declares priorities; hasPriorityDeclaration has to be asked for that.
    EXPECT_EQ(built.document.procPriority.size(), 2u);
    EXPECT_EQ(built.document.getProcPriority("B"), 0);
    EXPECT_FALSE(built.document.hasPriorityDeclaration());
}

// T's parameter a has no argument here, so the name stands for a set of processes and gets another
// kind than the PROCESS of a template without parameters.
TEST(SystemLine, TemplateWithFreeParametersBecomesAProcessSet)
{
    BuiltDocument built;
    built.model(std::string(TEMPLATES) + "system T;");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_EQ(built.global("T").getType().getKind(), PROCESS_SET);
}

// The processes field counts what is left after the errors, so a row also pins down how parsing
// carries on.
struct SystemCase
{
    const char* text;
    Texts errors;
    std::size_t processes;
};

class SystemErrors : public ::testing::TestWithParam<SystemCase>
{};

TEST_P(SystemErrors, ReportExactTexts)
{
    BuiltDocument built;
    built.model(std::string(TEMPLATES) + GetParam().text);
    EXPECT_EQ(built.errors(), GetParam().errors) << GetParam().text;
    EXPECT_EQ(built.document.processes.size(), GetParam().processes) << GetParam().text;
}

// An undeclared name gives "No_such_process", a declared name of another kind "Not_a_template". A
// bad name does not end the line: "system A, X, B;" still makes two processes. In "system A, A;"
// the second A finds the process made by the first, which is no template, so one process remains.
// A failed instantiation likewise leaves the following system line working.
INSTANTIATE_TEST_SUITE_P(Table, SystemErrors,
                         ::testing::Values(SystemCase{"int X; system X;", {"$Not_a_template: X"}, 0},
                                           SystemCase{"system X;", {"$No_such_process: X"}, 0},
                                           SystemCase{"system A, X, B;", {"$No_such_process: X"}, 2},
                                           SystemCase{"P = T(1); system P;", {}, 1},
                                           SystemCase{"P = T(); system A;", {"$Too_few_arguments"}, 1},
                                           SystemCase{"P = U(1); system A;", {"$Too_many_arguments"}, 1},
                                           SystemCase{"int v; P = v(1); system A;", {"$Not_a_template"}, 1},
                                           SystemCase{"P = Nothing(1); system A;", {"$Not_a_template"}, 1},
                                           SystemCase{
                                               "P = T(1); P = T(2); system P;", {"$Duplicate_definition_of P"}, 1},
                                           SystemCase{"system A, A;", {"$Not_a_template: A"}, 1}));

TEST(Instantiations, TemplateWithoutParameters)
{
    BuiltDocument built;
    built.model(std::string(TEMPLATES) + "P = U(); system P;");
    ASSERT_EQ(built.errors(), Texts{});
    ASSERT_EQ(built.document.instances.size(), 1u);
    const instance_t& p = built.document.instances.front();
    EXPECT_EQ(p.uid.getName(), "P");
    EXPECT_EQ(p.templ, &built.templ("U"));
    EXPECT_EQ(p.unbound, 0u);
}

// P's own parameter i is passed on to T's a, so the mapping has one entry while P still has one
// unbound parameter.
TEST(Instantiations, ParametersOfTheInstantiationAreItsFreeParameters)
{
    BuiltDocument built;
    built.model(std::string(TEMPLATES) + "P(int i) = T(i); system P;");
    ASSERT_EQ(built.errors(), Texts{});
    const instance_t& p = built.document.instances.front();
    EXPECT_EQ(p.unbound, 1u);
    ASSERT_GE(p.parameters.getSize(), 1u);
    const symbol_t i = p.parameters[0];
    EXPECT_EQ(i.getName(), "i");
    ASSERT_EQ(p.mapping.size(), 1u);
    // The argument resolves to P's own parameter.
    EXPECT_EQ(p.mapping.begin()->second.getSymbol(), i);
    // The scope opened for P's parameter list must be closed and the pending list emptied, or i
    // would stay visible to the declarations that follow.
    EXPECT_EQ(built.builder->frames.size(), 1u);
    EXPECT_EQ(built.builder->params.getSize(), 0u);
}

TEST(Instantiations, PartialInstantiationCanBeInstantiatedFurther)
{
    BuiltDocument built;
    // R2 gives no argument for P's free parameter i, so it is reported and not added. That leaves
    // P and Q, which is why back() is Q.
    built.model(std::string(TEMPLATES) + "P(int i) = T(i); Q = P(2); R2 = P(); system Q;");
    EXPECT_EQ(built.errors(), Texts{"$Too_few_arguments"});
    ASSERT_EQ(built.document.instances.size(), 2u);
    const instance_t& q = built.document.instances.back();
    EXPECT_EQ(q.uid.getName(), "Q");
    EXPECT_EQ(q.unbound, 0u);
    // The template of Q is T itself, not the intermediate P, so an instance leads to its template
    // in one step however many instantiations lie between.
    EXPECT_EQ(q.templ, &built.templ("T"));
    EXPECT_EQ(built.global("Q").getType().getKind(), PROCESS);
}

TEST(Instantiations, RestrictedParametersPassTheirRestrictionToArguments)
{
    BuiltDocument built;
    // L is initialised from K, and the restriction follows initialisers: passing L for N brings in
    // K as well, although K does not appear among the arguments.
    built.model("process T(const int N, int m) { int a[N]; state s; init s; }\n"
                "const int K = 2; const int L = K + 1; int w;\n"
                "P = T(L, w);\n"
                "system P;");
    ASSERT_EQ(built.errors(), Texts{});
    const instance_t& p = built.document.instances.front();
    std::set<std::string> names;
    for (const symbol_t& symbol : p.restricted) names.insert(symbol.getName());
    // N is restricted in T (it sizes an array), m is not: only N's argument brings symbols.
    EXPECT_EQ(names, (std::set<std::string>{"L", "K"}));
}

TEST(ChannelPriorities, ElementsAndSeparatorsInOrder)
{
    BuiltDocument built;
    // Each "chan priority" declaration becomes one entry: a head, then a tail of pairs holding a
    // separator and the element after it. The first one gives head a and the tail (',', b), ('<',
    // default).
    built.model(std::string(TEMPLATES) +
                "chan a, b, c[2]; chan priority a, b < default; chan priority c[1] < a; system A;");
    ASSERT_EQ(built.errors(), Texts{});
    const auto& entries = built.document.getChanPriorities();
    ASSERT_EQ(entries.size(), 2u);
    const chan_priority_t& first = entries.front();
    EXPECT_EQ(first.head.toString(), "a");
    ASSERT_EQ(first.tail.size(), 2u);
    EXPECT_EQ(first.tail.front().first, ',');
    EXPECT_EQ(first.tail.front().second.toString(), "b");
    EXPECT_EQ(first.tail.back().first, '<');
    // "default" has no expression of its own and is stored as an empty one, so code that walks the
    // tail must test for that before using the element.
    EXPECT_TRUE(first.tail.back().second.empty());
    EXPECT_EQ(entries.back().head.toString(), "c[1]");
    // The system line has no "<", so the channel priorities alone are enough to set this.
    EXPECT_TRUE(built.document.hasPriorityDeclaration());
    // The element expressions must be taken off the stack when they are stored; a leftover would
    // be picked up by whatever is parsed next.
    EXPECT_EQ(built.builder->exprStack().size(), 0u);
}

// The head follows the same rule as the tail: an empty expression there means "default".
TEST(ChannelPriorities, DefaultMayComeFirst)
{
    BuiltDocument built;
    built.model(std::string(TEMPLATES) + "chan a; chan priority default < a; system A;");
    ASSERT_EQ(built.errors(), Texts{});
    EXPECT_TRUE(built.document.getChanPriorities().front().head.empty());
}

}  // namespace
}  // namespace QORL::testing
