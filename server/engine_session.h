// The session behind every command: the library search paths, the options record, the
// progress listener of running jobs and the current model (one `LoadedModel`), in whose
// document faults met while evaluating the model are located. main owns the server's one
// session, on its stack; the protocol handler and the commands hold it by reference.
//
// The session is idle, or running one query's job from `begin_run` until the job's result is
// built; what replaces the model, its options or its strategies asserts that no job runs.
#pragma once

#include "base/engine_life.h"
#include "base/options.h"
#include "server/loaded_model.h"
#include "server/result_records.h"
#include "server/symbolic_successor.h"

#include <chrono>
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
struct error_record;

namespace QORL {
struct error_t;
}

struct engine_session_access;

class engine_session
{
public:
    // The job of one query (server/query_job.h).
    class Job;

    // Installs the statistical checkers in the model checker's engine table.
    engine_session();
    // Releases the query builder and the model checker before the document they refer to.
    ~engine_session();
    engine_session(const engine_session&) = delete;
    engine_session& operator=(const engine_session&) = delete;

    // Makes the search list for imported libraries: directory/"lib", then directory.
    void add_library_paths(std::filesystem::path directory);

    // The options every model checker and simulator of the session is given.
    const Options& current_options() const { return options; }
    // Where running jobs send progress reports; null while nothing listens.
    progress_listener* current_listener() const { return listener; }
    // The back end of "getSystemInfo": jobs report to target from now on, and progress is
    // no longer silenced, neither in the session's options nor in the copy that a model
    // checker built before keeps.
    void install_listener(progress_listener* target);

    // Starts the run of a query's job; the session must be idle. The run lasts as long as
    // the returned handle, so a check that throws leaves the session idle.
    [[nodiscard]] base::EngineLife::Run begin_run() { return life.begin(); }
    bool running() const { return life.running(); }

    // The model checker of the current document; throws RuntimeException while there is none.
    checker::ModelChecker& model_checker() const;
    // Replaces the document by one parsed from xml. Faults of the model become entries of
    // the document's error and warning lists; without errors the session then holds a model
    // checker compiled from it, which stays even when its initial state has a fault. A model
    // refused for parse, type or compile errors (the returned document, kept only for the
    // reply), or whose load throws, leaves the session as if no model had been sent.
    QORL::Document& new_system(const std::string& xml);
    // Makes the model checker of the current document when there is none, whatever errors
    // the document holds. Throws protocol_error when there is no document.
    void prepare_model();
    // Drops the model checker and what was made with it (the query builder, the chosen
    // strategies), when there is one.
    void release_model();
    // Drops the query builder and the model checker unconditionally, even while a job runs.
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
    // The same for the zone strategy; one that zone-based simulation cannot follow (a learned
    // strategy) raises pipeline::UnstableZoneStrategyUnsupported and leaves the choice as it was.
    void set_zone_strategy(const std::string& name);

    // The symbolic simulator (symbolic_simulation.cpp). The initial symbolic state of the
    // model checker's system; an initial state that cannot be computed raises a located
    // QORL::error_t ("$The_initial_state_is_not_defined" or
    // "$The_initial_state_with_invalid_invariant").
    pooled_state initial_symbolic_state() const;
    // The entries of the transitions leaving state, then the deadlocked part of state, if
    // any. state is changed in place: delayed (unless time may not pass) and cut by the
    // invariants, which must leave it non-empty ("Invalid invariant for this state"). A
    // system that zones cannot represent is refused as the symbolic queries refuse it.
    successor_list successors(SymbolicState& state,
                              const std::shared_ptr<pipeline::StrategyInterface>& zone_strategy) const;

    // Queries (query_jobs.cpp). Checks the query text on the loaded model, from start when
    // one is given (its zone is where the search begins; the job owns it and gives it back
    // to its pool). Faults of the text give an error result; a text without a query the
    // status "interrupted"; more than one query protocol_error.
    protocol::Result check_query(const std::string& text, pooled_state start = nullptr);
    // Reports progress before and after the check, runs it and builds its result into
    // result, inside a run begun by the caller. Exceptions of the check pass on, leaving the
    // document's lists as they are.
    void run_job(const std::shared_ptr<Job>& job, const std::string& text, protocol::Result& result);
    // The error result when the check failed with document errors, the statistical result of
    // a statistical job, else the symbolic result.
    void make_result(Job& job, const std::string& text, protocol::Result& result);
    // Status, message, the values of sup and inf queries, and the diagnostic trace rebuilt
    // from the initial state; protocol_error when the trace cannot be rebuilt.
    void symbolic_result(Job& job, protocol::SymResult& result);
    // The statistical checkers' outcome (statistical_results.cpp): status, message and the
    // kept run; for estimates (of probabilities, MITL formulas, expectations and filtered
    // simulations) the runs made, the interval and its text as the result; the plots drawn
    // from the job's simulation, histogram and comparison, with the session's alpha and
    // epsilon.
    void result_details(Job& job, protocol::SMCResult& result);
    // The error, the symbolic trace leading to it (when the job holds one) and the job's
    // concrete run, moved out of the job.
    void error_result(Job& job, const error_record& error, protocol::ErrorResult& result);
    // The reply code of the job's verdict (query::replyCode), that of INTERRUPTED for an
    // interrupted job; Bug for a job whose run concluded nothing.
    static int32_t status_code(const Job& job);

    // The concrete simulator (concrete_simulation.cpp). The initial concrete state of the
    // model checker's system; InitialStateUndefinedException when an initial invariant fails.
    std::unique_ptr<ConcreteState> initial_concrete_state() const;

    // The fault located in the current document: the line records covering the start and
    // the end of the failing expression, its range, the exception's text and context.
    // Throws std::logic_error when there is no document or it has no position records.
    QORL::error_t located_error(const CannotEvaluateExpression& e) const;
    // As located_error, with initial_state_not_defined_text as the message.
    QORL::error_t initial_state_error(const InitialStateUndefinedException& e) const;

    // The current model's document; null until a model is loaded, and after a refused one.
    QORL::Document* document() const;
    // The last model refused by new_system, with its error lists; nothing else refers to it.
    const QORL::Document* refused_document() const;
    // Makes document the current model, not compiled and without a text to load again; null
    // forgets the current model. For callers that build a document of their own.
    void set_document(std::unique_ptr<QORL::Document> document);
    // Whether a model checker of the current model exists.
    bool has_model_checker() const;
    // The strategies that symbolic and concrete simulations follow; bound to the compiled
    // model they were chosen on, they go whenever the model checker goes.
    const std::shared_ptr<pipeline::StrategyInterface>& strategy() const;
    const std::shared_ptr<pipeline::StrategyInterface>& zone_strategy() const;

private:
    // Tests reach the fields through this one accessor (server/tests/engine_session_access.h).
    friend struct engine_session_access;

    // Keeps the document as the refused one and forgets the model; returns the refused one.
    QORL::Document& refuse_model();
    // Drops the chosen strategies, the query builder, the model checker, the document and
    // its loader.
    void forget_model();
    // Drops the chosen strategies, the model checker and its query builder.
    void drop_checker();

    // Directories searched for the libraries that models import.
    std::vector<std::filesystem::path> library_paths;
    Options options;
    // Where running jobs send progress reports; not owned. Null until "getSystemInfo"
    // installs the protocol handler; while null, jobs report nothing.
    progress_listener* listener = nullptr;
    // Where new jobs read the time that paces their reports.
    std::function<std::chrono::system_clock::time_point()> clock = std::chrono::system_clock::now;
    // The current model and all that was made of it; null without a model.
    std::unique_ptr<LoadedModel> model;
    // The last model refused by new_system, without a model checker, kept only for the reply.
    std::unique_ptr<LoadedModel> refused;
    // Idle, or running a query's job from begin_run until its handle goes.
    base::EngineLife life;
};

// The message of an error reply for an initial state that cannot be computed.
extern const char* const initial_state_not_defined_text;
// The error and the warning that loading a model gives for a faulty initial state.
extern const char* const initial_state_undefined_text;
extern const char* const initial_state_invalid_invariant_text;
// The failure of every request that needs a model checker while there is none.
extern const char* const no_model_checker_text;
// The query texts that hold more than one query, and the traces that cannot be rebuilt.
extern const char* const one_property_at_a_time_text;
// The located error of a query text that holds no property.
extern const char* const empty_query_text;
extern const char* const cannot_generate_trace_text;
// The reason a client's interrupt gives the model checker.
extern const char* const interrupted_by_user_text;
