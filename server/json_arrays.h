// Field readers shared by the state, transition and trace forms: arrays and single
// unsigned numbers. An array is '[', optional white space and, unless ']' follows, its
// elements separated by commas, then ']'. "Infinity" stands as an element only where the
// element's first character is read without skipping white space: right after '[' and
// its white space, or right after a comma.
#pragma once

#include "server/json_reader.h"
#include "zones/constraint.h"

#include <cstdint>
#include <string>
#include <vector>

// '[' and its white space; false when ']' follows at once (consumed: the array is empty).
bool open_json_array(json_reader& reader);
// After an element: true when a comma follows (consumed: the next element starts right
// after it), false at ']' (consumed). Anything else raises the ParseError for a missing ','.
bool next_json_array_element(json_reader& reader);

// Reads the array that follows at the reader's position, calling read_element once per
// element; the element reader consumes exactly one element.
template <typename ReadElement>
void read_json_array(json_reader& reader, ReadElement&& read_element)
{
    if (!open_json_array(reader)) {
        return;
    }
    do {
        read_element();
    } while (next_json_array_element(reader));
}

// [","] the name, ':', one unsigned 32-bit number.
void read_uint_field(json_reader& reader, const std::string& name, uint32_t& value);
// [","] the name, ':', an array of signed 32-bit integers (replacing values).
void read_int_array_field(json_reader& reader, const std::string& name, std::vector<int32_t>& values);
// [","] the name, ':', an array of unsigned 64-bit integers (replacing values).
void read_uint_array_field(json_reader& reader, const std::string& name, std::vector<uint64_t>& values);
// [","] the name, ':', an array of doubles (replacing values).
void read_double_array_field(json_reader& reader, const std::string& name, std::vector<double>& values);
// [","] the name, ':', an array of {"i":u,"j":u,"b":n} objects, read into constraints with
// the bound exactly as received (replacing constraints).
void read_dbm_field(json_reader& reader, const std::string& name, std::vector<dbm::clock_constraint_t>& constraints);
