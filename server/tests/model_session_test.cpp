// Loading models into the session: the document's faults, the model checker it keeps or
// rebuilds under new options, and the strategies chosen by name.
#include "tests/support/paths.h"

#include "base/exceptions.h"
#include "checker/model_checker.h"
#include "modeldoc/document.h"
#include "pipeline/tests/inert_strategy.h"
#include "server/engine_session.h"
#include "server/protocol_errors.h"
#include "server/result_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

// Returns the bytes unchanged, since binary mode leaves line ends alone. A path that cannot be
// opened gives empty text and no exception, so a caller sees the problem through what it then
// checks.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string model_text(const std::string& name)
{
    return read_file(tolmar_test::sourcePath("tests/models/" + name));
}

// The clock x starts at 1 while location A demands x <= 0, so the model is well formed but has no
// valid starting point. A later test finds and replaces the escaped invariant in this text, so its
// spelling has to stay as it is.
const char* const undefined_initial_state_model =
    "<nta><declaration>clock x = 1;</declaration><template><name>P</name><location id='a'><name>A</name>"
    "<label kind='invariant'>x &lt;= 0</label></location><init ref='a'/></template>"
    "<system>system P;</system></nta>";

TEST(ModelSession, WithoutAModelOnlyClearingAStrategyWorks)
{
    engine_session session;
    // The try block is there to compare the message as well as the type. FAIL() returns from the
    // test, so a call that does not throw ends it here.
    try {
        session.strategy_names();
        FAIL() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_STREQ("Model Checker requested when not initialized", e.what());
    }
    EXPECT_THROW(session.set_strategy("name"), RuntimeException);
    EXPECT_THROW(session.set_zone_strategy("name"), RuntimeException);
    // An empty name clears the choice without needing a model checker, so the same call that has
    // just thrown for "name" succeeds here.
    session.set_strategy("");
    EXPECT_EQ(nullptr, session.strategy());
    session.set_zone_strategy("");
    EXPECT_EQ(nullptr, session.zone_strategy());
    try {
        session.prepare_model();
        FAIL() << "no exception";
    } catch (const protocol_error& e) {
        EXPECT_STREQ("No document received", e.what());
    }
    // Options without a model change nothing else.
    session.reset_options("-H 20");
    EXPECT_FALSE(session.has_model_checker());
}

// A refused model leaves the session as if no model had been sent: nothing of it, or of the
// model before it, answers a request, and an option change compiles nothing.
TEST(ModelSession, ARefusedModelLeavesNoModel)
{
    // The variable k ranges up to 65536, so k * k can reach 4294967296, which is 2 to the power
    // 32. This text and the fixture with the type error must end in the same state.
    const std::string compile_error =
        "<nta><declaration>clock x; int[0,65536] k;</declaration><template><name>P</name>"
        "<location id='a'><name>A</name><label kind='invariant'>x &lt;= k * k</label></location>"
        "<init ref='a'/></template><system>system P;</system></nta>";
    for (const std::string& refused : {model_text("type_error.xml"), compile_error}) {
        engine_session session;
        // A good model goes in first so that the refusal has something to clear; on an empty
        // session the null checks below would hold anyway.
        session.new_system(model_text("simple_clock.xml"));
        ASSERT_TRUE(session.has_model_checker());
        const QORL::Document& document = session.new_system(refused);
        // The comparison is by address: the returned reference is the very document the session
        // holds as refused. It is reachable there while document() is already null.
        EXPECT_EQ(session.refused_document(), &document);
        EXPECT_FALSE(document.errors.empty());
        EXPECT_EQ(nullptr, session.document());
        EXPECT_FALSE(session.has_model_checker());
        EXPECT_THROW(session.strategy_names(), RuntimeException);
        session.reset_options("");
        EXPECT_FALSE(session.has_model_checker());
    }
    engine_session session;
    const QORL::Document& document = session.new_system(model_text("type_error.xml"));
    // The count is asserted first because the two lines below index into the list.
    ASSERT_EQ(2u, document.errors.size());
    EXPECT_EQ("$Incompatible_types", document.errors[0].message);
    EXPECT_EQ("$Integer_expected", document.errors[1].message);
}

TEST(ModelSession, UndefinedInitialStateIsAnErrorAndTheCheckerStays)
{
    engine_session session;
    const QORL::Document& document = session.new_system(undefined_initial_state_model);
    ASSERT_EQ(1u, document.errors.size());
    EXPECT_EQ("$The_initial_state_is_undefined", document.errors[0].message);
    EXPECT_EQ("x <= 0", document.errors[0].context);
    EXPECT_EQ("/nta/template[1]/location[1]/label[1]", document.errors[0].start.path);
    EXPECT_TRUE(document.warnings.empty());
    // This fault differs from a refused model: the document carries an error, yet the checker
    // exists and can be asked for its strategies.
    ASSERT_TRUE(session.has_model_checker());
    EXPECT_TRUE(session.strategy_names().empty());
}

TEST(ModelSession, TheUndefinedInitialStateNamesTheInvariantAsWritten)
{
    // The type checker's rewrite adds a literal 1 to the conjunction; a 1 the user wrote stays.
    const std::pair<const char*, const char*> cases[] = {
        {"x &lt;= 0 &amp;&amp; x &lt;= 2", "x <= 0 && x <= 2"},
        {"1 &amp;&amp; x &lt;= 0", "1 && x <= 0"},
    };
    for (const auto& [written, context] : cases) {
        std::string model = undefined_initial_state_model;
        // The 9 is the length of the escaped invariant "x &lt;= 0", counted in the XML text and
        // not in the decoded one. In the second case the invariant becomes "1 &amp;&amp; x &lt;=
        // 0", and the reported context is its decoded form, "1 && x <= 0".
        model.replace(model.find("x &lt;= 0"), 9, written);
        engine_session session;
        const QORL::Document& document = session.new_system(model);
        ASSERT_EQ(1u, document.errors.size()) << written;
        EXPECT_EQ(context, document.errors[0].context);
    }
}

TEST(ModelSession, EveryFixtureLoadsWithTheErrorsItsGoldenFileLists)
{
    const std::filesystem::path directory = tolmar_test::sourcePath("tests/models");
    std::vector<std::filesystem::path> models;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() == ".xml") {
            models.push_back(entry.path());
        }
    }
    // Without this check an empty directory would pass with nothing compared.
    ASSERT_FALSE(models.empty());
    // Directory iteration has no specified order, and one session serves all the models, so
    // sorting fixes which model follows which.
    std::sort(models.begin(), models.end());
    engine_session session;
    for (const auto& model : models) {
        SCOPED_TRACE(model.filename().string());
        std::filesystem::path golden = model;
        golden.replace_extension(".expected");
        std::vector<std::string> expected_errors;
        std::istringstream lines(read_file(golden));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("error ", 0) == 0) {
                // The message is what follows the first ": ", so a line "error a: b: c" yields "b:
                // c". Lines that do not begin with "error " are skipped.
                expected_errors.push_back(line.substr(line.find(": ") + 2));
            }
        }
        const QORL::Document& document = session.new_system(read_file(model));
        std::vector<std::string> errors;
        for (const auto& error : document.errors) {
            errors.push_back(error.message);
        }
        EXPECT_EQ(expected_errors, errors);
        // A checker must exist exactly when the document has no errors. A model whose sole fault
        // is an undefined initial state keeps its checker, so it would not fit among these
        // fixtures.
        EXPECT_EQ(errors.empty(), session.has_model_checker());
    }
}

// A strategy made on one model is unknown once the next model is loaded, even the same text
// again: followed, it would read the freed system of the old one. The refusal is the one a
// session that never made the strategy gives.
TEST(ModelSession, AStrategyOfTheOldModelIsUnknownUnderTheNewOne)
{
    const std::string game = model_text("game_wait.xml");
    const char* const under = "A[] true under S";
    // This session provides the reference answer: the query names S although no strategy was ever
    // made in it.
    engine_session fresh;
    ASSERT_TRUE(fresh.new_system(game).errors.empty());
    const protocol::Result never_made = fresh.check_query(under);
    ASSERT_TRUE(std::holds_alternative<protocol::ErrorResult>(never_made));
    // The reference points into never_made, which therefore has to live until the loop is done.
    const error_record& expected = std::get<protocol::ErrorResult>(never_made).error;

    engine_session session;
    for (const std::string& next : {game, model_text("simple_clock.xml")}) {
        SCOPED_TRACE(next == game ? "the same model again" : "another model");
        ASSERT_TRUE(session.new_system(game).errors.empty());
        const protocol::Result made = session.check_query("strategy S = control: A<> P.G");
        ASSERT_EQ(0, std::get<protocol::SymResult>(made).status);
        session.set_strategy("S");
        session.set_zone_strategy("S");
        // Both choices must be set before the next load, or the null checks after it would prove
        // nothing.
        ASSERT_NE(nullptr, session.strategy());
        ASSERT_NE(nullptr, session.zone_strategy());

        ASSERT_TRUE(session.new_system(next).errors.empty());
        EXPECT_TRUE(session.strategy_names().empty());
        EXPECT_EQ(nullptr, session.strategy());
        EXPECT_EQ(nullptr, session.zone_strategy());
        // With a model loaded, choosing an unknown name does not throw; it leaves no strategy
        // chosen.
        session.set_strategy("S");
        EXPECT_EQ(nullptr, session.strategy());
        // The reference error was recorded on the game model, so its text and positions are
        // compared only when that model is loaded again.
        if (next == game) {
            const protocol::Result refused = session.check_query(under);
            ASSERT_TRUE(std::holds_alternative<protocol::ErrorResult>(refused));
            const error_record& error = std::get<protocol::ErrorResult>(refused).error;
            EXPECT_EQ(expected.msg, error.msg);
            EXPECT_EQ(expected.ctx, error.ctx);
            EXPECT_EQ(expected.path, error.path);
            // The four positions go into one vector so that a single assertion compares them all.
            // The outer parentheses keep the commas in the braces from splitting the macro's
            // arguments.
            EXPECT_EQ((std::vector<uint32_t>{expected.begln, expected.begcol, expected.endln, expected.endcol}),
                      (std::vector<uint32_t>{error.begln, error.begcol, error.endln, error.endcol}));
        }
    }
}

class WithAModel : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the checker
    // without testing for it.
    void SetUp() override
    {
        const QORL::Document& document = session.new_system(model_text("simple_clock.xml"));
        ASSERT_TRUE(document.errors.empty());
        ASSERT_TRUE(session.has_model_checker());
    }

    engine_session session;
};

TEST_F(WithAModel, OptionsKeepOrRebuildTheChecker)
{
    // The rows build on each other: each is measured against the checker the row before left
    // behind. Thus "-H 20 --rdepth 7" keeps the checker that "-H 20" built, and reordering the
    // rows would change the expected values.
    const struct
    {
        const char* text;
        bool rebuilds;
    } steps[] = {
        {"", false},  // the defaults, as before any option string
        {"--alpha 0.2", false},
        {"--diagnostic 1", false},  // the fastest trace: not bound to the model
        {"-H 20", true},
        {"-H 20 --rdepth 7", false},  // exploration 0: the random depth is not bound
        {"-H 20 --exploration 1", true},
        {"-H 20 --exploration 1 --rdepth 9", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.text);
        // Holding a shared pointer keeps the old checker alive, so a rebuilt one cannot be placed
        // at the same address and the pointer comparison below is reliable.
        const std::shared_ptr<checker::ModelChecker> before = session.model_checker().shared_from_this();
        session.reset_options(step.text);
        ASSERT_TRUE(session.has_model_checker());
        EXPECT_EQ(step.rebuilds, &session.model_checker() != before.get());
        // A checker that is kept must still take over the new options: after "--alpha 0.2" it is
        // the same object, but its alpha has to match the session's.
        EXPECT_EQ(session.current_options().alpha, session.model_checker().getOptions().alpha);
        EXPECT_EQ(session.current_options().optimalityCriterion,
                  session.model_checker().getOptions().optimalityCriterion);
    }
}

TEST_F(WithAModel, StrategiesAreChosenByNameAndGoWithTheirModel)
{
    auto stable = std::make_shared<pipeline_testing::InertStrategy>();
    // The strategies are placed directly in the checker's map, so no game has to be solved. The
    // test keeps its own pointer to the strategy and can insert it again after a rebuild.
    session.model_checker().getStrategies()["b"] = stable;
    session.model_checker().getStrategies()["a"] = nullptr;
    // The names come back in sorted order although "b" was inserted first, and "a" is listed even
    // though its entry is null.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), session.strategy_names());

    session.set_strategy("b");
    session.set_zone_strategy("b");
    EXPECT_EQ(stable, session.strategy());
    EXPECT_EQ(stable, session.zone_strategy());

    // A rebuilt checker compiles a new system: the strategies of the old one, named or
    // chosen, would refer to freed edges and variables.
    session.reset_options("-H 20");
    EXPECT_TRUE(session.strategy_names().empty());
    EXPECT_EQ(nullptr, session.strategy());
    EXPECT_EQ(nullptr, session.zone_strategy());

    // Options that keep the compiled model keep the choice.
    session.model_checker().getStrategies()["b"] = stable;
    session.set_strategy("b");
    session.set_zone_strategy("b");
    // Only alpha differs from the options in force, so the checker is not rebuilt and both choices
    // survive.
    session.reset_options("-H 20 --alpha 0.2");
    EXPECT_EQ(stable, session.strategy());
    EXPECT_EQ(stable, session.zone_strategy());

    // So does a new model, even one that fails to load.
    session.new_system(model_text("type_error.xml"));
    EXPECT_EQ(nullptr, session.strategy());
    EXPECT_EQ(nullptr, session.zone_strategy());
    // The refused model left no checker, so a good one is loaded before the map is used again.
    session.new_system(model_text("simple_clock.xml"));

    session.model_checker().getStrategies()["b"] = stable;
    session.model_checker().getStrategies()["a"] = nullptr;
    // A key without a strategy counts as unknown.
    session.set_strategy("a");
    EXPECT_EQ(nullptr, session.strategy());
    session.set_strategy("b");
    // The choice must be in place here, so that the null at the end can be put down to the zone
    // call.
    ASSERT_EQ(stable, session.strategy());
    // An unknown zone strategy name clears both choices, including the "b" just set through
    // set_strategy.
    session.set_zone_strategy("nosuch");
    EXPECT_EQ(nullptr, session.zone_strategy());
    EXPECT_EQ(nullptr, session.strategy());
}

}  // namespace
