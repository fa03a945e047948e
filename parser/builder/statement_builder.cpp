// StatementBuilder's own state: construction, the library search order, the restricted-symbol
// closure and the helpers of the statement stack.
#include "parser/builder/statement_builder.h"

#include <system_error>
#include <utility>

#include "modeldoc/type_exception.h"

namespace QORL {

namespace {

constexpr const char* NO_OPEN_BLOCK = "Statement outside of a function body";
constexpr const char* STATEMENT_UNDERFLOW = "Statement stack underflow";

/// Whether the symbol's user data is a variable record: functions, instances, processes,
/// locations, branchpoints and instance lines carry records of other kinds.
bool designatesVariable(const symbol_t& symbol) {
    if (symbol.getData() == nullptr) return false;
    const type_t type = symbol.getType();
    for (kind_t kind : {FUNCTION, EXTERNAL_FUNCTION, INSTANCE, LSC_INSTANCE, PROCESS, PROCESS_SET, LOCATION,
                        BRANCHPOINT, INSTANCE_LINE, TYPEDEF}) {
        if (type.is(kind)) return false;
    }
    return true;
}

/// The working directory, or the empty path when it cannot be read (a removed directory): the
/// loader's own search then stands in for it.
std::filesystem::path workingDirectory() {
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    return failure ? std::filesystem::path() : directory;
}

}  // namespace

StatementBuilder::StatementBuilder(Document& doc, std::vector<std::filesystem::path> libraryPaths)
    : ExpressionBuilder(doc), params(frame_t::createFrame()), libpaths(std::move(libraryPaths)) {
    libpaths.insert(libpaths.begin(), workingDirectory());
    libpaths.insert(libpaths.begin(), std::filesystem::path());
}

// Blocks the stack owns are deleted with it; a body stays with its function record.
StatementBuilder::~StatementBuilder() = default;

// ---- Restricted symbols ----

void StatementBuilder::collectRestricted(std::set<symbol_t>& restricted, const expression_t& expression) {
    if (expression.empty()) return;
    std::set<symbol_t> work;
    expression.collectReadSymbols(work, false);
    while (!work.empty()) {
        const symbol_t symbol = *work.begin();
        work.erase(work.begin());
        if (symbol.empty() || !restricted.insert(symbol).second) continue;
        if (designatesVariable(symbol)) {
            const auto* variable = static_cast<const variable_t*>(symbol.getData());
            if (!variable->init.empty()) variable->init.collectReadSymbols(work, false);
        }
    }
}

void StatementBuilder::collectRestricted(std::set<symbol_t>& restricted, const type_t& type) {
    // Types nest shallowly (one level per dimension or field), unlike expressions.
    if (type.empty()) return;
    if (type.getKind() == RANGE) {
        const auto [lower, upper] = type.getRange();
        collectRestricted(restricted, lower);
        collectRestricted(restricted, upper);
        collectRestricted(restricted, type.get(0));
        return;
    }
    for (std::uint32_t i = 0; i < type.getSize(); ++i) collectRestricted(restricted, type.get(i));
}

// ---- Helpers ----

frame_t StatementBuilder::pushChildFrame() {
    frame_t frame = frame_t::createChildFrame(frames.back());
    pushFrame(frame);
    return frame;
}

BlockStatement& StatementBuilder::currentBlock() {
    if (blocks.empty()) throw TypeException(NO_OPEN_BLOCK);
    return *blocks.back().block;
}

void StatementBuilder::appendStatement(statement_ptr statement) { currentBlock().push(std::move(statement)); }

void StatementBuilder::requireStatements(std::size_t n) {
    if (currentBlock().statements.size() < n) throw TypeException(STATEMENT_UNDERFLOW);
}

statement_ptr StatementBuilder::takeStatement() {
    requireStatements(1);
    return currentBlock().pop();
}

expression_t StatementBuilder::popExpression() {
    expression_t top = fragments.get(0);
    fragments.pop();
    return top;
}

}  // namespace QORL
