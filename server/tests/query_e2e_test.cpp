// End to end: queries checked through the real tolmar-server ("modelCheck", "modelCheckState"),
// with progress reports and interrupts; the verdicts and traces of the shared Fischer and
// train-gate models compared with the model checker run in this process; and the demo's
// session of the example model.
#include "child_process.h"
#include "session_runner.h"
#include "tests/support/paths.h"

#include "checker/model_checker.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "pipeline/trace.h"
#include "pipeline/trace_replay.h"
#include "query/property_builder.h"
#include "query/property_type.h"
#include "server/json_writer.h"
#include "server/option_string.h"
#include "server/symbolic_trace_json.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace query_e2e_test {
namespace {

using session_runner::model_m;
using session_runner::object_request;
using session_runner::ok_model;
using session_runner::outcome;
using session_runner::quit;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

std::string ok_result(const std::string& status, const std::string& result = "")
{
    return R"({"res":"ok","info":{"status":")" + status + R"(","message":"","result":")" + result +
           R"(","stat":false,"cyclelen":-1,"trace":null}})"
           "\n";
}

TEST(QueryEndToEnd, WithoutAModelTheServerEnds)
{
    const std::string state =
        object_request("modelCheckState", R"({"state":{"locs":[],"dbm":[],"vars":[]},"query":""})");
    for (const std::string& input : {request("modelCheck", "E<> true"), state}) {
        const outcome result = run_session(input + request("getVersion", ""));
        EXPECT_EQ("json\n{\"#error\":\"Model Checker requested when not initialized\"}", result.output) << input;
        EXPECT_EQ(1, result.exit_code);
    }
}

TEST(QueryEndToEnd, VerdictsOfModelM)
{
    const std::string start_at_6 = R"("state":{"locs":[0],"dbm":[{"i":0,"j":2,"b":-12}],"vars":[3]})";
    const std::string start_at_6_n_5 = R"("state":{"locs":[0],"dbm":[{"i":0,"j":2,"b":-12}],"vars":[5]})";
    const outcome result =
        run_session(request("newXMLSystem3", model_m()) + request("modelCheck", "// nothing") +
                    request("modelCheck", "E<> n == 3\nA[] n == 3") + request("modelCheck", "A[] n == 3") +
                    object_request("modelCheckState", "{" + start_at_6 + R"(,"query":"A[] x >= 6"})") +
                    request("modelCheck", "A[] x >= 6") +
                    // Only the zone of the state is used: n stays 3.
                    object_request("modelCheckState", "{" + start_at_6_n_5 + R"(,"query":"E<> n == 5"})") +
                    request("modelCheck", "sup: n") + quit);
    // A text without a property is an error over the whole text: nothing was interrupted.
    const std::string no_property =
        R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":1,"endln":1,"endcol":11,)"
        R"("msg":"The query holds no property: write a formula such as E<> P.done","ctx":"// nothing"},)"
        R"("stat":false,"trace":null}})"
        "\n";
    EXPECT_EQ("json\n" + ok_model + no_property + R"({"#error":"$Can_only_handle_one_property_at_a_time"})" +
                  ok_result("T") + ok_result("T") + ok_result("F") + ok_result("F") + ok_result("T", "3"),
              result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST(QueryEndToEnd, AFaultyQueryGivesAnErrorResultAndTheNextQueryIsNotAffected)
{
    const outcome result = run_session(request("newXMLSystem3", model_m()) + request("modelCheck", "E<> n ==") +
                                       request("modelCheck", "A[] n == 3") + quit);
    const std::string head = "json\n" + ok_model + R"({"res":"ok","info":{"status":"E","error":{)";
    ASSERT_EQ(0u, result.output.find(head)) << result.output;
    const std::string tail = R"(,"stat":false,"trace":null}})"
                             "\n" +
                             ok_result("T");
    ASSERT_GT(result.output.size(), head.size() + tail.size()) << result.output;
    EXPECT_EQ(result.output.size() - tail.size(), result.output.rfind(tail)) << result.output;
    // The error points into the query text.
    EXPECT_NE(std::string::npos, result.output.find(R"("ctx":"==")")) << result.output;
    EXPECT_EQ(0, result.exit_code);
}

// A query or option the checker refuses answers an error and leaves the loaded model as it
// was: the next queries are answered and the session ends normally.
TEST(QueryEndToEnd, ARefusedQueryOrOptionLeavesTheModelLoaded)
{
    const std::string model = model_m("int n = 3; clock x, y;");
    const outcome fastest =
        run_session(request("setOptions", "--diagnostic 2") + request("newXMLSystem3", model) +
                    request("modelCheck", "E<> P.A && x - y >= 5") + request("modelCheck", "A[] n == 3") +
                    request("modelCheck", "A[] n == 3") + quit);
    const std::string refusal =
        R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,)"
        R"("msg":"$Cannot_find_slowest_or_fastest_trace_for_models_with_difference_constraints","ctx":""}})"
        "\n";
    EXPECT_NE(std::string::npos, fastest.output.find(refusal + ok_result("T") + ok_result("T"))) << fastest.output;
    EXPECT_EQ(0, fastest.exit_code);

    // A search order that needs an optimality criterion: the model still loads, each query
    // is refused until the order changes.
    const outcome order = run_session(request("setOptions", "--search-order 3") + request("newXMLSystem3", model) +
                                      request("modelCheck", "A[] n == 3") + request("setOptions", "--search-order 0") +
                                      request("modelCheck", "A[] n == 3") + quit);
    EXPECT_NE(std::string::npos, order.output.find(R"("msg":"$Cannot_use_search_order_based_on_an_optimality_)"
                                                   R"(criterion_without_an_optimality_criterion")"))
        << order.output;
    EXPECT_EQ(order.output.size() - ok_result("T").size(), order.output.rfind(ok_result("T"))) << order.output;
    EXPECT_EQ(0, order.exit_code);
}

// Sup queries end and never answer more for some states than for all. In M2 x grows without
// end (y <= 3 is reset at will, x never); in the two-process model P0 holds x <= 4 and P1 resets
// x whenever y - x <= 2, after which y - x <= 6 and y <= 10, reached.
TEST(QueryEndToEnd, SupOfAClockEndsAndASupOverSomeStatesNeverExceedsTheSupOverAll)
{
    const std::string unbounded =
        "<nta><declaration>clock x, y;</declaration><template><name>P</name><location id='a'><name>L</name>"
        "<label kind='invariant'>y &lt; 3</label></location><init ref='a'/><transition><source ref='a'/>"
        "<target ref='a'/><label kind='assignment'>y = 0</label></transition></template><system>system P;</system></nta>";
    const std::string diagonal =
        "<nta><declaration>clock x, y;</declaration><template><name>P0</name><location id='a'><name>L0</name>"
        "<label kind='invariant'>x &lt;= 4</label></location><location id='b'><name>L1</name></location>"
        "<init ref='a'/></template><template><name>P1</name><location id='c'><name>L0</name></location>"
        "<init ref='c'/><transition><source ref='c'/><target ref='c'/><label kind='guard'>y - x &lt;= 2</label>"
        "<label kind='assignment'>x = 0</label></transition></template><system>system P0, P1;</system></nta>";
    const double before = session_runner::ended_children_cpu_seconds();
    const outcome first = run_session(request("newXMLSystem3", unbounded) + request("modelCheck", "sup: x") +
                                      request("modelCheck", "sup: y") + request("modelCheck", "E<> x > 1000") + quit);
    EXPECT_LT(session_runner::ended_children_cpu_seconds() - before, 10.0);
    const std::string answers = ok_result("T", "\u221e") + ok_result("T", "3") + ok_result("T");
    EXPECT_EQ(answers, first.output.substr(first.output.size() - answers.size())) << first.output;

    std::string queries;
    std::string expected;
    for (const char* query :
         {"sup: y", "sup{y - x >= 1}: y", "sup{y - x >= 5}: y", "sup{x - y <= -2}: y", "sup{y - x >= 6}: y"}) {
        queries += request("modelCheck", query);
        expected += ok_result("T", "10");
    }
    // Never met, and y read nowhere in the model: no value, and an end.
    queries += request("modelCheck", "sup{P0.L1}: y") + request("modelCheck", "E<> y > 10");
    expected += R"({"res":"ok","info":{"status":"T","message":"sup: ???:)"
                "\n"
                "y ???\n"
                R"(","result":"",)"
                R"("stat":false,"cyclelen":-1,"trace":null}})"
                "\n" +
                ok_result("F");
    const outcome second = run_session(request("newXMLSystem3", diagonal) + queries + quit);
    EXPECT_EQ(expected, second.output.substr(second.output.size() - std::min(expected.size(), second.output.size())))
        << second.output;
}

// A run-time error of the model: c overflows at the fourth increment, one a time unit. Every
// symbolic query meets it, the sup and inf too, though their values reach the ends of their
// ranges first, and answers the same located error. With a diagnostic trace asked for, the
// answer is the error result with the same record and the trace of the three steps to the
// state whose step meets the fault.
TEST(QueryEndToEnd, ARunTimeErrorIsTheAnswerOfEveryQueryWithItsTraceWhenOneIsAsked)
{
    const std::string model =
        "<nta><declaration>int[0,3] c;</declaration><template><name>P</name><declaration>clock x;</declaration>"
        "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 1</label></location><init ref='a'/>"
        "<transition><source ref='a'/><target ref='a'/><label kind='guard'>x == 1</label>"
        "<label kind='assignment'>c = c + 1, x = 0</label></transition></template><system>system P;</system></nta>";
    const std::vector<std::string> queries{"A[] c <= 3", "E<> c > 5", "sup: c",
                                           "inf: c",     "sup: P.x",  "sup{P.A}: c, P.x"};
    std::string input = request("newXMLSystem3", model);
    for (const std::string& query : queries) {
        input += request("modelCheck", query);
    }
    // The last line of each query's reply, in order (empty when the server answered less).
    const auto replies = [&queries](const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(std::min(lines.size(), queries.size())));
        lines.resize(queries.size());
        return lines;
    };
    const outcome plain = run_session(input + quit);
    const outcome traced = run_session(request("setOptions", "--diagnostic 0") + input + quit);
    ASSERT_EQ(0, plain.exit_code);
    ASSERT_EQ(0, traced.exit_code);
    const std::string located = R"({"res":"error","info":)";
    const std::vector<std::string> errors = replies(plain.output);
    const std::vector<std::string> results = replies(traced.output);
    ASSERT_EQ(0u, errors[0].find(located)) << plain.output;
    const std::string record = errors[0].substr(located.size(), errors[0].size() - located.size() - 1);
    EXPECT_NE(std::string::npos, record.find(R"("msg":"Assignment of value '4' to variable 'c' is out of range")"))
        << record;
    for (std::size_t k = 0; k < queries.size(); ++k) {
        EXPECT_EQ(errors[0], errors[k]) << queries[k];
        const std::string head = R"({"res":"ok","info":{"status":"E","error":)" + record + R"(,"stat":false,"trace":[)";
        EXPECT_EQ(0u, results[k].find(head)) << queries[k] << "\n" << results[k];
        // The initial state, then three transitions, each of P's one edge, to c == 3.
        std::size_t steps = 0;
        for (std::size_t at = results[k].find(R"("procnum":0)"); at != std::string::npos;
             at = results[k].find(R"("procnum":0)", at + 1)) {
            ++steps;
        }
        EXPECT_EQ(head.size() + 1, results[k].find(R"("trans":[],)")) << results[k];
        EXPECT_NE(std::string::npos, results[k].find(R"("vars":[3]}}]}})")) << results[k];
        EXPECT_EQ(3u, steps) << queries[k] << "\n" << results[k];
    }
}

// A sup far above the model's constants takes several searches, each from a new root, with
// progress reports in all of them (and none may read what the previous root left): a counter
// of 150,000 steps under x <= 1 (n reaches its top only near the end of each search, so that no
// search stops early), and Q taking w to 5 four times before it resets z: z reaches 20. The
// search for an unbounded z gives up early on so many zones and the bound doubles instead:
// 6, 12, 24.
TEST(QueryEndToEnd, ASupFoundOverSeveralSearchesIsReportedOnAllTheWay)
{
    std::string q;
    for (int k = 0; k < 4; ++k) {
        const std::string from = std::string(1, static_cast<char>('a' + k));
        const std::string to = std::string(1, static_cast<char>('a' + (k + 1) % 4));
        q +=
            "<location id='" + from + "'><name>" + from + "</name><label kind='invariant'>w &lt;= 5</label></location>";
    }
    q += "<init ref='a'/>";
    for (int k = 0; k < 4; ++k) {
        q += "<transition><source ref='" + std::string(1, static_cast<char>('a' + k)) + "'/><target ref='" +
             std::string(1, static_cast<char>('a' + (k + 1) % 4)) + "'/><label kind='guard'>w &gt;= 5</label>" +
             "<label kind='assignment'>w = 0" + (k == 3 ? ", z = 0" : "") + "</label></transition>";
    }
    const std::string model =
        "<nta><declaration>int[0,149999] n; clock x, w, z;</declaration>"
        "<template><name>P</name><location id='a'><name>L</name><label kind='invariant'>x &lt;= 1</label></location>"
        "<init ref='a'/><transition><source ref='a'/><target ref='a'/><label kind='guard'>x &gt;= 1</label>"
        "<label kind='assignment'>n = (n + 1) % 150000, x = 0</label></transition></template>"
        "<template><name>Q</name>" +
        q + "</template><system>system P, Q;</system></nta>";
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    session_runner::ask(server, request("newXMLSystem3", model));
    session_runner::ask(server, request("getSystemInfo", ""));
    std::size_t at = server.output().size();
    server.write_input(request("modelCheck", "sup: z, n"));
    int reports = 0;
    std::string reply;
    while (reply.empty()) {
        const std::string& output = server.read_output_until("\n", at, std::chrono::seconds(120));
        const std::size_t end = output.find('\n', at);
        ASSERT_NE(std::string::npos, end) << output.substr(at);
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        if (line.rfind(R"({"res":"prog")", 0) == 0) {
            ++reports;
            server.write_input(request("continue", ""));
        } else {
            reply = line;
        }
    }
    EXPECT_EQ(R"({"res":"ok","info":{"status":"T","message":"sup: 20, 149999:)", reply);
    EXPECT_LE(4, reports);
    session_runner::quit_cleanly(server);
}

// {"res":"prog","info":{"load":0,...}} and its newline at position at of text; the length
// read goes to length, 0 when there is no report there.
bool is_first_report(const std::string& text, std::size_t at, std::size_t& length)
{
    const std::string head = R"({"res":"prog","info":{"load":0,"vm":)";
    const std::size_t end = text.find("}}\n", at);
    length = 0;
    if (text.compare(at, head.size(), head) != 0 || end == std::string::npos) {
        return false;
    }
    length = end + 3 - at;
    return text.find('\n', at) == end + 2;
}

TEST(QueryEndToEnd, ProgressReportsOpenAndCloseEveryCheckOnceGetSystemInfoInstalledTheListener)
{
    const std::string interrupt = request("interrupt", "");
    const std::string go_on = request("continue", "");
    const struct
    {
        const char* name;
        std::string answers;  // to the first and the final report
        std::string result;
        int reports;
    } cases[] = {
        {"continue twice", go_on + go_on, ok_result("T"), 2},
        {"an interrupt at the first report lets the check finish", interrupt + go_on, ok_result("I"), 2},
        {"another command ends the check", request("getVersion", ""), R"({"#error":"getVersion"})", 1},
    };
    for (const auto& c : cases) {
        const outcome result = run_session(request("newXMLSystem3", model_m()) + request("getSystemInfo", "") +
                                           request("modelCheck", "A[] n == 3") + c.answers + quit);
        std::size_t at = result.output.find("\n" + ok_model);
        ASSERT_NE(std::string::npos, at) << result.output;
        at = result.output.find('\n', at + 1 + ok_model.size()) + 1;  // after the getSystemInfo reply
        for (int k = 0; k < c.reports; ++k) {
            std::size_t length = 0;
            ASSERT_TRUE(is_first_report(result.output, at, length)) << c.name << ": " << result.output.substr(at);
            at += length;
        }
        EXPECT_EQ(c.result, result.output.substr(at)) << c.name;
        EXPECT_EQ(0, result.exit_code) << c.name;
    }
}

// --- scenario queries --------------------------------------------------------------------

// The replies after the model's description; an error reply of the request loop ends without
// a newline, the others with one.
std::vector<std::string> replies_after_model(const std::string& output)
{
    const std::string hash_error = R"({"#error":)";
    std::vector<std::string> replies;
    std::size_t at = output.find('\n', output.find(R"({"res":"ok","info":{"warnings")")) + 1;
    while (at < output.size()) {
        const std::size_t end = output.compare(at, hash_error.size(), hash_error) == 0
                                    ? output.find("\"}", at) + 2
                                    : std::min(output.find('\n', at), output.size() - 1) + 1;
        if (end - at > 1) {
            replies.push_back(output.substr(at, end - at));
        }
        at = end;
    }
    return replies;
}

TEST(QueryEndToEnd, ScenarioQueriesAreAnsweredOverTheirObserverAndLeaveTheModelAsItWas)
{
    const std::string model = request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/pingpong.xml")));
    const std::string ghost = R"({"#error":"$No_such_TA_process: Z"})";
    const struct
    {
        const char* query;
        std::string reply;
    } verdicts[] = {
        {"sat: Ping", ok_result("T")},
        // The first c takes the observer to "Err", a deadlock.
        {"sat: Pong", ok_result("F")},
        {"A[] not deadlock", ok_result("T")},
        {"sat: PingPre", ok_result("T")},
        {"sat: PingTwice", ok_result("T")},
        {"sat: Ghost", ghost},
        {"sat: Ping", ok_result("T")},
    };
    std::string input = model;
    std::vector<std::string> expected;
    for (const auto& v : verdicts) {
        input += request("modelCheck", v.query);
        expected.push_back(v.reply);
        // Each verdict is the same asked first.
        const outcome first = run_session(model + request("modelCheck", v.query) + quit);
        EXPECT_EQ(std::vector<std::string>{v.reply}, replies_after_model(first.output)) << v.query;
    }
    // From a given state (only its zone is used), and with traces asked for: the trace would be
    // one of the composed model, which the client does not know.
    input += object_request("modelCheckState", R"({"state":{"locs":[0,0],"dbm":[],"vars":[]},"query":"sat: Ping"})");
    expected.push_back(ok_result("T"));
    input += request("setOptions", "--diagnostic 1") + request("modelCheck", "sat: Pong");
    expected.push_back(R"({"res":"ok","info":""})"
                       "\n");
    expected.push_back(ok_result("F"));
    // The loaded model holds no observer.
    input += request("modelCheck", "E<> obsTA.lmin");
    const outcome result = run_session(input + quit);
    std::vector<std::string> replies = replies_after_model(result.output);
    ASSERT_EQ(expected.size() + 1, replies.size()) << result.output;
    EXPECT_NE(std::string::npos, replies.back().find(R"("msg":"$Unknown_identifier: obsTA")")) << replies.back();
    replies.pop_back();
    EXPECT_EQ(expected, replies);
    EXPECT_EQ(0, result.exit_code);
}

// --- the shared models, through the server and in this process ----------------------------

class plain_job : public AbstractJob
{
public:
    explicit plain_job(Query&& query) : AbstractJob(std::move(query)) {}
    void resetLoadProbe() override {}
    void progress() override {}
    void fail(const std::string& text) override { throw std::runtime_error(text); }
};

// What a client reads of one query: the status letter or the error reply's message, and the
// trace field as the server writes it.
struct answer
{
    std::string outcome;
    std::string trace;
    bool operator==(const answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const answer& a)
{
    return out << a.outcome << " " << a.trace.substr(0, 200);
}

// The model file's queries answered by a model checker in this process under the options.
std::vector<answer> answers_in_process(const std::string& file, const Options& options)
{
    QORL::Document document;
    EXPECT_EQ(0, QORL::loadXmlModelFile(file.c_str(), document, true, {}));
    checker::ModelChecker checker(document, options);
    checker.load();
    const std::shared_ptr<PropertyBuilder> builder = checker.makePropertyBuilder();
    std::vector<answer> answers;
    for (const QORL::query_t& query : document.queries) {
        builder->parse(query.formula.c_str());
        auto job = std::make_shared<plain_job>(Query(builder->getQueries().back()));
        answer made;
        try {
            checker.modelCheck(job);
            made.outcome = std::string(1, query::replyLetter(job->status));
        } catch (const std::exception& e) {
            made.outcome = std::string("error: ") + e.what();
        }
        std::ostringstream text;
        json_writer writer(text);
        std::shared_ptr<pipeline::Path> trace;
        if (job->trace != nullptr) {
            const std::shared_ptr<pipeline::Trace> loop =
                job->loopTrace ? job->loopTrace : std::make_shared<pipeline::NullTrace>();
            SymbolicState* initial = checker.getSystem()->createInitialState();
            const PropertyType type = job->query.type;
            trace = checker.findSuccessor(*initial, pipeline::concatTraces(job->trace, loop),
                                          query::hasGoalFormula(type) ? job->getCompiled(0) : nullptr);
            initial->release();
            EXPECT_NE(nullptr, trace) << query.formula;
        }
        write_symbolic_trace(writer, trace);
        made.trace = text.str();
        answers.push_back(made);
    }
    return answers;
}

// The replies after the given number of leading replies, read as answers.
std::vector<answer> answers_of_replies(const std::string& output, int skipped)
{
    std::vector<answer> answers;
    std::istringstream lines(output);
    std::string line;
    for (int k = 0; k < skipped + 1; ++k) {  // the greeting too
        std::getline(lines, line);
    }
    const std::string ok = R"({"res":"ok","info":{"status":")";
    const std::string error = R"({"res":"error","info":{)";
    while (std::getline(lines, line)) {
        answer read;
        if (line.compare(0, ok.size(), ok) == 0) {
            read.outcome = line.substr(ok.size(), 1);
            const std::size_t trace = line.find(R"("trace":)");
            read.trace = line.substr(trace, line.size() - 2 - trace);
        } else if (line.compare(0, error.size(), error) == 0) {
            const std::size_t msg = line.find(R"("msg":")") + 7;
            read.outcome = "error: " + line.substr(msg, line.find('"', msg) - msg);
            read.trace = R"("trace":null)";
        } else {
            read.outcome = "unexpected reply " + line;
        }
        answers.push_back(read);
    }
    return answers;
}

TEST(QueryEndToEnd, TheSharedModelsQueriesGetTheAnswersOfTheModelCheckerInProcess)
{
    const std::string option_text = "--diagnostic 0";
    Options options = default_options();
    parse_option_string(options, option_text);
    const std::chrono::milliseconds patience(240000);
    for (const char* model : {"tests/models/fischer.xml", "tests/models/train_gate.xml"}) {
        const std::string file = tolmar_test::sourcePath(model);
        QORL::Document document;
        ASSERT_EQ(0, QORL::loadXmlModelFile(file.c_str(), document, true, {}));
        std::string input = request("setOptions", option_text) + request("newXMLSystem3", read_file(file));
        for (const QORL::query_t& query : document.queries) {
            input += request("modelCheck", query.formula);
        }
        // The server works while this process checks the same queries.
        child_process server({session_runner::server_path()});
        ASSERT_TRUE(server.write_input(input + quit));
        server.close_input();
        const std::vector<answer> expected = answers_in_process(file, options);
        const std::vector<answer> replied = answers_of_replies(server.read_all_output(patience), 2);
        EXPECT_EQ(expected, replied) << model;
        EXPECT_TRUE(server.wait(patience).has_value());
        EXPECT_EQ("", server.error_output());

        // Every query has a verdict, leads-to ones included; E<> P(1).cs has a trace.
        ASSERT_EQ(document.queries.size(), replied.size()) << model;
        for (std::size_t k = 0; k < replied.size(); ++k) {
            EXPECT_EQ(1u, replied[k].outcome.size()) << document.queries[k].formula << ": " << replied[k];
            const bool reaches_critical_section = document.queries[k].formula == "E<> P(1).cs";
            EXPECT_EQ(reaches_critical_section, replied[k].trace != R"("trace":null)") << document.queries[k].formula;
        }
    }
}

// --- the demo -----------------------------------------------------------------------------

TEST(QueryEndToEnd, TheDemoSessionVerifiesEveryQueryOfTheExampleModelAsItExpects)
{
    const std::string model = tolmar_test::sourcePath("examples/fischer.xml");
    child_process script({"/bin/bash", tolmar_test::sourcePath("scripts/model-session"), model});
    script.close_input();
    const std::string session = script.read_all_output();
    ASSERT_TRUE(script.wait().has_value());
    ASSERT_EQ("", script.error_output());

    QORL::Document document;
    ASSERT_EQ(0, QORL::loadXmlModelFile(model.c_str(), document, true, {}));
    ASSERT_TRUE(document.errors.empty());
    const outcome result = run_session(session);
    EXPECT_EQ(0, result.exit_code);
    // After the version, the options and the model's description: one result per query.
    const std::vector<answer> replied = answers_of_replies(result.output, 3);
    ASSERT_EQ(document.queries.size(), replied.size()) << result.output;
    bool traced = false;
    for (std::size_t k = 0; k < replied.size(); ++k) {
        const QORL::query_t& query = document.queries[k];
        ASSERT_LT(query.expectation.status, 4) << query.formula;
        EXPECT_EQ(std::string(1, "TFMN"[query.expectation.status]), replied[k].outcome) << query.formula;
        traced = traced || replied[k].trace != R"("trace":null)";
    }
    EXPECT_TRUE(traced) << "the example shows no trace";
}

}  // namespace
}  // namespace query_e2e_test
