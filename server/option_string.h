// Option strings: a command-line-style text such as "--search-order 1 -H 25 --alpha 0.01"
// parsed into an Options record.
//
// The caller resets the record to the default record first; whatever the text does not
// name then keeps its default, except the on/off switches (-T -q -s -u), which are off
// unless given.
#pragma once

#include "base/options.h"

#include <boost/program_options/errors.hpp>
#include <boost/program_options/options_description.hpp>
#include <boost/program_options/variables_map.hpp>

#include <string>

// The descriptions of every option, grouped and joined under "All"; the bound options
// write into record when the parsed variables are notified.
boost::program_options::options_description describe_options(Options& record);

// Splits text into words, parses them (unknown options and bare words are dropped) and
// fills record. Throws the splitter's errors unchanged, the option library's as a plain
// boost::program_options::error with the finished message (option_error_text), and
// OptionsException for values out of range (every numeric option of "getOptionsInfo"
// outside its advertised range among them, option_ranges.h); record then holds what was
// stored before the failure. A text naming an unknown simulation format, or an empty document file
// name, throws fatal_option_error (options_exception.h), which ends the server.
void parse_option_string(Options& record, const std::string& text);

// The message of an option library error with the user's words inserted as they are, even
// those that look like the library's placeholders ("%value%"). Changes the error's
// substitutions.
std::string option_error_text(boost::program_options::error_with_option_name& error);

// The transfer, clamping and checks after parsing: the options that are not bound to a
// field, and the rules between fields.
void options_from_variables(const boost::program_options::variables_map& variables, Options& record);
