// The model and strategy commands.
#include "server/model_commands.h"

#include "checker/model_checker.h"
#include "modeldoc/document.h"
#include "pipeline/strategy_interface.h"
#include "server/engine_session.h"
#include "server/error_record.h"

#include <string>
#include <vector>

namespace {

// [item, item, ...] with write_item writing each.
template <typename Items, typename WriteItem>
void write_array(json_writer& writer, const Items& items, WriteItem write_item)
{
    std::ostream& out = writer.stream();
    out.put('[');
    bool first = true;
    for (const auto& item : items) {
        if (!first) {
            out.put(',');
        }
        first = false;
        write_item(item);
    }
    out.put(']');
}

void write_names(json_writer& writer, const std::vector<std::string>& names)
{
    write_array(writer, names, [&writer](const std::string& name) { write_quoted(writer.stream(), name); });
}

void write_error_items(json_writer& writer, const std::vector<QORL::error_t>& items)
{
    write_array(writer, items, [&writer](const QORL::error_t& item) {
        writer.open_object();
        write_error_item(item, writer);
        writer.close_object();
    });
}

void write_empty_string(json_writer& writer)
{
    write_quoted(writer.stream(), "");
}

}  // namespace

void cmd_newXMLSystem3(message_reader& reader, message_writer& writer)
{
    std::string xml;
    read_args_string(as_json(reader), xml);
    const QORL::Document& document = engine_session::instance().new_system(xml);
    json_writer& out = as_json(writer);
    if (document.errors.empty()) {
        // The model description is not written yet: an empty object stands for it.
        write_ok_reply(out, [](json_writer& w) {
            w.open_object();
            w.close_object();
        });
        return;
    }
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

void cmd_getStrategies(message_reader& reader, message_writer& writer)
{
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    const std::vector<std::string> names = engine_session::instance().strategy_names();
    write_ok_reply(as_json(writer), [&names](json_writer& w) { write_names(w, names); });
}

void cmd_getZoneStableStrategies(message_reader& reader, message_writer& writer)
{
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    std::vector<std::string> names{""};
    for (const auto& [name, strategy] : engine_session::instance().model_checker().getStrategies()) {
        if (strategy && strategy->isZoneStable()) {
            names.push_back(name);
        }
    }
    write_ok_reply(as_json(writer), [&names](json_writer& w) { write_names(w, names); });
}

void cmd_setStrategy(message_reader& reader, message_writer& writer)
{
    std::string name;
    read_args_string(as_json(reader), name);
    engine_session::instance().set_strategy(name);
    write_ok_reply(as_json(writer), write_empty_string);
}

void cmd_setZoneStrategy(message_reader& reader, message_writer& writer)
{
    std::string name;
    read_args_string(as_json(reader), name);
    engine_session::instance().set_zone_strategy(name);
    write_ok_reply(as_json(writer), write_empty_string);
}
