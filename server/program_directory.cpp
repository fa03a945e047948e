// The directory of the running executable.
#include "server/program_directory.h"

#include <system_error>

// Takes the directory from the text of argv0, so "./bin/server" gives the relative "./bin", and
// consults the system only when that text has no parent.
std::filesystem::path program_directory(const char* argv0)
{
    // A null argv0 becomes an empty path, which has no parent and so takes the same route as a
    // bare name.
    const std::filesystem::path program = argv0 != nullptr ? argv0 : "";
    if (program.has_parent_path()) {
        return program.parent_path();
    }
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed read of the link yields an empty path, not an exception.
    return error ? std::filesystem::path() : executable.parent_path();
}
