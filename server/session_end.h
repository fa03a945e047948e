// The end of the session that a command asks for ("close", "quit").
#pragma once

// Thrown by the command and caught by the request loop, which returns status at once. Not a
// std::exception: it is no fault, and no clause of the loop's catch table may answer it.
struct session_end
{
    int status = 0;
};
