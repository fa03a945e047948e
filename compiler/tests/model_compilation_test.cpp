// Whole models compile into runnable systems: the shared models of tests/models, Fischer's
// protocol in detail, and a generated model of 1,000 processes.
#include "compiler_fixture.h"

#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/variable.h"
#include "tests/support/paths.h"

#include <filesystem>
#include <string>

namespace {

using compiler_testing::CompilerTest;

// Loads model files into the document and builds a compiler on it. The tests then compile, check
// the layout and, for the shared models, go on to an initial state, which shows that the compiled
// system can run.
class ModelCompilationTest : public CompilerTest
{
protected:
    // A failed ASSERT here leaves only this helper: compiler is not replaced, and the calling test
    // goes on.
    void loadXml(const std::string& file)
    {
        ASSERT_EQ(QORL::loadXmlModelFile(file.c_str(), doc, true, {}), 0) << file;
        // The message after << is evaluated only when the check fails, so front() is never called
        // on an empty list.
        ASSERT_TRUE(doc.errors.empty()) << file << ": " << doc.errors.front().message;
        compiler = std::make_unique<Compiler>(doc);
    }
};

TEST_F(ModelCompilationTest, FischerCompilesIntoSixProcesses)
{
    loadXml(tolmar_test::sourcePath("tests/models/fischer.xml"));
    const std::shared_ptr<System> system = compileTwice();
    ASSERT_EQ(system->layout().processes.size(), 6U);
    for (size_t i = 0; i < 6; ++i) {
        const Process& process = *system->layout().processes[i];
        // Process slots count from 0 but pid from 1, so slot 0 holds P(1).
        const std::string id = std::to_string(i + 1);
        EXPECT_EQ(process.name, "P(" + id + ")");
        ASSERT_EQ(process.parameters.size(), 1U);
        EXPECT_EQ(process.parameters[0].name, "pid");
        EXPECT_EQ(process.parameters[0].value, id);
        EXPECT_TRUE(process.parameters[0].isConstant);
        // Before initialise() the edges are read from pendingEdges; the same five are found in
        // edges afterwards.
        EXPECT_EQ(process.pendingEdges.size(), 5U);
        EXPECT_EQ(process.initialLocation->name, "A");
    }
    // Guards the four index reads below. Two clocks that belong to no process come first, so the x
    // of P(1) is clock 2.
    ASSERT_GE(system->layout().clocks.size(), 4U);
    EXPECT_EQ(system->layout().clocks[0]->getName(), "#t(0)");
    EXPECT_EQ(system->layout().clocks[1]->getName(), "#time");
    EXPECT_EQ(system->layout().clocks[2]->getName(), "P(1).x");
    EXPECT_EQ(system->layout().clocks[3]->getName(), "P(2).x");
    // Six processes of one template with four locations each.
    EXPECT_EQ(system->layout().locations.size(), 24U);

    // Runnable: the processes are analysed and the initial state stands in every initial
    // location with the lock free.
    system->initialise();
    // The state is released by hand before the system is destructed. The checks in between are
    // EXPECT, not ASSERT, so a failure cannot skip that clean-up.
    SymbolicState* initial = system->createInitialState();
    for (const std::shared_ptr<Process>& process : system->layout().processes) {
        EXPECT_EQ(initial->getLocation(static_cast<uint32_t>(process->number)), process->initialLocation);
        EXPECT_EQ(process->edges.size(), 5U);
    }
    EXPECT_FALSE(initial->zone.isEmpty());
    initial->release();
    system->destruct();
}

// Every shared model but the two broken on purpose.
TEST_F(ModelCompilationTest, EverySharedModelCompiles)
{
    const std::filesystem::path directory = tolmar_test::sourcePath("tests/models");
    size_t compiled = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::filesystem::path& path = entry.path();
        const std::string stem = path.stem().string();
        if (path.extension() != ".xml" || stem == "syntax_error" || stem == "type_error") {
            continue;
        }
        SCOPED_TRACE(stem);
        // A new document for each file keeps the declarations of one model out of the next.
        QORL::Document model;
        ASSERT_EQ(QORL::loadXmlModelFile(path.c_str(), model, true, {}), 0);
        ASSERT_TRUE(model.errors.empty()) << model.errors.front().message;
        Compiler modelCompiler(model);
        // The first compilation is given 0 clocks and serves to count them. The total of ordinary
        // and hybrid clocks goes into the second, whose system is the one run below.
        const std::shared_ptr<System> first = modelCompiler.compile(0);
        const std::shared_ptr<System> system = modelCompiler.compile(
            static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size()));
        EXPECT_FALSE(system->layout().processes.empty());
        // Checked again because errors can be added to the document after loading.
        EXPECT_TRUE(model.errors.empty()) << model.errors.front().message;
        system->initialise();
        SymbolicState* initial = system->createInitialState();
        EXPECT_FALSE(initial->zone.isEmpty());
        initial->release();
        system->destruct();
        ++compiled;
    }
    // Keeps the test from passing on an empty or misplaced directory; a lower bound lets models be
    // added without a change here.
    EXPECT_GE(compiled, 6U);
}

TEST_F(ModelCompilationTest, AGeneratedModelOfAThousandProcessesCompiles)
{
    // The range 0 to 999 includes both ends and gives 1,000 processes. With three locations each,
    // that makes 3,000 in the layout.
    std::string text = "clock x; int[0,100] n; chan c;\n"
                       "process P(const int[0,999] id) { clock y; state l0 { y <= 10 }, l1, l2; init l0;\n"
                       "  trans l0 -> l1 { guard y > 1 && n < 100; sync c!; assign y = 0, n = n + 1; },\n"
                       "        l1 -> l2 { sync c?; }, l2 -> l0 { guard x >= id % 7; }; }\n"
                       "system P;";
    loadModel(text);
    const std::shared_ptr<System> system = compileTwice();
    ASSERT_EQ(system->layout().processes.size(), 1000U);
    EXPECT_EQ(system->layout().processes.back()->name, "P(999)");
    EXPECT_EQ(system->layout().locations.size(), 3000U);
    EXPECT_EQ(system->layout().processes.back()->pendingEdges.size(), 3U);
}

}  // namespace
