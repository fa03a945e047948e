// The symbolic simulator commands.
#include "server/simulator_commands.h"

#include "checker/model_checker.h"
#include "server/engine_session.h"
#include "server/result_records.h"
#include "server/symbolic_state_json.h"

#include <string>
#include <utility>

void cmd_getInitialStateSymbolic(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    // A zone would miss what the model's doubles hold: the symbolic simulator refuses the
    // models the symbolic queries refuse from the start.
    session.model_checker().requireZoneSystem();
    const pooled_state state = session.initial_symbolic_state();
    write_ok_reply(as_json(writer), [&state](json_writer& w) {
        w.open_object();
        write_symbolic_state(*state, w);
        w.close_object();
    });
}

void cmd_getSuccessors(engine_session& session, message_reader& reader, message_writer& writer)
{
    const pooled_state state = session.initial_symbolic_state();
    json_reader& in = as_json(reader);
    read_symbolic_state_field(in, "args", *state);
    in.expect('}');
    refuse_dynamic_locations(*state);
    const successor_list successors = session.successors(*state, session.zone_strategy());
    write_ok_reply(as_json(writer), [&successors](json_writer& w) {
        w.open_object();
        w.write_key("succ");
        std::ostream& out = w.stream();
        out.put('[');
        for (size_t k = 0; k < successors.size(); ++k) {
            if (k != 0) {
                out.put(',');
            }
            w.open_object();
            write_successor(successors[k], w);
            w.close_object();
        }
        out.put(']');
        w.close_object();
    });
}

void cmd_modelCheckState(engine_session& session, message_reader& reader, message_writer& writer)
{
    // Held here until the check takes it, so that a failed read gives it back to its pool.
    pooled_state state = session.initial_symbolic_state();
    json_reader& in = as_json(reader);
    state_query_args args;
    args.state = state.get();
    read_state_query_args(in, "args", args);
    in.expect('}');
    refuse_dynamic_locations(*state);
    const protocol::Result result = session.check_query(args.query, std::move(state));
    write_result_reply(as_json(writer), result);
}
