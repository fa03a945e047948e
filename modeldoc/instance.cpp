// Binding the arguments of an instance.
#include "modeldoc/instance.h"

#include <stdexcept>
#include <utility>

namespace QORL {

void instance_t::addParameters(instance_t& source, frame_t frame, const std::vector<expression_t>& args)
{
    // The builder checks the number of arguments first; binding past the source's parameters
    // would read a symbol that does not exist.
    if (args.size() > (source.parameters.empty() ? 0u : source.parameters.getSize()))
        throw std::logic_error("More arguments than parameters in an instantiation");
    // Copies first: source may be this record.
    frame_t sourceParameters = source.parameters;
    std::map<symbol_t, expression_t> sourceMapping = source.mapping;
    template_t* sourceTemplate = source.templ;

    unbound = frame.getSize();
    parameters = std::move(frame);
    if (!sourceParameters.empty()) parameters.addAll(sourceParameters);
    mapping = std::move(sourceMapping);
    templ = sourceTemplate;
    arguments = args.size();
    for (std::size_t i = 0; i < args.size(); ++i) mapping[sourceParameters[static_cast<std::int32_t>(i)]] = args[i];
}

}  // namespace QORL
