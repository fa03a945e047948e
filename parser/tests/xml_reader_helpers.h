// Shorthands for the XML model reader's tests: read a document into a recording builder, keep
// the exception that ended the read, pick out the reader's own events and locate reports by the
// element path of the position record they fall in.
#pragma once

#include "tests/support/paths.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>

#include "modeldoc/type_exception.h"
#include "parser/builder/not_supported_exception.h"
#include "parser/tests/recording_builder.h"
#include "parser/xml/reader.h"

namespace QORL::testing {

/// Learns the names of type definitions, so that declarations using them parse as they do with
/// a document builder (scopes aside).
class TypedefRecordingBuilder : public RecordingBuilder
{
public:
    void declTypeDef(const char* name) override
    {
        typeNames.insert(name);
        RecordingBuilder::declTypeDef(name);
    }
};

struct XmlRead
{
    int result = 0;
    /// The message of the exception that ended the read, empty when none did.
    std::string exception;
    /// Its class, for the checks that only the specified exceptions leave a read.
    std::string exceptionType;
    std::unique_ptr<TypedefRecordingBuilder> builder = std::make_unique<TypedefRecordingBuilder>();

    std::string log() const { return builder->log(); }
    std::string errors() const { return builder->errorLog(); }

    std::string warnings() const
    {
        std::string result;
        for (const RecordingBuilder::Report& warning : builder->warnings) {
            if (!result.empty()) result += " | ";
            result += warning.message;
        }
        return result;
    }

    /// The calls whose slot names are among the given ones, joined by blanks.
    std::string calls(std::initializer_list<std::string_view> slots) const
    {
        std::string result;
        for (const std::string& call : builder->calls) {
            const std::string_view slot = std::string_view(call).substr(0, call.find('('));
            if (std::find(slots.begin(), slots.end(), slot) == slots.end()) continue;
            if (!result.empty()) result += ' ';
            result += call;
        }
        return result;
    }

    /// The reader's structural events: templates, locations, edges, charts and queries.
    std::string structure() const
    {
        return calls({"lscProcBegin",     "procEnd",          "procState",      "procStateCommit", "procStateUrgent",
                      "procStateInit",    "procEdgeBegin",    "procEdgeEnd",    "procBranchpoint", "procInstanceLine",
                      "procMessage",      "procCondition",    "procLscUpdate",  "hasPrechart",     "documentEnd",
                      "modelOption",      "queryBegin",       "queryFormula",   "queryComment",    "queryOption",
                      "expectationBegin", "expectationValue", "expectResource", "expectationEnd",  "queryEnd"});
    }

    /// The element path of the position record a source position falls in.
    std::string pathAt(std::uint32_t position) const
    {
        std::string path = "(none)";
        for (const RecordingBuilder::PositionRecord& record : builder->positions) {
            if (record.position > position) break;
            path = record.path;
        }
        return path;
    }

    /// Each error as "path line:column-line:column message", its place read off the position
    /// records as the server reads it, joined by " | ".
    std::string placedErrors() const
    {
        const auto place = [this](std::uint32_t position) {
            const RecordingBuilder::PositionRecord* covering = nullptr;
            for (const RecordingBuilder::PositionRecord& record : builder->positions) {
                if (record.position > position) break;
                covering = &record;
            }
            if (covering == nullptr) return std::string("(none)");
            return std::to_string(covering->line) + ":" + std::to_string(position - covering->position + 1);
        };
        std::string result;
        for (const RecordingBuilder::Report& error : builder->errors) {
            if (!result.empty()) result += " | ";
            result += pathAt(error.start) + " " + place(error.start) + "-" + place(error.end) + " " + error.message;
        }
        return result;
    }

    /// Each error as "path: message", joined by " | ".
    std::string locatedErrors() const
    {
        std::string result;
        for (const RecordingBuilder::Report& error : builder->errors) {
            if (!result.empty()) result += " | ";
            result += pathAt(error.start) + ": " + error.message;
        }
        return result;
    }
};

enum class Source { Memory, File, Descriptor };

/// Runs one read and keeps the exception that ended it. Exceptions other than the ones a read
/// may end with are kept too, under their class name, for the tests to reject.
template <typename ReadFunction>
XmlRead runRead(ReadFunction&& read)
{
    XmlRead outcome;
    try {
        outcome.result = read(outcome.builder.get());
    } catch (const NotSupportedException& error) {
        outcome.exception = error.what();
        outcome.exceptionType = "NotSupportedException";
    } catch (const std::exception& error) {
        outcome.exception = error.what();
        outcome.exceptionType = typeid(error).name();
    }
    return outcome;
}

inline XmlRead readXml(const std::string& text, bool newSyntax = true)
{
    return runRead([&](ParserBuilder* builder) { return readXmlModelBuffer(text.c_str(), builder, newSyntax); });
}

inline std::string fixturePath(const std::string& name)
{
    return tolmar_test::sourcePath("tests/models/" + name);
}

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A model document around the given children of the root, for the rule tests.
inline std::string nta(const std::string& children)
{
    return "<nta>" + children + "</nta>";
}

}  // namespace QORL::testing
