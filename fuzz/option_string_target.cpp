// Fuzz target "option_string": the text of a "setOptions" request parsed into a fresh options
// record, as the session does before it takes a record over.
//
// The splitter's and the option library's errors and OptionsException may leave it; a text
// that would end the server (an unknown simulation format, an empty document name) throws
// fatal_option_error, which ends the input. A record that parsed must keep its probabilities
// within [0, 1].
#include "fuzz/fuzz_target.h"
#include "server/option_string.h"
#include "server/options_exception.h"

#include <boost/program_options/errors.hpp>
#include <boost/token_functions.hpp>

namespace option_string_target {
namespace {

void run(const std::uint8_t* data, std::size_t size)
{
    const std::string text = fuzz::textOf(data, size);
    Options record;
    const bool parsed =
        fuzz::callAllowing<fatal_option_error, boost::program_options::error, boost::escaped_list_error,
                           OptionsException>("parse_option_string", [&] { parse_option_string(record, text); });
    if (parsed) {
        for (double p : {record.alpha, record.beta, record.epsilon, record.lowerDelta, record.upperDelta})
            fuzz::require(p >= 0 && p <= 1, "a probability option outside [0, 1]");
    }
}

const fuzz::Registration registered{"option_string", run};

}  // namespace
}  // namespace option_string_target
