// The numeric options of the parameter sets that "getOptionsInfo" advertises, each with the
// range a client offers for it. The same table checks option strings, so a value the client
// would not offer is refused when the string is parsed, not taken.
#pragma once

#include "base/options.h"

#include <boost/program_options/variables_map.hpp>

#include <cstdint>
#include <variant>
#include <vector>

struct numeric_option
{
    const char* name;       // as in an option string, "--alpha"
    const char* display;    // the client's display key
    const char* range_min;  // the bounds as advertised, both included
    const char* range_max;
    // The record field; its type makes the parameter an integer or a decimal.
    std::variant<uint64_t Options::*, uint32_t Options::*, int32_t Options::*, double Options::*> field;
    // A count held signed but advertised unsigned.
    bool shown_unsigned = false;
    // The advertised maximum is a limit the value must stay below (--alpha 1 leaves a
    // confidence interval no room).
    bool below_max = false;
};

enum class parameter_set { learning, statistical, randomized };

// The numeric parameters of one set, in the order they are advertised.
const std::vector<numeric_option>& numeric_options(parameter_set set);

// Throws OptionsException for the first given option whose value lies outside its range
// (NaN lies in none); an integer option read as a decimal is judged after rounding.
void check_numeric_ranges(const boost::program_options::variables_map& variables);
