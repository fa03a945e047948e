// The server's command table.
#include "server/command_map.h"

#include "server/concrete_commands.h"
#include "server/model_commands.h"
#include "server/option_commands.h"
#include "server/service_commands.h"
#include "server/simulator_commands.h"

command_map get_command_map(progress_listener* listener)
{
    command_map commands;
    commands["close"] = cmd_close;
    commands["quit"] = cmd_quit;
    commands["getVersion"] = cmd_getVersion;
    commands["getSystemInfo"] = [listener](message_reader& reader, message_writer& writer) {
        cmd_getSystemInfo(reader, writer, listener);
    };
    commands["newXMLSystem3"] = cmd_newXMLSystem3;
    commands["setOptions"] = cmd_setOptions;
    commands["modelCheck"] = cmd_modelCheck;
    commands["getStrategies"] = cmd_getStrategies;
    commands["getZoneStableStrategies"] = cmd_getZoneStableStrategies;
    commands["setStrategy"] = cmd_setStrategy;
    commands["setZoneStrategy"] = cmd_setZoneStrategy;
    commands["getOptionsInfo"] = cmd_getOptionsInfo;
    commands["getInitialStateSymbolic"] = cmd_getInitialStateSymbolic;
    commands["getSuccessors"] = cmd_getSuccessors;
    commands["modelCheckState"] = cmd_modelCheckState;
    commands["concreteGetInitial"] = cmd_concreteGetInitial;
    commands["concreteGetSuccessor"] = cmd_concreteGetSuccessor;
    commands["concreteGetRandom"] = cmd_concreteGetRandom;
    commands["concreteGetHorizon"] = cmd_concreteGetHorizon;
    return commands;
}
