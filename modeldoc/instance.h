// Instances: a template with some or all of its parameters bound. Also the first part of a
// template record, of a process record and of a chart's instance line.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/symbol.h"

namespace QORL {

struct template_t;

struct instance_t
{
    symbol_t uid;                              ///< the instance's symbol in the global frame
    frame_t parameters;                        ///< the free parameters of this instance, then those of its source
    std::map<symbol_t, expression_t> mapping;  ///< the argument bound to each bound parameter
    std::uint64_t arguments = 0;               ///< number of arguments bound by this instantiation
    std::uint64_t unbound = 0;                 ///< number of free parameters (the leading symbols of parameters)
    template_t* templ = nullptr;               ///< the template at the root of the chain (a template: itself)
    /// Symbols that must not become free process parameters (used in array sizes or selects).
    std::set<symbol_t> restricted;

    /// Makes this record an instance of source: the given frame holds the new free parameters
    /// and receives the source's parameters after them; argument i is bound to the source's
    /// parameter i, on top of the source's own bindings. Throws std::logic_error when there are
    /// more arguments than the source has parameters.
    void addParameters(instance_t& source, frame_t parameters, const std::vector<expression_t>& arguments);
};

}  // namespace QORL
