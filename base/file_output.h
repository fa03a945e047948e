// Saving a whole text to a file that a user named, so that a failed save never destroys
// what the file held.
//
// A regular file (or a path that does not exist yet) is replaced, never written in place: the
// text goes to a new file beside it (in the directory of the file that symbolic links lead
// to, so the links stay), is flushed to the disk, and only then is renamed over the target;
// the new file keeps the target's permission bits. A pipe or device is written as it is:
// opened without waiting for a reader, so a named pipe that nobody reads fails at once
// instead of blocking the caller. A log written while a job runs (`OutputFile`) is opened the
// same way, so that no output file of the server can block it on a pipe without a reader.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Writes text to the file at path as above. Throws std::system_error with errno and `what` as
// its text when any step fails; the target then holds what it held before (a new file was
// never made, the one beside it is removed again).
void saveFile(const std::string& path, std::string_view text, const std::string& what);

// A file written piece by piece while a job runs: created or truncated when it is a regular
// file, written as it is when it is a pipe or device (opened without waiting for a reader, as
// above). Throws std::system_error with errno and `what` when it cannot be opened; a write
// that fails later (a full disk, a reader that went away) sets the stream's badbit, keeps its
// error for close, and never raises SIGPIPE.
class OutputFile : public std::ostream
{
public:
    OutputFile(const std::string& path, const std::string& what);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes out what is buffered and closes the file. Throws std::system_error with `what` and
    // the error of the first write that failed, or of the close, so that nothing is lost
    // silently. The destructor closes a file not closed yet and reports nothing.
    void close();

private:
    class Buffer : public std::streambuf
    {
    public:
        explicit Buffer(int fd);
        ~Buffer() override;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

        // Flushes and closes; the errno of the first failure, 0 when there was none.
        int close();

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        bool flushBuffer();
        int fd;
        int error = 0;  // errno of the first failed write
        std::vector<char> space;
    };
    Buffer buffer;
    std::string what;
};

}  // namespace base
