// Shorthands for the parser tests: parse a text into a RecordingBuilder and look at the result.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/type_exception.h"
#include "parser/parser.h"
#include "parser/source_position.h"
#include "parser/tests/recording_builder.h"

namespace QORL::testing {

struct Parsed
{
    int result = 0;
    std::unique_ptr<RecordingBuilder> builder = std::make_unique<RecordingBuilder>();

    std::string log() const { return builder->log(); }
    std::string errors() const { return builder->errorLog(); }
};

inline Parsed parseFragment(const std::string& text, FragmentKind kind, bool newSyntax = true,
                            const std::set<std::string>& typeNames = {})
{
    Parsed parsed;
    parsed.builder->typeNames = typeNames;
    parsed.result = parseModelFragment(text.c_str(), parsed.builder.get(), newSyntax, kind, "");
    return parsed;
}

inline Parsed parseQuery(const std::string& text, const std::set<std::string>& typeNames = {})
{
    Parsed parsed;
    parsed.builder->typeNames = typeNames;
    parsed.result = parseQueryText(text.c_str(), parsed.builder.get(), "");
    return parsed;
}

// As parseFragment, with every event logged at the source range it is made for ("@first-end",
// counted from 1 at the start of the text).
inline Parsed parseLocated(const std::string& text, FragmentKind kind, const std::set<std::string>& typeNames = {})
{
    Parsed parsed;
    parsed.builder->typeNames = typeNames;
    parsed.builder->logRanges = true;
    resetSourcePositions();
    parsed.result = parseModelFragment(text.c_str(), parsed.builder.get(), true, kind, "");
    return parsed;
}

// A text and the builder events it must make, in order.
struct LogCase
{
    const char* text;
    const char* log;
};

// The text was read without an error and made exactly the events of `log`.
inline void expectClean(const Parsed& parsed, const std::string& log, const std::string& text)
{
    EXPECT_EQ(parsed.result, 0) << text;
    EXPECT_EQ(parsed.errors(), "") << text;
    EXPECT_EQ(parsed.log(), log) << text;
}

// Each text, read by `parse`, is read without an error into exactly its events.
template <typename Parse>
void expectLogs(const std::vector<LogCase>& cases, Parse parse)
{
    for (const LogCase& c : cases) {
        expectClean(parse(c.text), c.log, c.text);
    }
}

/// A builder that implements nothing beyond what AbstractBuilder must leave abstract: every
/// other event throws NotSupportedException.
class MinimalBuilder : public AbstractBuilder
{
public:
    std::vector<std::string> errors;

    void addSourcePosition(std::uint32_t, std::uint32_t, std::uint32_t, const std::string&) override {}
    void reportError(const TypeException& error) override { errors.push_back(error.what()); }
    void reportWarning(const TypeException&) override {}
    void exprMitlEventually(int, int) override {}
    void exprMitlAlways(int, int) override {}
};

}  // namespace QORL::testing
