// The concrete simulator commands.
#include "server/concrete_commands.h"

#include "model/concrete_state.h"
#include "server/concrete_state_json.h"
#include "server/engine_session.h"

#include <memory>
#include <string>

void cmd_concreteGetInitial(message_reader& reader, message_writer& writer)
{
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    const std::unique_ptr<ConcreteState> state = engine_session::instance().initial_concrete_state();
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
