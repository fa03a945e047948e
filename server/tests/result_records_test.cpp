// The JSON of the query result records as "modelCheck" writes them: the status letters, the
// fixed fields of each record, and where the trace and plot writers (reached through the
// hooks) come in. Traces and plots are stand-ins here; their own writers are tested apart.
#include "model/exceptions.h"
#include "pipeline/trace_replay.h"
#include "server/json_writer.h"
#include "server/result_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <utility>

namespace {

// The "info" object of a result reply: '{', the visited writer, '}'.
std::string write_result(const protocol::Result& result)
{
    // The visitor writes members into an object that is already open and adds no braces of its
    // own. The pair here supplies them, which is why each expected string starts with '{' and ends
    // with '}'.
    std::ostringstream out;
    json_writer writer(out);
    writer.open_object();
    ResultVisitor(writer).write(result);
    writer.close_object();
    return out.str();
}

// Leaves cyclelen and trace at their defaults, which the expected strings show as -1 and null.
protocol::SymResult sym_result(int32_t status, std::string message, std::string text)
{
    protocol::SymResult result;
    result.status = status;
    result.message = std::move(message);
    result.result = std::move(text);
    return result;
}

// A run that the stand-in hooks below recognise by address; never dereferenced.
alignas(std::max_align_t) unsigned char run_storage[64];
ConcreteTrace* const run_address = reinterpret_cast<ConcreteTrace*>(run_storage);

ConcreteTracePtr kept_run()
{
    // The deleter does nothing because the storage is static and holds no constructed trace. The
    // default deleter would destroy and free raw bytes when the last pointer goes.
    return ConcreteTracePtr(run_address, [](ConcreteTrace*) {});
}

// The path is linked backwards: the returned last step holds the first through predecessor, so
// keeping the last step keeps both alive.
std::shared_ptr<pipeline::Path> two_step_trace()
{
    auto first = std::make_shared<pipeline::Path>();
    auto last = std::make_shared<pipeline::Path>();
    last->predecessor = first;
    return last;
}

error_record located_error()
{
    error_record error;
    error.path = "/nta/queries";
    error.begln = 1;
    error.begcol = 2;
    error.endln = 1;
    error.endcol = 5;
    error.msg = "$Some_error";
    // The quotes in the context make the test cover escaping: they must come out as \" in the
    // JSON.
    error.ctx = "A[] \"x\"";
    return error;
}

// The JSON of located_error(), to be changed together with it. It has no comma at either end, so
// each expected string adds its own.
const char* const located_error_fields =
    "\"error\":{\"path\":\"/nta/queries\",\"begln\":1,\"begcol\":2,\"endln\":1,\"endcol\":5,"
    "\"msg\":\"$Some_error\",\"ctx\":\"A[] \\\"x\\\"\"}";

TEST(ResultRecords, StatusCodesAreWrittenAsTheirLetters)
{
    // The index in this string is the status code: 0 gives 'T', 4 gives 'E'.
    const std::string letters = "TFMNEI";
    for (int32_t code = 0; code < 6; ++code) {
        EXPECT_EQ(letters[static_cast<size_t>(code)], status_letter(code));
        // A find result of 0 means that the record begins with the status field. Code 2, for
        // instance, must give {"status":"M", at the very start.
        EXPECT_EQ(0u, write_result(sym_result(code, "", ""))
                          .find(std::string("{\"status\":\"") + letters[static_cast<size_t>(code)] + "\","));
    }
    // The nearest values on either side of the valid range 0 to 5 must throw rather than yield
    // some letter.
    for (const int32_t code : {-1, 6}) {
        EXPECT_THROW(status_letter(code), Bug) << code;
    }
}

TEST(ResultRecords, RecordsWithoutTracesOrPlots)
{
    protocol::SMCResult smc;
    smc.status = 4;
    // The two special characters are treated differently: the backslash is doubled in the output,
    // while the newline goes out raw. The UTF-8 bytes in the result text below also pass through
    // unchanged.
    smc.message = "Line 1\nline \\ 2";
    smc.result = "\xe2\x89\x88 0.5";
    smc.interval = ConfidenceInterval(0.25, 0.75, 0.5, 0.01);  // never written
    smc.runs = 1000;                                           // never written
    protocol::ErrorResult error;
    error.error = located_error();
    protocol::SymResult cycle = sym_result(1, "", "");
    // Replaces the default of -1, so the second case shows that the field carries the stored
    // number.
    cycle.cyclelen = 3;

    // "stat" follows the record type here: true for the SMC result, false for the others. The SMC
    // record has "plots" where the symbolic one has "cyclelen", and the error record has its
    // location instead of message and result.
    std::pair<protocol::Result, std::string> cases[] = {
        {sym_result(0, "Property is satisfied.", ""),
         "{\"status\":\"T\",\"message\":\"Property is satisfied.\",\"result\":\"\",\"stat\":false,\"cyclelen\":-1,"
         "\"trace\":null}"},
        {std::move(cycle),
         "{\"status\":\"F\",\"message\":\"\",\"result\":\"\",\"stat\":false,\"cyclelen\":3,\"trace\":null}"},
        {std::move(smc),
         "{\"status\":\"E\",\"message\":\"Line 1\nline \\\\ 2\",\"result\":\"\xe2\x89\x88 0.5\",\"stat\":true,"
         "\"plots\":[],\"trace\":null}"},
        {std::move(error),
         std::string("{\"status\":\"E\",") + located_error_fields + ",\"stat\":false,\"trace\":null}"},
    };
    for (const auto& [result, expected] : cases) {
        EXPECT_EQ(expected, write_result(result));
    }
}

// Installs stand-in writers for the test's duration: each writes a marker that shows what
// it was given and that it wrote fields of its own.
class ResultHooks : public ::testing::Test
{
protected:
    // The hooks are globals, so the old values are saved in the initializer list, before the body
    // overwrites them.
    ResultHooks() : saved_symbolic(symbolic_trace_hook), saved_concrete(concrete_trace_hook), saved_plot(plot_hook)
    {
        symbolic_trace_hook = [](json_writer& writer, const std::shared_ptr<pipeline::Path>& last) {
            // This hook writes its own "trace" key and the whole value. The two below write just
            // fields, because the caller has already opened an object for them.
            writer.write_key("trace");
            writer.stream() << (last->predecessor ? "[\"step\",\"step\"]" : "[\"step\"]");
        };
        concrete_trace_hook = [](const ConcreteTrace& trace, json_writer& writer) {
            // Compares addresses without reading the trace, which has no real object behind it.
            // "kept" proves that the very run stored in the result arrived here.
            writer.write_field("run", &trace == run_address ? "kept" : "other");
            writer.write_field("second", "field");
        };
        plot_hook = [](const protocol::Plot&, json_writer& writer) {
            writer.write_field("title", "plot");
            writer.write_field("data", "d");
        };
    }
    ~ResultHooks() override
    {
        symbolic_trace_hook = saved_symbolic;
        concrete_trace_hook = saved_concrete;
        plot_hook = saved_plot;
    }

private:
    symbolic_trace_writer saved_symbolic;
    concrete_trace_writer saved_concrete;
    plot_writer saved_plot;
};

TEST_F(ResultHooks, TracesAndPlotsGoThroughTheirWriters)
{
    protocol::SymResult sym = sym_result(0, "", "");
    sym.trace = two_step_trace();
    protocol::SMCResult smc;
    smc.status = 2;
    // Two plots, so that the comma between array elements and the separate object for each plot
    // are covered.
    smc.plots.resize(2);
    smc.trace = kept_run();
    protocol::ErrorResult symbolic_error;
    symbolic_error.error = located_error();
    symbolic_error.symbolic_trace = two_step_trace();
    protocol::ErrorResult both_traces;
    both_traces.error = located_error();
    both_traces.symbolic_trace = two_step_trace();
    // With both traces set, the output must hold a single "trace" key, so the symbolic hook must
    // not run at all.
    both_traces.concrete_trace = kept_run();

    std::pair<protocol::Result, std::string> cases[] = {
        {std::move(sym), "{\"status\":\"T\",\"message\":\"\",\"result\":\"\",\"stat\":false,\"cyclelen\":-1,"
                         "\"trace\":[\"step\",\"step\"]}"},
        {std::move(smc), "{\"status\":\"M\",\"message\":\"\",\"result\":\"\",\"stat\":true,"
                         "\"plots\":[{\"title\":\"plot\",\"data\":\"d\"},{\"title\":\"plot\",\"data\":\"d\"}],"
                         "\"trace\":{\"run\":\"kept\",\"second\":\"field\"}}"},
        {std::move(symbolic_error),
         std::string("{\"status\":\"E\",") + located_error_fields + ",\"stat\":false,\"trace\":[\"step\",\"step\"]}"},
        // Never both: the concrete run wins, and "stat" says so.
        {std::move(both_traces), std::string("{\"status\":\"E\",") + located_error_fields +
                                     ",\"stat\":true,\"trace\":{\"run\":\"kept\",\"second\":\"field\"}}"},
    };
    for (const auto& [result, expected] : cases) {
        EXPECT_EQ(expected, write_result(result));
    }
}

// Without stand-ins, plots go to their own writers (plot_test.cpp), an object each.
TEST(ResultRecords, PlotsAreWrittenByThePlotWriters)
{
    // The status is not set, and its default comes out as "T". A job without data gives an empty
    // object, whatever the string beside it.
    protocol::SMCResult smc;
    smc.plots.emplace_back(protocol::SimulationPlot{std::make_shared<SimulationJob>(), "time"});
    smc.plots.emplace_back(protocol::SimulationPlot{std::make_shared<SimulationJob>(), "steps"});
    EXPECT_EQ("{\"status\":\"T\",\"message\":\"\",\"result\":\"\",\"stat\":true,\"plots\":[{},{}],\"trace\":null}",
              write_result(std::move(smc)));
}

}  // namespace
