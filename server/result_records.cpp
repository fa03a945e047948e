// The JSON fields of the query result records.
#include "server/result_records.h"

#include "model/exceptions.h"
#include "server/concrete_trace_json.h"
#include "server/json_fields.h"
#include "server/json_writer.h"
#include "server/message.h"
#include "server/symbolic_trace_json.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

// A null path becomes "trace": null. Otherwise the hook gets the writer with no key written and no
// object opened, so it must write the whole field itself, unlike concrete_trace_hook, which is
// called inside an object already opened under "trace".
void write_symbolic_trace_field(json_writer& writer, const std::shared_ptr<pipeline::Path>& last)
{
    if (!last) {
        writer.write_null_field("trace");
        return;
    }
    symbolic_trace_hook(writer, last);
}

void write_concrete_trace_field(json_writer& writer, const ConcreteTracePtr& trace)
{
    if (!trace) {
        writer.write_null_field("trace");
        return;
    }
    writer.write_key("trace");
    writer.open_object();
    concrete_trace_hook(*trace, writer);
    writer.close_object();
}

}  // namespace

// The writers above and below call through these variables, so assigning another function changes
// the output of every later reply. None of the calls checks for null, so a hook must always point
// to a function.
symbolic_trace_writer symbolic_trace_hook = write_symbolic_trace;
concrete_trace_writer concrete_trace_hook = write_concrete_trace;
plot_writer plot_hook = write_plot;

// Maps the code back to its Verdict and that to its letter; a code that belongs to no verdict
// throws Bug.
char status_letter(int32_t code)
{
    const std::optional<Verdict> verdict = query::verdictOfReply(code);
    if (!verdict) {
        throw Bug("Invalid result status " + std::to_string(code));
    }
    return query::replyLetter(*verdict);
}

void write_result_status(json_writer& writer, const protocol::ResultStatus& status)
{
    // Looked up before the first field, so a bad code throws before this function writes anything.
    // The view below covers just this one char, which has no terminator.
    const char letter = status_letter(status.status);
    writer.write_field("status", std::string_view(&letter, 1));
    writer.write_field("message", status.message);
    writer.write_field("result", status.result);
}

void write_sym_result(json_writer& writer, const protocol::SymResult& result)
{
    write_result_status(writer, result);
    write_bool_field(writer, "stat", false);
    // symbolic_result sets -1 when there is no trace, 0 for a trace without a loop, and the loop's
    // size otherwise.
    writer.write_int_field("cyclelen", result.cyclelen);
    write_symbolic_trace_field(writer, result.trace);
}

void write_smc_result(json_writer& writer, const protocol::SMCResult& result)
{
    write_result_status(writer, result);
    write_bool_field(writer, "stat", true);
    writer.write_key("plots");
    write_object_array(writer, result.plots, [&writer](const protocol::Plot& plot) { plot_hook(plot, writer); });
    write_concrete_trace_field(writer, result.trace);
}

void write_error_result(json_writer& writer, const protocol::ErrorResult& result)
{
    // The record has no status code of its own: it is an error.
    const char letter = query::replyLetter(Verdict::ERROR);
    writer.write_field("status", std::string_view(&letter, 1));
    writer.write_key("error");
    writer.open_object();
    write_error_record(result.error, writer);
    writer.close_object();
    // "stat" tells the client which kind of trace follows.
    const bool concrete = result.concrete_trace != nullptr;
    // A concrete trace wins if both are set; with neither, the reply holds "stat": false and
    // "trace": null.
    write_bool_field(writer, "stat", concrete);
    if (concrete) {
        write_concrete_trace_field(writer, result.concrete_trace);
    } else {
        write_symbolic_trace_field(writer, result.symbolic_trace);
    }
}

namespace protocol {

void write_alternative(json_writer& writer, const SymResult& result)
{
    write_sym_result(writer, result);
}

void write_alternative(json_writer& writer, const SMCResult& result)
{
    write_smc_result(writer, result);
}

void write_alternative(json_writer& writer, const ErrorResult& result)
{
    write_error_result(writer, result);
}

}  // namespace protocol

void write_result_reply(json_writer& writer, const protocol::Result& result)
{
    write_ok_reply(writer, [&result](json_writer& w) {
        // The record writers emit bare fields, so the enclosing object is opened and closed here.
        // If status_letter throws, the object stays open and the partial reply has to be
        // discarded.
        w.open_object();
        ResultVisitor(w).write(result);
        w.close_object();
    });
}
