// ExpressionBuilder's core: construction, scopes, error reporting, leaf expressions and calls.
#include "parser/builder/expression_builder.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "modeldoc/declarations.h"
#include "modeldoc/instance.h"

namespace QORL {

namespace {

constexpr const char* WRONG_NUMBER_OF_ARGUMENTS = "$Wrong_number_of_arguments";
constexpr const char* FUNCTION_EXPECTED = "$Function_expected";

/// Errors can only be placed once the document has a position record; a report made before any
/// text was parsed gets a record for the start of the position space, so that it is kept.
void ensurePositionRecord(Document& document)
{
    if (document.positions.empty()) document.addPosition(0, 0, 1, std::string());
}

}  // namespace

ExpressionBuilder::ExpressionBuilder(Document& doc) : document(doc)
{
    // Seeds the scope stack so that it is never empty: lookupSymbol reads frames.back() without a
    // check, and popFrame stops at this entry.
    frames.push_back(doc.globals.frame);
}

ExpressionBuilder::~ExpressionBuilder() = default;

// ---- Scopes ----

void ExpressionBuilder::pushFrame(frame_t frame)
{
    frames.push_back(std::move(frame));
}

void ExpressionBuilder::popFrame()
{
    // A surplus pop is ignored without a report, since removing the last frame would leave
    // lookupSymbol nothing to resolve in.
    if (frames.size() > 1) frames.pop_back();
}

bool ExpressionBuilder::lookupSymbol(const std::string& name, symbol_t& out) const
{
    // Only the innermost frame is asked, and the deque itself is not walked. Outer names are found
    // through the frame's own parent link, so a frame pushed without one hides the scopes below
    // it.
    return frames.back().resolve(name, out);
}

bool ExpressionBuilder::isTypeName(const char* name)
{
    symbol_t symbol;
    // The order of the test matters: the symbol is filled in only when the lookup succeeds, so its
    // type must not be read before that.
    return lookupSymbol(name, symbol) && symbol.getType().getKind() == TYPEDEF;
}

// ---- Positions and errors ----

void ExpressionBuilder::addSourcePosition(std::uint32_t pos, std::uint32_t offset, std::uint32_t line,
                                          const std::string& path)
{
    document.addPosition(pos, offset, line, path);
}

std::uint32_t ExpressionBuilder::lastSourcePosition() const
{
    // The record covering the highest position is the last one.
    return document.positions.empty() ? 0 : document.positions.find(UINT32_MAX).position;
}

void ExpressionBuilder::reportError(const TypeException& error)
{
    ensurePositionRecord(document);
    document.addError(position, error.what(), std::string());
}

void ExpressionBuilder::reportWarning(const TypeException& warning)
{
    ensurePositionRecord(document);
    document.addWarning(position, warning.what(), std::string());
}

// ---- Helpers ----

void ExpressionBuilder::wrapTop(kind_t kind, bool typedAsOperand)
{
    // The node replaces its operand in place, so the stack depth stays the same. On an empty stack
    // get throws before anything has changed.
    expression_t& top = fragments.get(0);
    top = expression_t::createUnary(kind, top, position, typedAsOperand ? top.getType() : type_t());
}

void ExpressionBuilder::combineTopTwo(kind_t kind, NodeType nodeType)
{
    fragments.require(2);
    // Both operands are copied out, because get returns references into the stack and the pop
    // below destroys those entries.
    expression_t left = fragments.get(1);
    expression_t right = fragments.get(0);
    fragments.pop(2);
    // The type is taken before the operands are moved into the node; read inside that call, it
    // could come from an expression already moved from.
    type_t type = nodeType == NodeType::left    ? left.getType()
                  : nodeType == NodeType::right ? right.getType()
                                                : type_t();
    fragments.push(expression_t::createBinary(kind, std::move(left), std::move(right), position, std::move(type)));
}

expression_t ExpressionBuilder::newConstant(std::int32_t value)
{
    return expression_t::createConstant(value, position);
}

expression_t ExpressionBuilder::newDouble(double value)
{
    return expression_t::createDouble(value, position);
}

bool ExpressionBuilder::isMitl(const expression_t& expression)
{
    if (expression.empty()) return false;
    const kind_t kind = expression.getKind();
    return isMitlKind(kind);
}

expression_t ExpressionBuilder::makeMitlAtom(expression_t expression)
{
    return expression_t::createUnary(MITL_ATOM, std::move(expression), position_t::unknown(), type_t());
}

bool ExpressionBuilder::isQueryBuilder()
{
    return false;
}

// ---- Restricted symbols ----

bool ExpressionBuilder::designatesVariable(const symbol_t& symbol)
{
    if (symbol.getData() == nullptr) return false;
    const type_t type = symbol.getType();
    // Variables are recognised by exclusion. Any further kind of symbol whose user data is not a
    // variable_t has to join this list, because collectRestricted casts the data on the strength
    // of this answer.
    for (kind_t kind : {FUNCTION, EXTERNAL_FUNCTION, INSTANCE, LSC_INSTANCE, PROCESS, PROCESS_SET, LOCATION,
                        BRANCHPOINT, INSTANCE_LINE, TYPEDEF}) {
        if (type.is(kind)) return false;
    }
    return true;
}

void ExpressionBuilder::collectRestricted(std::set<symbol_t>& restricted, const expression_t& expression)
{
    if (expression.empty()) return;
    // A worklist replaces recursion. If the expression reads N, N is initialised with M * 2 and M
    // with 3, then work goes from {N} to {M} to empty, and N and M end up in the result.
    std::set<symbol_t> work;
    expression.collectReadSymbols(work, false);
    while (!work.empty()) {
        const symbol_t symbol = *work.begin();
        work.erase(work.begin());
        // A failed insert means the symbol was met before, which ends the walk even when
        // initialisers refer to each other. Symbols already in the caller's set count as followed,
        // so their initialisers are not visited again.
        if (symbol.empty() || !restricted.insert(symbol).second) continue;
        if (designatesVariable(symbol)) {
            const auto* variable = static_cast<const variable_t*>(symbol.getData());
            if (!variable->init.empty()) variable->init.collectReadSymbols(work, false);
        }
    }
}

std::string ExpressionBuilder::stripQuotes(const char* literal)
{
    if (literal == nullptr) return std::string();
    std::size_t begin = 0;
    std::size_t end = std::strlen(literal);
    // Each quote is removed only while characters remain. For "ab" with its quotes, begin becomes
    // 1 and end 3, leaving ab; for a lone quote begin reaches end, the second test fails and the
    // result is empty.
    if (end > begin && literal[begin] == '"') ++begin;
    if (end > begin && literal[end - 1] == '"') --end;
    return std::string(literal + begin, end - begin);
}

std::int32_t ExpressionBuilder::stringIndex(const std::string& text)
{
    std::vector<std::string>& strings = document.strings;
    // The first occurrence wins, as a front-to-back search of the table would find it.
    for (; indexedStrings_ < strings.size(); ++indexedStrings_) {
        // Catches up with texts appended since the last call. emplace keeps an existing key, so
        // for a table a, b, a the text a stays at 0, and a new text c gets index 3. The cached
        // indices hold only as long as the table grows at its end.
        stringTableIndex_.emplace(strings[indexedStrings_], static_cast<std::int32_t>(indexedStrings_));
    }
    auto found = stringTableIndex_.find(text);
    if (found != stringTableIndex_.end()) return found->second;
    const auto index = static_cast<std::int32_t>(strings.size());
    strings.push_back(text);
    stringTableIndex_.emplace(text, index);
    // The new text is already in the map, so the next catch-up starts behind it.
    indexedStrings_ = strings.size();
    return index;
}

// ---- Leaf expressions ----

void ExpressionBuilder::exprNar(std::int32_t value)
{
    fragments.push(newConstant(value));
}

void ExpressionBuilder::exprTrue()
{
    expression_t constant = newConstant(1);
    constant.setType(type_t::createPrimitive(BOOL, position_t::unknown()));
    fragments.push(std::move(constant));
}

void ExpressionBuilder::exprFalse()
{
    expression_t constant = newConstant(0);
    constant.setType(type_t::createPrimitive(BOOL, position_t::unknown()));
    fragments.push(std::move(constant));
}

void ExpressionBuilder::exprDouble(double value)
{
    fragments.push(newDouble(value));
}

void ExpressionBuilder::exprString(const char* literal)
{
    // The node's value is the index in the document's string table, not the text; only the STRING
    // type set next tells it from an ordinary integer constant.
    expression_t constant = newConstant(stringIndex(stripQuotes(literal)));
    constant.setType(type_t::createPrimitive(STRING, position_t::unknown()));
    fragments.push(std::move(constant));
}

void ExpressionBuilder::exprId(const char* name)
{
    symbol_t symbol;
    if (lookupSymbol(name, symbol)) {
        fragments.push(expression_t::createIdentifier(symbol, position));
        return;
    }
    exprFalse();  // the placeholder that keeps the operations after this one fed
    throw errUnknownIdentifier(name);
}

void ExpressionBuilder::exprLocation()
{
    expression_t& top = fragments.get(0);
    if (top.getType().is(PROCESS)) {
        top = expression_t::createDot(top, 0x7fffffff, position,
                                      type_t::createPrimitive(LOCATION_EXPR, position_t::unknown()));
        return;
    }
    // The operand stays on the stack unchanged, so later operations find the same depth as after a
    // success.
    reportError(errNotAProcess(top.toString(true)));
}

// ---- Calls ----

void ExpressionBuilder::exprCallBegin() {}

void ExpressionBuilder::exprCallEnd(std::uint32_t arguments)
{
    // The sum is formed in 64 bits, so the largest argument count cannot wrap to 0 and pass the
    // check. A short stack throws here, before anything is popped.
    fragments.require(std::uint64_t{arguments} + 1);
    std::vector<expression_t> operands;
    operands.reserve(std::size_t{arguments} + 1);
    // Reads from the deepest entry upwards: with two arguments i runs 2, 1, 0 and yields the
    // callee, the first argument, the second.
    for (std::uint32_t i = arguments + 1; i-- > 0;) operands.push_back(fragments.get(i));
    fragments.pop(arguments + 1);

    const expression_t& callee = operands.front();
    // A copy of the type, since the function branch still needs it when the operands, callee
    // included, are moved into the call node.
    const type_t calleeType = callee.getType();
    const kind_t kind = calleeType.getKind();

    // A set whose symbol is empty, or whose instance or template is null, falls through to the
    // error at the end.
    if (kind == PROCESS_SET) {
        const symbol_t symbol = callee.getSymbol();
        const auto* instance = symbol.empty() ? nullptr : static_cast<const instance_t*>(symbol.getData());
        if (instance != nullptr && instance->templ != nullptr) {
            if (arguments != calleeType.getSize()) reportError(TypeException(WRONG_NUMBER_OF_ARGUMENTS));
            // A process set is an array of processes indexed by its free parameters, the first
            // parameter outermost.
            std::uint32_t levels = instance->parameters.empty() ? 0 : instance->parameters.getSize();
            // Only parameters still unbound give an array level.
            if (instance->unbound < levels) levels = static_cast<std::uint32_t>(instance->unbound);
            type_t type = type_t::createProcess(instance->templ->frame, position_t::unknown());
            // Wraps from the last free parameter to the first. For free parameters i and j, the
            // process type becomes an array over j, then that an array over i.
            for (std::uint32_t i = levels; i-- > 0;) {
                type = type_t::createArray(type, instance->parameters[static_cast<std::int32_t>(i)].getType(),
                                           position_t::unknown());
            }
            expression_t result = callee;
            result.setType(type);
            // Surplus arguments (reported above) have no array level left to subscript.
            const std::uint32_t subscripts = arguments < levels ? arguments : levels;
            // Every step peels one array level, so P(1, 2) becomes P[1][2], typed first as the
            // array over j and then as the process. With too few arguments the result keeps an
            // array type.
            for (std::uint32_t i = 0; i < subscripts; ++i) {
                type = type.getSub();
                result = expression_t::createBinary(ARRAY, result, operands[i + 1], position, type);
            }
            fragments.push(std::move(result));
            return;
        }
    } else if (kind == FUNCTION || kind == EXTERNAL_FUNCTION) {
        const std::uint32_t children = calleeType.getSize();
        // Child 0 of a function type is the result and the others are the parameters, so two
        // arguments match a size of 3. After a mismatch the call node is still built with the
        // operands given.
        if (std::uint64_t{arguments} + 1 != children) reportError(TypeException(WRONG_NUMBER_OF_ARGUMENTS));
        type_t result = children > 0 ? calleeType.get(0) : type_t();
        fragments.push(expression_t::createNary(kind == FUNCTION ? CALL : CALL_EXTERNAL, std::move(operands), position,
                                                std::move(result)));
        return;
    }
    reportError(TypeException(FUNCTION_EXPECTED));
    // Stands in for the callee and arguments popped above, so a failed call also leaves exactly
    // one expression.
    fragments.push(newConstant(0));
}

}  // namespace QORL
