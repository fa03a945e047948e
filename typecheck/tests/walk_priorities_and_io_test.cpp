// The walk's checks of channel priorities and I/O declarations, and the synchronisation kind
// the I/O declarations settle for the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "typecheck/tests/walk_fixture.h"

namespace QORL::walktest {
namespace walk_priorities_and_io_test {
namespace {

using strings = std::vector<std::string>;

// The tests pick names here by role: k is a constant and so may serve as an index or argument,
// while n and i are plain variables. A call to touch() gives 0 every time, yet it writes g, so it
// stands for a call that is not computable at compile time. The text ends with a complete function
// body, which lets a row's declaration be appended directly.
const std::string globals = "chan a, b; chan cs[3]; int i, n; bool f; const int k = 1; int g;"
                            "int touch() { g = 1; return 0; }";

struct priority_row_t
{
    // A complete declaration including its semicolon, since it is pasted behind the globals as it
    // stands.
    std::string priority;
    // Compared as a whole list, so an additional report fails the row just as a lost one does.
    strings errors;
};

TEST(WalkPriorities, NameChannelsWithConstantIndices)
{
    // The index rows differ only in what stands in the brackets: cs[k] passes because k is a
    // constant, cs[n] is refused at n. For cs[touch()] one entry is expected, although the call
    // also has a side effect.
    const std::vector<priority_row_t> rows = {
        {"chan priority a < b < default;", {}},
        {"chan priority default < a, b;", {}},
        {"chan priority a < i;", {"$Channel_expected @ i"}},
        {"chan priority cs[2] < cs[k];", {}},
        {"chan priority cs[n] < a;", {"$Must_be_computable_at_compile_time @ n"}},
        // A whole array of channels is named as it is.
        {"chan priority cs < a;", {}},
        {"chan priority cs[touch()] < a;", {"$Must_be_computable_at_compile_time @ touch()"}},
    };
    for (const priority_row_t& row : rows) {
        SCOPED_TRACE(row.priority);
        WalkModel model = WalkModel::load(withTemplate(globals + row.priority, "state s; init s;"));
        EXPECT_EQ(model.errors(), row.errors);
        // Holds for the rejected rows too: a faulty priority still counts as declared.
        EXPECT_TRUE(model.doc->hasPriorityDeclaration());
    }
}

// The grammar has no syntax for I/O declarations; they are added to a parsed document.
struct io_row_t
{
    std::string name;
    // Starts at the brace of the first edge, because the loop supplies the leading "trans s -> s";
    // further edges follow after a comma.
    std::string edges;  // synchronisations on the edges of P, "" for none
    strings arguments;
    strings inputs;
    strings outputs;
    strings csp;
    strings errors;
    // The number behind SyncKind: 0 where the declaration names no channel, 1 for directed input
    // and output, 2 for CSP, -1 once both occur.
    std::int32_t syncKind;
};

TEST(WalkIoDeclarations, CheckArgumentsChannelsAndTheSynchronisationKind)
{
    // The kind follows from which channel lists are filled, even when an entry is rejected: the
    // input i is no channel, yet that row still expects 1. In the rows that mix edges and
    // declaration, the report falls on the declaration and not on the edge.
    const std::vector<io_row_t> rows = {
        {"plain", "", {"k", "2"}, {"a"}, {"cs[1]"}, {}, {}, 1},
        {"boolean argument", "", {"f"}, {"a"}, {}, {}, {"$Integer_expected @ f"}, 1},
        {"variable argument", "", {"n"}, {}, {}, {"a"}, {"$Must_be_computable_at_compile_time @ n"}, 2},
        {"argument that reads a variable",
         "",
         {"touch()"},
         {},
         {},
         {},
         {"$Must_be_computable_at_compile_time @ touch()"},
         0},
        {"not a channel", "", {}, {"i"}, {}, {}, {"$Channel_expected @ i"}, 1},
        {"variable index", "", {}, {}, {"cs[n]"}, {}, {"$Must_be_computable_at_compile_time @ n"}, 1},
        {"both kinds", "", {}, {"a"}, {}, {"b"}, {"$CSP_and_IO_synchronisations_cannot_be_mixed @ b"}, -1},
        {"I/O after I/O edges", "{ sync a?; }, s -> s { sync b!; }", {}, {"a"}, {"b"}, {}, {}, 1},
        {"CSP after I/O edges",
         "{ sync a?; }, s -> s { sync b!; }",
         {},
         {},
         {},
         {"cs[0]"},
         {"$CSP_and_IO_synchronisations_cannot_be_mixed @ cs[0]"},
         -1},
        // Without CSP channels of its own the report goes to the declaration's first expression,
        // or nowhere in particular when it has none.
        {"I/O after CSP edges",
         "{ sync a; }",
         {"k"},
         {"b"},
         {},
         {},
         {"$CSP_and_IO_synchronisations_cannot_be_mixed @ k"},
         -1},
        {"I/O without arguments after CSP edges",
         "{ sync a; }",
         {},
         {"b"},
         {},
         {},
         {"$CSP_and_IO_synchronisations_cannot_be_mixed @ b"},
         -1},
    };
    for (const io_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        std::string body = "state s; init s;";
        if (!row.edges.empty()) body += " trans s -> s " + row.edges + ";";
        // Only parsed here, because the walk has to run after the declaration has been added
        // below.
        WalkModel model = WalkModel::parse(withTemplate(globals, body));
        ASSERT_TRUE(model.loaded()) << ::testing::PrintToString(model.errors());
        io_declaration_t io;
        io.name = "P";
        for (const std::string& text : row.arguments) io.arguments.push_back(model.expression(text));
        for (const std::string& text : row.inputs) io.ioChannels1.push_back(model.expression(text));
        for (const std::string& text : row.outputs) io.ioChannels2.push_back(model.expression(text));
        for (const std::string& text : row.csp) io.cspChannels.push_back(model.expression(text));
        model.doc->globals.ioDeclarations.push_back(std::move(io));
        model.check();
        EXPECT_EQ(model.errors(), row.errors);
        EXPECT_EQ(static_cast<std::int32_t>(model.doc->syncStyle()), row.syncKind);
    }
}

TEST(WalkIoDeclarations, ReportEveryDeclarationOnceMixed)
{
    // A sync without ! or ? is a CSP synchronisation, so the declarations that follow conflict
    // with this edge.
    WalkModel model = WalkModel::parse(withTemplate(globals, "state s; init s; trans s -> s { sync a; };"));
    ASSERT_TRUE(model.loaded());
    for (int i = 0; i < 2; ++i) {
        io_declaration_t io;
        io.ioChannels1.push_back(model.expression("b"));
        model.doc->globals.ioDeclarations.push_back(std::move(io));
    }
    // A declaration with no expression at all.
    model.doc->globals.ioDeclarations.push_back(io_declaration_t{"empty", {}, {}, {}, {}});
    model.check();
    // The first declaration turns the CSP kind left by the edge into MIXED. The second is reported
    // again, and so is the empty one, which uses neither kind itself, because an earlier mix still
    // counts. Having no expression to point at, the last report is rendered with "?".
    EXPECT_EQ(model.errors(), (strings{"$CSP_and_IO_synchronisations_cannot_be_mixed @ b",
                                       "$CSP_and_IO_synchronisations_cannot_be_mixed @ b",
                                       "$CSP_and_IO_synchronisations_cannot_be_mixed @ ?"}));
    EXPECT_EQ(model.doc->syncStyle(), SyncKind::MIXED);
}

}  // namespace
}  // namespace walk_priorities_and_io_test
}  // namespace QORL::walktest
