// The server's command table.
#include "server/command_map.h"

#include "server/concrete_commands.h"
#include "server/model_commands.h"
#include "server/option_commands.h"
#include "server/service_commands.h"
#include "server/simulator_commands.h"

namespace {

using session_command = void (*)(engine_session&, message_reader&, message_writer&);

}  // namespace

// Builds a new table on each call; tables built for the same session share its state, since the
// entries hold only references to it.
command_map get_command_map(engine_session& session, progress_listener* listener)
{
    // Fits a three-argument command to command_function. The inner lambda copies the command
    // pointer, because the parameter is gone once on_session returns; the session reference stays
    // bound to the caller's object.
    const auto on_session = [&session](session_command command) -> command_function {
        return
            [&session, command](message_reader& reader, message_writer& writer) { command(session, reader, writer); };
    };
    // Assigning through operator[] means a name entered twice silently keeps the later function.
    command_map commands;
    commands["close"] = on_session(cmd_close);
    commands["quit"] = on_session(cmd_quit);
    commands["getVersion"] = on_session(cmd_getVersion);
    // Written out because this command takes a fourth argument, which session_command has no room
    // for; the pointer is copied, so the listener must outlive its use.
    commands["getSystemInfo"] = [&session, listener](message_reader& reader, message_writer& writer) {
        cmd_getSystemInfo(session, reader, writer, listener);
    };
    commands["newXMLSystem3"] = on_session(cmd_newXMLSystem3);
    commands["setOptions"] = on_session(cmd_setOptions);
    commands["modelCheck"] = on_session(cmd_modelCheck);
    commands["getStrategies"] = on_session(cmd_getStrategies);
    commands["getZoneStableStrategies"] = on_session(cmd_getZoneStableStrategies);
    commands["setStrategy"] = on_session(cmd_setStrategy);
    commands["setZoneStrategy"] = on_session(cmd_setZoneStrategy);
    commands["getOptionsInfo"] = on_session(cmd_getOptionsInfo);
    commands["getInitialStateSymbolic"] = on_session(cmd_getInitialStateSymbolic);
    commands["getSuccessors"] = on_session(cmd_getSuccessors);
    commands["modelCheckState"] = on_session(cmd_modelCheckState);
    commands["concreteGetInitial"] = on_session(cmd_concreteGetInitial);
    // This and the next two take their state from the request, but strategy and options from the
    // session at call time.
    commands["concreteGetSuccessor"] = on_session(cmd_concreteGetSuccessor);
    commands["concreteGetRandom"] = on_session(cmd_concreteGetRandom);
    commands["concreteGetHorizon"] = on_session(cmd_concreteGetHorizon);
    return commands;
}
