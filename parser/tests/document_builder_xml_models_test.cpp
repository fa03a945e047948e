// The shared model fixtures read by the XML reader into documents: the whole chain from XML
// elements through the grammar to the document builder.
#include "tests/support/paths.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"
#include "parser/xml/reader.h"

namespace QORL::testing {
namespace {

std::string fixture(const std::string& name)
{
    return tolmar_test::sourcePath("tests/models/" + name);
}

class CleanModel : public ::testing::TestWithParam<const char*>
{};

TEST_P(CleanModel, BuildsWithoutErrors)
{
    BuiltDocument built;
    ASSERT_EQ(readXmlModelFile(fixture(GetParam()).c_str(), built.builder.get(), true), 0);
    EXPECT_EQ(built.errors(), Texts{});
    EXPECT_FALSE(built.document.templates.empty());
    EXPECT_FALSE(built.document.processes.empty());
    for (const template_t& t : built.document.templates) {
        EXPECT_FALSE(t.init.empty()) << t.uid.getName();
        for (const edge_t& edge : t.edges) {
            EXPECT_FALSE(edge.guard.empty());
            EXPECT_FALSE(edge.select.empty());
        }
    }
    // Every scope, operand and pending field was consumed.
    EXPECT_EQ(built.builder->frames.size(), 1u);
    EXPECT_EQ(built.builder->exprStack().size(), 0u);
    EXPECT_TRUE(built.builder->typeFragments.empty());
    EXPECT_TRUE(built.builder->fieldTypes.empty());
    EXPECT_EQ(built.builder->currentFun, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CleanModel,
                         ::testing::Values("fischer.xml", "train_gate.xml", "data_structures.xml",
                                           "stochastic_coin.xml", "type_error.xml"));

TEST(XmlModels, SyntaxErrorIsLocatedAtItsLabel)
{
    BuiltDocument built;
    ASSERT_EQ(readXmlModelFile(fixture("syntax_error.xml").c_str(), built.builder.get(), true), 0);
    ASSERT_EQ(built.document.errors.size(), 1u);
    EXPECT_EQ(built.document.errors[0].start.path, "/nta/template[2]/location[3]/label[1]");
    EXPECT_EQ(built.builder->frames.size(), 1u);
}

TEST(XmlModels, FischerHasItsProcessesAndQueries)
{
    BuiltDocument built;
    ASSERT_EQ(readXmlModelFile(fixture("fischer.xml").c_str(), built.builder.get(), true), 0);
    ASSERT_EQ(built.errors(), Texts{});
    // One template with a bounded parameter, instantiated by the system line as a process set.
    ASSERT_EQ(built.document.templates.size(), 1u);
    EXPECT_EQ(built.document.templates.front().unbound, 1u);
    EXPECT_EQ(built.document.processes.front().uid.getType().getKind(), PROCESS_SET);
    ASSERT_EQ(built.document.queries.size(), 4u);
    for (const query_t& query : built.document.queries) EXPECT_FALSE(query.formula.empty());
}

}  // namespace
}  // namespace QORL::testing
