// Array and number field readers of the state, transition and trace forms.
#include "server/json_arrays.h"

#include <istream>

// Reads arrays and numbers directly off the reader's stream. Each array reader checks the field
// name, empties its vector and lets read_json_array drive an element callback, while the open and
// next functions look one character past white space to decide whether that loop goes on.
bool open_json_array(json_reader& reader)
{
    reader.expect('[');
    std::istream& in = reader.stream();
    in >> std::ws;
    if (in.peek() == ']') {
        in.get();
        return false;
    }
    return true;
}

bool next_json_array_element(json_reader& reader)
{
    std::istream& in = reader.stream();
    in >> std::ws;
    if (in.peek() == ']') {
        in.get();
        return false;
    }
    // White space after the comma stays unread: in "[1, Infinity]" the number reader meets the
    // blank, not the 'I' it looks for.
    reader.expect(',');
    // Also true for "[1,]", where the element reader then fails on ']'.
    return true;
}

void read_uint_field(json_reader& reader, const std::string& name, uint32_t& value)
{
    reader.read_field_name(name);
    reader.read_uint(value);
}

namespace {

// [","] the name, ':', an array whose elements read_number reads, replacing values.
template <typename Number, typename ReadNumber>
void read_number_array_field(json_reader& reader, const std::string& name, std::vector<Number>& values,
                             ReadNumber read_number)
{
    reader.read_field_name(name);
    // Cleared only once the name has matched, so a wrong name leaves the old values in place.
    values.clear();
    read_json_array(reader, [&] {
        Number value{};
        (reader.*read_number)(value);
        values.push_back(value);
    });
}

}  // namespace

void read_int_array_field(json_reader& reader, const std::string& name, std::vector<int32_t>& values)
{
    read_number_array_field(reader, name, values, &json_reader::read_int);
}

void read_uint_array_field(json_reader& reader, const std::string& name, std::vector<uint64_t>& values)
{
    read_number_array_field(reader, name, values, &json_reader::read_uint64);
}

void read_double_array_field(json_reader& reader, const std::string& name, std::vector<double>& values)
{
    read_number_array_field(reader, name, values, &json_reader::read_double);
}

void read_dbm_field(json_reader& reader, const std::string& name, std::vector<dbm::clock_constraint_t>& constraints)
{
    reader.read_field_name(name);
    constraints.clear();
    read_json_array(reader, [&] {
        dbm::clock_constraint_t constraint{};
        reader.expect('{');
        // Reading the array's own name cleared the flag; unless set again for each object, "i"
        // would need a comma before it.
        reader.set_first();
        read_uint_field(reader, "i", constraint.i);
        read_uint_field(reader, "j", constraint.j);
        reader.read_int_field("b", constraint.value);
        reader.expect('}');
        constraints.push_back(constraint);
    });
}
