// What a compiled System takes from the document as a whole: channel priorities, interface
// declarations, progress measures, the before and after updates, and the document's flags.
#include "compiler_fixture.h"

#include "model/exceptions.h"
#include "model/process.h"

namespace {

using compiler_testing::CompilerTest;

const char* const process = "int n; process P() { state s; init s; trans s -> s {}; }\n";

class SystemDeclarationsTest : public CompilerTest
{
protected:
    // Bit (higher, lower) of the priority matrix.
    bool above(int32_t higher, int32_t lower) const
    {
        const System& system = *compiler->system;
        const size_t side = system.size() + 1;
        return system.layout().priorities.at(static_cast<size_t>(higher) * side + static_cast<size_t>(lower));
    }

    std::string compileError()
    {
        try {
            compiler->compile(0);
        } catch (const CompileError& error) {
            errorPosition = error.getPosition();
            return error.what();
        }
        return "";
    }

    // The position of the last compile error.
    QORL::position_t errorPosition;
};

TEST_F(SystemDeclarationsTest, ChannelPrioritiesPlaceEachGroupAboveTheOneBefore)
{
    loadModel(std::string("chan a, b, c, d; chan priority a, b < c < d;\n") + process + "system P;");
    const std::shared_ptr<System> system = compileTwice();
    EXPECT_TRUE(system->features().hasPriorities);
    EXPECT_TRUE(above(3, 1) && above(3, 2) && above(4, 3));
    // Closed transitively; the first group is not above itself or the later ones.
    EXPECT_TRUE(above(4, 1));
    EXPECT_FALSE(above(1, 3) || above(1, 2));
}

TEST_F(SystemDeclarationsTest, DefaultPlacesTheChannelsNoDeclarationNames)
{
    loadModel(std::string("chan a, b, c; chan priority default < a;\n") + process + "system P;");
    compileTwice();
    // b and c stand where default stands: below a.
    EXPECT_TRUE(above(1, 0) && above(1, 2) && above(1, 3));
    EXPECT_FALSE(above(2, 1));
}

TEST_F(SystemDeclarationsTest, PriorityFaults)
{
    loadModel(std::string("chan a, b; chan priority a < b; chan priority b < a;\n") + process + "system P;");
    EXPECT_EQ(compileError(), "$Inconsistent_priorities_for_channels a $and b");
    const QORL::position_t all = errorPosition;
    ASSERT_FALSE(all.isUnknown());
    // From the first channel of the first declaration to the last of the last: "a < b; chan
    // priority b < a".
    EXPECT_EQ(all.end - all.start, std::string("a < b; chan priority b < a").size());

    compiler->flags.fullPriorityOrder = true;
    EXPECT_EQ(compileError(), "$Priority_declaration_must_be_on_single_line");
    // The second declaration, "b < a".
    EXPECT_EQ(errorPosition.end, all.end);
    EXPECT_EQ(errorPosition.end - errorPosition.start, std::string("b < a").size());
}

// A second declaration that names default (an entry without expression) is placed at its
// channels, not read past the missing expression.
TEST_F(SystemDeclarationsTest, APriorityFaultBesideDefaultIsPlacedAtItsChannels)
{
    loadModel(std::string("chan a, b, c; chan priority a < b; chan priority c < default;\n") + process + "system P;");
    compiler->flags.fullPriorityOrder = true;
    EXPECT_EQ(compileError(), "$Priority_declaration_must_be_on_single_line");
    EXPECT_EQ(errorPosition.end - errorPosition.start, std::string("c").size());
}

TEST_F(SystemDeclarationsTest, FullPriorityOrderPutsTheFirstGroupAboveDefault)
{
    loadModel(std::string("chan a, b, c; chan priority a < b;\n") + process + "system P;");
    compiler->flags.fullPriorityOrder = true;
    compiler->compile(0);
    EXPECT_TRUE(above(1, 0) && above(2, 1) && above(1, 3));
    EXPECT_TRUE(compiler->system->features().totalPriorityOrder);
}

TEST_F(SystemDeclarationsTest, InterfaceDeclarationsReachTheNamedProcess)
{
    loadModel(std::string("chan a, b, c;\n") + process + "system P;");
    doc.globals.ioDeclarations.push_back({"P", {}, {parse("a")}, {parse("b"), parse("c")}, {}});
    doc.globals.ioDeclarations.push_back({"Nobody", {}, {parse("a")}, {}, {}});
    compileTwice();
    const Process& p = *compiler->system->layout().processes.front();
    ASSERT_EQ(p.inputChannels.size(), 1U);
    EXPECT_EQ(p.inputChannels[0], 1U << 1);
    EXPECT_EQ(p.outputChannels[0], (1U << 2) | (1U << 3));
    EXPECT_TRUE(p.cspChannels.empty());
}

TEST_F(SystemDeclarationsTest, ProgressMeasuresUpdatesAndFlags)
{
    loadModel(std::string(process) +
              "before_update { n = 1 } after_update { n = 2 }\nsystem P; progress { n > 0 : n; n + 1; }");
    doc.clockRates = true;
    doc.guardedBroadcastReceiver = true;
    doc.strictInvariant = true;
    doc.strictGuardOnControllable = true;
    doc.urgentClockGuard = true;
    doc.ioSyncMode = QORL::SyncKind::MIXED;
    const std::shared_ptr<System> system = compileTwice();
    ASSERT_EQ(system->layout().progressMeasures.size(), 2U);
    EXPECT_NE(system->layout().progressMeasures.front().first, nullptr);
    EXPECT_EQ(system->layout().progressMeasures.back().first, nullptr);
    EXPECT_NE(system->hooks().beforeUpdate, nullptr);
    EXPECT_NE(system->hooks().afterUpdate, nullptr);
    EXPECT_TRUE(system->features().hasClockRates && system->features().broadcastClockGuards &&
                system->features().hasStrictInvariants && system->features().hasStrictControllableGuards);
    EXPECT_EQ(system->features().urgentClockGuards, 1);
    EXPECT_EQ(system->features().syncUsed, QORL::SyncKind::MIXED);
    EXPECT_FALSE(system->features().hasPriorities);
}

}  // namespace
