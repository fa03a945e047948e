// Deep and large inputs, generated here from a short recipe rather than kept as files: a sum of
// a million terms, 20,000 nested parentheses, a 20 MB model, a billion-laughs entity block and
// large requests. Each must come through its target without a finding, in seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"

namespace {

// Selector bytes of the targets (see the target sources).
const std::string XML_NEW_SYNTAX(1, '\0');
const std::string MODEL_TEXT(1, '\0');
const std::string EXPRESSION(1, '\1');
const std::string QUERY(1, '\2');

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t k = 0; k < times; ++k) text += piece;
    return text;
}

std::string xmlModel(const std::string& declarations)
{
    return XML_NEW_SYNTAX + "<nta><declaration>" + declarations +
           "</declaration><template><name>P</name><location id=\"a\"/><init ref=\"a\"/></template>"
           "<system>system P;</system></nta>";
}

struct Recipe
{
    const char* name;
    const char* target;
    std::function<std::string()> make;
};

const std::vector<Recipe> RECIPES = {
    {"SumOfAMillionTerms", "model_texts", [] { return EXPRESSION + "1" + repeat(" + i", 1000000); }},
    {"QueryOverTwoHundredThousandTerms", "model_texts",
     [] { return QUERY + "E<> i" + repeat(" + 1", 200000) + " > 0\n"; }},
    {"NestedParentheses", "model_texts", [] { return EXPRESSION + repeat("(", 20000) + "1" + repeat(")", 20000); }},
    {"NestedBlocksInAModel", "model_texts",
     [] { return MODEL_TEXT + "void f() " + repeat("{", 20000) + repeat("}", 20000) + " system;"; }},
    {"TwentyMegabyteModel", "xml_model",
     [] {
         // Many declarations, then a comment that carries the rest of the 20 MB.
         std::string declarations = repeat("int v;\n", 1);
         for (int k = 0; k < 20000; ++k)
             declarations += "int v" + std::to_string(k) + " = " + std::to_string(k) + ";\n";
         declarations += "/*" + repeat("comment text ", (20u << 20) / 13) + "*/\n";
         return xmlModel(declarations);
     }},
    {"LongIdentifier", "xml_model", [] { return xmlModel("int " + repeat("x", 1 << 20) + ";"); }},
    {"BillionLaughs", "xml_model",
     [] {
         std::string dtd = "<!DOCTYPE nta [<!ENTITY l0 \"lol\">";
         for (int level = 1; level <= 10; ++level) {
             dtd += "<!ENTITY l" + std::to_string(level) + " \"" + repeat("&l" + std::to_string(level - 1) + ";", 10) +
                    "\">";
         }
         dtd += "]>";
         return XML_NEW_SYNTAX + dtd + "<nta><declaration>int x; // &l10;</declaration><system>&l10;</system></nta>";
     }},
    {"DeeplyNestedElements", "xml_model",
     [] { return XML_NEW_SYNTAX + "<nta>" + repeat("<template>", 20000) + repeat("</template>", 20000) + "</nta>"; }},
    {"NestedBraces", "request_loop", [] { return repeat("{", 20000) + repeat("}", 20000); }},
    {"TwentyMegabyteRequest", "request_loop",
     [] { return "{\"cmd\":\"getVersion\",\"args\":\"" + repeat("a", 20u << 20) + "\"}\n"; }},
    {"TwentyMegabyteCommandName", "request_loop", [] { return "{\"cmd\":\"" + repeat("q", 20u << 20) + "\"}\n"; }},
};

// The recipe's name in test listings, instead of the bytes of the record.
void PrintTo(const Recipe& recipe, std::ostream* out)
{
    *out << recipe.name;
}

class LargeInput : public ::testing::TestWithParam<Recipe>
{};

TEST_P(LargeInput, RunsCleanInSeconds)
{
    const Recipe& recipe = GetParam();
    const auto& all = fuzz::targets();
    const auto target = std::find_if(all.begin(), all.end(),
                                     [&](const fuzz::Target& t) { return std::string(t.name) == recipe.target; });
    if (target == all.end()) GTEST_SKIP() << recipe.target << " is not part of this build";
    const std::string input = recipe.make();
    const auto start = std::chrono::steady_clock::now();
    try {
        target->run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    } catch (const fuzz::Finding& finding) {
        ADD_FAILURE() << finding.what();
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // About ten seconds at most in a sanitized build on a busy machine; the bound is generous so
    // that a loaded CI run stays green, while a quadratic step (hours at these sizes) still fails.
    EXPECT_LT(seconds, 120.0) << recipe.name;
}

INSTANTIATE_TEST_SUITE_P(Recipes, LargeInput, ::testing::ValuesIn(RECIPES),
                         [](const ::testing::TestParamInfo<Recipe>& info) { return std::string(info.param.name); });

}  // namespace
