// Tests of the /proc readers and the host and process statistics.
#include "base/memory_info.h"
#include "base/proc_value.h"
#include "base/process_stats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/time.h>
#include <thread>

namespace {

// An in-memory FILE over text; closed by the destructor.
class TextFile
{
public:
    explicit TextFile(std::string text) : text(std::move(text))
    {
        // The stream reads straight from the member's buffer, so text must stay unchanged and
        // alive while file is open. The qualifier this-> matters: the parameter of the same name
        // has already been moved from.
        file = fmemopen(this->text.data(), this->text.size(), "r");
    }
    ~TextFile()
    {
        // fmemopen returns null on failure, and fclose must not be given null.
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    // A copy would close the same FILE a second time, and its stream would go on reading the first
    // object's buffer.
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    std::FILE* get() const { return file; }

private:
    std::string text;
    std::FILE* file;
};

const char* const meminfo = "MemTotal:       16303412 kB\n"
                            "MemFree:         1234567 kB\n"
                            "MemAvailable:    9000000 kB\n"
                            "Buffers:          200000 kB\n"
                            "Cached:          3000000 kB\n"
                            "SwapCached:          100 kB\n"
                            "Active:          5000000 kB\n"
                            "SwapTotal:       2097148 kB\n"
                            "SwapFree:        2000000 kB\n"
                            "Dirty:               500 kB\n";

TEST(ProcValueTest, ReadsKeysInFileOrder)
{
    TextFile f(meminfo);
    ASSERT_NE(f.get(), nullptr);
    EXPECT_EQ(base::readProcValue(f.get(), "MemTotal:"), 16303412u);
    // The search skips the lines between, here MemFree: to Buffers:, and later reads on this
    // stream can't get them back.
    EXPECT_EQ(base::readProcValue(f.get(), "Cached:"), 3000000u);
    EXPECT_EQ(base::readProcValue(f.get(), "SwapFree:"), 2000000u);
    EXPECT_EQ(base::readProcValue(f.get(), "MemTotal:"), 0u);  // already passed
}

TEST(ProcValueTest, AbsentKeyConsumesTheRest)
{
    // The failed search runs to the end of the text, so Dirty: then reads as 0 although the text
    // lists it with 500. A result of 0 can therefore mean a real zero, an absent key or one
    // already passed.
    TextFile f(meminfo);
    EXPECT_EQ(base::readProcValue(f.get(), "Nothing:"), 0u);
    EXPECT_EQ(base::readProcValue(f.get(), "Dirty:"), 0u);
}

TEST(ProcValueTest, MissingNumberReadsAsZero)
{
    // Key: has a word where its number should be; the failed read must not swallow the next line,
    // or Other: would be lost. Last: ends the text with neither number nor newline.
    TextFile f("Key:   none\nOther: 12\nLast:");
    EXPECT_EQ(base::readProcValue(f.get(), "Key:"), 0u);
    EXPECT_EQ(base::readProcValue(f.get(), "Other:"), 12u);
    EXPECT_EQ(base::readProcValue(f.get(), "Last:"), 0u);
}

TEST(ProcValueTest, MatchRestartsAfterAPartialMatch)
{
    // Both keys begin with "Vm", so the match breaks off at the H and has to start afresh for the
    // second line. The tab and the spaces before 77 are skipped.
    TextFile f("VmHWM: 1\nVmRSS:\t  77 kB\n");
    EXPECT_EQ(base::readProcValue(f.get(), "VmRSS:"), 77u);
}

TEST(MemoryInfoTest, FillsEveryFieldAndTheSums)
{
    TextFile f(meminfo);
    base::MemoryInfo info;
    base::readMemoryInfo(info, f.get());
    EXPECT_EQ(info.physTotal, 16303412u);
    EXPECT_EQ(info.physFree, 1234567u);
    // Buffers and Cached together: 200000 + 3000000.
    EXPECT_EQ(info.buffersCache, 3200000u);
    EXPECT_EQ(info.swapTotal, 2097148u);
    EXPECT_EQ(info.swapFree, 2000000u);
    EXPECT_EQ(info.virtTotal, 16303412u + 2097148u);
    EXPECT_EQ(info.virtFree, 1234567u + 2000000u);
}

TEST(MemoryInfoTest, KeyListedTooEarlyZeroesItAndEveryLaterKey)
{
    // The keys are sought in one pass, Cached: before SwapTotal:. Here the search for SwapTotal:
    // starts behind its line and runs to the end, passing SwapFree: 30 on the way, so both become
    // 0 and virtTotal is 100 + 0.
    TextFile f("MemTotal: 100 kB\nMemFree: 50 kB\nBuffers: 5 kB\n"
               "SwapTotal: 40 kB\nCached: 7 kB\nSwapFree: 30 kB\n");
    base::MemoryInfo info;
    info.swapFree = 99;  // must be reset
    base::readMemoryInfo(info, f.get());
    EXPECT_EQ(info.physTotal, 100u);
    EXPECT_EQ(info.buffersCache, 5u + 7u);
    EXPECT_EQ(info.swapTotal, 0u);  // listed before Cached:
    EXPECT_EQ(info.swapFree, 0u);
    EXPECT_EQ(info.virtTotal, 100u);
}

TEST(MemoryInfoTest, ReadsTheHost)
{
    // The host's numbers are unknown, so only relations between the fields are checked.
    base::MemoryInfo info;
    base::readMemoryInfo(info);
    EXPECT_GT(info.physTotal, 0u);
    EXPECT_LE(info.physFree, info.physTotal);
    EXPECT_EQ(info.virtTotal, info.physTotal + info.swapTotal);
    EXPECT_EQ(info.virtFree, info.physFree + info.swapFree);
}

TEST(ProcessStatsTest, SizesFromStatusWithAndWithoutSwap)
{
    {
        TextFile f("Name:\tx\nVmPeak:\t 9 kB\nVmSize:\t 8 kB\nVmRSS:\t 4 kB\nVmSwap:\t 0 kB\n");
        base::ProcessStats s;
        s.readSizes(f.get());
        EXPECT_EQ(s.virtualSize, 8u);
        EXPECT_EQ(s.residentSize, 4u);
        EXPECT_EQ(s.swappedSize, 0u);
    }
    {
        TextFile f("VmSize:\t 8 kB\nVmRSS:\t 4 kB\nThreads: 1\n");
        base::ProcessStats s;
        // A stale value shows that a status text without VmSwap: sets the field to 0 and does not
        // leave it as it was.
        s.swappedSize = 5;
        s.readSizes(f.get());
        EXPECT_EQ(s.swappedSize, 0u);
    }
}

TEST(ProcessStatsTest, SampleReadsThisProcess)
{
    timeval before{};
    gettimeofday(&before, nullptr);
    base::ProcessStats s;
    s.sample();
    // Taken before the sample and rounded down to milliseconds, so wallTime, also in milliseconds
    // since the epoch, should not come out below it. The minute allowed above leaves room for a
    // slow machine.
    const uint64_t beforeMs =
        static_cast<uint64_t>(before.tv_sec) * 1000 + static_cast<uint64_t>(before.tv_usec) / 1000;
    EXPECT_GE(s.wallTime, beforeMs);
    EXPECT_LT(s.wallTime, beforeMs + 60000);
    EXPECT_GT(s.virtualSize, 0u);
    EXPECT_GT(s.residentSize, 0u);
    EXPECT_GE(s.virtualSize, s.residentSize);
}

TEST(ProcessStatsTest, UpdateMaximumKeepsFieldWisePeaks)
{
    base::ProcessStats peak;
    peak.updateMaximum();
    const uint64_t firstWall = peak.wallTime;
    const uint64_t firstResident = peak.residentSize;
    peak.virtualSize = UINT64_MAX - 1;  // a peak that no sample reaches
    // wallTime counts whole milliseconds; without a pause both samples could fall in the same one
    // and the strict comparison below would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    peak.updateMaximum();
    EXPECT_GT(peak.wallTime, firstWall);
    EXPECT_EQ(peak.virtualSize, UINT64_MAX - 1);
    EXPECT_GE(peak.residentSize, firstResident);

    base::ProcessStats a;
    a.residentSize = 10;
    a.userTime = 3;
    base::ProcessStats b;
    b.residentSize = 4;
    b.userTime = 8;
    b.swappedSize = 2;
    // Each field takes the larger of the two: max(10, 4) = 10 and max(3, 8) = 8. The result may
    // match no single sample.
    a.raiseTo(b);
    EXPECT_EQ(a.residentSize, 10u);
    EXPECT_EQ(a.userTime, 8u);
    EXPECT_EQ(a.swappedSize, 2u);
}

}  // namespace
