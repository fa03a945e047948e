// Saving a whole text to a file that a user named, so that a failed save never destroys
// what the file held.
//
// A regular file (or a path that does not exist yet) is replaced, never written in place: the
// text goes to a new file beside it (in the directory of the file that symbolic links lead
// to, so the links stay), is flushed to the disk, and only then is renamed over the target;
// the new file keeps the target's permission bits. A pipe or device is written as it is:
// opened without waiting for a reader, so a named pipe that nobody reads fails at once
// instead of blocking the caller.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Writes text to the file at path as above. Throws std::system_error with errno and `what` as
// its text when any step fails; the target then holds what it held before (a new file was
// never made, the one beside it is removed again).
void saveFile(const std::string& path, std::string_view text, const std::string& what);

}  // namespace base
