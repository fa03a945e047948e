// Statistical queries of random kinds, one after the other, on one model checker over a model
// that spawns processes of two dynamic templates: the spawned instances of a run must not
// leave anything behind that a later query's compilation trips over. After every query each
// variable index of the system is classified by exactly the index set of its kind.
#include "smc/tests/query_run.h"

#include "model/system.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// P spawns a D and an E every 3 time units. A D lives one time unit and sets v to its
// argument as it ends; an E lives two.
const char* const spawning =
    "clock x; dynamic D(int a); dynamic E();\n"
    "process D(int a) { clock y; int v = 7; state d0 { y <= 1 }, d1; init d0;"
    "  trans d0 -> d1 { guard y >= 1; assign v = a, exit(); }; }\n"
    "process E() { clock z; state e0 { z <= 2 }, e1; init e0; trans e0 -> e1 { guard z >= 2; assign exit(); }; }\n"
    "process P() { state l0 { x <= 3 }; init l0; trans l0 -> l0 { guard x >= 3; assign spawn D(3), spawn E(), x = 0; }; }\n"
    "system P;";

// Which index set a variable kind belongs to (Variable::getKind): none for constants.
enum class IndexSet { none, value, clock, location };

IndexSet setOfKind(VariableKind kind)
{
    switch (kind) {
    case VariableKind::Clock: return IndexSet::clock;
    case VariableKind::Location: return IndexSet::location;
    case VariableKind::Constant:
    case VariableKind::ConstantFP: return IndexSet::none;
    default: return IndexSet::value;
    }
}

// Every index of the three sets names a variable of the set's kind, and every variable's index
// is in the set of its kind and no other.
void expectIndexSetsMatchKinds(const System& system, const std::string& after)
{
    const size_t count = system.layout().variables.size() + system.dynamicParts().variables.size();
    for (size_t i = 0; i < count; ++i) {
        const auto index = static_cast<int32_t>(i);
        const Variable& variable = *system.variableAt(index);
        const IndexSet expected = setOfKind(variable.getKind());
        EXPECT_EQ(system.layout().variableIndices.contains(index), expected == IndexSet::value)
            << after << ": " << variable.getName() << " at " << index;
        EXPECT_EQ(system.layout().clockIndices.contains(index), expected == IndexSet::clock)
            << after << ": " << variable.getName() << " at " << index;
        EXPECT_EQ(system.layout().locationIndices.contains(index), expected == IndexSet::location)
            << after << ": " << variable.getName() << " at " << index;
    }
    for (const auto* set :
         {&system.layout().variableIndices, &system.layout().clockIndices, &system.layout().locationIndices}) {
        EXPECT_TRUE(set->empty() || static_cast<size_t>(set->ranges.back().high) < count) << after;
    }
}

bool answered(Verdict status)
{
    return status >= Verdict::SATISFIED && status != Verdict::ERROR;
}

class DynamicQueriesTest : public smc_testing::QueryTest
{};

TEST_F(DynamicQueriesTest, QueriesOfRandomKindsKeepTheIndexSetsTrue)
{
    const std::vector<std::string> queries = {
        "Pr[<=10](<> numOf(D) == 1)",
        "Pr[<=10](<> exists(d : D) (d.v == 3))",
        "Pr[<=10]([] forall(e : E) (e.z <= 2))",
        "Pr[<=10](<> sum(d : D) d.v)",
        "Pr[<=10](<> foreach(d : D) (d.v == 7))",
        "E[<=10;5](max: sum(d : D) d.a)",
        "E[<=10;5](min: 0 + sum(e : E) 1)",
        "simulate[<=10; 2]{numOf(D), sum(e : E) 1, foreach(d : D) d.v}",
    };
    options.epsilon = 0.2;
    QORL::Document document;
    ASSERT_TRUE(QORL::loadModelText(spawning, document, true));
    checker::ModelChecker checker(document, options);
    checker.load();
    ASSERT_TRUE(document.errors.empty());
    std::mt19937 random(17);
    std::uniform_int_distribution<size_t> pick(0, queries.size() - 1);
    for (int round = 0; round < 24; ++round) {
        const std::string& text = queries[round < static_cast<int>(queries.size()) ? round : pick(random)];
        std::shared_ptr<checker_testing::TestJob> job = checker_testing::parsedJob(document, text);
        checker.modelCheck(job);
        EXPECT_TRUE(answered(job->status)) << text << ": " << job->status;
        expectIndexSetsMatchKinds(*checker.getSystem(), text);
    }
}

// The predicate forms over the instances, against what the model forces: a D is alive for
// one time unit in every three, a foreach over no instance holds at once, and no D is ever
// alive with v == 3 (it sets v as it exits).
TEST_F(DynamicQueriesTest, PredicatesOverInstancesAnswerWhatTheModelForces)
{
    struct Case
    {
        const char* query;
        bool certain;  // the probability is 1 (else 0)
    };
    const Case cases[] = {
        {"Pr[<=10](<> numOf(D) == 1)", true},
        {"Pr[<=10](<> sum(d : D) d.v)", true},
        {"Pr[<=10](<> sum(d : D) (d.v == 3))", false},
        {"Pr[<=10](<> exists(d : D) (d.v == 3))", false},
        {"Pr[<=10](<> foreach(d : D) (d.v == 7))", true},
        {"Pr[<=10]([] foreach(d : D) (d.v == 7))", true},
    };
    options.epsilon = 0.2;
    for (const Case& c : cases) {
        const auto answer = check(spawning, c.query);
        EXPECT_TRUE(answered(answer.status)) << c.query << ": " << answer.status;
        if (c.certain) {
            EXPECT_EQ(answer.accepted, answer.runs) << c.query;
        } else {
            EXPECT_EQ(answer.accepted, 0) << c.query;
        }
    }
}

}  // namespace
