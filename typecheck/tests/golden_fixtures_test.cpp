// Every shared model of tests/models/ loads with exactly the errors and warnings its golden
// file lists (tests/models/<name>.expected), one per line:
//     error|warning <document path>:<line>:<column>: <message>
// in the order of the document's lists, errors first; the column counts from 1. A model
// without entries has an empty golden file. On a mismatch the test prints what the model gave,
// ready to be compared with (or, after review, copied into) the golden file.
#include "tests/support/paths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "typecheck/model_loading.h"

namespace QORL {
namespace {

const std::filesystem::path modelsDir = std::filesystem::path(tolmar_test::sourcePath("tests/models"));

std::string place(const error_t& entry)
{
    if (entry.position.isUnknown() || entry.position.start < entry.start.position) return entry.start.path + ":?:?";
    return entry.start.path + ":" + std::to_string(entry.start.line) + ":" +
           std::to_string(entry.position.start - entry.start.position + 1);
}

std::string listing(const Document& doc)
{
    std::string text;
    for (const error_t& entry : doc.errors) text += "error " + place(entry) + ": " + entry.message + "\n";
    for (const error_t& entry : doc.warnings) text += "warning " + place(entry) + ": " + entry.message + "\n";
    return text;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::filesystem::path> fixtureModels()
{
    std::vector<std::filesystem::path> models;
    for (const auto& entry : std::filesystem::directory_iterator(modelsDir))
        if (entry.path().extension() == ".xml") models.push_back(entry.path());
    std::sort(models.begin(), models.end());
    return models;
}

TEST(GoldenFixtures, EveryModelGivesItsExpectedEntries)
{
    std::vector<std::filesystem::path> models = fixtureModels();
    ASSERT_FALSE(models.empty()) << modelsDir;
    for (const std::filesystem::path& model : models) {
        SCOPED_TRACE(model.filename().string());
        std::filesystem::path golden = model;
        golden.replace_extension(".expected");
        ASSERT_TRUE(std::filesystem::exists(golden)) << "no golden file " << golden;
        // The server's loader, with the feature checker.
        std::string text = readFile(model);
        Document doc;
        ASSERT_EQ(loadXmlModelBuffer(text.c_str(), doc, true, {}), 0);
        EXPECT_EQ(listing(doc), readFile(golden)) << "the model gave:\n" << listing(doc);
    }
}

// The fixtures' README promises what each one holds; the golden files pin the details.
TEST(GoldenFixtures, CorrectModelsLoadWithoutErrors)
{
    for (const char* name : {"fischer.xml", "train_gate.xml", "data_structures.xml", "stochastic_coin.xml"}) {
        SCOPED_TRACE(name);
        Document doc;
        ASSERT_EQ(loadXmlModelFile((modelsDir / name).c_str(), doc, true, {}), 0);
        EXPECT_TRUE(doc.errors.empty()) << listing(doc);
    }
}

}  // namespace
}  // namespace QORL
