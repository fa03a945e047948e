// Document traversal: the order in which a SystemVisitor meets the records of a document.
#include "modeldoc/system_visitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldoc/document.h"
#include "modeldoc/tests/tree_builders.h"

using namespace modeldoc_test;

namespace {

/// Logs every visit as "operation name".
class Log : public SystemVisitor
{
public:
    // Visits are appended as they happen and the tests compare the whole list, so a missing, extra
    // or misplaced visit fails.
    std::vector<std::string> log;
    std::string skip;  ///< a template not to descend into

    void visitDocumentBegin(Document&) override { log.push_back("begin"); }
    void visitDocumentEnd(Document&) override { log.push_back("end"); }
    void visitVariable(variable_t& v) override { log.push_back("variable " + v.uid.getName()); }
    // The result tells the traversal whether to go into the template. The name is logged before
    // that is decided, so a skipped template still leaves its own entry, but neither contents nor
    // a templateEnd.
    bool visitTemplateBegin(template_t& t) override
    {
        log.push_back("template " + t.uid.getName());
        return t.uid.getName() != skip;
    }
    void visitTemplateEnd(template_t& t) override { log.push_back("templateEnd " + t.uid.getName()); }
    void visitLocation(location_t& l) override { log.push_back("location " + l.uid.getName()); }
    // Edges are logged by number, which also shows the order in which they were added. Messages,
    // conditions and updates below are handled alike.
    void visitEdge(edge_t& e) override { log.push_back("edge " + std::to_string(e.nr)); }
    void visitInstance(instance_t& i) override { log.push_back("instance " + i.uid.getName()); }
    // Processes arrive as the same instance_t type as instances, so the different word in the log
    // is what tells the two visits apart.
    void visitProcess(instance_t& p) override { log.push_back("process " + p.uid.getName()); }
    void visitFunction(function_t& f) override { log.push_back("function " + f.uid.getName()); }
    void visitTypeDef(symbol_t s) override { log.push_back("typedef " + s.getName()); }
    void visitIoDeclaration(io_declaration_t& io) override { log.push_back("io " + io.name); }
    void visitProgressMeasure(progress_t&) override { log.push_back("progress"); }
    void visitGanttChart(gantt_t& g) override { log.push_back("gantt " + g.name); }
    void visitInstanceLine(instance_line_t& l) override { log.push_back("line " + l.uid.getName()); }
    void visitMessage(message_t& m) override { log.push_back("message " + std::to_string(m.nr)); }
    void visitCondition(condition_t& c) override { log.push_back("condition " + std::to_string(c.nr)); }
    void visitUpdate(update_t& u) override { log.push_back("update " + std::to_string(u.nr)); }
};

// The upper bound is computed here and stored as a plain number: sizeRange(3) is int[0,2].
type_t sizeRange(int n)
{
    return type_t::createRange(prim(INT), num(0), num(n - 1));
}

}  // namespace

TEST(DocumentTraversal, EmptyDocument)
{
    Document doc;
    Log v;
    doc.accept(v);
    EXPECT_EQ(v.log, (std::vector<std::string>{"begin", "end"}));
}

TEST(DocumentTraversal, DefaultVisitorWalksQuietly)
{
    Document doc;
    doc.addVariable(doc.globals, prim(INT), "x", expression_t(), position_t());
    // The base class can be used directly; its own methods let a visitor override just the visits
    // it cares about.
    SystemVisitor quiet;
    doc.accept(quiet);
    template_t t;
    // By default a visitor goes into every template.
    EXPECT_TRUE(quiet.visitTemplateBegin(t));
}

TEST(DocumentTraversal, VisitsInTheFixedOrder)
{
    Document doc;
    frame_t& g = doc.globals.frame;
    // Globals: a typedef, a plain and an array clock variable, a record through a typedef name,
    // a function, a parameter-like symbol without record.
    type_t record = type_t::createRecord({prim(INT)}, {"f"});
    // The typedef is a symbol without a variable record, yet it has its own visit, at its place
    // among the globals.
    g.addSymbol("R", type_t::createTypeDef("R", record), position_t());
    doc.addVariable(doc.globals, prim(INT), "x", num(1), position_t());
    doc.addVariable(doc.globals, type_t::createArray(prim(CLOCK), sizeRange(3)), "clocks", expression_t(),
                    position_t());
    doc.addVariable(doc.globals, record.createLabel("R"), "r", expression_t(), position_t());
    function_t* f = nullptr;
    doc.globals.addFunction(type_t::createFunction(prim(VOID_TYPE), {}, {}), "f", position_t(), f);
    // This symbol has neither a record nor a typedef behind it, so the traversal must pass over
    // it; "orphan" is absent from the expected log.
    g.addSymbol("orphan", prim(INT), position_t());

    // A template with a parameter, a location, a local variable and two edges.
    frame_t parameters = frame_t::createFrame();
    // The parameter has no record either and leaves no entry, although it belongs to the template.
    parameters.addSymbol("p", prim(INT), position_t());
    template_t* t = doc.addTemplate("T", parameters, position_t(), true, "", "");
    location_t* l = t->addLocation("L", expression_t(), expression_t(), position_t());
    // Log has no handler for branchpoints, so B adds nothing to the list.
    t->addBranchpoint("B", position_t());
    doc.addVariable(*t, prim(BOOL), "local", expression_t(), position_t());
    // Two edges between the same pair of ends stay separate and are numbered 0 and 1 in the order
    // added.
    t->addEdge(l->uid, l->uid, false, "");
    t->addEdge(l->uid, l->uid, false, "");
    doc.addProgressMeasure(*t, expression_t(), num(1));  // a template's own: not visited

    // A chart: one line, a message, an update and a condition.
    template_t* chart = doc.addTemplate("C", frame_t::createFrame(), position_t(), false, "", "");
    instance_line_t* line = chart->addInstanceLine();
    // The line is created first and named afterwards: its symbol needs the record's address as
    // data, and the messages and conditions below need the symbol.
    line->uid = chart->frame.addSymbol("ln", prim(INSTANCE_LINE), position_t(), line);
    // Messages, updates and conditions are numbered separately, so each of these three gets number
    // 0.
    chart->addMessage(line->uid, line->uid, 0, false);
    chart->addUpdate(line->uid, 1, false);
    chart->addCondition({line->uid}, 2, false, false);

    template_t* skipped = doc.addTemplate("S", frame_t::createFrame(), position_t(), true, "", "");
    // Gives the skipped template something to visit. If the traversal ignored the false result,
    // "location hidden" would turn up in the log.
    skipped->addLocation("hidden", expression_t(), expression_t(), position_t());
    doc.addDynamicTemplate("D", frame_t::createFrame(), position_t());

    // One argument is supplied for T's one parameter, and the new instance has no parameters of
    // its own.
    instance_t* i = doc.addInstance("I", *t, frame_t::createFrame(), {num(1)}, position_t());
    doc.addProcess(*i, position_t());
    doc.globals.ioDeclarations.push_back(io_declaration_t{"io", {}, {}, {}, {}});
    doc.addProgressMeasure(doc.globals, expression_t(), num(1));
    doc.addGantt(doc.globals, gantt_t{"G", frame_t::createFrame(), {}});

    Log v;
    // Must be set before accept, since visitTemplateBegin reads it during the traversal.
    v.skip = "S";
    doc.accept(v);
    // The globals' symbols come first in the order they were declared, then the templates with
    // their contents, the dynamic one last. After that each template is met again as an instance,
    // even S, whose contents were skipped, and then come I, the processes and the remaining global
    // lists. The io, progress and gantt entries follow the processes.
    EXPECT_EQ(v.log, (std::vector<std::string>{"begin",          "typedef R",     "variable x", "variable clocks",
                                               "variable r",     "function f",    "template T", "location L",
                                               "variable local", "edge 0",        "edge 1",     "templateEnd T",
                                               "template C",     "line ln",       "message 0",  "update 0",
                                               "condition 0",    "templateEnd C", "template S", "template D",
                                               "templateEnd D",  "instance T",    "instance C", "instance S",
                                               "instance D",     "instance I",    "process I",  "io io",
                                               "progress",       "gantt G",       "end"}));
}
