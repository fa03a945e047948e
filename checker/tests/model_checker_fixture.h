// Fixtures of the model checker's tests: a document loaded from a model file or text, jobs
// parsed by the query builder against it, a query prepared and checked as the query run does,
// and queries answered end to end through modelCheck.
#pragma once

#include "checker/model_checker.h"
#include "checker/tests/parsed_job.h"
#include "checker/tests/search_fixture.h"
#include "model/exceptions.h"
#include "modeldoc/document.h"
#include "query/property_builder.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace checker_testing {

using checker::ModelChecker;

class ModelCheckerTest : public ::testing::Test
{
protected:
    void loadFischer()
    {
        const std::string file = tolmar_test::sourcePath("tests/models/fischer.xml");
        ASSERT_EQ(QORL::loadXmlModelFile(file.c_str(), doc, true, {}), 0);
        ASSERT_TRUE(doc.errors.empty()) << doc.errors.front().message;
    }

    void loadText(const char* text) { ASSERT_TRUE(QORL::loadModelText(text, doc, true)); }

    // A job for the query text, parsed by the query builder against the document.
    std::shared_ptr<TestJob> job(const std::string& text) { return parsedJob(doc, text); }

    // The text of the CannotEvaluateExpression that compiling the job raises; empty without one.
    static std::string evaluationFault(ModelChecker& checker, AbstractJob& compiled)
    {
        try {
            checker.compileProperty(compiled);
        } catch (const CannotEvaluateExpression& e) {
            return e.what();
        }
        return "";
    }

    // The stage the checker's registry makes for the name (null when it makes none).
    template <typename T>
    T* made(ModelChecker& checker, const char* name)
    {
        kept = checker.getFilterConfiguration().create(name);
        return dynamic_cast<T*>(kept.get());
    }

    QORL::Document doc;
    Options options;
    std::unique_ptr<pipeline::Connectable> kept;
};

// A prepared and compiled query of the loaded document, as the query run drives it.
class CheckTest : public ModelCheckerTest
{
protected:
    ModelChecker::CheckResult checkQuery(ModelChecker& checker, const std::shared_ptr<TestJob>& query)
    {
        checker.setJob(query);
        checker.setup(ExtrapolationInfo(), true);
        checker.compileProperty(*query);
        return checker.check();
    }
};

// Queries answered end to end, as the engine session hands them over.
class ModelCheckTest : public CheckTest
{
protected:
    // A clock difference compared and a clock reset to a non-zero value: a search of this model
    // over-approximates.
    static constexpr const char* approximatedModel = R"(clock x, y;
process P() { state a, b; init a; trans a -> a { guard x > 4; assign x = 1; }, a -> b { guard x - y < 3; }; }
system P;)";

    static void loadModelFile(const char* path, QORL::Document& model)
    {
        const std::string file = tolmar_test::sourcePath(path);
        ASSERT_EQ(QORL::loadXmlModelFile(file.c_str(), model, true, {}), 0);
        ASSERT_TRUE(model.errors.empty()) << model.errors.front().message;
    }

    // Runs the query through modelCheck and answers its job.
    std::shared_ptr<TestJob> answer(ModelChecker& checker, const char* text)
    {
        auto query = job(text);
        checker.modelCheck(query);
        return query;
    }
};

}  // namespace checker_testing
