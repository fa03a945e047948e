// The request loop with its catch table, and the progress exchange.
//
// The order of the catch clauses matters: a class is handled by the first clause that
// names one of its bases, and most of the classes share std::logic_error.
#include "server/protocol_handler.h"

#include "base/exceptions.h"
#include "concrete/errors.h"
#include "model/exceptions.h"
#include "modeldoc/error.h"
#include "server/engine_session.h"
#include "server/error_record.h"
#include "server/options_exception.h"
#include "server/protocol_errors.h"
#include "server/session_end.h"

#include <new>
#include <optional>
#include <string>

const char* const memory_exhausted_text = "$memory_exhausted";
// The reply of memory exhaustion, made once at start-up: when it is due, memory is not.
const std::string memory_exhausted_reply = std::string("{\"#error\":\"") + memory_exhausted_text + "\"}";
const char* const unquoted_value_text =
    "Unexpected end of the request: a value read as a string is not quoted and ran to the request's end";

namespace {

// The record of a fault of model code, located in the session's document by locate.
// Nothing may escape a catch clause of the loop (it would end the server), so a fault
// the document cannot place (no model loaded, or a document without position records)
// gets a plain record with the message, keeping the context as the only hint of where.
template <typename Locate>
error_record located_record(Locate locate, const std::string& message, const std::string& context)
{
    try {
        error_record record;
        write_located_message(record, locate(), nullptr);
        return record;
    } catch (const std::exception&) {
        error_record record = error_record::plain(message);
        record.ctx = context;
        return record;
    }
}

// After a reported fault, makes the input readable again at its next unread character.
// False when it cannot be: a stream whose device failed (a read error on standard input)
// would otherwise yield the same error object forever, so it ends the loop as the end of
// the input does.
bool recover_input(std::istream& in)
{
    if (in.bad()) {
        return false;
    }
    if (in.fail() && !in.eof()) {
        in.clear();
    }
    return true;
}

}  // namespace

protocol_handler::protocol_handler(std::istream& in, std::ostream& out, const engine_session& session)
    : request_source(in.rdbuf()),
      requests(&request_source),
      input(&requests),
      output(&out),
      pending(out.rdbuf()),
      replies(&pending),
      reader(json_reader(requests)),
      writer(json_writer(replies)),
      session(session)
{
    // A write that fails (no memory for the reply, a target that refuses it) raises its
    // exception in the command: a stream that failed quietly would lose every later reply.
    replies.exceptions(std::ios_base::badbit);
}

void protocol_handler::drop_reply()
{
    pending.discard();
    replies.clear();
}

void protocol_handler::answer_memory_exhausted()
{
    drop_reply();
    if (!pending.write_whole(memory_exhausted_reply)) {
        // Nothing reaches the client; the next reply tries again.
        pending.retry_output();
    }
}

void protocol_handler::answer_lost_reply()
{
    drop_reply();
    if (pending.output_failed()) {
        // Nothing reaches the client; the next reply tries again.
        pending.retry_output();
        return;
    }
    answer_memory_exhausted();
}

void protocol_handler::scan_next_request()
{
    request_source.mark();
    try {
        request_end = scan_request(request_source) ? request_source.position() : 0;
    } catch (const std::bad_alloc&) {
        // No room to keep the request: it is passed over without keeping it, so that it gets
        // one reply (the fault's) and the next one is read from its own '{'.
        request_source.rewind();
        scan_request(request_source);
        request_end = request_source.position();
        throw;
    }
    request_source.rewind();
    if (request_end != 0) request_source.limit_to(request_end);
}

void protocol_handler::handle_request()
{
    scan_next_request();
    json_reader& in = as_json(reader);
    in.expect('{');
    in.set_first();
    std::string name;
    in.read_string_field("cmd", name);
    const auto command = commands.find(name);
    if (command == commands.end()) {
        throw unknown_command_error(name);
    }
    command->second(reader, writer);
}

int protocol_handler::run()
{
    // The status of an end before the input's: the fault's reply, or nothing at all, has been
    // written and flushed.
    const auto end_with = [this](int status) {
        replies.flush();
        output->flush();
        return status;
    };
    // The replies are written in the number format that the caller set on output.
    replies.flags(output->flags());
    replies.precision(output->precision());
    *output << "json\n";
    output->flush();
    while (!input->eof()) {
        std::optional<int> status;
        try {
            status = serve_request();
        } catch (const fatal_option_error&) {
            throw;
        } catch (...) {
            // The reply to the request's fault could not be made (memory ran out while it was
            // built) or written: the client still gets one reply, and the loop goes on.
            answer_lost_reply();
        }
        if (status) {
            return end_with(*status);
        }
        if (!recover_input(*input)) {
            break;
        }
    }
    output->put('\n');
    output->flush();
    return 0;
}

std::optional<int> protocol_handler::serve_request()
{
    json_writer& out = as_json(writer);
    try {
        try {
            handle_request();
            end_request();
            // A command that answered without reading its whole request leaves the rest
            // unread: it is no request, and read as requests it would draw a reply per
            // character.
            request_source.skip_to(request_end);
        } catch (...) {
            // A reply cut short by a fault would never close: the fault's reply replaces it.
            drop_reply();
            // What the command left unread of a well-formed request is not a request.
            const bool ran_out = end_request();
            request_source.skip_to(request_end);
            if (ran_out) throw json_reader::ParseError(unquoted_value_text);
            throw;
        }
    } catch (const session_end& end) {
        // "close" and "quit": nothing more is read or written.
        return end.status;
    } catch (const fatal_option_error&) {
        // No reply: main ends the server. Before the clause of its base, std::runtime_error.
        throw;
    } catch (const LogicError& e) {
        out.write_error_reply(error_record::plain(e.what()));
    } catch (const FatalError& e) {
        out.write_error_reply(error_record::plain(e.what()));
        return 1;
    } catch (const CannotEvaluateExpression& e) {
        out.write_error_reply(located_record([&] { return session.located_error(e); }, e.what(), e.getContext()));
    } catch (const NoTransitionAvailableException& e) {
        out.write_error_reply(error_record::plain(e.what()));
    } catch (const InitialStateUndefinedException& e) {
        out.write_error_reply(located_record([&] { return session.initial_state_error(e); },
                                             initial_state_not_defined_text, e.getContext()));
    } catch (const QORL::error_t& e) {
        error_record record;
        write_located_message(record, e, nullptr);
        out.write_error_reply(record);
    } catch (const InterruptedException& e) {
        out.write_error_reply(error_record::plain(e.what()));
    } catch (const protocol_error& e) {
        write_hash_error(e.what(), out);
    } catch (const std::logic_error& e) {
        write_hash_error(e.what(), out);
    } catch (const std::runtime_error& e) {
        write_hash_error(e.what(), out);
    } catch (const std::bad_alloc&) {
        answer_memory_exhausted();
    } catch (const std::exception& e) {
        write_hash_error(e.what(), out);
        return 1;
    }
    replies.flush();
    return std::nullopt;
}

bool protocol_handler::end_request()
{
    const bool ran_out = request_source.lift_limit();
    // The end the command met was the request's, not the input's.
    if (ran_out) requests.clear();
    return ran_out;
}

bool protocol_handler::on_progress(const progress_info& info)
{
    json_writer& out = as_json(writer);
    try {
        out.open_object();
        out.write_field("res", "prog");
        out.write_key("info");
        out.open_object();
        write_progress_info(info, out);
        out.close_object();
        out.close_object();
        replies.put('\n');
        replies.flush();
    } catch (...) {
        // A report that could not be written was not sent, and no answer is due: the job
        // meets the fault, and its reply starts on a clean stream.
        drop_reply();
        throw;
    }

    scan_next_request();
    // The answer follows the request that started the job.
    request_source.lift_limit();
    json_reader& in = as_json(reader);
    in.expect('{');
    in.set_first();
    std::string name;
    std::string ignored;
    in.read_string_field("cmd", name);
    in.read_string_field("args", ignored);
    in.expect('}');
    if (name == "interrupt") {
        return true;
    }
    if (name == "continue") {
        return false;
    }
    throw unexpected_command_error(name);
}
