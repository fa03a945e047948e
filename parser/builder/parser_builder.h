// The interface of parser events: what the text parser and the XML model reader report.
//
// Event sources report what they recognise bottom-up and in source order; a builder turns the
// events into a document (or query records, or observer automata). Before every event the source
// calls setSourceRange with the range the event belongs to. Names and texts are NUL-terminated
// and valid only during the call: a builder copies what it keeps. A kind is a QORL::kind_t value
// passed as an int; a prefix is one of the PREFIX values below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QORL {

class TypeException;

class ParserBuilder
{
public:
    /// Type prefixes as the grammar passes them: one value, not a set of independent bits.
    enum PREFIX : std::uint32_t {
        PREFIX_NONE = 0,
        PREFIX_CONST = 1,
        PREFIX_URGENT = 2,
        PREFIX_BROADCAST = 4,
        PREFIX_URGENT_BROADCAST = 6,
        PREFIX_META = 8,
        PREFIX_HYBRID = 16,
    };

    virtual ~ParserBuilder() = default;

    // Source positions, errors and scanner queries.
    virtual void addSourcePosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line,
                                   const std::string& path) = 0;
    /// The highest position the builder's target already holds (0 for none): a text parsed into
    /// a document loaded before another starts past the document's own positions.
    virtual std::uint32_t lastSourcePosition() const { return 0; }
    virtual void setSourceRange(std::uint32_t start, std::uint32_t end) = 0;
    virtual void reportError(const TypeException& error) = 0;
    virtual void reportWarning(const TypeException& warning) = 0;
    /// Whether the identifier names a type in the current scope (the scanner asks for each one).
    virtual bool isTypeName(const char* name) = 0;

    // The events, one pure virtual operation per row of the list.
#define QORL_BUILDER_EVENT(name, parameters, arguments, fallback) virtual void name parameters = 0;
#include "parser/builder/builder_events.def"
};

}  // namespace QORL
