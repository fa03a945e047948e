// The document: construction, declarations, priorities, updates, libraries, queries,
// positions, errors and warnings.
#include "modeldoc/document.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "modeldoc/tests/tree_builders.h"
#include "modeldoc/type_exception.h"

using namespace modeldoc_test;

// Exercises Document from an empty instance through declarations, priorities, queries, libraries
// and error reports, with a new instance in each test. Adding a variable creates a record in a
// list and a symbol in a frame, which point at each other. Some calls need earlier ones: a channel
// priority must be begun before it is extended, a library loaded before it is asked for, and
// positions added in rising order before an error is reported. Calls made out of order throw, and
// several tests then check what was left behind.
TEST(Document, NewDocumentIsEmpty)
{
    Document doc;
    EXPECT_FALSE(doc.hasPriorityDeclaration());
    EXPECT_FALSE(doc.hasStrictInvariants());
    EXPECT_FALSE(doc.hasClockRates());
    EXPECT_FALSE(doc.hasStrictGuardOnControllableEdges());
    EXPECT_FALSE(doc.hasUrgentClockGuards());
    EXPECT_FALSE(doc.hasGuardedBroadcastReceivers());
    EXPECT_FALSE(doc.hasErrors());
    EXPECT_TRUE(doc.supportedMethods.symbolic);
    EXPECT_TRUE(doc.supportedMethods.stochastic);
    EXPECT_TRUE(doc.supportedMethods.concrete);
    EXPECT_TRUE(doc.getDynamicTemplates().empty());
    EXPECT_TRUE(doc.getBeforeUpdate().empty());
    EXPECT_TRUE(doc.getAfterUpdate().empty());
    EXPECT_TRUE(doc.getModelOptions().empty());
    EXPECT_EQ(doc.ioSyncMode, SyncKind::NONE);
    EXPECT_EQ(doc.syncStyle(), SyncKind::NONE);
    EXPECT_TRUE(doc.observerName.empty());
    // empty() asks whether there is a frame at all, while getSize() counts its symbols. A new
    // document has a real root frame with nothing in it.
    ASSERT_FALSE(doc.globals.frame.empty());
    EXPECT_FALSE(doc.globals.frame.hasParent());
    EXPECT_EQ(doc.globals.frame.getSize(), 0u);
}

TEST(Document, FlagsAndSupportedMethods)
{
    Document doc;
    doc.recordStrictInvariant();
    doc.recordClockRate();
    doc.recordStrictGuardOnControllableEdge();
    EXPECT_TRUE(doc.hasStrictInvariants());
    EXPECT_TRUE(doc.hasClockRates());
    EXPECT_TRUE(doc.hasStrictGuardOnControllableEdges());
    // Methods can be set from the struct or from three flags, in both cases in the order symbolic,
    // stochastic, concrete.
    doc.setSupportedMethods(supported_methods_t{false, true, false});
    EXPECT_FALSE(doc.supportedMethods.symbolic);
    EXPECT_TRUE(doc.supportedMethods.stochastic);
    EXPECT_FALSE(doc.supportedMethods.concrete);
    doc.setSupportedMethods(true, false, true);
    EXPECT_TRUE(doc.supportedMethods.symbolic);
    EXPECT_FALSE(doc.supportedMethods.stochastic);
}

TEST(Document, AddVariableDeclaresRecordAndSymbol)
{
    Document doc;
    variable_t* v = doc.addVariable(doc.globals, prim(INT), "x", num(4), position_t(2, 3));
    // The pointer returned is to the record inside the list, not to a copy, so changes made
    // through it reach the document.
    EXPECT_EQ(v, &doc.globals.variables.back());
    EXPECT_EQ(v->uid.getName(), "x");
    EXPECT_EQ(v->uid.getData(), v);
    EXPECT_EQ(v->uid.getPosition(), position_t(2, 3));
    EXPECT_EQ(v->init.getValue(), 4);
}

TEST(Document, DuplicateVariableThrowsAndKeepsBothRecords)
{
    Document doc;
    variable_t* first = doc.addVariable(doc.globals, prim(INT), "x", num(1), position_t());
    try {
        doc.addVariable(doc.globals, prim(INT), "x", num(2), position_t());
        // Reached only if nothing was thrown. FAIL leaves the test function, so the checks further
        // down do not run on a wrong state.
        FAIL() << "expected a TypeException";
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "$Duplicate_definition_of x");
    }
    // The exception comes after the record and its symbol are in place but before the initialiser
    // is stored. A caller that catches it therefore finds two records, the second with an empty
    // init.
    ASSERT_EQ(doc.globals.variables.size(), 2u);
    EXPECT_EQ(doc.globals.frame.getSize(), 2u);
    variable_t& second = doc.globals.variables.back();
    EXPECT_TRUE(second.init.empty());  // the initialiser is not set
    symbol_t resolved;
    ASSERT_TRUE(doc.globals.frame.resolve("x", resolved));
    EXPECT_EQ(resolved.getData(), &second);
    EXPECT_EQ(first->init.getValue(), 1);  // the first record did not move
}

TEST(Document, AddVariableToFunctionUsesTheGivenFrame)
{
    Document doc;
    function_t* f = nullptr;
    doc.globals.addFunction(type_t::createFunction(prim(VOID_TYPE), {}, {}), "f", position_t(), f);
    frame_t body = frame_t::createChildFrame(doc.globals.frame);
    // The record goes into the function's list while the symbol goes into the frame given by the
    // caller, which is how nested scopes can share one list.
    variable_t* local = doc.addVariableToFunction(*f, body, prim(INT), "i", num(0), position_t());
    EXPECT_EQ(local, &f->variables.back());
    EXPECT_EQ(body.getSize(), 1u);
    EXPECT_EQ(body[0].getData(), local);
    EXPECT_THROW(doc.addVariableToFunction(*f, body, prim(INT), "i", num(0), position_t()), TypeException);
    // As with globals, the rejected duplicate still leaves its record in the list.
    EXPECT_EQ(f->variables.size(), 2u);
    // A name declared in an enclosing scope is not a duplicate.
    doc.addVariable(doc.globals, prim(INT), "g", expression_t(), position_t());
    EXPECT_NO_THROW(doc.addVariableToFunction(*f, body, prim(INT), "g", num(0), position_t()));
}

TEST(Document, ProgressMeasuresAndGantts)
{
    Document doc;
    doc.addProgressMeasure(doc.globals, expression_t(), num(3));
    ASSERT_EQ(doc.globals.progress.size(), 1u);
    EXPECT_TRUE(doc.globals.progress.front().guard.empty());
    EXPECT_EQ(doc.globals.progress.front().measure.getValue(), 3);
    gantt_t chart;
    chart.name = "G";
    chart.mapping.push_back(gantt_entry_t{frame_t::createFrame(), num(1), num(2)});
    doc.addGantt(doc.globals, std::move(chart));
    ASSERT_EQ(doc.globals.gantt.size(), 1u);
    EXPECT_EQ(doc.globals.gantt.front().name, "G");
    EXPECT_EQ(doc.globals.gantt.front().mapping.size(), 1u);
}

TEST(Document, ProcessPriorities)
{
    Document doc;
    // Level 0 is also what a process without a level gets, so setting it does not count as
    // declaring priorities.
    doc.setProcPriority("P", 0);
    EXPECT_FALSE(doc.hasPriorityDeclaration());
    EXPECT_EQ(doc.getProcPriority("P"), 0);
    doc.setProcPriority("P", 2);
    EXPECT_TRUE(doc.hasPriorityDeclaration());
    EXPECT_EQ(doc.getProcPriority("P"), 2);
    // Going back to 0 changes the level but does not clear the flag: once a nonzero level has been
    // set, the document keeps reporting a priority declaration.
    doc.setProcPriority("P", 0);
    EXPECT_EQ(doc.getProcPriority("P"), 0);
    EXPECT_TRUE(doc.hasPriorityDeclaration());
    EXPECT_EQ(doc.getProcPriority("Unknown"), 0);      // a name without a level
    EXPECT_EQ(doc.procPriority.count("Unknown"), 0u);  // and asking records nothing
}

TEST(Document, ChannelPriorities)
{
    Document doc;
    EXPECT_THROW(doc.addChanPriority(',', num(1)), std::logic_error);  // nothing begun yet
    // The failed call must not leave a half-made entry.
    EXPECT_TRUE(doc.getChanPriorities().empty());
    doc.beginChanPriority(expression_t());  // the default entry
    EXPECT_TRUE(doc.hasPriorityDeclaration());
    doc.beginChanPriority(num(1));
    // Each further channel is stored with the separator that came before it. Channels 1 , 2 < 3
    // become the head 1 and the tail (',', 2), ('<', 3).
    doc.addChanPriority(',', num(2));
    doc.addChanPriority('<', num(3));
    const auto& entries = doc.getChanPriorities();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries.front().head.empty());
    EXPECT_TRUE(entries.front().tail.empty());
    const chan_priority_t& last = entries.back();
    EXPECT_EQ(last.head.getValue(), 1);
    ASSERT_EQ(last.tail.size(), 2u);
    EXPECT_EQ(last.tail.front().first, ',');
    EXPECT_EQ(last.tail.front().second.getValue(), 2);
    EXPECT_EQ(last.tail.back().first, '<');
    EXPECT_EQ(last.tail.back().second.getValue(), 3);
}

TEST(Document, UpdatesOptionsAndQueries)
{
    Document doc;
    expression_t before = num(1);
    doc.setBeforeUpdate(before);
    doc.setAfterUpdate(num(2));
    // This compares identity and not structure, so the getter must hand back the very expression
    // that was set.
    EXPECT_TRUE(doc.getBeforeUpdate() == before);
    EXPECT_EQ(doc.getAfterUpdate().getValue(), 2);
    // The getter returns a reference, so the option lands in doc.modelOptions itself.
    doc.getModelOptions().push_back(option_t{"--seed", "1"});
    EXPECT_EQ(doc.modelOptions.size(), 1u);

    query_t fresh;
    // A query made with no arguments must start with zeros here and not with indeterminate values.
    EXPECT_EQ(fresh.expectation.valueType, 0);
    EXPECT_EQ(fresh.expectation.status, 0);
    query_t q;
    q.formula = "A[] not deadlock";
    // The unit is optional, and nullopt keeps a resource without a unit apart from one whose unit
    // is a string.
    q.expectation.resources.push_back(resource_t{"time", "10", std::nullopt});
    q.expectation.resources.push_back(resource_t{"memory", "5", "MB"});
    doc.addQuery(std::move(q));
    doc.addQuery(query_t{"E<> true", "", {}, {}, "/nta/queries/query[2]/formula"});
    ASSERT_EQ(doc.queries.size(), 2u);
    EXPECT_EQ(doc.queries[0].formula, "A[] not deadlock");
    EXPECT_FALSE(doc.queries[0].expectation.resources[0].unit.has_value());
    EXPECT_EQ(doc.queries[0].expectation.resources[1].unit, "MB");
    EXPECT_EQ(doc.queries[1].location, "/nta/queries/query[2]/formula");
}

TEST(Document, LastLibraryWithoutLibraryThrows)
{
    Document doc;
    try {
        doc.lastLibrary();
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "$No_library_loaded");
    }
    // These are the names that glibc gives its libraries on Linux, so the test needs a system
    // whose loader can find them.
    doc.addLibrary(SharedLibrary("libm.so.6"));
    doc.addLibrary(SharedLibrary("libc.so.6"));
    EXPECT_EQ(doc.libraries.size(), 2u);
    // The reference is to the stored library, and the one added last wins.
    EXPECT_EQ(&doc.lastLibrary(), &doc.libraries.back());
    EXPECT_NE(doc.lastLibrary().lookup("malloc"), nullptr);
}

TEST(Document, PositionsErrorsAndWarnings)
{
    Document doc;
    EXPECT_THROW(doc.findPosition(0), std::logic_error);
    try {
        doc.addError(position_t(0, 1), "$Oops", "(test)");
        FAIL() << "expected std::logic_error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "No positions have been added");
    }
    // An error that could not be placed must not be recorded.
    EXPECT_TRUE(doc.errors.empty());

    doc.addPosition(0, 0, 1, "/nta/declaration");
    doc.addPosition(10, 10, 2, "/nta/declaration");
    doc.addPosition(25, 0, 1, "/nta/template/label");
    EXPECT_THROW(doc.addPosition(20, 0, 1, "x"), std::logic_error);
    EXPECT_EQ(doc.findPosition(12).line, 2u);
    EXPECT_EQ(doc.findPosition(30).path, "/nta/template/label");

    // The two ends are looked up separately: 5 falls in the entry at 0 and 27 in the entry at 25,
    // so one error can begin under one path and end under another.
    doc.addError(position_t(5, 27), "$Type_error", "(typechecking)");
    ASSERT_EQ(doc.errors.size(), 1u);
    // The reference stays valid to the end of the test because only a warning is added after this,
    // and warnings have a list of their own.
    const QORL::error_t& e = doc.errors[0];
    EXPECT_EQ(e.start.position, 0u);
    EXPECT_EQ(e.start.line, 1u);
    EXPECT_EQ(e.start.path, "/nta/declaration");
    EXPECT_EQ(e.end.position, 25u);
    EXPECT_EQ(e.end.path, "/nta/template/label");
    // The original offsets are kept next to the entries they resolved to.
    EXPECT_EQ(e.position, position_t(5, 27));
    EXPECT_EQ(e.message, "$Type_error");
    EXPECT_EQ(e.context, "(typechecking)");
    EXPECT_TRUE(doc.hasErrors());

    doc.addWarning(position_t(), "$Strict_invariant", "(typechecking)");  // the unknown position
    ASSERT_EQ(doc.warnings.size(), 1u);
    // The unknown position is no reason to throw; both of its ends fall on the last entry added,
    // the one at 25.
    EXPECT_EQ(doc.warnings[0].start.position, 25u);
    EXPECT_EQ(doc.warnings[0].end.position, 25u);
    EXPECT_EQ(doc.errors.size(), 1u);

    // A copied error outlives the document and can be thrown.
    QORL::error_t copy = e;  // qualified: glibc has a global error_t
    try {
        throw copy;
    } catch (const QORL::error_t& thrown) {
        EXPECT_EQ(thrown.message, "$Type_error");
    }
}
