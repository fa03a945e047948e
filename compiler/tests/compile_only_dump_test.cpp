// The compile-only dump: its sections on Fischer's protocol and on small models, the lines
// that compilation records, and that nothing is recorded in a normal run.
#include "compiler_fixture.h"

#include "compiler/compile_only_dump.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/variable.h"
#include "tests/support/paths.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using compiler_testing::CompilerTest;

// Cuts a line of the dump at its colons and keeps empty fields, because a field's position gives
// its meaning. A colon inside an expression's text is cut as well, so such a line has more fields
// than its header.
std::vector<std::string> splitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ':')) {
        fields.push_back(field);
    }
    // getline yields no field after a final colon. For "20::" the loop finds "20" and one empty
    // field, and this adds the third; an empty line gives no fields.
    if (!line.empty() && line.back() == ':') {
        fields.emplace_back();
    }
    return fields;
}

// The dump draws on two sources, the compiled system and the records gathered while compiling.
// dump produces both and then calls write; the other helpers only search the lines that write left
// behind.
class CompileOnlyDumpTest : public CompilerTest
{
protected:
    // Compiles once with the dump's records and returns the dump's lines.
    void dump()
    {
        // The records must be attached before compile, which fills them as it goes.
        compiler->dumpRecords = &records;
        system = compiler->compile(0);
        write();
    }

    // Writes the dump of the compiled system again.
    void write()
    {
        std::ostringstream out;
        writeCompileOnlyDump(out, *system, *compiler->program, records);
        text = out.str();
        // A test may write several times, and lines of the previous dump would otherwise be found
        // first.
        lines.clear();
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
    }

    // The lines of a section after its section and header lines, up to the empty line.
    std::vector<std::string> section(const std::string& name, const std::string& header) const
    {
        std::vector<std::string> result;
        size_t i = 0;
        while (i < lines.size() && lines[i] != name) {
            ++i;
        }
        // A section needs its name and its header line. When either is missing the test is marked
        // failed and an empty list is returned, so that the header is not read past the end.
        EXPECT_LT(i + 1, lines.size()) << name;
        if (i + 1 >= lines.size()) {
            return result;
        }
        EXPECT_EQ(lines[i + 1], header);
        // Starts after the name and the header. The end of the dump also stops the loop, since the
        // last section has no empty line after it.
        for (i += 2; i < lines.size() && !lines[i].empty(); ++i) {
            result.push_back(lines[i]);
        }
        return result;
    }

    // The text of the expression line at the address, or "" when there is none.
    std::string expressionAt(const std::string& address) const
    {
        for (const std::string& line : section("expressions", "#address:reads:writes:text")) {
            const std::vector<std::string> fields = splitFields(line);
            // At least four fields, not exactly four, because the text may contain colons of its
            // own. The whole line is returned, with its address and its read and write lists.
            if (fields.size() >= 4 && fields[0] == address) {
                return line;
            }
        }
        return "";
    }

    CompileOnlyRecords records;
    std::shared_ptr<System> system;
    std::string text;
    std::vector<std::string> lines;
};

TEST_F(CompileOnlyDumpTest, FischerDumpsEverySection)
{
    // Loads into the fixture's document, so the compiler has to be made anew from it before dump
    // can run.
    ASSERT_EQ(QORL::loadXmlModelFile(tolmar_test::sourcePath("tests/models/fischer.xml").c_str(), doc, true, {}), 0);
    compiler = std::make_unique<Compiler>(doc);
    dump();

    const std::vector<std::string> layoutHeaders{"layout",
                                                 "#index:const:value",
                                                 "#index:clock:nr:name",
                                                 "#index:var:min:max:init:nr:name",
                                                 "#index:meta:min:max:init:nr:name",
                                                 "#index:cost",
                                                 "#index:location:flags:name",
                                                 "#index:meta:min:max:name"};
    // Makes sure that the eight lines copied next exist.
    ASSERT_GT(lines.size(), layoutHeaders.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), layoutHeaders);
    std::vector<std::string> layout;
    for (size_t i = 8; i < lines.size() && !lines[i].empty(); ++i) {
        layout.push_back(lines[i]);
    }
    // There is one line for each variable, in the order of the addresses, which is why the address
    // of id can index the lines below.
    ASSERT_EQ(layout.size(), system->layout().variables.size());
    const int32_t id = global("id").getAbsoluteOffset();
    // The fields are address, kind, minimum, maximum, initial value, slot and name. The slot is
    // read from the variable itself, so the check does not depend on how slots are handed out.
    EXPECT_EQ(layout[static_cast<size_t>(id)],
              std::to_string(id) + ":var:-32768:32767:0:" +
                  std::to_string(
                      dynamic_cast<const StateVariable&>(*system->layout().variables[static_cast<size_t>(id)]).slot) +
                  ":id");

    const std::vector<std::string> instructions = section("instructions", "#address: opcode");
    EXPECT_FALSE(instructions.empty());

    const std::vector<std::string> processes = section("processes", "#index:initial:name");
    ASSERT_EQ(processes.size(), 6U);
    for (size_t i = 0; i < processes.size(); ++i) {
        const std::vector<std::string> fields = splitFields(processes[i]);
        ASSERT_EQ(fields.size(), 3U) << processes[i];
        EXPECT_EQ(fields[0], std::to_string(i));
        EXPECT_EQ(fields[2], "P(" + std::to_string(i + 1) + ")");
        // The second field is the address of a variable, so it is looked up in the layout and must
        // lead to the process's own initial location.
        const auto* initial = dynamic_cast<const LocationVariable*>(
            system->layout().variables.at(static_cast<size_t>(std::stoi(fields[1]))));
        ASSERT_NE(initial, nullptr) << processes[i];
        EXPECT_EQ(initial->location, system->layout().processes[i]->initialLocation);
    }

    // Every location's variable; the invariant's second copy starts at a recorded expression
    // when it is code (x <= k is a clock constraint and has none of its own).
    const std::vector<std::string> locations = section("locations", "#index:process:invariant");
    ASSERT_EQ(locations.size(), 24U);
    for (size_t i = 0; i < locations.size(); ++i) {
        const std::vector<std::string> fields = splitFields(locations[i]);
        ASSERT_EQ(fields.size(), 3U) << locations[i];
        const auto* variable = dynamic_cast<const LocationVariable*>(
            system->layout().variables.at(static_cast<size_t>(std::stoi(fields[0]))));
        ASSERT_NE(variable, nullptr) << locations[i];
        EXPECT_EQ(fields[1], std::to_string(i / 4));
        EXPECT_EQ(variable->location->processNumber, static_cast<int32_t>(i / 4)) << locations[i];
    }

    // Per edge: its process, the variables of both locations, and the guard, sync and
    // update blocks at recorded expressions.
    const std::vector<std::string> edges = section("edges", "#process:source:target:guard:sync:update");
    ASSERT_EQ(edges.size(), 30U);
    for (size_t i = 0; i < edges.size(); ++i) {
        const std::vector<std::string> fields = splitFields(edges[i]);
        ASSERT_EQ(fields.size(), 6U) << edges[i];
        EXPECT_EQ(fields[0], std::to_string(i / 5));
        const Edge& edge = *system->layout().processes[i / 5]->pendingEdges.at(i % 5);
        const auto locationAt = [&](const std::string& field) {
            // An address that holds another kind of variable gives null, which then fails the
            // comparison with the edge's location.
            const auto* variable = dynamic_cast<const LocationVariable*>(
                system->layout().variables.at(static_cast<size_t>(std::stoi(field))));
            return variable == nullptr ? nullptr : variable->location;
        };
        EXPECT_EQ(locationAt(fields[1]), edge.source) << edges[i];
        EXPECT_EQ(locationAt(fields[2]), edge.target) << edges[i];
        EXPECT_NE(expressionAt(fields[3]), "") << edges[i];
        // No synchronisation: the constant 0, which reads and writes nothing.
        EXPECT_EQ(expressionAt(fields[4]), fields[4] + ":::0") << edges[i];
        EXPECT_NE(expressionAt(fields[5]), "") << edges[i];
    }
    // The update of cs -> A of the first process writes id.
    const std::vector<std::string> last = splitFields(edges[4]);
    EXPECT_EQ(expressionAt(last[5]), last[5] + "::" + std::to_string(id) + ":id = 0");

    // The expressions section ends the dump, without an empty line after it.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.substr(text.size() - 2), "\n\n");
    // A colon in the last line shows that the section has at least one expression and does not
    // stop at its name.
    EXPECT_NE(lines.back().find(':'), std::string::npos);
}

TEST_F(CompileOnlyDumpTest, ModelWithoutEdgesHasAnEmptyEdgesSection)
{
    loadModel("process P() { state a; commit a; init a; } system P;");
    dump();
    const auto edges = std::find(lines.begin(), lines.end(), "edges");
    // Four lines are read from here: the name, the header, the empty line and the next section's
    // name. The check also fails when the section is not found.
    ASSERT_GE(lines.end() - edges, 4);
    EXPECT_EQ(*(edges + 1), "#process:source:target:guard:sync:update");
    EXPECT_EQ(*(edges + 2), "");
    EXPECT_EQ(*(edges + 3), "expressions");
}

TEST_F(CompileOnlyDumpTest, LocationFlagsInTheLayout)
{
    loadModel("process P() { state a, b, c; urgent a; commit c; init a; } system P;");
    dump();
    // Captures by reference, so a second call sees the lines of the latest write.
    const auto flags = [&] {
        std::vector<std::string> result;
        for (const std::string& line : lines) {
            const std::vector<std::string> fields = splitFields(line);
            // The layout's header for locations also has four fields with "location" as the
            // second, so lines starting with # must be left out.
            if (line[0] != '#' && fields.size() == 4 && fields[1] == "location") {
                result.push_back(fields[2] + "/" + fields[3]);
            }
        }
        return result;
    };
    EXPECT_EQ(flags(), (std::vector<std::string>{"urgent/a", "/b", "committed/c"}));

    // The language refuses a location both urgent and committed; urgency wins in the layout.
    system->layout().processes[0]->locations[0]->setCommitted(true);
    write();
    EXPECT_EQ(flags().front(), "urgent/a");
}

TEST(CompileOnlyDump, IndexListsNameEveryMember)
{
    // Ranges include both ends and are spelled out member by member: 1 to 3 followed by 5 to 5
    // gives "1,2,3,5".
    const std::vector<std::pair<ExpressionAnalyser::indexrange_t, std::string>> cases{
        {{}, ""}, {{{1, 3}, {5, 5}}, "1,2,3,5"}, {{{-2, -1}}, "-2,-1"}, {{{7, 7}}, "7"}};
    for (const auto& [set, expected] : cases) {
        std::ostringstream out;
        printIndexList(out, set);
        EXPECT_EQ(out.str(), expected);
    }
    CompileOnlyRecords records;
    // Empty read and write sets leave their fields empty but keep the colons, so the text stays in
    // the fourth field.
    recordExpression(records, 12, {}, {}, "true");
    recordExpression(records, 20, {{4, 6}, {9, 9}}, {{3, 3}}, "x = y + 1");
    EXPECT_EQ(records.expressions.str(), "12:::true\n20:4,5,6,9:3:x = y + 1\n");
}

// Without the flag nothing is recorded, and no invariant is compiled a second time.
TEST_F(CompileOnlyDumpTest, NormalRunRecordsNothing)
{
    const std::string model =
        "int n; process P() { state a { n < 3 }, b; init a; trans a -> b { guard n > 0; }; } system P;";
    loadModel(model);
    // The flag and the pointer are both cleared, so that this compilation has nowhere to record.
    compiler->flags.compileOnly = false;
    compiler->dumpRecords = nullptr;
    compiler->compile(0);
    // Taken now because dump compiles again through the same compiler, and the two sizes are
    // compared afterwards.
    const size_t plainSize = compiler->program->code.size();
    // These are the records shared by the program, not the fixture's own, which dump fills later.
    EXPECT_TRUE(compileOnlyRecords().locations.str().empty());
    EXPECT_TRUE(compileOnlyRecords().edges.str().empty());
    EXPECT_TRUE(compileOnlyRecords().expressions.str().empty());
    EXPECT_TRUE(compileOnlyRecords().initialLocations.empty());

    dump();
    EXPECT_GT(compiler->program->code.size(), plainSize);
    // Both locations are listed, a with its invariant and b, which has none.
    EXPECT_EQ(section("locations", "#index:process:invariant").size(), 2U);
}

TEST_F(CompileOnlyDumpTest, CompileOnlyFlagWritesTheDumpAndExits)
{
    // In this style the child process starts the test executable afresh and runs this test up to
    // the statement, instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    loadModel("process P() { state a; init a; } system P;");
    compiler->flags.compileOnly = true;
    // The exit and the redirection of std::cout happen in the child process, so the parent's
    // output is untouched. The sink keeps the dump out of the test's output; only the exit code 0
    // is checked.
    EXPECT_EXIT(
        {
            std::ostringstream sink;
            std::cout.rdbuf(sink.rdbuf());
            compiler->compile(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
