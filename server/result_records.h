// The three records a query ends in (a symbolic result, a statistical result, an error
// result), the status letter the client reads, and their JSON fields. Every writer writes
// fields into an object whose '{' the caller has written; "modelCheck" wraps the visited
// writer in {"res":"ok","info":{ ... }}.
//
// Traces and plots are written by other parts of the server, reached through the hooks
// below. A hook is called only with something to write: empty traces and plots are written
// here ("trace":null, "plots":[]).
#pragma once

#include "base/statistics.h"
#include "pipeline/abstract_job.h"
#include "server/accepts_writer.h"
#include "server/error_record.h"
#include "server/plot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class json_writer;

namespace pipeline {
struct Path;
}

namespace protocol {

// The part that symbolic and statistical results share.
struct ResultStatus
{
    // The reply code of the verdict (query::replyCode: 0 satisfied ... 5 interrupted);
    // written as its letter (status_letter).
    int32_t status = 0;
    std::string message;
    // The result text of the query, such as the value of a bound query; may be empty.
    std::string result;
};

// The result of every query that is not statistical.
struct SymResult : ResultStatus
{
    // Length of the loop of a lasso-shaped trace; -1 when unknown.
    int32_t cyclelen = -1;
    // The last step of the diagnostic trace; empty when there is none.
    std::shared_ptr<pipeline::Path> trace;
};

// The result of a statistical query.
struct SMCResult : ResultStatus
{
    // The estimate behind the result text and the number of runs; neither is written.
    ConfidenceInterval interval;
    int32_t runs = -1;
    // In the order the engine session added them.
    std::vector<Plot> plots;
    // A run the checker kept; null when there is none.
    ConcreteTracePtr trace{nullptr, nullptr};
};

// A query that failed with an error located in the document or the query text.
struct ErrorResult
{
    error_record error;
    // A trace that leads to the error, if any; at most one of the two is written, the
    // concrete run first.
    std::shared_ptr<pipeline::Path> symbolic_trace;
    ConcreteTracePtr concrete_trace{nullptr, nullptr};
};

using Result = std::variant<SymResult, SMCResult, ErrorResult>;

// The alternatives' writers, for ResultVisitor.
void write_alternative(json_writer& writer, const SymResult& result);
void write_alternative(json_writer& writer, const SMCResult& result);
void write_alternative(json_writer& writer, const ErrorResult& result);

}  // namespace protocol

// Writes the fields of whichever record a result holds.
using ResultVisitor = visitor::accepts_writer<protocol::Result, json_writer>;

// The reply of "modelCheck" and "modelCheckState": {"res":"ok","info":{the result's fields}},
// a newline and a flush.
void write_result_reply(json_writer& writer, const protocol::Result& result);

// The letter of the verdict with that reply code ("T", "F", "M", "N", "E" or "I" for 0 to 5);
// throws Bug for a code no verdict has.
char status_letter(int32_t code);

// "status" (the letter), "message", "result".
void write_result_status(json_writer& writer, const protocol::ResultStatus& status);
// The status fields, "stat":false, "cyclelen", "trace" (null or the steps).
void write_sym_result(json_writer& writer, const protocol::SymResult& result);
// The status fields, "stat":true, "plots" (one object per plot), "trace" (null or the run).
void write_smc_result(json_writer& writer, const protocol::SMCResult& result);
// "status":"E", "error" (the record's seven fields), "stat" (true when a concrete run
// follows), "trace": the concrete run, else the symbolic trace, else null.
void write_error_result(json_writer& writer, const protocol::ErrorResult& result);

// The writers of traces and plots, replaceable in tests.
//
// [","]"trace":[...] for a symbolic trace that has at least one step.
using symbolic_trace_writer = void (*)(json_writer& writer, const std::shared_ptr<pipeline::Path>& last);
// The fields of a concrete run; the caller writes the braces.
using concrete_trace_writer = void (*)(const ConcreteTrace& trace, json_writer& writer);
// The fields of one plot, with the first-field flag set; the caller writes the braces.
using plot_writer = void (*)(const protocol::Plot& plot, json_writer& writer);

extern symbolic_trace_writer symbolic_trace_hook;
extern concrete_trace_writer concrete_trace_hook;
extern plot_writer plot_hook;
