// The model and strategy commands.
#include "server/model_commands.h"

#include "checker/model_checker.h"
#include "modeldoc/document.h"
#include "pipeline/strategy_interface.h"
#include "server/engine_session.h"
#include "server/error_record.h"
#include "server/json_fields.h"
#include "server/result_records.h"
#include "server/system_description.h"

#include <string>
#include <vector>

namespace {

void write_names(json_writer& writer, const std::vector<std::string>& names)
{
    write_array(writer, names, [&writer](const std::string& name) { write_quoted(writer.stream(), name); });
}

// Has the form that write_ok_reply expects of its write_info, so it can be passed by name; the
// reply is then {"res":"ok","info":""}.
void write_empty_string(json_writer& writer)
{
    write_quoted(writer.stream(), "");
}

}  // namespace

void cmd_newXMLSystem3(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string xml;
    read_args_string(as_json(reader), xml);
    const QORL::Document& document = session.new_system(xml);
    json_writer& out = as_json(writer);
    if (document.errors.empty()) {
        const System& system = *session.model_checker().getSystem();
        try {
            write_ok_reply(out, [&](json_writer& w) {
                w.open_object();
                write_system_description(w, document, system);
                w.close_object();
            });
        } catch (...) {
            // The client hears of a failure (the description may outgrow the memory left): a
            // model it was not told of must not stay behind, and its memory goes with it.
            session.set_document(nullptr);
            throw;
        }
        return;
    }
    // Built field by field because write_error_reply takes a single error_record, while here two
    // lists go into "info". Each key is written first, and write_error_items then supplies its
    // value.
    out.open_object();
    out.write_field("res", "error");
    out.write_key("info");
    out.open_object();
    out.write_key("errors");
    write_error_items(out, document.errors);
    out.write_key("warnings");
    write_error_items(out, document.warnings);
    out.close_object();
    out.close_object();
    out.stream().put('\n');
    out.stream().flush();
}

void cmd_modelCheck(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string query;
    read_args_string(as_json(reader), query);
    // The check ends before its reply begins, so a check that throws has written no part of the
    // result object.
    const protocol::Result result = session.check_query(query);
    write_result_reply(as_json(writer), result);
}

void cmd_getStrategies(engine_session& session, message_reader& reader, message_writer& writer)
{
    // The argument has no use here but must still be read: read_args_string also takes the
    // request's closing '}', and whatever stayed behind would be met by the next read from the
    // stream.
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    const std::vector<std::string> names = session.strategy_names();
    write_ok_reply(as_json(writer), [&names](json_writer& w) { write_names(w, names); });
}

void cmd_getZoneStableStrategies(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    // Starting with the empty name means the list has one entry even when no strategy is
    // zone-stable.
    std::vector<std::string> names{""};
    for (const auto& [name, strategy] : session.model_checker().getStrategies()) {
        // An entry may hold a null pointer, so the pointer is tested before isZoneStable is
        // called; such a name is left out of the list.
        if (strategy && strategy->isZoneStable()) {
            names.push_back(name);
        }
    }
    write_ok_reply(as_json(writer), [&names](json_writer& w) { write_names(w, names); });
}

void cmd_setStrategy(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string name;
    read_args_string(as_json(reader), name);
    // The choice is made before the reply starts: if it throws, no "ok" has been written.
    session.set_strategy(name);
    write_ok_reply(as_json(writer), write_empty_string);
}

void cmd_setZoneStrategy(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string name;
    read_args_string(as_json(reader), name);
    session.set_zone_strategy(name);
    write_ok_reply(as_json(writer), write_empty_string);
}
