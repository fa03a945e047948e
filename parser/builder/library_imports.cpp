// Import declarations: loading a native library and declaring the functions taken from it.
//
// A library is searched on every search path in order (the empty path first, which leaves the
// name to the dynamic loader's own search, then the working directory, then the configured
// paths); the first that opens wins and the document keeps it open. An external function is
// declared like a model function whose body is an ExternalBlockStatement holding the address
// found in the most recently loaded library (null when it was not found).
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/shared_library.h"
#include "modeldoc/type_exception.h"
#include "parser/builder/statement_builder.h"

namespace QORL {

namespace {

// Unlike the builder's other messages, this key has no leading "$".
constexpr const char* EMPTY_LIBRARY_PATH = "Cannot_load_empty_library_path";

}  // namespace

void StatementBuilder::dynamicLoad(const char* libraryLiteral)
{
    const std::string literal = libraryLiteral != nullptr ? libraryLiteral : "";
    if (literal.size() < 3) {
        reportError(TypeException(EMPTY_LIBRARY_PATH));
        return;
    }
    const std::string name = literal.substr(1, literal.size() - 2);

    std::vector<std::string> failures;
    for (const std::filesystem::path& directory : libpaths) {
        const std::string candidate = (directory / name).string();
        try {
            document.addLibrary(SharedLibrary(candidate.c_str()));
            return;
        } catch (const std::runtime_error& failure) {
            failures.emplace_back(failure.what());
        }
    }
    for (const std::string& failure : failures) reportError(TypeException(failure));
}

void StatementBuilder::declExternalFunc(const char* librarySymbol, const char* declaredName)
{
    type_t result = popType();
    std::vector<type_t> types;
    std::vector<std::string> labels;
    for (const symbol_t& parameter : params) {
        types.push_back(parameter.getType());
        labels.push_back(parameter.getName());
    }

    void* address = nullptr;
    try {
        address = document.lastLibrary().lookup(librarySymbol);
    } catch (const std::runtime_error& failure) {
        reportError(TypeException(failure.what()));
    }

    const bool returnsValue = !result.is(VOID_TYPE);
    type_t type = type_t::createExternalFunction(result, types, labels, position);
    if (!addFunction(std::move(type), declaredName, position_t::unknown()))
        reportError(errDuplicateDefinition(declaredName));

    const std::size_t depth = frames.size();
    frame_t scope = pushChildFrame();
    params.moveTo(scope);
    openBody(std::make_unique<ExternalBlockStatement>(scope, address, returnsValue), depth);
    declFuncEnd();
}

}  // namespace QORL
