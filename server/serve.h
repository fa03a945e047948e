// One whole session of the server on a pair of streams, as tolmar-server runs it on standard
// input and output: the engine session, the protocol handler and its commands, the random
// seeds, and the request loop.
#pragma once

#include <istream>
#include <ostream>

// Serves the requests of in on out until the session ends, and returns the exit status: that
// of the request loop, or 1 after an option the server cannot go on with (its message on
// standard error). program_path (argv[0], may be null) places the libraries that models
// import. out gets the reply number format.
int serve(std::istream& in, std::ostream& out, const char* program_path);
