// End to end: the case studies of tests/models/cases/ (classic protocols and schedulers written
// from their published descriptions, in the whole modelling language) checked through the real
// tolmar-server. Every query of a model carries its answer in its expect element (outcome, and
// the result text of a sup), derived by hand or taken from the published result in the query's
// comment; the server must give it, with a trace for every reachability answer that has one.
//
// PENDING lists the answers that a known fault breaks today and that are being mended: such a
// query is checked to still answer otherwise (and its answer printed), so that the entry is
// taken out, and the answer checked, once the mend lands.
#include "child_process.h"
#include "session_runner.h"
#include "tests/support/paths.h"

#include "modeldoc/document.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace case_studies_e2e_test {
namespace {

using session_runner::field;
using session_runner::outcome;
using session_runner::pieces_of;
using session_runner::quit;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

struct Pending
{
    const char* model;    // the file name in tests/models/cases/
    const char* formula;  // the query as the model writes it
    const char* fault;    // the known fault, and what the server answers today
};

// Empty: every case study answers right today.
const std::vector<Pending> PENDING = {};

const Pending* pending(const std::string& model, const std::string& formula)
{
    for (const Pending& p : PENDING) {
        if (model == p.model && formula == p.formula) return &p;
    }
    return nullptr;
}

// Every model is checked under the default search and again with the difference extrapolation,
// depth-first search and the compact state representation, which keep the state space exact:
// the answers must not depend on them.
const char* const OPTIONS[] = {"--diagnostic 0",
                               "--diagnostic 0 --extrapolation 2 --search-order 1 --state-representation 1"};

const std::filesystem::path casesDir = tolmar_test::sourcePath("tests/models/cases");

std::vector<std::string> caseModels()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(casesDir))
        if (entry.path().extension() == ".xml") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a reply says, in the expectation's terms: the status letter and the result text, or
// the error.
std::string answerOf(const std::string& reply)
{
    if (reply.rfind(R"({"res":"ok","info":{"status":")", 0) != 0) return "reply " + reply;
    const std::string result = field(reply, "result");
    return field(reply, "status") + (result.empty() ? "" : " " + result);
}

std::string expectedAnswer(const QORL::query_t& query)
{
    // success, failure, maybe_true, maybe_false: the reply's status letters.
    const std::string letter = query.expectation.status < 4 ? std::string(1, "TFMN"[query.expectation.status]) : "?";
    return letter + (query.expectation.value.empty() ? "" : " " + query.expectation.value);
}

// A reachability answer that has a witness or a counterexample: E<> answering T, A[] F.
bool hasTrace(const std::string& formula, const std::string& answer)
{
    return (formula.rfind("E<>", 0) == 0 && answer == "T") || (formula.rfind("A[]", 0) == 0 && answer == "F");
}

class CaseStudy : public ::testing::TestWithParam<std::string>
{};

TEST_P(CaseStudy, EveryQueryGivesTheAnswerDerivedForIt)
{
    const std::string name = GetParam();
    const std::string path = (casesDir / name).string();
    QORL::Document document;
    ASSERT_EQ(0, QORL::loadXmlModelFile(path.c_str(), document, true, {}));
    ASSERT_TRUE(document.errors.empty()) << document.errors.front().message;
    ASSERT_FALSE(document.queries.empty());

    for (const char* options : OPTIONS) {
        std::string session = request("setOptions", options) + request("newXMLSystem3", read_file(path));
        for (const QORL::query_t& query : document.queries) session += request("modelCheck", query.formula);
        // A whole case study under the sanitizers takes its time (its sups search everything).
        const outcome result = run_session(session + quit, "", std::chrono::minutes(5));
        EXPECT_EQ(0, result.exit_code);
        // The greeting's pieces, then the options' and the model's replies, one reply per query.
        std::vector<std::string> replies = pieces_of(result.output);
        const auto model = std::find_if(replies.begin(), replies.end(), [](const std::string& r) {
            return r.find(R"("supportedMethods")") != std::string::npos;
        });
        ASSERT_NE(replies.end(), model) << result.output;
        replies.erase(replies.begin(), model + 1);
        ASSERT_EQ(document.queries.size(), replies.size()) << result.output;

        for (std::size_t k = 0; k < replies.size(); ++k) {
            const QORL::query_t& query = document.queries[k];
            SCOPED_TRACE(name + " (" + options + "): " + query.formula);
            const std::string expected = expectedAnswer(query);
            ASSERT_EQ(std::string::npos, expected.find('?')) << "the query has no expected outcome";
            const std::string answer = answerOf(replies[k]);
            if (const Pending* known = pending(name, query.formula)) {
                EXPECT_NE(expected, answer)
                    << "the known fault \"" << known->fault << "\" no longer shows: take the query out of PENDING";
                std::cout << "pending (" << known->fault << "): " << name << ": " << query.formula << " answers "
                          << answer << ", " << expected << " is right\n";
                continue;
            }
            EXPECT_EQ(expected, answer) << replies[k];
            if (hasTrace(query.formula, answer)) {
                EXPECT_EQ(std::string::npos, replies[k].find(R"("trace":null)")) << "no trace: " << replies[k];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CaseStudies, CaseStudy, ::testing::ValuesIn(caseModels()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Every pending answer names a query that exists.
TEST(CaseStudies, EveryPendingAnswerNamesAQueryOfItsModel)
{
    for (const Pending& p : PENDING) {
        QORL::Document document;
        ASSERT_EQ(0, QORL::loadXmlModelFile((casesDir / p.model).c_str(), document, true, {})) << p.model;
        const bool found = std::any_of(document.queries.begin(), document.queries.end(),
                                       [&](const QORL::query_t& q) { return q.formula == p.formula; });
        EXPECT_TRUE(found) << p.model << ": " << p.formula;
    }
}

}  // namespace
}  // namespace case_studies_e2e_test
