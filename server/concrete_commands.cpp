// The concrete simulator commands. Each reads into a new state of the current system and
// hands it to its back end with the session's strategy and options.
#include "server/concrete_commands.h"

#include "checker/model_checker.h"
#include "model/concrete_state.h"
#include "server/concrete_simulation.h"
#include "server/concrete_simulation_json.h"
#include "server/concrete_state_json.h"
#include "server/engine_session.h"
#include "server/horizon_series.h"
#include "server/json_fields.h"
#include "server/transition_json.h"

#include <memory>
#include <string>

namespace {

// The system a concrete command works on; the server ends while there is none.
System& current_system(const engine_session& session)
{
    return *session.model_checker().getSystem();
}

// The request's "args" read by read_args into a record whose state is a new state of system,
// then the request's closing brace.
template <typename Args>
Args read_request_args(message_reader& reader, System& system,
                       void (*read_args)(json_reader&, const std::string&, Args&))
{
    Args args;
    args.state = std::make_unique<ConcreteState>(system);
    json_reader& in = as_json(reader);
    read_args(in, "args", args);
    in.expect('}');
    return args;
}

}  // namespace

void cmd_concreteGetInitial(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    const std::unique_ptr<ConcreteState> state = session.initial_concrete_state();
    write_ok_reply(as_json(writer), [&state](json_writer& w) {
        if (state == nullptr) {
            w.stream() << "null";
            return;
        }
        w.open_object();
        write_concrete_state(*state, w);
        w.close_object();
    });
}

void cmd_concreteGetSuccessor(engine_session& session, message_reader& reader, message_writer& writer)
{
    System& system = current_system(session);
    successor_args args = read_request_args(reader, system, read_successor_args_field);
    const ConcreteSuccessors successors =
        concrete_successor(system, session.strategy(), session.current_options(), args);
    write_ok_reply(as_json(writer), [&successors](json_writer& w) {
        w.open_object();
        write_concrete_successors(successors, w);
        w.close_object();
    });
}

void cmd_concreteGetRandom(engine_session& session, message_reader& reader, message_writer& writer)
{
    System& system = current_system(session);
    const random_args args = read_request_args(reader, system, read_random_args);
    const random_step step = concrete_random_dispatch(system, session.strategy(), session.current_options(), args);
    write_ok_reply(as_json(writer), [&step](json_writer& w) {
        w.open_object();
        write_transition_field(w, "edges", step.transition);
        w.write_key("delay");
        write_double(w.stream(), step.delay);
        w.close_object();
    });
}

void cmd_concreteGetHorizon(engine_session& session, message_reader& reader, message_writer& writer)
{
    System& system = current_system(session);
    const horizon_args args = read_request_args(reader, system, read_horizon_args);
    const HorizonSeries result = concrete_horizon_series(system, session.strategy(), session.current_options(), args);
    write_ok_reply(as_json(writer), [&result](json_writer& w) {
        write_array(w, result.series, [&w](const plain_series& series) { w.write_series(series); });
    });
}
