// The single session behind every command: the library search paths, the options
// record, the progress listener of running jobs and the current model document, in which
// faults met while evaluating the model are located.
#pragma once

#include "base/options.h"
#include "server/symbolic_successor.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CannotEvaluateExpression;
class ConcreteState;
class InitialStateUndefinedException;
class progress_listener;
class protocol_handler;

namespace checker {
class ModelChecker;
}

namespace pipeline {
class StrategyInterface;
}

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

    // The model checker of the current document; throws RuntimeException while there is none.
    checker::ModelChecker& model_checker() const;
    // Replaces the document by one parsed from xml. Faults of the model become entries of
    // the document's error and warning lists; without errors the session then holds a model
    // checker compiled from it, which stays even when its initial state has a fault.
    QORL::Document& new_system(const std::string& xml);
    // Makes the model checker of the current document when there is none, whatever errors
    // the document holds. Throws protocol_error when there is no document.
    void prepare_model();
    // Drops the model checker and what was made with it, when there is one.
    void release_model();
    // Drops the query builder and the model checker unconditionally (the exit hook).
    void release();

    // The back end of "setOptions": the default record with text parsed into it replaces
    // the whole option set. On a failure the options stay as they were.
    void reset_options(const std::string& text);
    // Applies change to a copy of the options and, when it succeeds, makes the copy the
    // session's options. A change of the fields the compiled model depends on makes the
    // model checker again (with the current document); any other is handed to the checker.
    void update_options(const std::function<void(Options&)>& change);
    // The option description XML of "getOptionsInfo": defaults from the default record,
    // values from the session's. Changes neither.
    std::ostream& write_options_info(std::ostream& out) const;

    // The names of the model checker's named strategies, ascending byte-wise.
    std::vector<std::string> strategy_names() const;
    // The model checker's strategy of that name, or empty; an empty result also clears
    // `strategy`.
    std::shared_ptr<pipeline::StrategyInterface> select_strategy(const std::string& name);
    // An empty name clears the member; any other is looked up with select_strategy.
    void set_strategy(const std::string& name);
    void set_zone_strategy(const std::string& name);

    // The symbolic simulator (symbolic_simulation.cpp). The initial symbolic state of the
    // model checker's system; an initial state that cannot be computed raises a located
    // QORL::error_t ("$The_initial_state_is_not_defined" or
    // "$The_initial_state_with_invalid_invariant").
    pooled_state initial_symbolic_state() const;
    // The entries of the transitions leaving state, then the deadlocked part of state, if
    // any. state is changed in place: delayed (unless time may not pass) and cut by the
    // invariants, which must leave it non-empty ("Invalid invariant for this state").
    successor_list successors(SymbolicState& state,
                              const std::shared_ptr<pipeline::StrategyInterface>& zone_strategy) const;

    // The concrete simulator (concrete_simulation.cpp). The initial concrete state of the
    // model checker's system; InitialStateUndefinedException when an initial invariant fails.
    std::unique_ptr<ConcreteState> initial_concrete_state() const;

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
    // The query builder of the model checker: made by the first query after the checker,
    // dropped with it. Not built yet: the member keeps its place in the release order.
    std::shared_ptr<void> property_builder;
    // The strategies that symbolic and concrete simulations follow; they outlive rebuilds
    // of the model checker.
    std::shared_ptr<pipeline::StrategyInterface> zone_strategy;
    std::shared_ptr<pipeline::StrategyInterface> strategy;
    // The model checker built on `document`; empty without a model, or while the model has
    // parse or type errors. It refers to the document, which is declared after it and so
    // destroyed first: the destructor drops the checker before the members go.
    std::shared_ptr<checker::ModelChecker> checker;
    // The current model; null until a model is loaded. A query check must clear its errors
    // before it parses the query text: the query builder refuses every property while the
    // document has errors, also those an earlier request left.
    std::unique_ptr<QORL::Document> document;
};

// The message of an error reply for an initial state that cannot be computed.
extern const char* const initial_state_not_defined_text;
// The error and the warning that loading a model gives for a faulty initial state.
extern const char* const initial_state_undefined_text;
extern const char* const initial_state_invalid_invariant_text;
// The failure of every request that needs a model checker while there is none.
extern const char* const no_model_checker_text;

// Exit hook registered by main: releases the session's model checker and query builder.
void release_session_at_exit();

// The global protocol-handler holder. Storing a handler deletes the one held before; the
// holder's exit hook deletes the handler after the session is gone.
void install_protocol_handler(std::unique_ptr<protocol_handler> handler);
protocol_handler* installed_protocol_handler();
void delete_protocol_handler_at_exit();
