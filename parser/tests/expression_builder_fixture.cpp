// The ExpressionBuilder tests' document, parse helpers and tree printer.
#include "parser/tests/expression_builder_fixture.h"

#include <charconv>

#include "parser/tests/recording_builder.h"

namespace QORL::testing {

namespace {

// Turns what a parse leaves behind into strings the tests can compare with literals, and fills the
// document in which the parsed names are resolved. Each parse helper replaces the builder and runs
// the parser on it; built() then reads that builder's stack and passes a lone entry to tree(),
// which recurses through the operands. Errors gather in the document, not in the builder, so they
// outlive a parse and pile up until somebody clears them, as expectBuilt does before it parses.
std::string nodeName(kind_t kind)
{
    // Kinds not listed take the text of kindName, which is why a call such as abs(x) is expected
    // as "abs(x)" in lower case.
    switch (kind) {
    case UNARY_MINUS: return "UNARY_MINUS";
    case ARRAY: return "ARRAY";
    case POST_INCREMENT: return "POST_INCREMENT";
    case PRE_INCREMENT: return "PRE_INCREMENT";
    case POST_DECREMENT: return "POST_DECREMENT";
    case PRE_DECREMENT: return "PRE_DECREMENT";
    case DOT: return "DOT";
    case INLINE_IF: return "INLINE_IF";
    case COMMA: return "COMMA";
    case DEADLOCK: return "DEADLOCK";
    case CALL: return "CALL";
    case CALL_EXTERNAL: return "CALL_EXTERNAL";
    case PROBA_GE_BOX: return "PROBA_GE_BOX";
    case PROBA_GE_DIAMOND: return "PROBA_GE_DIAMOND";
    case PROBA_ESTIMATE_BOX: return "PROBA_ESTIMATE_BOX";
    case PROBA_ESTIMATE_DIAMOND: return "PROBA_ESTIMATE_DIAMOND";
    case PROBA_COMPARE: return "PROBA_COMPARE";
    case PROBA_EXPECTED: return "PROBA_EXPECTED";
    case SIMULATE: return "SIMULATE";
    case SIMULATE_PRED: return "SIMULATE_PRED";
    case SAVE_STRATEGY: return "SAVE_STRATEGY";
    case LOAD_STRATEGY: return "LOAD_STRATEGY";
    case SCENARIO: return "SCENARIO";
    case SCENARIO_BOUNDS: return "SCENARIO_BOUNDS";
    case MITL_FORMULA: return "MITL_FORMULA";
    case MITL_RELEASE: return "MITL_RELEASE";
    case MITL_UNTIL: return "MITL_UNTIL";
    case MITL_CONJ: return "MITL_CONJ";
    case MITL_DISJ: return "MITL_DISJ";
    case MITL_NEXT: return "MITL_NEXT";
    case MITL_ATOM: return "MITL_ATOM";
    case MITL_EXISTS: return "MITL_EXISTS";
    case MITL_FORALL: return "MITL_FORALL";
    case SPAWN: return "SPAWN";
    case EXIT: return "EXIT";
    case NUMOF: return "NUMOF";
    case FORALL_DYNAMIC: return "FORALL_DYNAMIC";
    case EXISTS_DYNAMIC: return "EXISTS_DYNAMIC";
    case SUM_DYNAMIC: return "SUM_DYNAMIC";
    case FOREACH_DYNAMIC: return "FOREACH_DYNAMIC";
    case PROCESS_VAR_MEMBER: return "PROCESS_VAR_MEMBER";
    default: return kindName(kind);
    }
}

std::string doubleText(double value)
{
    char buffer[64];
    // Without a precision argument to_chars writes the shortest text that reads back as the same
    // value, so 0.5 gives "0.5" and 2.0 gives "2". That form fits easily in 64 characters. No
    // terminator is written, hence the string ends at result.ptr.
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string tree(const expression_t& e)
{
    if (e.empty()) return "<empty>";
    switch (e.getKind()) {
    case IDENTIFIER: return e.getSymbol().empty() ? "<no symbol>" : e.getSymbol().getName();
    // The constant's type picks the format, so a boolean false prints as "false" and stays
    // distinct from the integer 0. A double 2.0 and an integer 2 both print as "2"; a test that
    // must tell them apart has to look at the type.
    case CONSTANT:
        if (e.getType().is(DOUBLE)) return doubleText(e.getDoubleValue());
        if (e.getType().is(BOOL)) return e.getValue() != 0 ? "true" : "false";
        return std::to_string(e.getValue());
    case DEADLOCK: return "deadlock";
    case EXIT: return "EXIT";
    default: break;
    }
    std::string text = nodeName(e.getKind());
    // The field index of a DOT is not an operand and would be lost in the loop below; s.y, the
    // second field, becomes DOT#1(s).
    if (e.getKind() == DOT) text += "#" + std::to_string(e.getIndex());
    text += "(";
    for (std::uint32_t i = 0; i < e.getSize(); ++i) {
        if (i != 0) text += ", ";
        text += tree(e[i]);
    }
    return text + ")";
}

std::string typeTree(const type_t& type)
{
    if (type.empty()) return "<null>";
    std::string text;
    // RANGE and LABEL return at once because their parts are not plain child types: the bounds are
    // expressions held by children 1 and 2, and the label's name belongs to child 0. The other
    // kinds only choose a name here and share the child loop below.
    switch (type.getKind()) {
    case RANGE:
        return "RANGE(" + typeTree(type.get(0)) + ", " + type.get(1).getExpression().toString() + ", " +
               type.get(2).getExpression().toString() + ")";
    case LABEL: return "LABEL<" + type.getLabel(0) + ">(" + typeTree(type.get(0)) + ")";
    case CONSTANT: text = "CONSTANT"; break;
    case URGENT: text = "URGENT"; break;
    case BROADCAST: text = "BROADCAST"; break;
    case META: text = "META"; break;
    case HYBRID: text = "HYBRID"; break;
    case ARRAY: text = "ARRAY"; break;
    case INT: text = "INT"; break;
    case BOOL: text = "BOOL"; break;
    case DOUBLE: text = "DOUBLE"; break;
    case CLOCK: text = "CLOCK"; break;
    case CHANNEL: text = "CHANNEL"; break;
    case STRING: text = "STRING"; break;
    case SCALAR: text = "SCALAR"; break;
    case VOID_TYPE: text = "VOID"; break;
    case STRUCT: text = "STRUCT"; break;
    // The number keeps two unnamed kinds distinguishable in a failure message.
    default: text = "type" + std::to_string(static_cast<int>(type.getKind())); break;
    }
    // A type without children prints bare, as INT rather than INT().
    if (type.getSize() == 0) return text;
    text += "(";
    for (std::uint32_t i = 0; i < type.getSize(); ++i) {
        if (i != 0) text += ", ";
        if (!type.getLabel(i).empty()) text += type.getLabel(i) + ":";
        text += typeTree(type.get(i));
    }
    return text + ")";
}

std::string errorTexts(const Document& document)
{
    std::string text;
    for (const QORL::error_t& error : document.errors) {
        if (!text.empty()) text += " | ";
        text += error.message;
    }
    return text;
}

// Globals are numbered in the order of these calls, and some tests fetch them by that index, so a
// new declaration goes after the existing ones in a SetUp.
symbol_t ExpressionBuilderTest::declare(const std::string& name, type_t type, expression_t init)
{
    return document.addVariable(document.globals, std::move(type), name, std::move(init), position_t())->uid;
}

symbol_t ExpressionBuilderTest::declareInt(const std::string& name)
{
    type_t type = type_t::createRange(type_t::createPrimitive(INT), expression_t::createConstant(-32768, {}),
                                      expression_t::createConstant(32767, {}));
    return declare(name, type);
}

symbol_t ExpressionBuilderTest::declareFunction(const std::string& name, std::uint32_t parameters)
{
    // Every parameter has the same INT type; two parameters get the labels p0 and p1.
    std::vector<type_t> types(parameters, type_t::createPrimitive(INT));
    std::vector<std::string> labels;
    for (std::uint32_t i = 0; i < parameters; ++i) labels.push_back("p" + std::to_string(i));
    function_t* function = nullptr;
    // The new function comes back through the last argument.
    document.globals.addFunction(type_t::createFunction(type_t::createPrimitive(INT), types, labels), name,
                                 position_t(), function);
    return function->uid;
}

void ExpressionBuilderTest::declareTypedef(const std::string& name, type_t type)
{
    // A type name has no variable behind it, so its symbol goes straight into the global frame
    // with a null data pointer.
    document.globals.frame.addSymbol(name, type_t::createTypeDef(name, type), position_t(), nullptr);
}

int ExpressionBuilderTest::parse(const std::string& text, FragmentKind kind)
{
    // A new builder starts with its own stacks and scopes, so nothing left by an earlier text can
    // affect this one. The old builder is destroyed here; copy what you still need from its stack
    // first.
    builder = std::make_unique<TestExpressionBuilder>(document);
    return parseModelFragment(text.c_str(), builder.get(), true, kind, "");
}

// The builder's property() moves each finished query from the stack to its properties, so read the
// results there and not through built().
int ExpressionBuilderTest::parseQueries(const std::string& text)
{
    builder = std::make_unique<TestExpressionBuilder>(document);
    return parseQueryText(text.c_str(), builder.get(), "");
}

std::string ExpressionBuilderTest::built()
{
    ExprStack& stack = builder->exprStack();
    if (stack.size() == 0) return "";
    // Leftover operands are reported instead of hidden: get(0) is the top entry and would look
    // right even with others beneath it.
    if (stack.size() > 1) return "<" + std::to_string(stack.size()) + " entries>";
    return tree(stack.get(0));
}

void ExpressionBuilderTest::expectBuilt(const BuiltCase& c)
{
    document.errors.clear();
    // The parse comes first because both checks below read what it leaves. EXPECT rather than
    // ASSERT lets a caller's remaining cases run after a failure.
    EXPECT_EQ(parse(c.text), 0) << c.text;
    EXPECT_EQ(built(), c.tree) << c.text;
    EXPECT_EQ(errorTexts(document), c.errors) << c.text;
}

}  // namespace QORL::testing
