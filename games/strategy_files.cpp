// Strategy files of the game checker: a saveStrategy query writes a named strategy to a
// file, a loadStrategy query reads one through the reader that learning/ installs in the
// engine hooks. Paths are string constants of the document; a query holds the constant's
// index as its first compiled pair. Every strategy, game or learned, is saved through
// base::saveFile: a failed save leaves the user's file as it was, and a named pipe without
// a reader is an error at once.
#include "games/zarn_model_checker.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/file_output.h"
#include "games/engine_hooks.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "modeldoc/document.h"
#include "modeldoc/kind.h"
#include "pipeline/abstract_job.h"
#include "pipeline/errors.h"
#include "pipeline/strategy_interface.h"

namespace zarn {

namespace {

constexpr const char* NO_STRATEGY_TO_WRITE = "No strategy to write to ";
constexpr const char* FAILED_TO_WRITE = "Failed to write to file ";
constexpr const char* FAILED_TO_OPEN = "Failed to open file ";
constexpr const char* FAILED_TO_READ = "Failed to read strategy file ";
constexpr const char* NOT_REGULAR = ": not a regular file";
constexpr const char* COULD_NOT_MATCH = "Could not match ";
constexpr const char* WITH_AN_ACTION_OF = " with an action of the strategy file ";
constexpr const char* NO_FEATURE_MAPPING = "Current implementation of strategy load expects a feature-mapping";
constexpr const char* NO_STRATEGY_READER = "Reading strategy files is not available yet.";
constexpr const char* PATH_NOT_CONSTANT = "The file of a strategy query must be named by a constant string.";

// Pairs of a loadStrategy query: the path, the two variable lists, then their elements.
constexpr std::size_t STATE_LIST = 1;
constexpr std::size_t POINT_LIST = 2;
constexpr std::size_t FIRST_VARIABLE = 3;

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// The error of a failed stream: errno as the system left it; a failure that set none is
// reported as an I/O error rather than as success.
[[noreturn]] void throwFileError(const char* text, const std::string& path)
{
    const int code = errno != 0 ? errno : EIO;
    throw std::system_error(code, std::system_category(), text + quoted(path));
}

bool isList(const QORL::expression_t& x)
{
    return x.getType().getKind() == QORL::LIST;
}

// A strategy is read whole, so only a regular file (or a link to one) is read: a directory
// fails half-way with a library's text, a device such as /dev/zero or a pipe never ends.
// A path that does not exist is left to the opening, which names its error.
void refuseIrregular(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return;
    if (std::filesystem::is_directory(status)) {
        throw std::system_error(EISDIR, std::system_category(), FAILED_TO_OPEN + quoted(path));
    }
    throw std::runtime_error(FAILED_TO_OPEN + quoted(path) + NOT_REGULAR);
}

}  // namespace

std::string ZarnModelChecker::strategyPath(const AbstractJob& target)
{
    // The global context has no state to read variables from.
    const std::shared_ptr<Expression> name = target.getCompiled(0);
    if (!name->isConstant()) throw pipeline::QueryError(PATH_NOT_CONSTANT);
    const int32_t index = name->evaluate(globalEvaluationContext);
    const std::vector<std::string>& strings = document.strings;
    if (index < 0 || static_cast<std::size_t>(index) >= strings.size()) {
        throw Bug("No string constant " + std::to_string(index) + " for the strategy file");
    }
    return strings[static_cast<std::size_t>(index)];
}

bool ZarnModelChecker::writeStrategy(const std::string& path,
                                     const std::shared_ptr<pipeline::StrategyInterface>& strategy)
{
    if (strategy == nullptr) throw Bug(NO_STRATEGY_TO_WRITE + quoted(path));
    // The whole text first: the file is replaced only by a complete strategy.
    std::ostringstream text;
    strategy->write(text);
    base::saveFile(path, text.view(), FAILED_TO_WRITE + quoted(path));
    return true;
}

bool ZarnModelChecker::loadStrategy(const AbstractJob& target)
{
    loadWarning.clear();
    const std::string path = strategyPath(target);
    refuseIrregular(path);
    errno = 0;
    std::ifstream in(path);
    if (!in) throwFileError(FAILED_TO_OPEN, path);
    if (!isList(target.getFormula(STATE_LIST)) || !isList(target.getFormula(POINT_LIST))) {
        throw Bug(NO_FEATURE_MAPPING);
    }

    std::vector<std::shared_ptr<Expression>> stateExpressions;
    std::vector<std::shared_ptr<Expression>> pointExpressions;
    std::vector<std::string> stateNames;
    std::vector<std::string> pointNames;
    const std::size_t states = target.getFormula(STATE_LIST).getSize();
    const std::size_t points = target.getFormula(POINT_LIST).getSize();
    for (std::size_t i = FIRST_VARIABLE; i < FIRST_VARIABLE + states + points; ++i) {
        const bool state = i < FIRST_VARIABLE + states;
        (state ? stateExpressions : pointExpressions).push_back(target.getCompiled(i));
        (state ? stateNames : pointNames).push_back(target.getFormula(i).toString());
    }

    const StrategyLoader& read = engineHooks().strategyLoader;
    if (!read) throw pipeline::QueryError(NO_STRATEGY_READER);
    std::shared_ptr<pipeline::StrategyInterface> loaded;
    std::vector<std::string> unmatched;
    try {
        loaded = read(system.get(), in, stateExpressions, pointExpressions, stateNames, pointNames, unmatched);
    } catch (const std::runtime_error& e) {
        // The reader knows the text, not where it came from.
        throw std::runtime_error(FAILED_TO_READ + quoted(path) + ": " + e.what());
    }
    // Loading goes on without the actions of those edges; the client is told which.
    for (const std::string& edge : unmatched) {
        loadWarning += COULD_NOT_MATCH + quoted(edge) + WITH_AN_ACTION_OF + quoted(path) + ".\n";
    }
    lastStrategy = std::move(loaded);
    return lastStrategy != nullptr;
}

}  // namespace zarn
