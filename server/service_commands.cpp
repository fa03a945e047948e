// The service commands.
#include "server/service_commands.h"

#include "base/memory_info.h"
#include "server/engine_session.h"
#include "server/session_end.h"
#include "server/version.h"

// Answers the commands that need no model. The two that reply first consume their argument string
// and then write one ok reply, while the two that end the session touch neither stream and leave
// by exception, so control never returns to their caller.
void cmd_close(engine_session&, message_reader&, message_writer&)
{
    throw session_end{0};
}

void cmd_quit(engine_session&, message_reader&, message_writer&)
{
    throw session_end{0};
}

void cmd_getVersion(engine_session&, message_reader& reader, message_writer& writer)
{
    std::string ignored;
    read_args_string(as_json(reader), ignored);
    write_ok_reply(as_json(writer), [](json_writer& w) { write_quoted(w.stream(), version_text()); });
}

void cmd_getSystemInfo(engine_session& session, message_reader& reader, message_writer& writer,
                       progress_listener* listener)
{
    std::string ignored;
    // The text is dropped, but reading it moves the reader past the arguments before the reply is
    // written.
    read_args_string(as_json(reader), ignored);

    base::MemoryInfo memory;
    base::readMemoryInfo(memory);
    const uint64_t virt = memory.virtTotal;
    // A zero total counts as figures that could not be read: the listener is left alone, yet the
    // reply still goes out.
    if (virt != 0) {
        session.install_listener(listener);
    }
    write_ok_reply(as_json(writer), [&](json_writer& w) {
        w.open_object();
        w.write_uint_field("virt", virt);
        w.write_uint_field("phys", memory.physTotal);
        w.write_uint_field("swap", memory.swapTotal);
        w.close_object();
    });
}
