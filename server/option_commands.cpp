// The option commands.
#include "server/option_commands.h"

#include "server/engine_session.h"

#include <algorithm>
#include <sstream>

// When the text has no line break, find returns npos and std::min turns it into the size, so erase
// removes nothing; erase(npos) itself would throw std::out_of_range. The text "-T", a line break
// and "-s" is cut to "-T".
void cmd_setOptions(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string text;
    read_args_string(as_json(reader), text);
    // Only the first line is an option string.
    text.erase(std::min(text.find('\n'), text.size()));
    session.reset_options(text);
    write_ok_reply(as_json(writer), [](json_writer& w) { write_quoted(w.stream(), ""); });
}

void cmd_getOptionsInfo(engine_session& session, message_reader& reader, message_writer& writer)
{
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    // The description is collected first because it must pass through write_quoted as one text,
    // which puts a backslash before each of its quotes.
    std::ostringstream text;
    session.write_options_info(text);
    write_ok_reply(as_json(writer), [&text](json_writer& w) { write_quoted(w.stream(), text.str()); });
}
