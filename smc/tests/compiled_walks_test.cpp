// Walks on whole models compiled from their documents: Fischer's protocol (six processes
// of the shared test models) under every heuristic reaches a critical section and never
// two at once, and a walk's state keeps the model's invariants.
#include "compiler/compiler.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "smc/random_walker.h"
#include "smc/walk_run_controller.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

// At least `count` processes are in a location named `name`.
class InLocation : public TrivialExpression
{
public:
    std::string name;
    int count;
    InLocation(std::string name, int count) : name(std::move(name)), count(count) {}
    void accept(ExpressionVisitor&) override {}
    // Locations are matched by name across all processes, whichever process they belong to, and
    // null entries are skipped. With one process in cs, a count of 1 gives 1 and a count of 2
    // gives 0.
    int32_t evaluate(EvaluationContext& context) override
    {
        int in = 0;
        for (const Location* location : context.discrete->locations) {
            in += location != nullptr && location->name == name ? 1 : 0;
        }
        return in >= count ? 1 : 0;
    }
    std::ostream& print(std::ostream& os) const override { return os << count << " in " << name; }
};

// Members are destroyed in reverse order, so the initial state and this reference to the system go
// before the compiler.
class CompiledWalks : public ::testing::Test
{
protected:
    QORL::Document doc;
    // Owns the byte code the system's expressions run.
    std::unique_ptr<Compiler> compiler;
    std::shared_ptr<System> system;
    std::unique_ptr<ConcreteState> initial;

    void SetUp() override
    {
        const std::string path = tolmar_test::sourcePath("tests/models/fischer.xml");
        // A failed ASSERT leaves SetUp at once with the system still null; the test body is then
        // skipped, but TearDown runs.
        ASSERT_EQ(QORL::loadXmlModelFile(path.c_str(), doc, true, {}), 0);
        ASSERT_FALSE(doc.hasErrors());
        compiler = std::make_unique<Compiler>(doc);
        const std::shared_ptr<System> first = compiler->compile(0);
        // The argument is the number of clocks and hybrid clocks together, which is known only
        // from the layout of a compiled system, hence the first compile.
        system = compiler->compile(
            static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size()));
        system->initialise();
        initial = ConcreteState::createInitial(*system);
    }
    void TearDown() override
    {
        // Null when SetUp stopped before compiling.
        if (system) {
            system->destruct();
        }
    }
};

TEST_F(CompiledWalks, FischerReachesACriticalSectionAndNeverTwo)
{
    using enum RandomHeuristic;
    for (RandomHeuristic h : {RET, RLC, RLC_A, TOKENIZED, SEMANTIC}) {
        // Names the heuristic in any failure of this round.
        SCOPED_TRACE(option_code(h));
        {
            RandomWalker walker(system, false, h);
            walker.storeState(*initial);
            WalkRunController rc(1, std::make_shared<InLocation>("cs", 1));
            bool found = false;
            // One success among up to 50 walks is enough; the delay weights move on only after a
            // walk that missed.
            for (int k = 0; k < 50 && !found; ++k) {
                ASSERT_TRUE(walker.walk(rc, 200));
                found = walker.found();
                if (!found) {
                    walker.nextDelayWeights();
                }
            }
            EXPECT_TRUE(found);
            EXPECT_FALSE(walker.insane());
        }
        RandomWalker walker(system, false, h);
        walker.storeState(*initial);
        // Two processes in cs is the goal that must stay unreached, so here a find is the failure.
        // The walks sample this and don't prove it.
        WalkRunController rc(1, std::make_shared<InLocation>("cs", 2));
        for (int k = 0; k < 20; ++k) {
            ASSERT_TRUE(walker.walk(rc, 500));
            ASSERT_FALSE(walker.found());
            // The invariants are checked where the walk ended, not at the states it passed
            // through.
            ConcreteState& end = *walker.current();
            ConcreteEvalContext ctx(&end);
            EXPECT_TRUE(system->checkInvariants(ctx, nullptr));
            walker.nextDelayWeights();
        }
        EXPECT_FALSE(walker.insane());
    }
}

}  // namespace
