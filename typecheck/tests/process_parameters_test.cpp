// The free parameters of processes on the system line, and the tracking of the template being
// walked.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Builds templates, partial instances and processes directly in the document and checks which free
// parameters draw errors. Most tests pass one process at a time to visitProcess through errorsOf,
// while the walk test lets the document visit them all. A free parameter has to pass two
// independent rules, one on its type and one on membership in the process's restricted set. The
// last test follows currentTemplate, which is set between visitTemplateBegin and visitTemplateEnd
// and null outside them.
class ProcessParameters : public CheckerFixture
{
protected:
    /// system P; for a template P with one parameter of the type.
    instance_t& processWith(const type_t& type)
    {
        frame_t parameters = frame_t::createFrame();
        parameters.addSymbol("p", type, fresh());
        // The number of templates so far makes the names distinct (P0, P1 and so on), so one test
        // can add several processes.
        template_t* t = doc.addTemplate("P" + std::to_string(doc.templates.size()), parameters, fresh(), true, "", "");
        doc.addProcess(*t, fresh());
        return doc.processes.back();
    }
    std::vector<report_t> errorsOf(instance_t& process)
    {
        // Only the errors of this process are wanted, not those of processes visited earlier in
        // the test.
        doc.errors.clear();
        checker().visitProcess(process);
        return errors();
    }
};

TEST_F(ProcessParameters, FreeParametersMustBeBoundedIntegersOrScalars)
{
    const char* bad = msg::Free_process_parameters_must_be_a_bounded_integer_or_a_scalar;
    struct row_t
    {
        const char* text;
        type_t type;
        bool accepted;
    };
    // A const prefix does no harm to a bounded range, but a reference is refused even with bounds.
    // The range from -32768 to 32767 is refused like a plain int although its bounds are written
    // out.
    std::vector<row_t> rows = {
        {"int[0,3]", range(0, 3), true},
        {"const int[0,3]", prefixed(CONSTANT, range(0, 3)), true},
        {"scalar set", scalarSet("S", 3), true},
        {"int", intType(), false},
        {"int[-32768,32767]", type_t::createRange(prim(INT), num(-32768), num(32767), fresh()), false},
        {"bool", prim(BOOL), false},
        {"double", prim(DOUBLE), false},
        {"const int", constInt(), false},
        {"int&", prefixed(REF, intType()), false},
        {"int[0,3]&", prefixed(REF, range(0, 3)), false},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.text);
        instance_t& process = processWith(row.type);
        std::vector<report_t> expected;
        // The report points at the type of the parameter, not at its name or at the process.
        if (!row.accepted) expected.push_back(at(bad, row.type));
        EXPECT_EQ(errorsOf(process), expected);
    }
}

TEST_F(ProcessParameters, RestrictedParametersAreReportedWhateverTheirType)
{
    const char* restricted = msg::
        Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_array_declaration_or_select_expression;
    type_t bounded = range(0, 3);
    instance_t& sizing = processWith(bounded);
    // The set is filled by hand here. int[0,3] passes the type rule, so the one report comes from
    // the restriction alone.
    sizing.restricted.insert(sizing.parameters[0]);
    EXPECT_EQ(errorsOf(sizing), std::vector<report_t>{at(restricted, bounded)});

    type_t plain = intType();
    instance_t& both = processWith(plain);
    both.restricted.insert(both.parameters[0]);
    // One parameter can break both rules; neither report suppresses the other, and the one on the
    // type comes first.
    EXPECT_EQ(errorsOf(both),
              (std::vector<report_t>{at(msg::Free_process_parameters_must_be_a_bounded_integer_or_a_scalar, plain),
                                     at(restricted, plain)}));
}

TEST_F(ProcessParameters, PartialInstantiationsAreCheckedAgainstTheirOwnParameters)
{
    // P(int id, int k); Q(int[0,1] j) = P(j, 2); system Q;
    frame_t pParameters = frame_t::createFrame();
    pParameters.addSymbol("id", intType(), fresh());
    pParameters.addSymbol("k", intType(), fresh());
    template_t* p = doc.addTemplate("P", pParameters, fresh(), true, "", "");
    frame_t qParameters = frame_t::createFrame();
    symbol_t j = qParameters.addSymbol("j", range(0, 1), fresh());
    // Q binds both parameters of P, id to j and k to 2, and leaves only its own j free. The plain
    // ints id and k would be refused as free parameters but draw nothing here.
    instance_t* q = doc.addInstance("Q", *p, qParameters, {id(j), num(2)}, fresh());
    doc.addProcess(*q, fresh());
    EXPECT_TRUE(errorsOf(doc.processes.back()).empty());

    // R(int j) = P(j, 2): the free j is the one at fault.
    frame_t rParameters = frame_t::createFrame();
    type_t plain = intType();
    symbol_t rj = rParameters.addSymbol("j", plain, fresh());
    instance_t* r = doc.addInstance("R", *p, rParameters, {id(rj), num(2)}, fresh());
    doc.addProcess(*r, fresh());
    EXPECT_EQ(errorsOf(doc.processes.back()),
              std::vector<report_t>{at(msg::Free_process_parameters_must_be_a_bounded_integer_or_a_scalar, plain)});
}

TEST_F(ProcessParameters, ProcessesWithoutFreeParametersAreNotChecked)
{
    template_t* empty = doc.addTemplate("E", frame_t::createFrame(), fresh(), true, "", "");
    doc.addProcess(*empty, fresh());
    EXPECT_TRUE(errorsOf(doc.processes.back()).empty());

    frame_t parameters = frame_t::createFrame();
    parameters.addSymbol("id", intType(), fresh());
    template_t* p = doc.addTemplate("P", parameters, fresh(), true, "", "");
    instance_t* bound = doc.addInstance("B", *p, frame_t::createFrame(), {num(1)}, fresh());
    // The restriction concerns id, which B has bound to 1. Only free parameters are looked at, so
    // neither its plain int type nor its place in the set is reported.
    bound->restricted.insert(p->parameters[0]);
    doc.addProcess(*bound, fresh());
    EXPECT_TRUE(errorsOf(doc.processes.back()).empty());
}

TEST_F(ProcessParameters, TheDocumentWalkChecksEveryProcess)
{
    type_t first = intType();
    type_t second = prim(BOOL);
    processWith(first);
    // An acceptable process between two faulty ones shows that the walk goes on after an error and
    // reports in the order of the system line.
    processWith(range(0, 2));
    processWith(second);
    doc.accept(checker());
    const char* bad = msg::Free_process_parameters_must_be_a_bounded_integer_or_a_scalar;
    EXPECT_EQ(errors(), (std::vector<report_t>{at(bad, first), at(bad, second)}));
}

TEST_F(ProcessParameters, CurrentTemplateIsSetWhileATemplateIsWalked)
{
    template_t* p = doc.addTemplate("P", frame_t::createFrame(), fresh(), true, "", "");
    doc.addDynamicTemplate("D", frame_t::createFrame(), fresh());
    TypeChecker& tc = checker();
    EXPECT_EQ(tc.currentTemplate, nullptr);
    // The return value matters to the walk as well as the pointer: true lets it go on into the
    // template.
    EXPECT_TRUE(tc.visitTemplateBegin(*p));
    EXPECT_EQ(tc.currentTemplate, p);
    tc.visitTemplateEnd(*p);
    EXPECT_EQ(tc.currentTemplate, nullptr);
    // Also after a walk whose last template is a dynamic one.
    doc.accept(tc);
    EXPECT_EQ(tc.currentTemplate, nullptr);
    EmptyStatement empty;
    // A statement can be visited while no template is current; the empty one yields 0.
    EXPECT_EQ(empty.accept(&tc), 0);
}

}  // namespace
}  // namespace typecheck_test
