// Strategy files through the game checker: saveStrategy writes a named strategy's text and
// leaves the user's file alone when there is nothing to write or the name is unknown; file
// errors carry errno; loadStrategy opens the file, checks the variable lists and hands the
// compiled variables with their names to the reader in the engine hooks.
#include "games/zarn_model_checker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "games/engine_hooks.h"
#include "games/tests/game_checker_fixture.h"
#include "model/exceptions.h"
#include "pipeline/errors.h"
#include "pipeline/strategy_interface.h"
#include "pipeline/tests/inert_strategy.h"
#include "tests/support/scratch_directory.h"

namespace {

using games_testing::GAME_MODEL;
using games_testing::GameSession;
using CheckerAccess = games_testing::ZarnModelCheckerAccess;
using games_testing::letter;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string textOf(pipeline::StrategyInterface& strategy)
{
    std::ostringstream text;
    strategy.write(text);
    return text.str();
}

// Runs the query and returns the exception's text; a failed test when nothing is thrown or
// the exception has another type.
template <typename Error>
std::string failure(GameSession& session, const std::string& query)
{
    try {
        session.run(query);
    } catch (const Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << query << ": other exception: " << e.what();
        return {};
    }
    ADD_FAILURE() << query << ": no failure";
    return {};
}

// The errno of the std::system_error the query raises, with its text.
std::pair<int, std::string> systemFailure(GameSession& session, const std::string& query)
{
    try {
        session.run(query);
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().category(), std::system_category()) << query;
        return {e.code().value(), e.what()};
    }
    ADD_FAILURE() << query << ": no system error";
    return {0, {}};
}

class StrategyFiles : public ::testing::Test
{
protected:
    void SetUp() override { session.loadText(GAME_MODEL); }

    // A saveStrategy or loadStrategy query's text for a path.
    static std::string save(const std::string& path, const std::string& name)
    {
        return "saveStrategy(\"" + path + "\", " + name + ")";
    }

    GameSession session;
    tolmar_test::ScratchDirectory directory;
};

// --- Saving --------------------------------------------------------------------------------

TEST_F(StrategyFiles, ASavedGameStrategyIsItsTextAndReplacesWhatTheFileHeld)
{
    session.run("strategy W = control: A<> P.G1");
    const auto won = CheckerAccess::lastStrategy(*session.checker);
    ASSERT_NE(won, nullptr);
    const std::string first = directory.file("first.txt");
    const std::string second = directory.file("second.txt");
    // Longer than the strategy: what is left of it would show.
    writeFile(second, std::string(100000, '#'));

    for (const std::string& path : {first, second}) {
        const auto job = session.run(save(path, "W"));
        EXPECT_EQ(letter(*job), 'T') << path;
        EXPECT_EQ(session.checker->getMessage(), zarn::ZarnModelChecker::INFO_PLAY) << path;
        EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), won) << path;
        const std::string text = readFile(path);
        EXPECT_EQ(text, textOf(*won)) << path;
        EXPECT_EQ(text.rfind("Initial state:\n", 0), 0u) << text;
        EXPECT_NE(text.find("Strategy to win:"), std::string::npos) << text;
    }
}

TEST_F(StrategyFiles, NothingToWriteOrAnUnknownNameLeavesTheFileAsItWas)
{
    const std::string kept = directory.file("kept.txt");
    const std::string absent = directory.file("absent.txt");
    writeFile(kept, "keep\n");
    // A lost game declares its name without keeping a strategy under it.
    EXPECT_EQ(letter(*session.run("strategy S = control: A<> P.G2")), 'F');
    for (const std::string& path : {kept, absent}) {
        EXPECT_EQ(failure<CompileError>(session, save(path, "S")), "Strategy 'S' does not exist");
    }
    // A name kept without a strategy (a query that declared it and produced none).
    session.checker->getStrategies()["S"] = nullptr;
    for (const std::string& path : {kept, absent}) {
        EXPECT_EQ(failure<Bug>(session, save(path, "S")), "No strategy to write to \"" + path + "\"");
    }
    EXPECT_EQ(readFile(kept), "keep\n");
    EXPECT_FALSE(std::filesystem::exists(absent));
}

TEST_F(StrategyFiles, AFileThatCannotBeWrittenGivesTheSystemError)
{
    session.run("strategy W = control: A<> P.G1");
    struct Case
    {
        std::string path;
        int code;
    };
    std::vector<Case> cases = {
        {directory.file("missing/w.txt"), ENOENT},
        {directory.file(""), EISDIR},
    };
    // The full device accepts the file and refuses its bytes only when they go out.
    if (std::filesystem::exists("/dev/full")) cases.push_back({"/dev/full", ENOSPC});
    for (const Case& c : cases) {
        const auto [code, text] = systemFailure(session, save(c.path, "W"));
        EXPECT_EQ(code, c.code) << c.path;
        EXPECT_EQ(text, "Failed to write to file \"" + c.path + "\": " + std::generic_category().message(c.code));
    }
    EXPECT_FALSE(std::filesystem::exists(directory.file("missing")));
}

TEST_F(StrategyFiles, WriteStrategyRefusesAMissingStrategyBeforeTheFileIsOpened)
{
    const std::string path = directory.file("untouched.txt");
    writeFile(path, "keep\n");
    EXPECT_THROW(session.checker->writeStrategy(path, nullptr), Bug);
    EXPECT_EQ(readFile(path), "keep\n");
    // And a strategy that writes nothing empties the file.
    EXPECT_TRUE(session.checker->writeStrategy(path, std::make_shared<pipeline_testing::InertStrategy>()));
    EXPECT_EQ(readFile(path), "");
}

// --- Loading -------------------------------------------------------------------------------

// What the reader in the engine hooks was handed.
struct ReaderCall
{
    System* system = nullptr;
    std::string content;
    std::vector<std::shared_ptr<Expression>> stateExpressions;
    std::vector<std::shared_ptr<Expression>> pointExpressions;
    std::vector<std::string> stateNames;
    std::vector<std::string> pointNames;
};

// Fills the reader slot for one test and empties it again.
class ReaderSlot
{
public:
    explicit ReaderSlot(zarn::StrategyLoader reader) { zarn::engineHooks().strategyLoader = std::move(reader); }
    ~ReaderSlot() { zarn::engineHooks().strategyLoader = nullptr; }
    ReaderSlot(const ReaderSlot&) = delete;
    ReaderSlot& operator=(const ReaderSlot&) = delete;
};

// A reader that records its call and answers with `answer` (which may throw), reporting the
// edge texts `unmatched` as matching no action of the file.
zarn::StrategyLoader recordingReader(std::vector<ReaderCall>& calls,
                                     std::function<std::shared_ptr<pipeline::StrategyInterface>()> answer,
                                     std::vector<std::string> unmatched = {})
{
    return [&calls, answer, unmatched](System* system, std::istream& in, const auto& stateExpressions,
                                       const auto& pointExpressions, const auto& stateNames, const auto& pointNames,
                                       std::vector<std::string>& unmatchedOut) {
        std::ostringstream content;
        content << in.rdbuf();
        calls.push_back({system, content.str(), stateExpressions, pointExpressions, stateNames, pointNames});
        unmatchedOut = unmatched;
        return answer();
    };
}

TEST_F(StrategyFiles, TheReaderGetsTheOpenFileAndTheCompiledVariablesWithTheirNames)
{
    const std::string path = directory.file("s.json");
    writeFile(path, "{\"tree\": 1}\n");
    const auto read = std::make_shared<pipeline_testing::InertStrategy>();
    std::vector<ReaderCall> calls;
    const ReaderSlot slot(recordingReader(calls, [&] { return read; }));

    const auto job = session.run("strategy L = loadStrategy {a, b + 1} -> {c} (\"" + path + "\")");

    EXPECT_EQ(letter(*job), 'T');
    ASSERT_EQ(calls.size(), 1u);
    const ReaderCall& call = calls.front();
    EXPECT_EQ(call.system, session.checker->getSystem().get());
    EXPECT_EQ(call.content, "{\"tree\": 1}\n");
    ASSERT_EQ(job->compiledCount(), 6u);
    EXPECT_EQ(call.stateExpressions,
              (std::vector<std::shared_ptr<Expression>>{job->getCompiled(3), job->getCompiled(4)}));
    EXPECT_EQ(call.pointExpressions, (std::vector<std::shared_ptr<Expression>>{job->getCompiled(5)}));
    EXPECT_EQ(call.stateNames, (std::vector<std::string>{"a", "b + 1"}));
    EXPECT_EQ(call.pointNames, (std::vector<std::string>{"c"}));
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), read);
    EXPECT_EQ(session.checker->getStrategies().at("L"), read);
    EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), nullptr);
}

TEST_F(StrategyFiles, AReaderWithoutAStrategyMakesTheVerdictFalse)
{
    session.run("strategy W = control: A<> P.G1");
    const std::string path = directory.file("s.json");
    writeFile(path, "{}");
    std::vector<ReaderCall> calls;
    const ReaderSlot slot(recordingReader(calls, [] { return nullptr; }));
    const auto job = session.run("strategy L = loadStrategy {a} -> {c} (\"" + path + "\")");
    EXPECT_EQ(letter(*job), 'F');
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), nullptr);
    EXPECT_EQ(session.checker->getStrategies().count("L"), 0u);
}

// The edges that no action of the file names are listed in the message of the load (the
// model keeps them without an action), and only in that query's message.
TEST_F(StrategyFiles, EdgesWithoutAnActionOfTheFileAreNamedInTheLoadsMessage)
{
    const std::string path = directory.file("s.json");
    writeFile(path, "{}");
    std::vector<ReaderCall> calls;
    const ReaderSlot slot(recordingReader(calls, [] { return std::make_shared<pipeline_testing::InertStrategy>(); },
                                          {"P.A->P.G1 { x >= 2, tau, 1 }", "P.A->P.G2 { 1, tau, 1 }"}));
    const auto job = session.run("strategy L = loadStrategy {a} -> {c} (\"" + path + "\")");
    EXPECT_EQ(letter(*job), 'T');
    const std::string message = session.checker->getMessage();
    EXPECT_NE(message.find("Could not match \"P.A->P.G1 { x >= 2, tau, 1 }\" with an action of the strategy file \"" +
                           path +
                           "\".\nCould not match \"P.A->P.G2 { 1, tau, 1 }\" with an action of the strategy "
                           "file \"" +
                           path + "\".\n"),
              std::string::npos)
        << message;
    session.run("A[] true");
    EXPECT_EQ(session.checker->getMessage().find("Could not match"), std::string::npos);
}

TEST_F(StrategyFiles, AFailedLoadKeepsTheLastStrategy)
{
    session.run("strategy W = control: A<> P.G1");
    const auto won = CheckerAccess::lastStrategy(*session.checker);
    const std::string present = directory.file("s.json");
    const std::string missing = directory.file("missing/s.json");
    writeFile(present, "{}");
    // No reader yet: every check of the query runs, then the load stops.
    EXPECT_EQ(failure<pipeline::QueryError>(session, "loadStrategy {a} -> {c} (\"" + present + "\")"),
              "Reading strategy files is not available yet.");
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), won);

    std::vector<ReaderCall> calls;
    const ReaderSlot slot(
        recordingReader(calls, []() -> std::shared_ptr<pipeline::StrategyInterface> { throw Bug("bad tree"); }));
    // The file is opened before the lists are looked at.
    const auto [code, text] = systemFailure(session, "loadStrategy (\"" + missing + "\")");
    EXPECT_EQ(code, ENOENT);
    EXPECT_EQ(text, "Failed to open file \"" + missing + "\": No such file or directory");
    EXPECT_EQ(failure<Bug>(session, "loadStrategy (\"" + present + "\")"),
              "Current implementation of strategy load expects a feature-mapping");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(failure<Bug>(session, "strategy L = loadStrategy {a} -> {c} (\"" + present + "\")"), "bad tree");
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), won);
    EXPECT_EQ(session.checker->getStrategies().count("L"), 0u);
}

TEST_F(StrategyFiles, AFileNameMustBeAConstantString)
{
    session.run("strategy W = control: A<> P.G1");
    const std::string choice = " ? \"" + directory.file("x") + "\" : \"" + directory.file("y") + "\"";
    EXPECT_EQ(letter(*session.run("saveStrategy(1 < 2" + choice + ", W)")), 'T');
    EXPECT_TRUE(std::filesystem::exists(directory.file("x")));
    // A name that depends on the state cannot be read without one.
    for (const std::string& query : {"saveStrategy(a == 0" + choice + ", W)", "loadStrategy (a == 0" + choice + ")"}) {
        EXPECT_EQ(failure<pipeline::QueryError>(session, query),
                  "The file of a strategy query must be named by a constant string.");
    }
    EXPECT_FALSE(std::filesystem::exists(directory.file("y")));
}

}  // namespace
