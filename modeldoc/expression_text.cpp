// Expression text: the model text of every expression kind. The precedences and the fixed
// forms with their texts (infix, prefix and postfix operators, query headings, built-in calls)
// are columns of the kind list (kind_list.def); the other kinds are written by one function
// per family.
//
// The writer runs on an explicit stack of pending pieces, so a tree of any depth prints
// without recursion. A node's pieces are pushed in reverse; a sub-expression that may need
// parentheses is pushed as an operand task whose precedence is only asked when it is reached,
// so errors surface in the order of the text. Numbers are printed whole: a double prints with
// "%f" and all its integral digits, however many. The source text (toSourceString), which
// declaration texts use because they are parsed again, differs in four places: a double prints
// with the fewest digits that read back as the same double, a quantifier's bound variable with
// its type as a declaration writes it, a string constant as its literal, and the statistical,
// strategy and MITL queries as the query grammar reads them. The query kinds whose only text
// is the grammar's (comparisons, filtered simulations, learning objectives, scenarios) write it
// in both texts.
#include <array>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "modeldoc/expression.h"
#include "modeldoc/internal/declaration_text.h"
#include "modeldoc/internal/expression_access.h"
#include "modeldoc/internal/text_buffer.h"

namespace QORL {

namespace {

using node_t = internal::expression_node;

// The text of an operator printed "a op b"; null for the kinds printed otherwise.
const char* binaryOperator(kind_t kind, bool oldSyntax)
{
    if (kind == ASSIGN && oldSyntax) return " := ";
    return infixOperatorText(kind);
}

/// "%f" of the double, with every digit (no fixed-size area that would cut it).
std::string formatDouble(double value)
{
    int n = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<std::size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

/// The shortest decimal text that reads back as the same double, written as a floating literal
/// ("2.0", "1e-07", "3.141592653589793"); infinities and NaN as "%f" writes them.
std::string exactDouble(double value)
{
    std::array<char, 64> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    std::string text(digits.data(), error == std::errc() ? end : digits.data());
    if (text.empty() || text.find_first_of("in") != std::string::npos) return formatDouble(value);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

/// A string literal of the modelling language: the text between double quotes, as it is. The
/// language has no escapes, so a text with a double quote (or an empty one) cannot be written;
/// its quotes are written as \" so that reading it back fails instead of splitting the literal.
std::string stringLiteral(const std::string& text)
{
    std::string literal = "\"";
    for (char c : text) {
        if (c == '"') literal += '\\';
        literal += c;
    }
    return literal + "\"";
}

/// Text of a CONSTANT or REF_INDEX node, chosen by its type. A string constant is its literal
/// when the string table is known and holds its index, else "string#N".
std::string constantText(const node_t& node, bool source, const std::vector<std::string>* strings)
{
    if (node.type.is(DOUBLE)) return source ? exactDouble(node.doubleValue()) : formatDouble(node.doubleValue());
    if (node.type.is(STRING)) {
        const auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(node.value()));
        if (strings != nullptr && index < strings->size()) return stringLiteral((*strings)[index]);
        return "string#" + std::to_string(node.value());
    }
    if (node.type.is(INT)) return std::to_string(node.value());
    return node.value() != 0 ? "true" : "false";
}

enum class wrap_t : std::uint8_t { NEVER, BELOW, AT_OR_BELOW };

struct task_t
{
    enum op_t : std::uint8_t { TEXT, OWNED_TEXT, NODE, OPERAND, DOUBLE_OF };
    op_t op = TEXT;
    bool oldSyntax = false;
    wrap_t wrap = wrap_t::NEVER;
    int parentPrecedence = 0;
    const node_t* node = nullptr;
    std::string_view text;
    std::string owned;
};

class writer_t
{
public:
    writer_t(bool oldSyntax, bool source, const std::vector<std::string>* strings)
        : oldSyntax(oldSyntax), source(source), strings(strings)
    {
    }

    std::string run(const node_t* root)
    {
        stack.push_back(nodeTask(root, oldSyntax));
        while (!stack.empty()) {
            task_t task = std::move(stack.back());
            stack.pop_back();
            switch (task.op) {
            case task_t::TEXT: buffer.append(task.text); break;
            case task_t::OWNED_TEXT: buffer.append(task.owned); break;
            case task_t::DOUBLE_OF:
                if (task.node)
                    buffer.append(source ? exactDouble(task.node->doubleValue())
                                         : formatDouble(task.node->doubleValue()));
                break;
            case task_t::OPERAND: operand(task); break;
            case task_t::NODE: node(task.node, task.oldSyntax); break;
            }
        }
        return buffer.str();
    }

private:
    static task_t nodeTask(const node_t* n, bool old)
    {
        task_t t;
        t.op = task_t::NODE;
        t.node = n;
        t.oldSyntax = old;
        return t;
    }

    // Pieces of the node being written, in text order; flushed onto the stack reversed.
    void text(std::string_view s)
    {
        task_t t;
        t.text = s;
        pieces.push_back(std::move(t));
    }
    void owned(std::string s)
    {
        task_t t;
        t.op = task_t::OWNED_TEXT;
        t.owned = std::move(s);
        pieces.push_back(std::move(t));
    }
    void sub(const node_t* n, bool old) { pieces.push_back(nodeTask(n, old)); }
    void wrapped(const node_t* n, bool old, int parentPrecedence, wrap_t wrap)
    {
        task_t t;
        t.op = task_t::OPERAND;
        t.node = n;
        t.oldSyntax = old;
        t.parentPrecedence = parentPrecedence;
        t.wrap = wrap;
        pieces.push_back(std::move(t));
    }
    void doubleOf(const node_t* n)
    {
        task_t t;
        t.op = task_t::DOUBLE_OF;
        t.node = n;
        pieces.push_back(std::move(t));
    }
    void flush()
    {
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) stack.push_back(std::move(*it));
        pieces.clear();
    }

    static const node_t* child(const node_t& n, std::uint32_t i)
    {
        return i < n.sub.size() ? internal::expression_access::node(n.sub[i]) : nullptr;
    }

    /// bound(i) of a statistical query: the bound kind's text, always in the new syntax.
    void bound(const node_t* x)
    {
        if (x == nullptr || x->kind != CONSTANT)
            sub(x, false);
        else if (internal::expression_access::handle(x).getValue() == 0)
            text("#");
        text("<=");
    }

    /// The bounds of a statistical query as the query grammar reads them: "[", the bound, then
    /// "; " and the run count unless it is absent (a negative constant), "]".
    void runBounds(const node_t* kindOfBound, const node_t* value, const node_t* runs)
    {
        text("[");
        bound(kindOfBound);
        sub(value, false);
        if (runs != nullptr && !(runs->kind == CONSTANT && runs->value() < 0)) {
            text("; ");
            sub(runs, false);
        }
        text("]");
    }

    /// The path quantifier of a query whose path code is the constant BOX or DIAMOND.
    void pathOf(const node_t* code) { text(code != nullptr && code->value() == BOX ? "[] " : "<> "); }

    static bool isTrueNode(const node_t* x) { return x != nullptr && internal::expression_access::handle(x).isTrue(); }

    /// The learning features "{a, b} -> {c}" with a leading blank; nothing when absent (two trues).
    void features(const node_t* first, const node_t* second, bool old)
    {
        if (isTrueNode(first) || isTrueNode(second)) return;
        text(" {");
        sub(first, old);
        text("} -> {");
        sub(second, old);
        text("}");
    }

    /// A MITL until or release "(a U[l,u] b)"; true-until and false-release as the eventually
    /// and always forms they are built from.
    void mitlBinary(const node_t* n, bool old)
    {
        const node_t* left = child(*n, 0);
        const node_t* atom = left != nullptr && left->kind == MITL_ATOM ? child(*left, 0) : nullptr;
        const bool shorthand = atom != nullptr && atom->kind == CONSTANT && !atom->type.is(DOUBLE) &&
                               atom->value() == (n->kind == MITL_UNTIL ? 1 : 0);
        text("(");
        if (shorthand) {
            text(n->kind == MITL_UNTIL ? "<>[" : "[][");
        } else {
            sub(left, old);
            text(n->kind == MITL_UNTIL ? " U[" : " R[");
        }
        sub(child(*n, 1), old);
        text(",");
        sub(child(*n, 2), old);
        text("] ");
        sub(child(*n, 3), old);
        text(")");
    }

    void operand(const task_t& task)
    {
        if (task.node == nullptr) return;  // an empty operand inside a tree is a caller error; it prints as nothing
        int p = expression_t::precedenceOf(task.node->kind);
        bool wrap = (task.wrap == wrap_t::BELOW && p < task.parentPrecedence) ||
                    (task.wrap == wrap_t::AT_OR_BELOW && p <= task.parentPrecedence);
        if (wrap) text("(");
        sub(task.node, task.oldSyntax);
        if (wrap) text(")");
        flush();
    }

    // A node: its fixed form from the kind list, or its family's function below.
    void node(const node_t* n, bool old);
    // The families printed by functions of their own; each takes its kinds of the form own.
    void familyForm(const node_t* n, bool old);
    void builtinCall(const node_t* n, bool old);
    void otherOperator(const node_t* n, bool old);
    void quantifier(const node_t* n, bool old);
    void pathQuery(const node_t* n, bool old);
    void statisticalQuery(const node_t* n, bool old);
    void gameQuery(const node_t* n, bool old);
    void strategyQuery(const node_t* n, bool old);
    void observationQuery(const node_t* n, bool old);
    void leaf(const node_t* n);
    void mitl(const node_t* n, bool old);
    void dynamic(const node_t* n, bool old);
    void overProcesses(const node_t* n, bool old);

    [[noreturn]] void unsupported()
    {
        pieces.clear();
        throw std::logic_error("Support is not implemented for the given expression type");
    }

    bool oldSyntax;
    bool source;
    const std::vector<std::string>* strings;
    internal::text_buffer buffer;
    std::vector<task_t> stack;
    std::vector<task_t> pieces;
};

void writer_t::node(const node_t* n, bool old)
{
    if (n == nullptr) return;
    const kind_t kind = n->kind;
    // Asked first, so that a kind without a precedence fails before any of its text.
    const int P = expression_t::precedenceOf(kind);
    switch (printForm(kind)) {
    case print_form_t::infix:
        wrapped(child(*n, 0), old, P, wrap_t::BELOW);
        text(binaryOperator(kind, old));
        wrapped(child(*n, 1), old, P, wrap_t::AT_OR_BELOW);
        break;
    case print_form_t::prefix:
        text(printText(kind));
        wrapped(child(*n, 0), old, P, wrap_t::BELOW);
        break;
    case print_form_t::postfix:
        wrapped(child(*n, 0), old, P, wrap_t::BELOW);
        text(printText(kind));
        break;
    case print_form_t::heading:
        text(printText(kind));
        sub(child(*n, 0), old);
        break;
    case print_form_t::trailing:
        sub(child(*n, 0), old);
        text(printText(kind));
        break;
    case print_form_t::joining:
        sub(child(*n, 0), old);
        text(printText(kind));
        sub(child(*n, 1), old);
        break;
    case print_form_t::call: builtinCall(n, old); break;
    case print_form_t::own: familyForm(n, old); break;
    }
    flush();
}

void writer_t::familyForm(const node_t* n, bool old)
{
    switch (kindFamily(n->kind)) {
    case kind_family_t::logical:
    case kind_family_t::other_operator: otherOperator(n, old); break;
    case kind_family_t::quantifier: quantifier(n, old); break;
    case kind_family_t::path_query: pathQuery(n, old); break;
    case kind_family_t::statistical_query: statisticalQuery(n, old); break;
    case kind_family_t::game_query: gameQuery(n, old); break;
    case kind_family_t::strategy_query: strategyQuery(n, old); break;
    case kind_family_t::observation_query: observationQuery(n, old); break;
    case kind_family_t::leaf: leaf(n); break;
    case kind_family_t::mitl: mitl(n, old); break;
    case kind_family_t::dynamic:
    case kind_family_t::dynamic_iteration: dynamic(n, old); break;
    default: unsupported();
    }
}

/// "name(a,b)": the arguments without blanks.
void writer_t::builtinCall(const node_t* n, bool old)
{
    text(builtinFunctionName(n->kind));
    text("(");
    for (std::uint32_t i = 0; i < internal::expression_access::size(*n); ++i) {
        if (i > 0) text(",");
        sub(child(*n, i), old);
    }
    text(")");
}

/// XOR and the operators of other_operator that have no fixed form.
void writer_t::otherOperator(const node_t* n, bool old)
{
    const kind_t kind = n->kind;
    const int P = expression_t::precedenceOf(kind);
    const std::uint32_t size = internal::expression_access::size(*n);
    auto s = [n](std::uint32_t i) { return child(*n, i); };
    switch (kind) {
    case XOR:
        text("(");
        sub(s(0), old);
        text(") xor (");
        sub(s(1), old);
        text(")");
        break;
    case ARRAY:
        wrapped(s(0), old, P, wrap_t::BELOW);
        text("[");
        sub(s(1), old);
        text("]");
        break;
    case LIST:
        for (std::uint32_t i = 0; i < size; ++i) {
            if (i > 0) text(", ");
            sub(s(i), old);
        }
        break;
    case DOT: {
        if (s(0) == nullptr) break;
        type_t t = s(0)->type;
        if (t.is(PROCESS) || t.is(STRUCT)) {
            wrapped(s(0), old, P, wrap_t::BELOW);
            text(".");
            owned(t.getRecordLabel(static_cast<std::uint32_t>(n->value())));
        }
        break;
    }
    case INLINE_IF:
        wrapped(s(0), old, P, wrap_t::AT_OR_BELOW);
        text(" ? ");
        wrapped(s(1), old, P, wrap_t::AT_OR_BELOW);
        text(" : ");
        wrapped(s(2), old, P, wrap_t::AT_OR_BELOW);
        break;
    case SYNC:
        sub(s(0), old);
        if (n->value() == 0)
            text("?");
        else if (n->value() == 1)
            text("!");
        break;
    case CALL:
    case CALL_EXTERNAL:
        sub(s(0), old);
        text("(");
        for (std::uint32_t i = 1; i < size; ++i) {
            if (i > 1) text(", ");
            sub(s(i), old);
        }
        text(")");
        break;
    case PROCESS_VAR_MEMBER:
        sub(s(1), old);
        text(".");
        sub(s(0), old);
        break;
    default: unsupported();
    }
}

/// "forall (i:T) body": the bound variable with its type, as a declaration writes it in the
/// source text.
void writer_t::quantifier(const node_t* n, bool old)
{
    const kind_t kind = n->kind;
    text(kind == FORALL ? "forall (" : kind == EXISTS ? "exists (" : "sum (");
    symbol_t bound = child(*n, 0) ? n->sub[0].findSymbol() : symbol_t();
    if (!bound.empty() && source) {
        owned(bound.getName());
        text(" : ");
        owned(internal::boundTypeText(bound));
    } else if (!bound.empty()) {
        owned(bound.getName());
        text(":");
        owned(bound.getType().toString());
    } else {
        text(":unknown");
    }
    text(") ");
    sub(child(*n, 1), old);
}

/// The path formulas of two operands.
void writer_t::pathQuery(const node_t* n, bool old)
{
    const kind_t kind = n->kind;
    switch (kind) {
    case A_UNTIL:
    case A_WEAK_UNTIL:
        text("A[");
        sub(child(*n, 0), old);
        text(kind == A_UNTIL ? " U " : " W ");
        sub(child(*n, 1), old);
        text("] ");
        break;
    case AG_AF:
        text("A[] ((");
        sub(child(*n, 0), old);
        text(") and A<> ");
        sub(child(*n, 1), old);
        text(") ");
        break;
    default: unsupported();
    }
}

/// The probability, expectation, comparison and simulation queries.
void writer_t::statisticalQuery(const node_t* n, bool old)
{
    const kind_t kind = n->kind;
    const std::uint32_t size = internal::expression_access::size(*n);
    auto s = [n](std::uint32_t i) { return child(*n, i); };
    switch (kind) {
    case PROBA_GE_BOX:
    case PROBA_GE_DIAMOND:
        if (source) {
            text("Pr");
            runBounds(s(1), s(2), s(0));
            text(kind == PROBA_GE_BOX ? "([] " : "(<> ");
            sub(s(3), old);
            text(") >= ");
            doubleOf(s(4));
            break;
        }
        text("Pr[");
        bound(s(1));
        sub(s(2), old);
        text(kind == PROBA_GE_BOX ? "]([] " : "](<> ");
        sub(s(3), old);
        text(") >= ");
        doubleOf(s(4));
        break;
    case PROBA_ESTIMATE_BOX:
    case PROBA_ESTIMATE_DIAMOND:
        if (source) {
            // Pr(a U b) is kept as the diamond estimate of b with a in place of true.
            text("Pr");
            runBounds(s(1), s(2), s(0));
            text("(");
            if (kind == PROBA_ESTIMATE_DIAMOND && s(4) != nullptr && !isTrueNode(s(4))) {
                sub(s(4), old);
                text(" U ");
            } else {
                text(kind == PROBA_ESTIMATE_BOX ? "[] " : "<> ");
            }
            sub(s(3), old);
            text(")");
            break;
        }
        text("Pr[");
        bound(s(1));
        sub(s(2), old);
        text(kind == PROBA_ESTIMATE_BOX ? "]([] " : "](<> ");
        sub(s(3), old);
        text(") ?");
        break;
    case PROBA_COMPARE:
        text("Pr[");
        bound(s(0));
        sub(s(1), false);
        text("](");
        pathOf(s(2));
        sub(s(3), old);
        text(") >= Pr[");
        bound(s(4));
        sub(s(5), false);
        text("](");
        pathOf(s(6));
        sub(s(7), old);
        text(")");
        break;
    case PROBA_EXPECTED:
        if (source) {
            text("E");
            runBounds(s(1), s(2), s(0));
            text(s(3) && n->sub[3].getValue() != 0 ? "(max: " : "(min: ");
            sub(s(4), old);
            text(")");
            break;
        }
        text("E[");
        bound(s(1));
        sub(s(2), old);
        text("; ");
        sub(s(0), old);
        text("] (");
        text(s(3) && n->sub[3].getValue() != 0 ? "max: " : "min: ");
        sub(s(4), old);
        text(")");
        break;
    case SIMULATE_PRED:
    case SIMULATE:
        if (source || kind == SIMULATE_PRED) {
            // Operands: runs, bound kind, bound value, the expressions, then filter and count.
            const std::uint32_t end = kind == SIMULATE_PRED && size >= 5 ? size - 2 : size;
            text("simulate");
            runBounds(s(1), s(2), s(0));
            text("{");
            for (std::uint32_t i = 3; i < end; ++i) {
                if (i > 3) text(", ");
                sub(s(i), old);
            }
            text("}");
            if (kind == SIMULATE_PRED) {
                text(" : ");
                sub(s(end + 1), old);
                text(" : ");
                sub(s(end), old);
            }
            break;
        }
        text("simulate[");
        sub(s(0), old);
        text("x ");
        bound(s(1));
        sub(s(2), old);
        text("]{");
        for (std::uint32_t i = 3; i < size; ++i) {
            if (i > 3) text(", ");
            sub(s(i), old);
        }
        text("}");
        break;
    default: unsupported();
    }
}

/// The control queries without a fixed form and the learning objectives.
void writer_t::gameQuery(const node_t* n, bool old)
{
    const kind_t kind = n->kind;
    auto s = [n](std::uint32_t i) { return child(*n, i); };
    switch (kind) {
    case CONTROL_PARTIAL:
        text("{ ");
        sub(s(0), old);
        text("} control: ");
        sub(s(1), old);
        break;
    case CONTROL_TIME_OPT:
        text("control_t*(");
        sub(s(0), old);
        text(",");
        sub(s(1), old);
        text("): ");
        sub(s(2), old);
        break;
    case CONTROL_TIME_OPT_1:
        text("control_t*(");
        sub(s(0), old);
        text("): ");
        sub(s(1), old);
        break;
    case CONTROL_BOUNDED:
        text("control[");
        bound(s(0));
        sub(s(1), old);
        text("]: ");
        sub(s(2), old);
        break;
    case MIN_EXP:
    case MAX_EXP: {
        // Operands: bound kind, bound value, goal, price, 0, the two feature lists. The price of
        // minPr and maxPr is the goal itself; a price of 1 is the one left out.
        const node_t* price = s(3);
        const bool probability = price != nullptr && price == s(2);
        text(kind == MIN_EXP ? (probability ? "minPr" : "minE") : (probability ? "maxPr" : "maxE"));
        const bool unitPrice =
            price != nullptr && price->kind == CONSTANT && price->type.is(INT) && price->value() == 1;
        if (!probability && !unitPrice) {
            text("(");
            sub(price, old);
            text(")");
        }
        text(" [");
        bound(s(0));
        sub(s(1), false);
        text("]");
        features(s(5), s(6), old);
        text(" : <> ");
        sub(s(2), old);
        break;
    }
    default: unsupported();
    }
}

void writer_t::strategyQuery(const node_t* n, bool old)
{
    auto s = [n](std::uint32_t i) { return child(*n, i); };
    switch (n->kind) {
    case SAVE_STRATEGY: text("saveStrategy (...)"); break;
    case LOAD_STRATEGY:
        if (source) {
            text("loadStrategy");
            features(s(1), s(2), old);
            text(" (");
            sub(s(0), old);
            text(")");
            break;
        }
        text("loadStrategy (");
        sub(s(0), old);
        if (n->sub.size() > 2 && !n->sub[1].isTrue() && !n->sub[2].isTrue()) {
            text(", {");
            sub(s(1), old);
            text("} -> {");
            sub(s(2), old);
            text("}");
        }
        text(")");
        break;
    default: unsupported();
    }
}

/// sup and inf; the scenario's bounds have no text (they stand for a query only once the
/// observer is composed).
void writer_t::observationQuery(const node_t* n, bool old)
{
    switch (n->kind) {
    case SUP:
    case INF:
        text(n->kind == SUP ? "sup{" : "inf{");
        sub(child(*n, 0), old);
        text("}: ");
        sub(child(*n, 1), old);
        break;
    default: unsupported();
    }
}

/// Leaves are written at once, not as pieces.
void writer_t::leaf(const node_t* n)
{
    switch (n->kind) {
    case REF_INDEX:
    case CONSTANT: buffer.append(constantText(*n, source, strings)); break;
    case IDENTIFIER:
        if (!n->symbol.empty()) buffer.append(n->symbol.getName());
        break;
    case DEADLOCK: text("deadlock"); break;
    default: unsupported();
    }
}

/// MITL formulas: the message text, or in the source text the query grammar's.
void writer_t::mitl(const node_t* n, bool old)
{
    const kind_t kind = n->kind;
    auto s = [n](std::uint32_t i) { return child(*n, i); };
    switch (kind) {
    case MITL_FORMULA:
        text(source ? "Pr " : "MITL: ");
        sub(s(0), old);
        break;
    case MITL_RELEASE:
    case MITL_UNTIL:
        if (source) {
            mitlBinary(n, old);
            break;
        }
        sub(s(0), old);
        text(kind == MITL_RELEASE ? "R[" : "U[");
        sub(s(1), old);
        text(";");
        sub(s(2), old);
        text("]");
        sub(s(3), old);
        break;
    case MITL_CONJ:
    case MITL_DISJ:
        if (source) {
            // The grammar makes these of && and || between formulas.
            text("(");
            sub(s(0), old);
            text(kind == MITL_CONJ ? " && " : " || ");
            sub(s(1), old);
            text(")");
            break;
        }
        sub(s(0), old);
        text(kind == MITL_CONJ ? "/\\" : "\\/");
        sub(s(1), old);
        break;
    case MITL_NEXT:
        text(source ? "(X " : "X(");
        sub(s(0), old);
        text(")");
        break;
    case MITL_ATOM: sub(s(0), old); break;
    case MITL_EXISTS:
    case MITL_FORALL: overProcesses(n, old); break;
    default: unsupported();
    }
}

/// "forall (x : P )( body)": a quantifier or iteration over the instances of a template, of
/// the dynamic forms and of MITL alike.
void writer_t::overProcesses(const node_t* n, bool old)
{
    const kind_t kind = n->kind;
    text(kind == FORALL_DYNAMIC || kind == MITL_FORALL ? "forall ("
         : kind == SUM_DYNAMIC                         ? "sum ("
         : kind == FOREACH_DYNAMIC                     ? "foreach ("
                                                       : "exists (");
    sub(child(*n, 0), old);
    text(" : ");
    sub(child(*n, 1), old);
    text(" )( ");
    sub(child(*n, 2), old);
    text(")");
}

/// The dynamic-process forms.
void writer_t::dynamic(const node_t* n, bool old)
{
    switch (n->kind) {
    case EXISTS_DYNAMIC:
    case FORALL_DYNAMIC:
    case SUM_DYNAMIC:
    case FOREACH_DYNAMIC: overProcesses(n, old); break;
    case SPAWN: text("SPAWN"); break;
    case EXIT: text("EXIT"); break;
    case NUMOF:
        text("numof(");
        sub(child(*n, 0), old);
        text(")");
        break;
    default: unsupported();
    }
}

}  // namespace

int expression_t::precedenceOf(kind_t kind)
{
    const int p = kindPrecedence(kind);
    if (p == NO_PRECEDENCE) throw std::logic_error("Unknown precedence of the expression");
    return p;
}

int expression_t::getPrecedence() const
{
    assert(data);
    return precedenceOf(data->kind);
}

std::string expression_t::toString(bool oldSyntax) const
{
    if (!data) return std::string();
    writer_t writer(oldSyntax, false, nullptr);
    return writer.run(data.get());
}

std::string expression_t::toSourceString(const std::vector<std::string>* strings) const
{
    if (!data) return std::string();
    writer_t writer(false, true, strings != nullptr ? strings : internal::string_table_scope::current());
    return writer.run(data.get());
}

}  // namespace QORL
