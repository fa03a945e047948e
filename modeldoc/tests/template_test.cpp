// Templates, instances and processes, and the locations, branchpoints and edges of a template.
#include "modeldoc/template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldoc/document.h"
#include "modeldoc/tests/tree_builders.h"
#include "modeldoc/type_exception.h"

using namespace modeldoc_test;

namespace {

// Checks the records and symbols that adding, instantiating, copying and removing leave in a
// document, and how a template stores its locations, branchpoints and edges. The fixture gives
// each test a fresh document, so numbering and frame sizes start from a known state. Data flows
// from a template through an instance, which binds parameters to arguments, to a process, and the
// checks follow uid, templ and mapping along that path. Many expectations compare addresses,
// because symbols and edges hold plain pointers to the records and rely on those staying put.
class Templates : public ::testing::Test
{
protected:
    Document doc;

    /// A timed automaton T(int a, int b).
    template_t* twoParameters(const std::string& name = "T")
    {
        // The order of the two symbols matters: arguments bind by position, so the first one goes
        // to a and the second to b.
        frame_t parameters = frame_t::createFrame();
        parameters.addSymbol("a", prim(INT), position_t());
        parameters.addSymbol("b", prim(INT), position_t());
        return doc.addTemplate(name, parameters, position_t(1, 2), true, "", "");
    }
};

}  // namespace

TEST_F(Templates, AddTemplateMakesItsOwnInstance)
{
    template_t* t = twoParameters();
    EXPECT_EQ(t, &doc.templates.back());
    // A template counts as the instance that binds nothing: both parameters are unbound, no
    // arguments are given, and templ points back to the template itself.
    EXPECT_EQ(t->unbound, 2u);
    EXPECT_EQ(t->arguments, 0u);
    EXPECT_EQ(t->templ, t);
    EXPECT_FALSE(t->isDynamic);
    EXPECT_TRUE(t->isTA);
    ASSERT_GE(t->frame.getSize(), 2u);
    EXPECT_EQ(t->frame[0].getName(), "a");
    EXPECT_EQ(t->frame[1].getName(), "b");
    EXPECT_TRUE(t->frame.getParent() == doc.globals.frame);
    EXPECT_EQ(t->uid.getName(), "T");
    EXPECT_EQ(t->uid.getType().getKind(), INSTANCE);
    EXPECT_EQ(t->uid.getType().getSize(), 2u);
    // The symbol's data is compared with the address of the instance_t part, so code that reads it
    // back has to treat it as an instance_t pointer first.
    EXPECT_EQ(t->uid.getData(), static_cast<instance_t*>(t));
    EXPECT_TRUE(doc.globals.frame[0] == t->uid);

    // The false argument makes this a chart instead of a timed automaton, which also changes the
    // kind of its symbol to LSC_INSTANCE.
    template_t* chart = doc.addTemplate("C", frame_t::createFrame(), position_t(), false, "existential", "invariant");
    EXPECT_EQ(chart->uid.getType().getKind(), LSC_INSTANCE);
    EXPECT_FALSE(chart->isTA);
    EXPECT_EQ(chart->type, "existential");
    EXPECT_TRUE(chart->isInvariantChart());
    t->mode = "invariant";
    EXPECT_FALSE(t->isInvariantChart());  // never for a timed automaton
}

TEST_F(Templates, InstancesBindArgumentsAndChain)
{
    template_t* t = twoParameters();
    symbol_t a = t->parameters[0];
    symbol_t b = t->parameters[1];
    // This frame holds the new instance's own free parameter. The arguments may refer to it, as c
    // + 1 does below.
    frame_t own = frame_t::createFrame();
    symbol_t c = own.addSymbol("c", prim(INT), position_t());
    expression_t cPlusOne = bin(PLUS, id(c), num(1));
    instance_t* q = doc.addInstance("Q", *t, own, {cPlusOne, num(5)}, position_t());
    EXPECT_EQ(q, &doc.instances.back());
    // Two arguments fill a and b, leaving only c open: unbound is 1, although the frame ends up
    // with three symbols. Free parameters come first in that frame, followed by the bound ones.
    EXPECT_EQ(q->unbound, 1u);
    EXPECT_EQ(q->arguments, 2u);
    EXPECT_EQ(q->templ, t);
    ASSERT_EQ(own.getSize(), 3u);  // the caller's frame sees the added parameters
    EXPECT_TRUE(own[0] == c);
    EXPECT_TRUE(own[1] == a);
    EXPECT_TRUE(own[2] == b);
    EXPECT_TRUE(q->mapping.at(a) == cPlusOne);
    EXPECT_EQ(q->mapping.at(b).getValue(), 5);
    EXPECT_EQ(q->uid.getType().getKind(), INSTANCE);
    EXPECT_EQ(q->uid.getType().getSize(), 1u);  // only the free parameter c
    EXPECT_EQ(q->uid.getData(), q);

    // An instance of the instance binds c and keeps the template at the root.
    instance_t* r = doc.addInstance("R", *q, frame_t::createFrame(), {num(7)}, position_t());
    // The mapping accumulates along the chain: a and b come from Q and c is added here, giving 3
    // entries. The expression for a stays c + 1; the 7 is not substituted into it, so a reader has
    // to look up c as well.
    EXPECT_EQ(r->templ, t);
    EXPECT_EQ(r->unbound, 0u);
    EXPECT_EQ(r->mapping.size(), 3u);
    EXPECT_EQ(r->mapping.at(c).getValue(), 7);
    EXPECT_TRUE(r->mapping.at(a) == cPlusOne);

    // More arguments than the source has parameters is refused rather than read past them.
    EXPECT_THROW(doc.addInstance("S", *t, frame_t::createFrame(), {num(1), num(2), num(3)}, position_t()),
                 std::logic_error);

    // The kind follows the call and not the template: t is a timed automaton, yet the symbol is an
    // LSC_INSTANCE and the record goes into its own list.
    instance_t* l = doc.addLscInstance("L", *t, frame_t::createFrame(), {num(1), num(2)}, position_t());
    EXPECT_EQ(l, &doc.lscInstances.back());
    EXPECT_EQ(l->uid.getType().getKind(), LSC_INSTANCE);
}

TEST_F(Templates, ProcessesAreCopiesWithProcessSymbols)
{
    template_t* t = twoParameters();
    instance_t* full = doc.addInstance("Full", *t, frame_t::createFrame(), {num(1), num(2)}, position_t());
    // The free parameter x decides the process kind below: Full has nothing unbound and becomes a
    // PROCESS, while Part still has x open and becomes a PROCESS_SET.
    frame_t free = frame_t::createFrame();
    symbol_t x = free.addSymbol("x", prim(INT), position_t());
    instance_t* partial = doc.addInstance("Part", *t, free, {num(1), id(x)}, position_t());
    doc.addProcess(*full, position_t(4, 5));
    doc.addProcess(*partial, position_t());
    ASSERT_EQ(doc.processes.size(), 2u);
    instance_t& p1 = doc.processes.front();
    instance_t& p2 = doc.processes.back();
    // The process is a separate record with its own symbol, whose data must point to the copy and
    // not to the instance it came from.
    EXPECT_NE(&p1, full);
    EXPECT_EQ(p1.uid.getName(), "Full");
    EXPECT_EQ(p1.uid.getType().getKind(), PROCESS);
    EXPECT_EQ(p1.uid.getData(), &p1);
    EXPECT_EQ(p1.uid.getPosition(), position_t(4, 5));
    EXPECT_EQ(p1.mapping.size(), 2u);
    EXPECT_EQ(p2.uid.getType().getKind(), PROCESS_SET);
    EXPECT_EQ(full->uid.getData(), full);  // the instance keeps its own symbol

    std::uint32_t before = doc.globals.frame.getSize();
    // The symbol is copied out first because p1 refers to the record that removeProcess deletes.
    // After the call p1 must not be used, while p2 remains valid.
    symbol_t gone = p1.uid;
    doc.removeProcess(gone);
    EXPECT_EQ(doc.globals.frame.getSize(), before - 1);
    ASSERT_EQ(doc.processes.size(), 1u);
    EXPECT_EQ(&doc.processes.front(), &p2);  // the other record did not move
}

TEST_F(Templates, DynamicTemplates)
{
    template_t* d0 = doc.addDynamicTemplate("D0", frame_t::createFrame(), position_t());
    template_t* d1 = doc.addDynamicTemplate("D1", frame_t::createFrame(), position_t());
    EXPECT_TRUE(d0->isDynamic);
    EXPECT_FALSE(d0->isDefined);
    EXPECT_EQ(d0->dynamicIndex, 0);
    EXPECT_EQ(d1->dynamicIndex, 1);
    // The list is requested both before and after D2 is added, so a result kept from the first
    // request would be noticed if it went stale.
    EXPECT_EQ(doc.getDynamicTemplates(), (std::vector<template_t*>{d0, d1}));
    template_t* d2 = doc.addDynamicTemplate("D2", frame_t::createFrame(), position_t());
    EXPECT_EQ(doc.getDynamicTemplates(), (std::vector<template_t*>{d0, d1, d2}));
    EXPECT_EQ(doc.findDynamicTemplate("D1"), d1);
    EXPECT_EQ(doc.findDynamicTemplate("D3"), nullptr);
    // Dynamic templates are kept apart from the ordinary ones, so code that walks templates does
    // not meet them.
    EXPECT_TRUE(doc.templates.empty());
}

TEST_F(Templates, LocationsAndBranchpoints)
{
    template_t* t = twoParameters();
    location_t* l0 = t->addLocation("idle", expression_t(), expression_t(), position_t(3, 7));
    location_t* l1 = t->addLocation("busy", num(1), num(2), position_t());
    EXPECT_EQ(l0->nr, 0);
    EXPECT_EQ(l1->nr, 1);
    EXPECT_TRUE(l0->uid.getType().is(LOCATION));
    EXPECT_EQ(l0->uid.getData(), l0);
    EXPECT_EQ(l1->invariant.getValue(), 1);
    EXPECT_EQ(l1->exponentialRate.getValue(), 2);
    try {
        t->addLocation("idle", expression_t(), expression_t(), position_t());
        FAIL() << "expected a TypeException";
    } catch (const TypeException& e) {
        EXPECT_STREQ(e.what(), "$Duplicate_definition_of idle");
    }
    // The duplicate is stored even though the call throws: two good locations plus the rejected
    // one make 3. A caller that catches the exception therefore goes on with the extra record
    // present.
    EXPECT_EQ(t->locations.size(), 3u);
    symbol_t resolved;
    ASSERT_TRUE(t->frame.resolve("idle", resolved));
    EXPECT_EQ(resolved.getData(), &t->locations.back());  // the later declaration wins
    EXPECT_THROW(t->addLocation("a", expression_t(), expression_t(), position_t()), TypeException);  // a parameter

    branchpoint_t* b = t->addBranchpoint("bp", position_t());
    EXPECT_EQ(b->nr, 0);
    EXPECT_TRUE(b->uid.getType().is(BRANCHPOINT));
    // Locations and branchpoints share the template's frame, so the name of a location also
    // clashes here. As with locations, the record is kept, which gives 2 branchpoints.
    EXPECT_THROW(t->addBranchpoint("busy", position_t()), TypeException);
    EXPECT_EQ(t->branchpoints.size(), 2u);
}

TEST_F(Templates, EdgesAreNumberedAndTellLocationsFromBranchpoints)
{
    template_t* t = twoParameters();
    location_t* l0 = t->addLocation("l0", expression_t(), expression_t(), position_t());
    location_t* l1 = t->addLocation("l1", expression_t(), expression_t(), position_t());
    branchpoint_t* b = t->addBranchpoint("bp", position_t());
    // The type of each end symbol decides which pointer is filled. For l0 to bp, src and
    // dstBranchpoint are set while srcBranchpoint and dst stay null, so readers have to test which
    // one of each pair is present.
    edge_t* e0 = t->addEdge(l0->uid, b->uid, true, "act");
    edge_t* e1 = t->addEdge(b->uid, l1->uid, false, "");
    edge_t* e2 = t->addEdge(l1->uid, l0->uid, false, "");
    EXPECT_EQ(e0->nr, 0);
    EXPECT_EQ(e1->nr, 1);
    EXPECT_EQ(e2->nr, 2);
    EXPECT_EQ(e0->src, l0);
    EXPECT_EQ(e0->srcBranchpoint, nullptr);
    EXPECT_EQ(e0->dst, nullptr);
    EXPECT_EQ(e0->dstBranchpoint, b);
    EXPECT_TRUE(e0->controllable);
    EXPECT_EQ(e0->actionName, "act");
    EXPECT_EQ(e1->src, nullptr);
    EXPECT_EQ(e1->srcBranchpoint, b);
    EXPECT_EQ(e1->dst, l1);
    EXPECT_TRUE(e0->guard.empty() && e0->sync.empty() && e0->select.empty() && e0->selectValues.empty());
    // A committed location is still a location.
    l1->uid.setType(l1->uid.getType().createPrefix(COMMITTED));
    // COMMITTED wraps the LOCATION type, so the edge has to look through the prefix; comparing the
    // outer kind alone would miss the location.
    EXPECT_EQ(t->addEdge(l1->uid, l1->uid, false, "")->src, l1);
    // Records never move while more are added.
    for (int k = 0; k < 1000; ++k)
        t->addLocation("x" + std::to_string(k), expression_t(), expression_t(), position_t());
    // By now 1002 locations are stored. A container that relocated its elements while growing
    // would leave both the edge's src and the symbol's data dangling.
    EXPECT_EQ(e0->src, &t->locations[0]);
    EXPECT_EQ(t->locations[0].uid.getData(), l0);
}

TEST_F(Templates, CopyVariablesSharesSymbolsAndInitialisers)
{
    template_t* source = twoParameters("S");
    variable_t* v = doc.addVariable(*source, prim(INT), "v", num(3), position_t());
    template_t* target = doc.addTemplate("Clone", frame_t::createFrame(), position_t(), true, "", "");
    // Taken before the copy, this size is also the index at which the copied symbol must appear,
    // since symbols are appended.
    std::uint32_t before = target->frame.getSize();
    doc.copyVariables(*source, *target);
    ASSERT_EQ(target->variables.size(), 1u);
    // The copied variable shares the symbol and the initialiser with its source. The symbol's data
    // can name just one record, so looking up through the clone's frame leads to the source's
    // variable.
    EXPECT_TRUE(target->variables.front().uid == v->uid);
    EXPECT_TRUE(target->variables.front().init == v->init);
    EXPECT_EQ(target->frame.getSize(), before + 1);
    EXPECT_TRUE(target->frame[static_cast<std::int32_t>(before)] == v->uid);
    EXPECT_EQ(v->uid.getData(), v);  // still the source's record
}
