// The directory of the running executable, where the libraries that models import are
// searched first (its "lib" subdirectory, then itself).
#pragma once

#include <filesystem>

// The parent directory of the program path argv0. A bare name (the program was found
// through PATH) has no parent of its own: the directory of /proc/self/exe then, so that a
// server started from anywhere still finds the libraries beside it.
std::filesystem::path program_directory(const char* argv0);
