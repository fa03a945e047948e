// Functions and their statements.
//
// A function's parameters and its top-level locals share one scope, the body's; every block
// and every ranged for loop opens a scope of its own. Each statement is appended to the current
// block when it is finished; a compound statement takes its sub-statements back off the end of
// that block (last first) and is appended in their place. for, while, do and if open no scope.
#include <utility>
#include <vector>

#include "modeldoc/type_exception.h"
#include "parser/builder/statement_builder.h"

namespace QORL {

namespace {

constexpr const char* RETURN_EXPECTED = "$Return_statement_expected";
constexpr const char* RECURSION = "$Recursion_is_not_allowed";
constexpr const char* RETURN_OUTSIDE_FUNCTION = "$Cannot_return_outside_of_function_declaration";
constexpr const char* RETURN_VALUE_IN_VOID = "$return_with_a_value_in_function_returning_void";
constexpr const char* RETURN_NO_VALUE_IN_NON_VOID = "$return_with_no_value_in_function_returning_non-void";

/// The declared return type of a function record.
type_t returnTypeOf(const function_t& function)
{
    return function.uid.getType().get(0);
}

}  // namespace

// ---- Function declarations ----

void StatementBuilder::declFuncBegin(const char* name)
{
    if (currentFun != nullptr) abandonFunction();
    type_t result = popType();

    std::vector<type_t> types;
    std::vector<std::string> labels;
    for (const symbol_t& parameter : params) {
        types.push_back(parameter.getType());
        labels.push_back(parameter.getName());
    }
    type_t type = type_t::createFunction(result, types, labels, position);
    const bool fresh = addFunction(std::move(type), name, position_t::unknown());
    if (!fresh) reportError(errDuplicateDefinition(name));

    const std::size_t depth = frames.size();
    frame_t scope = pushChildFrame();
    params.moveTo(scope);
    openBody(std::make_unique<BlockStatement>(scope), depth);
}

void StatementBuilder::openBody(std::unique_ptr<BlockStatement> body, std::size_t frameDepth)
{
    BlockStatement* block = body.get();
    currentFun->body = block_ptr_t(std::move(body));
    blocks.clear();
    blocks.push_back(OpenBlock{block, nullptr, frameDepth});
}

void StatementBuilder::declFuncEnd()
{
    if (currentFun == nullptr || blocks.empty()) return;  // the function's begin failed
    // Blocks that a syntax error left open are dropped; their scopes go with the body's, so that
    // no stale scope stays on the stack after the function.
    const std::size_t depth = blocks.front().frameDepth;
    blocks.resize(1);
    if (!returnTypeOf(*currentFun).is(VOID_TYPE) && !blocks.front().block->returns())
        reportError(TypeException(RETURN_EXPECTED));
    blocks.clear();
    while (frames.size() > depth && frames.size() > 1) popFrame();
    currentFun = nullptr;
}

void StatementBuilder::abandonFunction()
{
    // The unfinished body stays with its record; the blocks above it are deleted, and so are the
    // scopes the function opened, so that later declarations neither land in the dead function nor
    // resolve names in it.
    if (!blocks.empty()) {
        const std::size_t depth = blocks.front().frameDepth;
        while (frames.size() > depth && frames.size() > 1) popFrame();
    }
    blocks.clear();
    currentFun = nullptr;
}

void StatementBuilder::exprCallBegin()
{
    ExpressionBuilder::exprCallBegin();
    if (currentFun != nullptr && !fragments.empty() && !fragments.get(0).empty() &&
        fragments.get(0).getSymbol() == currentFun->uid)
        reportError(TypeException(RECURSION));
}

// ---- Blocks ----

void StatementBuilder::statementBlockBegin()
{
    currentBlock();  // a block only opens inside a function body
    const std::size_t depth = frames.size();
    frame_t scope = pushChildFrame();
    auto block = std::make_unique<BlockStatement>(scope);
    BlockStatement* raw = block.get();
    blocks.push_back(OpenBlock{raw, std::move(block), depth});
}

void StatementBuilder::statementBlockEnd()
{
    if (blocks.size() < 2) throw TypeException("Block end without a block");
    OpenBlock closing = std::move(blocks.back());
    blocks.pop_back();
    blocks.back().block->push(std::move(closing.owned));
    popFrame();
}

// ---- Simple statements ----

void StatementBuilder::emptyStatement()
{
    appendStatement(std::make_unique<EmptyStatement>());
}

void StatementBuilder::exprStatement()
{
    currentBlock();
    appendStatement(std::make_unique<ExprStatement>(popExpression()));
}

void StatementBuilder::assertStatement()
{
    currentBlock();
    appendStatement(std::make_unique<AssertStatement>(popExpression()));
}

void StatementBuilder::returnStatement(bool hasValue)
{
    if (currentFun == nullptr) {
        if (hasValue) fragments.pop();
        reportError(TypeException(RETURN_OUTSIDE_FUNCTION));
        return;
    }
    currentBlock();
    const bool returnsVoid = returnTypeOf(*currentFun).is(VOID_TYPE);
    if (hasValue && returnsVoid) reportError(TypeException(RETURN_VALUE_IN_VOID));
    if (!hasValue && !returnsVoid) reportError(TypeException(RETURN_NO_VALUE_IN_NON_VOID));
    appendStatement(std::make_unique<ReturnStatement>(hasValue ? popExpression() : expression_t()));
}

// ---- Loops ----

void StatementBuilder::forBegin() {}

void StatementBuilder::forEnd()
{
    fragments.require(3);
    statement_ptr body = takeStatement();
    expression_t init = fragments.get(2);
    expression_t condition = fragments.get(1);
    expression_t step = fragments.get(0);
    fragments.pop(3);
    appendStatement(
        std::make_unique<ForStatement>(std::move(init), std::move(condition), std::move(step), std::move(body)));
}

void StatementBuilder::iterationBegin(const char* name)
{
    currentBlock();
    type_t type = popType();
    if (!type.is(CONSTANT)) type = type.createPrefix(CONSTANT, position_t::unknown());
    frame_t scope = pushChildFrame();
    variable_t* variable = addVariable(std::move(type), name, expression_t(), position_t::unknown());
    appendStatement(std::make_unique<IterationStatement>(scope, variable->uid));
}

void StatementBuilder::iterationEnd(const char* /*name*/)
{
    statement_ptr body = takeStatement();
    BlockStatement& block = currentBlock();
    if (!block.statements.empty()) {
        if (auto* loop = dynamic_cast<IterationStatement*>(block.back())) loop->body = std::move(body);
    }
    popFrame();
}

void StatementBuilder::whileBegin() {}

void StatementBuilder::whileEnd()
{
    fragments.require(1);
    statement_ptr body = takeStatement();
    appendStatement(std::make_unique<WhileStatement>(popExpression(), std::move(body)));
}

void StatementBuilder::doWhileBegin() {}

void StatementBuilder::doWhileEnd()
{
    fragments.require(1);
    statement_ptr body = takeStatement();
    appendStatement(std::make_unique<DoWhileStatement>(std::move(body), popExpression()));
}

// ---- Conditionals ----

void StatementBuilder::ifBegin() {}

void StatementBuilder::ifCondition() {}

void StatementBuilder::ifThen() {}

void StatementBuilder::ifThenElse(bool hasElse)
{
    fragments.require(1);
    requireStatements(hasElse ? 2 : 1);
    statement_ptr elseStatement = hasElse ? takeStatement() : nullptr;
    statement_ptr thenStatement = takeStatement();
    appendStatement(std::make_unique<IfStatement>(popExpression(), std::move(thenStatement), std::move(elseStatement)));
}

}  // namespace QORL
