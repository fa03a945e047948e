// Default answers to every parser event: the base of the builder chain.
//
// AbstractBuilder keeps the current source range and the names of the XML model's charts. Every
// event from typeDuplicate to queryEnd has a default here that throws NotSupportedException
// ("<operation> is not supported"), except documentEnd and expectationComment, which do nothing,
// and exprMitlEventually and exprMitlAlways, which stay abstract like addSourcePosition,
// reportError and reportWarning. A builder overrides what it understands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modeldoc/position.h"
#include "parser/builder/parser_builder.h"

namespace QORL {

class AbstractBuilder : public ParserBuilder
{
public:
    /// Names of the LSC charts of an XML model, appended by the XML reader before each chart.
    std::vector<std::string> lscTemplateNames;
    /// The current source range, set by setSourceRange; unknown after construction.
    position_t position;

    AbstractBuilder() = default;

    void setSourceRange(std::uint32_t start, std::uint32_t end) override;
    /// No identifier is a type name unless a derived builder says so.
    bool isTypeName(const char* name) override;

    // Every event of the list but the abstract ones.
#define QORL_DECLARE_DEFAULT_unsupported(name, parameters) void name parameters override;
#define QORL_DECLARE_DEFAULT_ignored(name, parameters) void name parameters override;
#define QORL_DECLARE_DEFAULT_own(name, parameters) void name parameters override;
#define QORL_DECLARE_DEFAULT_abstract(name, parameters)
#define QORL_BUILDER_EVENT(name, parameters, arguments, fallback) QORL_DECLARE_DEFAULT_##fallback(name, parameters)
#include "parser/builder/builder_events.def"
#undef QORL_DECLARE_DEFAULT_unsupported
#undef QORL_DECLARE_DEFAULT_ignored
#undef QORL_DECLARE_DEFAULT_own
#undef QORL_DECLARE_DEFAULT_abstract

protected:
    /// Throws NotSupportedException with "<operation> is not supported".
    [[noreturn]] static void unsupported(const char* operation);
};

}  // namespace QORL
