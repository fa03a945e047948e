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

/// The working directory, or the empty path when it cannot be read (a removed directory): the
/// loader's own search then stands in for it.
std::filesystem::path workingDirectory()
{
    std::error_code failure;
    std::filesystem::path directory = std::filesystem::current_path(failure);
    return failure ? std::filesystem::path() : directory;
}

}  // namespace

StatementBuilder::StatementBuilder(Document& doc, std::vector<std::filesystem::path> libraryPaths)
    : ExpressionBuilder(doc), params(frame_t::createFrame()), libpaths(std::move(libraryPaths))
{
    libpaths.insert(libpaths.begin(), workingDirectory());
    libpaths.insert(libpaths.begin(), std::filesystem::path());
}

// Blocks the stack owns are deleted with it; a body stays with its function record.
StatementBuilder::~StatementBuilder() = default;

// ---- Restricted symbols ----

void StatementBuilder::collectRestricted(std::set<symbol_t>& restricted, const type_t& type)
{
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

frame_t StatementBuilder::pushChildFrame()
{
    frame_t frame = frame_t::createChildFrame(frames.back());
    pushFrame(frame);
    return frame;
}

BlockStatement& StatementBuilder::currentBlock()
{
    if (blocks.empty()) throw TypeException(NO_OPEN_BLOCK);
    return *blocks.back().block;
}

void StatementBuilder::appendStatement(statement_ptr statement)
{
    currentBlock().push(std::move(statement));
}

void StatementBuilder::requireStatements(std::size_t n)
{
    if (currentBlock().statements.size() < n) throw TypeException(STATEMENT_UNDERFLOW);
}

statement_ptr StatementBuilder::takeStatement()
{
    requireStatements(1);
    return currentBlock().pop();
}

expression_t StatementBuilder::popExpression()
{
    expression_t top = fragments.get(0);
    fragments.pop();
    return top;
}

}  // namespace QORL
