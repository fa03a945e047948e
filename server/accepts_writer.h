// A visitor that writes whichever alternative a union holds: it calls
// write_alternative(writer, value), the overload for the alternative's type, found next to
// that type by argument-dependent lookup. Each union's header declares its overloads.
#pragma once

#include <variant>

namespace visitor {

template <typename Variant, typename Writer>
class accepts_writer
{
public:
    explicit accepts_writer(Writer& writer) : writer(&writer) {}

    template <typename Alternative>
    void operator()(const Alternative& value) const
    {
        write_alternative(*writer, value);
    }

    // A union without a value throws std::bad_variant_access.
    void write(const Variant& value) const { std::visit(*this, value); }

private:
    Writer* writer;
};

}  // namespace visitor
