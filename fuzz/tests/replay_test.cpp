// Replays every saved input of every fuzz target: the seed corpus and the crash reproducers of
// tests/fuzz/<target>/, and for the XML model target also the shared model fixtures of
// tests/models/ in both syntaxes. An input fails the test when its target reports a finding;
// the sanitizers catch the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "tests/support/paths.h"

namespace fuzz {

// The target's name in test listings, instead of the bytes of the record.
void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

}  // namespace fuzz

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_DIR = tolmar_test::sourcePath("");

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The saved inputs of a target, sorted by name; README files describe the folder.
std::vector<fs::path> savedInputs(const std::string& target)
{
    std::vector<fs::path> inputs;
    const fs::path folder = SOURCE_DIR / "tests" / "fuzz" / target;
    if (!fs::is_directory(folder)) return inputs;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

void replay(const fuzz::Target& target, const std::string& input, const std::string& label)
{
    try {
        target.run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    } catch (const fuzz::Finding& finding) {
        ADD_FAILURE() << target.name << " on " << label << ": " << finding.what();
    }
}

class Replay : public ::testing::TestWithParam<fuzz::Target>
{};

TEST_P(Replay, EverySavedInputRunsClean)
{
    const fuzz::Target& target = GetParam();
    const std::vector<fs::path> inputs = savedInputs(target.name);
    ASSERT_FALSE(inputs.empty()) << "tests/fuzz/" << target.name << "/ holds no inputs";
    for (const fs::path& input : inputs) replay(target, readFile(input), input.lexically_relative(SOURCE_DIR).string());
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, ::testing::ValuesIn(fuzz::targets()),
                         [](const ::testing::TestParamInfo<fuzz::Target>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReplayFixtures, SharedModelsLoadInBothSyntaxes)
{
    const auto target = std::find_if(fuzz::targets().begin(), fuzz::targets().end(),
                                     [](const fuzz::Target& t) { return std::string(t.name) == "xml_model"; });
    ASSERT_NE(target, fuzz::targets().end());
    int models = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(SOURCE_DIR / "tests" / "models")) {
        if (entry.path().extension() != ".xml") continue;
        ++models;
        const std::string text = readFile(entry.path());
        for (const char syntax : {'\0', '\1'})
            replay(*target, syntax + text,
                   entry.path().filename().string() + (syntax == 0 ? " (new syntax)" : " (old syntax)"));
    }
    EXPECT_GT(models, 0);
}

// The guard itself: an allowed exception ends the call quietly, any other becomes a finding
// that names the entry point and the exception.
TEST(ReplayGuard, OnlyAllowedExceptionsPass)
{
    EXPECT_TRUE(fuzz::callAllowing<std::logic_error>("f", [] {}));
    EXPECT_FALSE(fuzz::callAllowing<std::logic_error>("f", [] { throw std::invalid_argument("x"); }));
    try {
        fuzz::callAllowing<std::logic_error>("entry", [] { throw std::runtime_error("boom"); });
        ADD_FAILURE() << "a runtime_error passed a guard that allows logic_error only";
    } catch (const fuzz::Finding& finding) {
        EXPECT_EQ(std::string(finding.what()), "entry let escape std::runtime_error (\"boom\")");
    }
    EXPECT_THROW(fuzz::callAllowing<>("entry", [] { throw 7; }), fuzz::Finding);
}

}  // namespace
