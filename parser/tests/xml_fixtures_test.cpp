// The shared model fixtures of tests/models/ read through the XML model reader: the correct
// models read without a report, the faulty ones report exactly their fault where it lies.
#include <string>

#include <gtest/gtest.h>

#include "parser/tests/xml_reader_helpers.h"

namespace QORL::testing {
namespace {

// Reads a fixture from memory. The other entry points need no tests here, as their agreement with
// this one is checked separately.
XmlRead readFixture(const char* name, bool newSyntax = true)
{
    return readXml(fileText(fixturePath(name)), newSyntax);
}

// The parameter is the file name of a model that must parse without any report.
class CleanFixture : public ::testing::TestWithParam<const char*>
{};

TEST_P(CleanFixture, ReadsToTheEndWithoutReports)
{
    XmlRead read = readFixture(GetParam());
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.exception, "");
    EXPECT_EQ(read.locatedErrors(), "");
    EXPECT_EQ(read.warnings(), "");
    // This has to be an ASSERT: calling back() on an empty vector is undefined, so the test must
    // stop here if nothing was recorded.
    ASSERT_FALSE(read.builder->calls.empty());
    EXPECT_EQ(read.builder->calls.back(), "documentEnd");
    // Every model has a system line that names its processes.
    EXPECT_NE(read.calls({"processListEnd"}), "");
}

// The type error fixture parses cleanly: its faults are for the type checker.
INSTANTIATE_TEST_SUITE_P(Models, CleanFixture,
                         ::testing::Values("fischer.xml", "train_gate.xml", "data_structures.xml",
                                           "stochastic_coin.xml", "type_error.xml"));

TEST(XmlFixtures, FischerHasOneTemplateWithItsLocationsEdgesAndQueries)
{
    XmlRead read = readFixture("fischer.xml");
    // The selected calls keep the order in which they were made, so the string also fixes the
    // sequence: the locations first, then the initial one, then the edges with their source and
    // target, and procEnd last.
    EXPECT_EQ(read.calls({"lscProcBegin", "procState", "procStateInit", "procEdgeBegin", "procEnd"}),
              "lscProcBegin(P,true,,) procState(wait,false,false) procState(req,true,false) procState(A,false,false) "
              "procState(cs,false,false) procStateInit(A) procEdgeBegin(A,req,true,SKIP) "
              "procEdgeBegin(req,wait,true,SKIP) procEdgeBegin(wait,req,true,SKIP) procEdgeBegin(wait,cs,true,SKIP) "
              "procEdgeBegin(cs,A,true,SKIP) procEnd");
    // The template has a parameter, but the system line names it without arguments. It is
    // therefore recorded as process(P), while the queries pick single instances such as P(1).
    EXPECT_EQ(read.calls({"declParameter", "process", "processListEnd"}),
              "declParameter(pid,false) process(P) processListEnd");
    // Every formula carries its own path, so the four queries are told apart by their index.
    EXPECT_EQ(read.calls({"queryFormula"}),
              "queryFormula(A[] forall (i : id_t) forall (j : id_t) P(i).cs && P(j).cs imply i == j,"
              "/nta/queries/query[1]/formula) queryFormula(A[] not deadlock,/nta/queries/query[2]/formula) "
              "queryFormula(E<> P(1).cs,/nta/queries/query[3]/formula) "
              "queryFormula(P(1).req --> P(1).wait,/nta/queries/query[4]/formula)");
}

TEST(XmlFixtures, TrainGateNamesItsCommittedLocationAfterItsId)
{
    XmlRead read = readFixture("train_gate.xml");
    EXPECT_EQ(read.calls({"lscProcBegin"}), "lscProcBegin(Train,true,,) lscProcBegin(Gate,true,,)");
    // The location has no usable name and gets one from its id, id12 with an underscore in front.
    // The two calls are searched for as one string, so the committed mark must come directly after
    // the declaration of the same location.
    EXPECT_NE(read.structure().find("procState(_id12,false,false) procStateCommit(_id12)"), std::string::npos);
    EXPECT_EQ(read.calls({"procSelect"}), "procSelect(e) procSelect(e) procSelect(e)");
    EXPECT_EQ(read.calls({"modelOption"}), "modelOption(--diagnostic,0)");
}

TEST(XmlFixtures, DataStructuresDeclaresRecordsArraysAndFunctions)
{
    XmlRead read = readFixture("data_structures.xml");
    // The functions are compared as a full list, so one that is lost, repeated or read out of
    // order makes the test fail.
    EXPECT_EQ(read.calls({"declFuncBegin"}),
              "declFuncBegin(isFull) declFuncBegin(isEmpty) declFuncBegin(put) declFuncBegin(take) "
              "declFuncBegin(weightedSum) declFuncBegin(countValid) declFuncBegin(clear) declFuncBegin(accumulate)");
    EXPECT_EQ(read.calls({"typeStruct", "iterationBegin", "doWhileBegin", "forBegin"}),
              "typeStruct(0,2) iterationBegin(i) doWhileBegin forBegin");
    // Audit is an instance made from the template Auditor. The system line refers to the instance,
    // so the process is recorded under the name Audit.
    EXPECT_EQ(read.calls({"instantiationEnd", "process"}),
              "instantiationEnd(Audit,0,Auditor,2) process(Producer) process(Consumer) process(Audit)");
}

TEST(XmlFixtures, SyntaxErrorLiesInTheThirdLocationOfTheSecondTemplate)
{
    // The fault and the recovery from it must not depend on the syntax chosen, so the same
    // expectations run for both.
    for (const bool newSyntax : {true, false}) {
        XmlRead read = readFixture("syntax_error.xml", newSyntax);
        EXPECT_EQ(read.result, 0);
        EXPECT_EQ(read.locatedErrors(),
                  "/nta/template[2]/location[3]/label[1]: $syntax_error: $unexpected end of file");
        // The location is still declared, without an invariant, and the rest of the model is read.
        EXPECT_NE(read.structure().find("procState(Reply,false,false)"), std::string::npos);
        // Two procEnd calls show that the faulty second template was closed properly, and the
        // calls after them that the system line and the queries were still read.
        EXPECT_EQ(read.calls({"procEnd", "processListEnd", "queryEnd", "documentEnd"}),
                  "procEnd procEnd processListEnd queryEnd documentEnd");
    }
}

TEST(XmlFixtures, StochasticCoinReadsItsRateAndInvariantInTheirRoles)
{
    XmlRead read = readFixture("stochastic_coin.xml");
    // The two flags of procState tell whether an invariant and a rate were built. Ready has just a
    // rate, so it gives false and true, while Landed has both. The branchpoint is named after its
    // id, and its two weighted branches give one procProb each.
    EXPECT_EQ(read.calls({"procState", "procBranchpoint", "procProb"}),
              "procState(Ready,false,true) procState(Landed,true,true) procBranchpoint(_id2) procProb procProb");
    // Landed's invariant x <= 1 is built before its rate 3 : 2, whatever the order of the labels.
    const std::string log = read.log();
    // Operands are recorded before their operator, so "x <= 1" ends with LE and "3 : 2" with
    // FRACTION. A builder working with a stack relies on this order: the invariant lies below the
    // rate when procState is called.
    EXPECT_NE(log.find("exprId(x) exprNar(1) exprBinary(LE) exprNar(3) exprNar(2) exprBinary(FRACTION) "
                       "procState(Landed,true,true)"),
              std::string::npos);
    EXPECT_EQ(read.calls({"expectationValue", "expectResource"}),
              "expectationValue(success,probability,0.99) expectResource(time,60,s) "
              "expectResource(memory,100000,kB) expectationValue(success,value,15)");
}

}  // namespace
}  // namespace QORL::testing
