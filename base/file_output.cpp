// Saving a text whole or not at all, over POSIX calls: the replacement is a new file renamed
// over the target once written and flushed; pipes and devices are written as they stand.
#include "base/file_output.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace base {

namespace {

// Links followed before giving up, as the kernel does when it resolves a path.
constexpr int maxLinkHops = 40;
// Room for the name of the file made beside the target, within the 255 bytes a name may have.
constexpr std::size_t maxKeptNameLength = 200;

[[noreturn]] void fail(const std::string& what, int code)
{
    throw std::system_error(code != 0 ? code : EIO, std::system_category(), what);
}

[[noreturn]] void fail(const std::string& what)
{
    fail(what, errno);
}

// The directory part of path ("." for a bare name) and its last component.
std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path that symbolic links at path lead to, link after link; a path that does not exist
// (a new file, or the target of a dangling link) ends the walk.
std::string followLinks(const std::string& path, const std::string& what)
{
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat status
        {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT) return current;
            fail(what);
        }
        if (!S_ISLNK(status.st_mode)) return current;
        if (hops == maxLinkHops) fail(what, ELOOP);
        // Some links report no size; grow until the text fits.
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 64);
        ssize_t length = 0;
        while ((length = ::readlink(current.c_str(), target.data(), target.size())) >= 0 &&
               static_cast<std::size_t>(length) == target.size()) {
            target.resize(target.size() * 2);
        }
        if (length < 0) fail(what);
        const std::string next(target.data(), static_cast<std::size_t>(length));
        current = next.starts_with('/') ? next : directoryOf(current) + "/" + next;
    }
}

// Closes the descriptor it holds when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }
    // Gives the descriptor up without closing it.
    void release() { fd = -1; }
    // Closes now; false (errno set) when the close reported an error.
    bool close()
    {
        const int held = fd;
        fd = -1;
        return ::close(held) == 0;
    }

private:
    int fd;
};

// A reader that closes a pipe mid-way must give an error, not end the process.
class IgnoredBrokenPipes
{
public:
    IgnoredBrokenPipes()
    {
        struct sigaction ignore
        {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previous);
    }
    ~IgnoredBrokenPipes() { ::sigaction(SIGPIPE, &previous, nullptr); }
    IgnoredBrokenPipes(const IgnoredBrokenPipes&) = delete;
    IgnoredBrokenPipes& operator=(const IgnoredBrokenPipes&) = delete;

private:
    struct sigaction previous
    {};
};

// False (errno set) when some of the text could not be written.
bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// target opened for writing without waiting for a reader (extra: O_CREAT and O_TRUNC for a
// file written in place), then set to block again: with a reader there, the text is written
// at the reader's pace. A named pipe without a reader fails at once (ENXIO).
int openWithoutWaiting(const std::string& target, int extra, const std::string& what)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra, 0666);
    if (fd < 0) {
        if (errno == ENXIO) fail(what + ": no process has the pipe open for reading", ENXIO);
        fail(what);
    }
    Descriptor file(fd);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) fail(what);
    file.release();
    return fd;
}

// A pipe, device or socket: written as it is. Opening does not wait for a reader.
void writeStream(const std::string& target, std::string_view text, const std::string& what)
{
    Descriptor file(openWithoutWaiting(target, 0, what));
    const int fd = file.get();
    const IgnoredBrokenPipes ignored;
    if (!writeAll(fd, text)) fail(what);
    if (!file.close()) fail(what);
}

// The permission bits a file created now gets.
mode_t creationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void saveFile(const std::string& path, std::string_view text, const std::string& what)
{
    const std::string target = followLinks(path, what);
    struct stat status
    {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) fail(what);
    if (exists && S_ISDIR(status.st_mode)) fail(what, EISDIR);
    if (exists && !S_ISREG(status.st_mode)) {
        writeStream(target, text, what);
        return;
    }

    std::string name = nameOf(target);
    if (name.size() > maxKeptNameLength) name.resize(maxKeptNameLength);
    std::string temporary = directoryOf(target) + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) fail(what);
    Descriptor file(fd);
    // From here on a failure removes the new file and keeps the error of the failed step.
    const auto abandon = [&](int code) {
        file.close();
        ::unlink(temporary.c_str());
        fail(what, code);
    };
    if (exists) {
        // Only a privileged process may give a file away; others keep their own ownership.
        if (::fchown(fd, status.st_uid, status.st_gid) != 0) errno = 0;
        if (::fchmod(fd, status.st_mode & 07777) != 0) abandon(errno);
    } else if (::fchmod(fd, creationMode()) != 0) {
        abandon(errno);
    }
    if (!writeAll(fd, text)) abandon(errno);
    // A full disk may show only when the data goes out.
    if (::fsync(fd) != 0) abandon(errno);
    if (!file.close()) abandon(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        fail(what, code);
    }
}

namespace {
constexpr std::size_t outputBufferSize = 1 << 14;
}  // namespace

OutputFile::OutputFile(const std::string& path, const std::string& what)
    : std::ostream(nullptr), buffer(openWithoutWaiting(path, O_CREAT | O_TRUNC, what)), what(what)
{
    rdbuf(&buffer);
}

OutputFile::~OutputFile()
{
    buffer.close();
}

void OutputFile::close()
{
    const int code = buffer.close();
    if (code != 0) {
        setstate(std::ios_base::badbit);
        base::fail(what, code);
    }
}

OutputFile::Buffer::Buffer(int fd) : fd(fd), space(outputBufferSize)
{
    setp(space.data(), space.data() + space.size());
}

OutputFile::Buffer::~Buffer()
{
    close();
}

int OutputFile::Buffer::close()
{
    if (fd < 0) return error;
    flushBuffer();
    if (::close(fd) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    fd = -1;
    return error;
}

bool OutputFile::Buffer::flushBuffer()
{
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(space.data(), space.data() + space.size());
    if (pending.empty()) return error == 0;
    if (fd < 0 || error != 0) return false;
    const IgnoredBrokenPipes ignored;
    if (writeAll(fd, pending)) return true;
    error = errno != 0 ? errno : EIO;
    return false;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c)
{
    if (!flushBuffer()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int OutputFile::Buffer::sync()
{
    return flushBuffer() ? 0 : -1;
}

}  // namespace base
