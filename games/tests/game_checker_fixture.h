// A session of the game checker for the tests: a model document, the checker built on it
// as the server builds it, its query builder, and jobs parsed from query texts and run
// through modelCheck. The checker's kept state is open to the tests through
// ZarnModelCheckerAccess.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "checker/tests/search_fixture.h"
#include "games/state_set.h"
#include "games/tests/zarn_model_checker_access.h"
#include "games/zarn_model_checker.h"
#include "modeldoc/document.h"
#include "pipeline/abstract_job.h"
#include "query/property_builder.h"
#include "query/verdict.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

namespace games_testing {

// The game of tests/models/games/tie.xml (clock x; A with x <= 3; A -> G1 from x = 2 and
// A -> G2 from x = 3 controllable, A -> Bad from x = 3 not), with three integers a, b, c.
constexpr const char* GAME_MODEL = R"(clock x; int a, b, c;
process P() { state A { x <= 3 }, G1, G2, Bad; init A;
  trans A -> G1 { guard x >= 2; }, A -> G2 { guard x >= 3; }, A -u-> Bad { guard x >= 3; }; }
system P;)";

inline const std::string TIE = "tests/models/games/tie.xml";

// The status letter the server gives a job; '\0' while it has none.
inline char letter(const AbstractJob& job)
{
    return query::replyLetter(job.status);
}

using GameJob = checker_testing::TestJob;

// The checker with a hook after its setup.
class OpenChecker : public zarn::ZarnModelChecker
{
public:
    using zarn::ZarnModelChecker::ZarnModelChecker;

    // Runs after the game stages are registered: a test may replace some.
    std::function<void(pipeline::FilterConfiguration&)> afterSetup;

    void setup(const ExtrapolationInfo& bounds, bool allowLU) override
    {
        zarn::ZarnModelChecker::setup(bounds, allowLU);
        if (afterSetup) afterSetup(filterConfiguration);
    }
};

class GameSession
{
public:
    // A model file of the source tree (XML), a model in the textual format, or an XML text.
    static std::string modelFile(const std::string& relative) { return tolmar_test::sourcePath(relative); }

    void loadFile(const std::string& path, const Options& chosen = Options())
    {
        ASSERT_EQ(QORL::loadXmlModelFile(path.c_str(), doc, true, {}), 0);
        start(chosen);
    }
    void loadText(const std::string& text, const Options& chosen = Options())
    {
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), doc, true));
        start(chosen);
    }
    void loadXmlText(const std::string& text, const Options& chosen = Options())
    {
        ASSERT_EQ(QORL::loadXmlModelBuffer(text.c_str(), doc, true, {}), 0);
        start(chosen);
    }

    // The query parsed by the checker's builder; a failed test when it does not parse.
    std::shared_ptr<GameJob> job(const std::string& text)
    {
        auto made = std::make_shared<GameJob>();
        const std::size_t before = builder->getQueries().size();
        builder->parse(text.c_str());
        if (builder->getQueries().size() == before || !doc.errors.empty()) {
            ADD_FAILURE() << text << ": " << (doc.errors.empty() ? "no query" : doc.errors.front().message);
            doc.errors.clear();
            return made;
        }
        made->query = builder->getQueries().back();
        return made;
    }

    // The job after modelCheck.
    std::shared_ptr<GameJob> run(const std::string& text) { return run(job(text)); }
    std::shared_ptr<GameJob> run(std::shared_ptr<GameJob> made)
    {
        checker->modelCheck(made);
        return made;
    }

    QORL::Document doc;
    std::shared_ptr<OpenChecker> checker;
    std::shared_ptr<PropertyBuilder> builder;

private:
    void start(const Options& chosen)
    {
        ASSERT_TRUE(doc.errors.empty()) << doc.errors.front().message;
        checker = std::make_shared<OpenChecker>(doc, chosen);
        checker->load();
        ASSERT_TRUE(doc.errors.empty()) << doc.errors.front().message;
        builder = checker->makePropertyBuilder();
    }
};

// Stops the check at the job's first progress tick, as a client's interrupt does (the job
// marked, the checker asked to stop); the engine must then be the running root.
inline void interruptAtFirstTick(GameSession& session, GameJob& job)
{
    job.onProgress = [&session, &job] {
        if (job.interrupted) return;
        EXPECT_NE(ZarnModelCheckerAccess::runningRoot(*session.checker), nullptr);
        job.interrupted = true;
        session.checker->stop("Interrupted by the user");
    };
}

}  // namespace games_testing
