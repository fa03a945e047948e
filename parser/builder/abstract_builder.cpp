// Default answers to the parser events (see abstract_builder.h).
#include "parser/builder/abstract_builder.h"

#include "parser/builder/not_supported_exception.h"

namespace QORL {

// The throwing defaults generated below all end here, each passing its own event name as the
// operation.
void AbstractBuilder::unsupported(const char* operation)
{
    const std::string message = std::string(operation) + " is not supported";
    throw NotSupportedException(message.c_str());
}

// Replaces the previous range. Derived builders stamp position on what they create, so it must be
// set before the event it belongs to.
void AbstractBuilder::setSourceRange(std::uint32_t start, std::uint32_t end)
{
    position = position_t(start, end);
}

bool AbstractBuilder::isTypeName(const char*)
{
    return false;
}

// The defaults ignore their arguments.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define QORL_DEFINE_DEFAULT_unsupported(name, parameters) \
    void AbstractBuilder::name parameters                 \
    {                                                     \
        unsupported(#name);                               \
    }
#define QORL_DEFINE_DEFAULT_ignored(name, parameters) \
    void AbstractBuilder::name parameters {}
// Expands to nothing although the header declares the override, so such an event needs a
// handwritten definition, as queryBegin has.
#define QORL_DEFINE_DEFAULT_own(name, parameters)
#define QORL_DEFINE_DEFAULT_abstract(name, parameters)
// Pastes the entry's fallback word into a macro name: ignored selects QORL_DEFINE_DEFAULT_ignored,
// an empty body.
#define QORL_BUILDER_EVENT(name, parameters, arguments, fallback) QORL_DEFINE_DEFAULT_##fallback(name, parameters)
#include "parser/builder/builder_events.def"
#undef QORL_DEFINE_DEFAULT_unsupported
#undef QORL_DEFINE_DEFAULT_ignored
#undef QORL_DEFINE_DEFAULT_own
#undef QORL_DEFINE_DEFAULT_abstract
#pragma GCC diagnostic pop

void AbstractBuilder::queryBegin()
{
    unsupported("queryBegin not implemented");
}

}  // namespace QORL
