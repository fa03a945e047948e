// The variable printers of the compile dump: one line each, without the line end (the
// system's listing adds it). Numbers use the stream's current settings.
#include "model/location.h"
#include "model/variable.h"

#include <ostream>

// Writes a variable as fields separated by colons: its index first, then a word for its kind, then
// what that kind holds, with the name last for the kinds that print one. The printers change
// nothing in the variable and return the stream they were given, so a caller can go on writing to
// it.
std::ostream& Variable::print(std::ostream& os) const
{
    return os << index << ":unknown" << std::endl;
}

std::ostream& ConstantVariable::print(std::ostream& os) const
{
    return os << index << ":const:" << initial;
}

std::ostream& ConstantFPVariable::print(std::ostream& os) const
{
    return os << index << ":const:" << value;
}

std::ostream& ClockVariable::print(std::ostream& os) const
{
    // The cast makes the stream write digits even if the field has a character-sized type.
    return os << index << ":clock:" << static_cast<uint32_t>(number) << ":" << getName();
}

std::ostream& StateVariable::print(std::ostream& os) const
{
    return os << index << ":var:" << min << ":" << max << ":" << initial << ":" << slot << ":" << getName();
}

std::ostream& StateMetaVariable::print(std::ostream& os) const
{
    return os << index << ":meta:" << min << ":" << max << ":" << initial << ":" << slot << ":" << getName();
}

std::ostream& FPVariable::print(std::ostream& os) const
{
    return os << index << ":fpvar:" << initialValue << ":" << slot << ":" << getName();
}

std::ostream& StateBitVariable::print(std::ostream& os) const
{
    // The fixed range 0:1 gives a bit the same fields as StateVariable, with word in the place of
    // slot: index 7, initial 1 and word 2 print as "7:var:0:1:1:2:" and the name.
    return os << index << ":var:0:1:" << initial << ":" << word << ":" << getName();
}

std::ostream& StateMetaBitVariable::print(std::ostream& os) const
{
    return os << index << ":meta:0:1:" << initial << ":" << word << ":" << getName();
}

std::ostream& LocationVariable::print(std::ostream& os) const
{
    os << index << ":location:";
    // A null location, or one neither urgent nor committed, leaves this field empty, as in
    // "5:location::" and the name. Urgent wins if both hold.
    if (location != nullptr && location->urgent()) {
        os << "urgent";
    } else if (location != nullptr && location->committed()) {
        os << "committed";
    }
    return os << ":" << getName();
}

std::ostream& SystemMetaVariable::print(std::ostream& os) const
{
    return os << index << ":sys_meta:" << min << ":" << max << ":" << getName();
}

std::ostream& SystemMetaFPVariable::print(std::ostream& os) const
{
    return os << index << ":sys_meta_fpvar:" << value << ":" << getName();
}
