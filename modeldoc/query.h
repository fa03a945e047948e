// Queries kept with a model, with their options and expected results, and model options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QORL {

/// A model option or a query option.
struct option_t
{
    std::string name;
    std::string value;
};

/// A resource bound of an expected result.
struct resource_t
{
    std::string name;
    std::string value;
    std::optional<std::string> unit;  ///< absent when the model gives none
};

/// The expected result of a query, as the XML attributes give it.
struct expectation_t
{
    /// 0 "symbolic", 1 "probability", 3 "value" or no type, 2 any other text.
    std::int32_t valueType = 0;
    /// 0 "success", 1 "failure", 2 "maybe_true", 3 "maybe_false", 4 any other text or none.
    std::int32_t status = 0;
    std::string value;
    std::vector<resource_t> resources;
};

/// One query of the model file.
struct query_t
{
    std::string formula;  ///< the query text
    std::string comment;
    std::vector<option_t> options;  ///< in document order
    expectation_t expectation;
    std::string location;  ///< document path of the formula, to point errors into the model
};

}  // namespace QORL
