// The single session behind every command: the library search paths, the options
// record, the progress listener of running jobs and the current model document, in which
// faults met while evaluating the model are located.
#pragma once

#include "base/options.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CannotEvaluateExpression;
class InitialStateUndefinedException;
class progress_listener;
class protocol_handler;

namespace QORL {
class Document;
struct error_t;
}  // namespace QORL

class engine_session
{
public:
    // The one session of the process; built before main runs, destroyed at exit before
    // the protocol handler.
    static engine_session& instance();

    engine_session();
    ~engine_session();
    engine_session(const engine_session&) = delete;
    engine_session& operator=(const engine_session&) = delete;

    // Makes the search list for imported libraries: directory/"lib", then directory.
    void add_library_paths(std::filesystem::path directory);

    // Drops the model checker and what was made with it, when there is one.
    void release_model();
    // Drops the query builder and the model checker unconditionally (the exit hook).
    void release();

    // The back end of "setOptions": the default record with text parsed into it replaces
    // the whole option set. On a failure the options stay as they were.
    void reset_options(const std::string& text);
    // Applies change to a copy of the options and, when it succeeds, makes the copy the
    // session's options; a change of the fields the compiled model depends on drops the
    // model checker.
    void update_options(const std::function<void(Options&)>& change);
    // The option description XML of "getOptionsInfo": defaults from the default record,
    // values from the session's. Changes neither.
    std::ostream& write_options_info(std::ostream& out) const;

    // The fault located in the current document: the line records covering the start and
    // the end of the failing expression, its range, the exception's text and context.
    // Throws std::logic_error when there is no document or it has no position records.
    QORL::error_t located_error(const CannotEvaluateExpression& e) const;
    // As located_error, with initial_state_not_defined_text as the message.
    QORL::error_t initial_state_error(const InitialStateUndefinedException& e) const;

    // Directories searched for the libraries that models import.
    std::vector<std::filesystem::path> library_paths;
    Options options;
    // Where running jobs send progress reports; not owned. Null until "getSystemInfo"
    // installs the protocol handler; while null, jobs report nothing.
    progress_listener* listener = nullptr;
    // The current model; null until a model is loaded. A query check must clear its errors
    // before it parses the query text: the query builder refuses every property while the
    // document has errors, also those an earlier request left.
    std::unique_ptr<QORL::Document> document;
};

// The message of an error reply for an initial state that cannot be computed.
extern const char* const initial_state_not_defined_text;

// Exit hook registered by main: releases the session's model checker and query builder.
void release_session_at_exit();

// The global protocol-handler holder. Storing a handler deletes the one held before; the
// holder's exit hook deletes the handler after the session is gone.
void install_protocol_handler(std::unique_ptr<protocol_handler> handler);
protocol_handler* installed_protocol_handler();
void delete_protocol_handler_at_exit();
