// The building blocks of the observer composition: guards and updates over named variables,
// the composition's global declarations and channel copies, instantiation of a process's
// expressions, and the queries and edits of template edges and observer location names.
//
// New guards are untyped AND/EQ/NOT nodes; the composed document is typed again before it is
// compiled.
#include "query/translator.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <utility>

#include "compiler/compiler.h"
#include "model/system.h"
#include "query/messages.h"

using QORL::expression_t;
using QORL::position_t;
using QORL::symbol_t;
using QORL::type_t;

namespace {

// An empty expression is not a constant here, so joinGuard and joinUpdate test for emptiness
// separately.
bool isConstant(const expression_t& e)
{
    return !e.empty() && e.getKind() == QORL::CONSTANT;
}

bool isConstantOne(const expression_t& e)
{
    return isConstant(e) && e.getValue() == 1;
}

/// The type of a copy of a channel of the type: a plain channel, inside every array dimension
/// of the original (whatever the size types: ranges or scalar sets).
type_t copyChannelType(const type_t& original)
{
    // The recursion ends at the first type that is not an array and builds a fresh channel there,
    // so qualifiers of the original element type do not reach the copy. For a channel with
    // dimensions 2 and 3, two calls see an array, the third returns the plain channel, and the
    // sizes 3 and then 2 are wrapped around it.
    const type_t stripped = original.strip();
    if (stripped.getKind() == QORL::ARRAY)
        return type_t::createArray(copyChannelType(stripped.get(0)), stripped.get(1), position_t::unknown());
    return type_t::createPrimitive(QORL::CHANNEL, position_t::unknown());
}

}  // namespace

std::string numberedName(const std::string& text, std::int32_t number)
{
    return text + std::to_string(number);
}

Translator::Translator(QORL::Document& document, Compiler* compiler, QORL::instance_t* scenario,
                       std::shared_ptr<System> system)
    : QORL::DocumentBuilder(document, {}), compiler(compiler), scenario(scenario), system(std::move(system))
{
    // The passes read the chart, evaluate arguments and name processes through these.
    assert(this->compiler != nullptr && this->scenario != nullptr && this->system != nullptr &&
           "a translator composes one scenario of a compiled system");
}

Translator::~Translator() = default;

// Throwing instead of returning an empty symbol lets the callers build identifiers and read the
// symbol's type without a test of their own.
symbol_t Translator::resolve(const std::string& name) const
{
    symbol_t symbol;
    if (!lookupSymbol(name, symbol)) throw std::logic_error(query::msg::Unresolved_symbol);
    return symbol;
}

// Process numbers start at 1, so 0 is free to mean "no such process" and cannot collide with a
// real one.
std::int32_t Translator::processNumber(const std::string& name) const
{
    const auto found = processNumbers.find(name);
    return found == processNumbers.end() ? 0 : found->second;
}

QORL::edge_t* Translator::addObserverEdge(const std::string& source, const std::string& target,
                                          const expression_t& guard, const expression_t& sync,
                                          const expression_t& update)
{
    // The builder leaves the edge under construction in currentEdge, so the pointer has to be
    // taken between procEdgeBegin and procEdgeEnd. The end call is made even when there is no
    // edge, which keeps the two calls paired.
    procEdgeBegin(source.c_str(), target.c_str(), false, "SKIP");
    QORL::edge_t* edge = currentEdge;
    if (edge != nullptr) {
        // The composition's edges begin unlabelled; empty labels are filled before compiling.
        edge->guard = guard;
        edge->sync = sync;
        edge->assign = update;
        edge->prob = expression_t();
    }
    procEdgeEnd(source.c_str(), target.c_str());
    return edge;
}

std::int32_t Translator::findCut(const QORL::lsc_cut_t& cut) const
{
    // The result is a position in cutLocations, not the number stored beside the cut; a caller
    // that wants the location number must read it from the entry.
    for (std::size_t i = 0; i < cutLocations.size(); ++i) {
        if (cutLocations[i].first.equals(cut)) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// ---- Assignments and comparisons ----

expression_t Translator::makeAssign(const std::string& name, std::int32_t value)
{
    // Looking the name up at each call means a variable renamed with "_o" is found as long as the
    // caller passes the name member and not the original text. Unlike guards, the assignment is
    // typed at once, with the type of its variable.
    const expression_t variable = expression_t::createIdentifier(resolve(name), position_t::unknown());
    expression_t constant = newConstant(value);
    constant.setType(type_t::createPrimitive(QORL::INT));
    return expression_t::createBinary(QORL::ASSIGN, variable, constant, position, variable.getType());
}

expression_t Translator::addAssign(const expression_t& update, const std::string& name, std::int32_t value)
{
    return joinUpdate(update, makeAssign(name, value));
}

expression_t Translator::makeEquals(const std::string& name, std::int32_t value)
{
    const expression_t variable = expression_t::createIdentifier(resolve(name), position_t::unknown());
    expression_t constant = newConstant(value);
    constant.setType(type_t::createPrimitive(QORL::INT));
    return expression_t::createBinary(QORL::EQ, variable, constant, position_t::unknown(), type_t());
}

expression_t Translator::addEquals(const expression_t& guard, const std::string& name, std::int32_t value)
{
    return joinGuard(guard, makeEquals(name, value));
}

// ---- Guards and updates ----

expression_t Translator::joinGuard(const expression_t& guard, const expression_t& condition)
{
    // The constant 1 is neutral in a conjunction and can be dropped, while any other constant must
    // stay: joining 1 with x == 2 gives x == 2, but joining 0 with it gives 0 && x == 2, which
    // remains false.
    if (guard.empty() || isConstantOne(guard)) return condition;
    return expression_t::createBinary(QORL::AND, guard, condition, position_t::unknown(), type_t());
}

expression_t Translator::joinUpdate(const expression_t& update, const expression_t& assignment)
{
    // A constant used as an update changes nothing, so it is replaced whatever its value, unlike
    // in joinGuard. Repeated calls nest to the left, as in (a = 1, b = 2), c = 3, which keeps the
    // assignments in the order they were added.
    if (update.empty() || isConstant(update)) return assignment;
    return expression_t::createBinary(QORL::COMMA, update, assignment, position, assignment.getType());
}

expression_t Translator::makeBoolAssign(const std::string& name, bool value)
{
    const expression_t variable = expression_t::createIdentifier(resolve(name), position_t::unknown());
    expression_t constant = newConstant(value ? 1 : 0);
    constant.setType(type_t::createPrimitive(QORL::BOOL));
    return expression_t::createBinary(QORL::ASSIGN, variable, constant, position, variable.getType());
}

expression_t Translator::addBoolAssign(const expression_t& update, const std::string& name, bool value)
{
    return joinUpdate(update, makeBoolAssign(name, value));
}

expression_t Translator::makeFlagTest(const std::string& name, bool polarity)
{
    expression_t flag = expression_t::createIdentifier(resolve(name), position_t::unknown());
    if (polarity) return flag;
    return expression_t::createUnary(QORL::NOT, flag, position_t::unknown(), type_t());
}

expression_t Translator::addFlagTest(const expression_t& guard, const std::string& name, bool polarity)
{
    return joinGuard(guard, makeFlagTest(name, polarity));
}

expression_t Translator::makeSrcDstReset()
{
    // The starting 1 is only a placeholder: joinUpdate drops it at the first assignment, leaving
    // src = 0, dst = 0. Zero is also what processNumber gives for a name that is no process.
    expression_t update = newConstant(1);
    update = addAssign(update, srcName, 0);
    return addAssign(update, dstName, 0);
}

// ---- Declarations ----

void Translator::declareIntVariable(std::string& name)
{
    symbol_t existing;
    // The name is a reference to the member, so growing it here also changes what later lookups
    // such as makeSrcDstReset use. If the model already has src and src_o, the variable becomes
    // src_o_o. A name that equals neither member is declared as given, and its uniqueness is left
    // to the caller.
    if (name == srcName || name == dstName) {
        while (lookupSymbol(name, existing)) name += "_o";
    }
    const type_t base = type_t::createPrimitive(QORL::INT, position);
    const type_t range = type_t::createRange(base, newConstant(-32768), newConstant(32767), position);
    document.addVariable(document.globals, range, name, expression_t(), position);
}

void Translator::declareBoolVariable(std::string& name, bool initial)
{
    symbol_t existing;
    if (name == mayFireName || name == nxtCmtName) {
        while (lookupSymbol(name, existing)) name += "_o";
    }
    // The initialiser is built as the number 1 or 0 and then typed as bool, so that it agrees with
    // the type of the declared variable.
    expression_t value = newConstant(initial ? 1 : 0);
    value.setType(type_t::createPrimitive(QORL::BOOL));
    document.addVariable(document.globals, type_t::createPrimitive(QORL::BOOL), name, value, position_t::unknown());
}

// The name is taken by value and may grow inside, so callers must go on with the returned symbol
// and not with the name they passed.
symbol_t Translator::ensureChannel(const expression_t& sync, std::string name)
{
    symbol_t existing;
    while (lookupSymbol(name, existing)) {
        // Anything else of that name (a model's own int c_o) must not receive the relays.
        if (isChannelCopy(existing)) return existing;
        name += suffix;
    }
    assert(!sync.empty() && sync.getSize() > 0 && "a synchronisation label names its channel");
    // The symbol belongs to the whole channel even when the label picks one element, so a label on
    // c[i] yields a copy with all dimensions of c. Without a symbol there is no type to follow,
    // and the copy is a single plain channel.
    const symbol_t original = sync[0].getSymbol();
    const type_t type = original.empty() ? type_t::createPrimitive(QORL::CHANNEL, position_t::unknown())
                                         : copyChannelType(original.getType());
    document.addVariable(document.globals, type, name, expression_t(), sync.getPosition());
    // The symbol exists only after the variable has been added. Recording it in channelCopies is
    // what makes a later call with the same name return this channel instead of growing the name
    // again.
    const symbol_t copy = resolve(name);
    channelCopies.insert(copy);
    return copy;
}

// ---- Instantiation and monitored channels ----

void Translator::substituteArguments(expression_t& expression, const QORL::instance_t& instance, bool referencesOnly)
{
    // Explicit stack: guards may be long chains. Slots are replaced in place.
    std::vector<expression_t*> pending{&expression};
    // Only leaves are replaced and their parents stay in place, so the slot pointers still waiting
    // on the stack remain valid. Since the edit is in place, callers that must keep the original
    // pass a deep copy, as instantiate does.
    while (!pending.empty()) {
        expression_t& slot = *pending.back();
        pending.pop_back();
        if (slot.empty()) continue;
        const std::uint32_t size = slot.getSize();
        if (size > 0) {
            // Pushing the operands in reverse makes the stack hand them out from left to right.
            for (std::uint32_t i = size; i > 0; --i) pending.push_back(&slot[i - 1]);
            continue;
        }
        if (slot.getKind() != QORL::IDENTIFIER) continue;
        const symbol_t parameter = slot.getSymbol();
        const auto bound = instance.mapping.find(parameter);
        // Identifiers that are no parameters, and parameters left without an argument, stay as
        // they are.
        if (bound == instance.mapping.end() || bound->second.empty()) continue;
        if (referencesOnly && !parameter.getType().is(QORL::REF)) continue;
        // The argument may name the instance's own parameters (U(j) = S(c[j], j + 1)).
        // The argument was written outside the template: it is instantiated in full.
        const expression_t argument = instantiate(bound->second, instance);
        // With U(j) = S(c[j], j + 1) and j bound to 2, the reference parameter becomes c[2] and
        // the integer parameter the constant 3. Values that are not integral cannot become a
        // number and are inserted as expressions. The recursion through instantiate ends only if
        // no parameter's argument leads back to that parameter.
        const type_t type = parameter.getType();
        if (type.is(QORL::REF) || !type.isIntegral())
            slot = argument;
        else
            slot = newConstant(compiler->evaluate(argument));
    }
}

expression_t Translator::instantiate(const expression_t& expression, const QORL::instance_t& instance)
{
    expression_t copy = expression.cloneDeep();
    substituteArguments(copy, instance);
    return copy;
}

expression_t Translator::instantiateReferences(const expression_t& expression, const QORL::instance_t& instance)
{
    // If x is a reference bound to y and N a value parameter bound to 5, x[N] becomes y[N] here,
    // whereas instantiate gives y[5].
    expression_t copy = expression.cloneDeep();
    substituteArguments(copy, instance, true);
    return copy;
}

bool Translator::hasCopySuffix(const std::string& name) const
{
    // The length test must come first, because the unsigned subtraction would wrap around for a
    // name shorter than the suffix.
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool Translator::isMessageChannel(const expression_t& channel) const
{
    // Arrays are matched by name alone, so c[1] counts as used when a message is on c[2], even if
    // the index is not yet known. Other channels are compared by their printed text, which does
    // not depend on both sides sharing the same symbol.
    const symbol_t symbol = channel.findSymbol();
    const std::string text = channel.toString();
    for (const QORL::message_t& message : chart().messages) {
        if (message.label.empty() || message.label.getSize() == 0) continue;
        const symbol_t used = message.label.getSymbol();
        if (!symbol.empty() && symbol.getType().is(QORL::ARRAY) && !used.empty() && symbol.getName() == used.getName())
            return true;
        if (text == message.label[0].toString()) return true;
    }
    return false;
}

// ---- Template edges ----

bool Translator::isSharedTemplate(const QORL::template_t* templ) const
{
    int users = 0;
    for (const QORL::instance_t& process : document.processes) {
        // The counter rises only for a matching template, and the search stops at the second
        // match.
        if (process.templ == templ && ++users == 2) return true;
    }
    return false;
}

namespace {

bool joins(const QORL::edge_t& edge, const symbol_t& source, const symbol_t& target)
{
    // Locations are compared by their symbols. An edge with a null location at either end never
    // matches.
    return edge.src != nullptr && edge.dst != nullptr && edge.src->uid == source && edge.dst->uid == target;
}

bool isPlainSyncEdge(const QORL::edge_t& edge, const expression_t& sync)
{
    // The guard has to be the constant 1 itself; an edge whose guard is still empty does not count
    // as plain.
    return !edge.sync.empty() && edge.sync.equal(sync) && isConstantOne(edge.guard);
}

}  // namespace

bool Translator::hasEdge(const std::string& source, const std::string& target, const expression_t& sync)
{
    // Both names are resolved in the current scope, so the template has to be open and the
    // locations declared, or resolve throws.
    const symbol_t from = resolve(source);
    const symbol_t to = resolve(target);
    for (const QORL::edge_t& edge : openTemplate().edges) {
        if (!joins(edge, from, to)) continue;
        if (sync.empty() || isPlainSyncEdge(edge, sync)) return true;
    }
    return false;
}

void Translator::removeEdge(const std::string& source, const std::string& target, const expression_t& sync)
{
    const symbol_t from = resolve(source);
    const symbol_t to = resolve(target);
    // An empty synchronisation is no wildcard here, unlike in hasEdge: edges without a
    // synchronisation are never removed.
    std::erase_if(openTemplate().edges,
                  [&](const QORL::edge_t& edge) { return joins(edge, from, to) && isPlainSyncEdge(edge, sync); });
}

void Translator::removeEdgesNumbered(QORL::template_t& templ, std::int32_t number)
{
    std::erase_if(templ.edges, [number](const QORL::edge_t& edge) { return edge.nr == number; });
}

bool Translator::containsSameOperand(const std::vector<expression_t>& list, const expression_t& expression)
{
    // Without operands there is nothing to compare, so such an expression is reported as not
    // contained. Otherwise only the channel part counts, and the direction of a synchronisation is
    // ignored.
    if (expression.getSize() == 0) return false;
    const std::string text = expression[0].toString();
    return std::any_of(list.begin(), list.end(),
                       [&](const expression_t& e) { return e.getSize() > 0 && e[0].toString() == text; });
}

// ---- Observer location names ----

std::string Translator::initialLocationName() const
{
    return chart().hasPrechart ? "lpmin" : "lmin";
}

std::pair<std::string, std::int32_t> Translator::cutLocationName(bool prechartComplete, bool chartComplete)
{
    // The number is the count of locations so far, so this must be called before the location is
    // declared: with three locations present, an ordinary cut gets id3. A complete chart takes
    // precedence over a complete prechart. Since lmin and lmax carry no number, each may be
    // requested for only one location of the template.
    const auto number = static_cast<std::int32_t>(openTemplate().locations.size());
    if (chartComplete) {
        lmaxIndex = number;
        return {"lmax", number};
    }
    if (prechartComplete) {
        lminIndex = number;
        return {"lmin", number};
    }
    return {numberedName("id", number), number};
}

std::string Translator::locationName(std::int32_t number) const
{
    // This is the inverse of cutLocationName, with location 0 tested first because its name
    // depends on the prechart. The three indices start at -1, so they match no location until they
    // are set.
    if (number == 0) return initialLocationName();
    if (number == lminIndex) return "lmin";
    if (number == lmaxIndex) return "lmax";
    if (number == errIndex) return "Err";
    return numberedName("id", number);
}

void Translator::commitSilentStep(const QORL::lsc_region_t& region, std::int32_t number,
                                  const std::vector<QORL::lsc_region_t>& list)
{
    // Only the first region of the list triggers the commit, so a location with several enabled
    // regions is committed once. A region without a message has nothing to wait for, and a
    // committed location lets no time pass before the step is taken.
    if (!list.empty() && region.nr == list.front().nr && !region.hasMessage())
        procStateCommit(locationName(number).c_str());
}
