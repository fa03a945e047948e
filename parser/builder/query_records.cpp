// The options and queries of an XML model: model options, and per query its formula text,
// comment, options and expected result. Formulas are stored as text; whoever runs a query
// parses it. Text arguments may be null, meaning that the attribute is absent.
#include <cstring>
#include <utility>

#include "modeldoc/type_exception.h"
#include "parser/builder/document_builder.h"

namespace QORL {

namespace {

constexpr const char* OPTION_WITHOUT_KEY = "options tag found without attribute 'key'";
constexpr const char* RESOURCE_WITHOUT_NAME = "missing name of resource in expectation";
constexpr const char* RESOURCE_WITHOUT_VALUE = "missing value of resource in expectation";

bool equals(const char* text, const char* expected)
{
    return std::strcmp(text, expected) == 0;
}

/// 3 for a missing type or "value", 1 "probability", 0 "symbolic", 2 any other text.
std::int32_t valueTypeCode(const char* type)
{
    if (type == nullptr || equals(type, "value")) return 3;
    if (equals(type, "probability")) return 1;
    if (equals(type, "symbolic")) return 0;
    return 2;
}

/// 0 "success", 1 "failure", 2 "maybe_true", 3 "maybe_false", 4 anything else or missing.
std::int32_t statusCode(const char* outcome)
{
    if (outcome == nullptr) return 4;
    if (equals(outcome, "success")) return 0;
    if (equals(outcome, "failure")) return 1;
    if (equals(outcome, "maybe_true")) return 2;
    if (equals(outcome, "maybe_false")) return 3;
    return 4;
}

}  // namespace

void DocumentBuilder::modelOption(const char* key, const char* value)
{
    if (key == nullptr) {
        reportError(TypeException(OPTION_WITHOUT_KEY));
        return;
    }
    document.getModelOptions().push_back(option_t{key, value != nullptr ? value : ""});
}

void DocumentBuilder::queryBegin()
{
    currentQuery = std::make_unique<query_t>();
}

void DocumentBuilder::queryFormula(const char* formula, const char* location)
{
    if (currentQuery == nullptr) return;
    if (formula != nullptr) currentQuery->formula = formula;
    if (location != nullptr) currentQuery->location = location;
}

void DocumentBuilder::queryComment(const char* comment)
{
    if (currentQuery != nullptr && comment != nullptr) currentQuery->comment = comment;
}

void DocumentBuilder::queryOption(const char* key, const char* value)
{
    if (key == nullptr) {
        reportError(TypeException(OPTION_WITHOUT_KEY));
        return;
    }
    if (currentQuery != nullptr) currentQuery->options.push_back(option_t{key, value != nullptr ? value : ""});
}

void DocumentBuilder::expectationBegin()
{
    currentExpectation = std::make_unique<expectation_t>();
}

void DocumentBuilder::expectationValue(const char* outcome, const char* type, const char* value)
{
    if (currentExpectation == nullptr) return;
    currentExpectation->status = statusCode(outcome);
    currentExpectation->valueType = valueTypeCode(type);
    // Without a value attribute the expectation keeps no value text.
    currentExpectation->value = value != nullptr ? value : "";
}

void DocumentBuilder::expectResource(const char* name, const char* value, const char* unit)
{
    if (name == nullptr) {
        reportError(TypeException(RESOURCE_WITHOUT_NAME));
        return;
    }
    if (value == nullptr) {
        reportError(TypeException(RESOURCE_WITHOUT_VALUE));
        return;
    }
    if (currentExpectation == nullptr) return;
    resource_t resource{name, value, std::nullopt};
    if (unit != nullptr) resource.unit = unit;
    currentExpectation->resources.push_back(std::move(resource));
}

void DocumentBuilder::expectationEnd()
{
    if (currentExpectation == nullptr) return;
    if (currentQuery != nullptr) currentQuery->expectation = std::move(*currentExpectation);
    currentExpectation.reset();
}

void DocumentBuilder::queryResultsBegin() {}

void DocumentBuilder::queryResultsEnd() {}

void DocumentBuilder::queryEnd()
{
    if (currentQuery == nullptr) return;
    document.addQuery(std::move(*currentQuery));
    currentQuery.reset();
}

}  // namespace QORL
