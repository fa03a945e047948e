// Model text of statements, as the function printer writes bodies and the observer
// composition parses them again.
//
// Layout: loops, if and switch end in "}" without a line feed; the block that holds them adds
// it. A block prints no braces: the statement holding it does. The for and iteration loops put
// both braces at the start of their lines; while, if and switch put the indent before them.
//
// So that the text parses back to the same scopes, a block writes the declarations of its own
// scope before its statements (inside the braces of the loop or if it is the body of), a block
// nested directly in a block is braced when it declares anything, and an iteration loop writes
// the iterated type in its header (its variable is declared there, not among the locals).
#include <string>
#include <typeinfo>

#include "modeldoc/internal/declaration_text.h"
#include "modeldoc/statement.h"
#include "modeldoc/type.h"

namespace QORL {

namespace {

std::string text(const expression_t& e)
{
    return e.toSourceString();
}

std::string deeper(const std::string& indent)
{
    return indent + "\t";
}

/// A nested statement's text; empty for a missing one (an iteration loop not yet complete).
std::string nestedText(const statement_ptr& statement, const std::string& indent)
{
    return statement ? statement->toString(indent) : std::string();
}

}  // namespace

std::string EmptyStatement::toString(const std::string&) const
{
    return std::string();
}

std::string ExprStatement::toString(const std::string& indent) const
{
    return indent + text(expr) + ";";
}

std::string AssertStatement::toString(const std::string& indent) const
{
    return indent + "assert(" + text(expr) + ");";
}

std::string ReturnStatement::toString(const std::string& indent) const
{
    return indent + "return " + text(expr) + ";";
}

std::string BreakStatement::toString(const std::string& indent) const
{
    return indent + "break;";
}

std::string ContinueStatement::toString(const std::string& indent) const
{
    return indent + "continue;";
}

std::string BlockStatement::statementsText(const std::string& indent) const
{
    std::string result;
    for (const statement_ptr& statement : statements) {
        const auto* nested = dynamic_cast<const BlockStatement*>(statement.get());
        if (nested != nullptr && typeid(*nested) == typeid(BlockStatement) &&
            !internal::scopeDeclarationsText(nested->frame, indent).empty()) {
            result += indent + "{\n" + nested->toString(deeper(indent)) + indent + "}";
        } else {
            result += statement->toString(indent);
        }
        result += '\n';
    }
    return result;
}

std::string BlockStatement::toString(const std::string& indent) const
{
    return internal::scopeDeclarationsText(frame, indent) + statementsText(indent);
}

std::string ForStatement::toString(const std::string& indent) const
{
    return indent + "for (" + text(init) + "; " + text(cond) + "; " + text(step) + ")\n{\n" +
           nestedText(body, deeper(indent)) + "}";
}

std::string IterationStatement::toString(const std::string& indent) const
{
    std::string name = symbol.empty() ? std::string() : symbol.getName();
    return indent + "for (" + name + " : " + internal::boundTypeText(symbol) + ")\n{\n" +
           nestedText(body, deeper(indent)) + "}";
}

std::string WhileStatement::toString(const std::string& indent) const
{
    return indent + "while(" + text(cond) + ")\n" + indent + "{\n" + nestedText(body, deeper(indent)) + indent + "}";
}

std::string DoWhileStatement::toString(const std::string& indent) const
{
    // The condition follows the closing brace on the same line, as the grammar reads it back.
    return indent + "do {\n" + nestedText(body, deeper(indent)) + indent + "} while(" + text(cond) + ");";
}

std::string IfStatement::toString(const std::string& indent) const
{
    std::string result = indent + "if (" + text(cond) + ")\n" + indent + "{\n" +
                         nestedText(thenStatement, deeper(indent)) + indent + "}";
    if (elseStatement) result += "else {\n" + elseStatement->toString(deeper(indent)) + indent + "}";
    return result;
}

std::string SwitchStatement::toString(const std::string& indent) const
{
    return indent + "switch(" + text(cond) + ")\n" + indent + "{\n" + statementsText(deeper(indent)) + indent + "}";
}

std::string CaseStatement::toString(const std::string& indent) const
{
    return indent + "case " + text(cond) + ":\n" + statementsText(deeper(indent));
}

}  // namespace QORL
