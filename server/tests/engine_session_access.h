// The one way tests reach the engine session's fields: the library search list, the options,
// the progress listener and the clock that new jobs read.
#pragma once

#include "server/engine_session.h"

struct engine_session_access
{
    static auto& library_paths(engine_session& s) { return s.library_paths; }
    static auto& options(engine_session& s) { return s.options; }
    static auto& listener(engine_session& s) { return s.listener; }
    static auto& clock(engine_session& s) { return s.clock; }
};
