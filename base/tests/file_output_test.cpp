// base::saveFile: a save replaces the file only with the whole text, keeps the file's mode
// and the links that lead to it, and fails at once on a pipe nobody reads; a failed save
// (file-size limit 0, a missing directory, a directory as target) leaves every file as it was
// and no new file behind.
#include "base/file_output.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in the directory, sorted.
std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path)
{
    struct stat status
    {};
    EXPECT_EQ(0, ::stat(path.c_str(), &status)) << path;
    return status.st_mode & 07777;
}

// The message of the system_error that saving throws; empty when it succeeds.
std::string saveError(const std::string& path, const std::string& text)
{
    try {
        base::saveFile(path, text, "Failed to write to file \"" + path + "\"");
    } catch (const std::system_error& e) {
        return e.what();
    }
    return "";
}

TEST(SaveFile, ReplacesTheFileWithTheWholeTextAndKeepsItsModeAndTheLinksToIt)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string file = directory.file("strategy.json");
    writeText(file, "earlier content that is longer than the new one");
    ASSERT_EQ(0, ::chmod(file.c_str(), 0640));
    // A link to the file, and a link to that link through a relative path.
    fs::create_directory(directory.path() / "links");
    fs::create_symlink(file, directory.path() / "links" / "first");
    fs::create_symlink("first", directory.path() / "links" / "second");

    EXPECT_EQ("", saveError(directory.file("links/second"), "new"));
    EXPECT_EQ("new", contentOf(file));
    EXPECT_EQ(mode_t{0640}, modeOf(file));
    EXPECT_TRUE(fs::is_symlink(directory.path() / "links" / "second"));
    EXPECT_TRUE(fs::is_symlink(directory.path() / "links" / "first"));
    EXPECT_EQ((std::vector<std::string>{"links", "strategy.json"}), namesIn(directory.path()));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), namesIn(directory.path() / "links"));

    // A new file gets the mode the process's mask allows; a dangling link gets its target made.
    const mode_t mask = ::umask(022);
    EXPECT_EQ("", saveError(directory.file("fresh.json"), "fresh"));
    fs::create_symlink("made.json", directory.path() / "dangling");
    EXPECT_EQ("", saveError(directory.file("dangling"), "made"));
    ::umask(mask);
    EXPECT_EQ("fresh", contentOf(directory.file("fresh.json")));
    EXPECT_EQ(mode_t{0644}, modeOf(directory.file("fresh.json")));
    EXPECT_EQ("made", contentOf(directory.file("made.json")));
    EXPECT_TRUE(fs::is_symlink(directory.path() / "dangling"));
}

TEST(SaveFile, AFailedSaveLeavesEveryFileAsItWas)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string file = directory.file("strategy.json");
    writeText(file, "earlier content");
    fs::create_directory(directory.path() / "folder");
    const std::vector<std::string> before = namesIn(directory.path());

    const struct
    {
        std::string path;
        std::string message;
    } cases[] = {
        {directory.file("missing/strategy.json"), "No such file or directory"},
        {directory.file("folder"), "Is a directory"},
    };
    for (const auto& c : cases) {
        const std::string message = saveError(c.path, "new");
        EXPECT_EQ(0u, message.rfind("Failed to write to file \"" + c.path + "\": ", 0)) << message;
        EXPECT_NE(std::string::npos, message.find(c.message)) << message;
        EXPECT_EQ(before, namesIn(directory.path())) << c.path;
    }

    // A full disk, as a file-size limit of 0 makes it: the writing fails after the new file was
    // made. The limit holds for the whole process, so the save runs in a child.
    const pid_t child = ::fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        const std::string message = saveError(file, std::string(10000, 'x'));
        ::_exit(message.find("File too large") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ("earlier content", contentOf(file));
    EXPECT_EQ(before, namesIn(directory.path()));
}

TEST(SaveFile, APipeWithoutAReaderFailsAtOnceAndOneWithAReaderGetsTheText)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string pipe = directory.file("pipe");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));

    const auto start = std::chrono::steady_clock::now();
    const std::string message = saveError(pipe, "text");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(std::string::npos, message.find("no process has the pipe open for reading")) << message;
    EXPECT_TRUE(fs::is_fifo(pipe));

    // A text larger than a pipe holds: the writer waits for the reader, which reads it all.
    const std::string text(1 << 20, 'y');
    std::string received;
    std::thread reader([&] {
        std::ifstream in(pipe, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        received = all.str();
    });
    // The reader must have the pipe open before the save looks for one.
    std::string error = "not tried";
    for (int attempt = 0; attempt < 200 && !error.empty(); ++attempt) {
        error = saveError(pipe, text);
        if (!error.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!error.empty()) {
        // Releases the reader still waiting in its open.
        std::ofstream(pipe, std::ios::binary) << "";
    }
    reader.join();
    EXPECT_EQ("", error);
    EXPECT_EQ(text.size(), received.size());
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// The message of the system_error that opening an output file throws; empty when it opens.
std::string openError(const std::string& path)
{
    try {
        const base::OutputFile file(path, "Failed to write to file \"" + path + "\"");
    } catch (const std::system_error& e) {
        return e.what();
    }
    return "";
}

TEST(OutputFile, TruncatesARegularFileAndRefusesAPipeWithoutAReaderAtOnce)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string log = directory.file("log");
    writeText(log, "an older and longer text");
    {
        base::OutputFile file(log, "log");
        // More than the buffer holds, so that some of it is written before the close.
        file << std::string(40000, 'x') << "end";
        EXPECT_TRUE(file.good());
    }
    EXPECT_EQ(std::string(40000, 'x') + "end", contentOf(log));
    EXPECT_EQ("", openError(directory.file("new")));
    EXPECT_TRUE(fs::exists(directory.file("new")));

    const std::string pipe = directory.file("pipe");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    const auto start = std::chrono::steady_clock::now();
    const std::string message = openError(pipe);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(std::string::npos, message.find("no process has the pipe open for reading")) << message;
    EXPECT_NE(std::string::npos, openError(directory.file("no/such/directory/log")).find("Failed to write"));
}

// A write that fails, at once or only when the buffer is flushed at the close, is not lost:
// close raises it with the system's error, however little was written.
TEST(OutputFile, AFailedWriteIsRaisedByTheClose)
{
    for (const std::size_t size : {std::size_t{1}, std::size_t{40000}}) {
        base::OutputFile full("/dev/full", "full");
        full << std::string(size, 'x');
        try {
            full.close();
            ADD_FAILURE() << "a write to /dev/full closed without an error, size " << size;
        } catch (const std::system_error& e) {
            EXPECT_EQ(ENOSPC, e.code().value());
            EXPECT_EQ(0u, std::string(e.what()).rfind("full: ", 0)) << e.what();
        }
        EXPECT_FALSE(full.good());
    }
    const tolmar_test::ScratchDirectory directory;
    const std::string log = directory.file("log");
    base::OutputFile file(log, "log");
    file << "all of it";
    EXPECT_NO_THROW(file.close());
    EXPECT_EQ("all of it", contentOf(log));
    // Opening a directory or a path under a regular file fails with the system's error.
    const std::string folder = directory.path().string();
    EXPECT_NE(std::string::npos, openError(folder).find("Is a directory")) << openError(folder);
    EXPECT_NE(std::string::npos, openError(log + "/below").find("Not a directory")) << openError(log + "/below");
}

}  // namespace
