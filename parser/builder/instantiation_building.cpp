// Partial instantiations, the system line and priorities.
//
// An instantiation "P(int i) = T(i, 2);" declares its parameters first; they are visible in a
// scope of their own while the arguments are built, and become the free parameters of the new
// instance. The system line turns instances into processes at the current priority level, which
// rises by one at every "<".
#include <utility>
#include <vector>

#include "modeldoc/type_exception.h"
#include "parser/builder/document_builder.h"

namespace QORL {

namespace {

constexpr const char* NOT_A_TEMPLATE = "$Not_a_template";
constexpr const char* TOO_FEW_ARGUMENTS = "$Too_few_arguments";
constexpr const char* TOO_MANY_ARGUMENTS = "$Too_many_arguments";

// Callers that cast a symbol's data to instance_t test its kind first, here or with a direct
// comparison.
bool isInstantiable(const symbol_t& symbol)
{
    const kind_t kind = symbol.getType().getKind();
    return kind == INSTANCE || kind == LSC_INSTANCE;
}

}  // namespace

// Takes the top n expressions off the stack and returns them in source order. The last argument
// lies on top at index 0, so for n = 3 the loop reads indices 2, 1, 0.
std::vector<expression_t> DocumentBuilder::takeArguments(std::size_t n)
{
    fragments.require(n);
    std::vector<expression_t> arguments;
    arguments.reserve(n);
    for (std::size_t i = n; i > 0; --i) arguments.push_back(fragments.get(static_cast<std::uint32_t>(i - 1)));
    fragments.pop(static_cast<std::uint32_t>(n));
    return arguments;
}

// Argument i binds parameter i of the source, so only arguments bound to restricted parameters are
// collected into the target's set. For T(i, 2) with just the first parameter restricted, i is
// collected and 2 is not.
void DocumentBuilder::restrictArguments(const instance_t& source, instance_t& target,
                                        const std::vector<expression_t>& arguments)
{
    for (std::size_t i = 0; i < arguments.size() && i < source.parameters.getSize(); ++i) {
        if (source.restricted.count(source.parameters[static_cast<std::int32_t>(i)]) != 0)
            collectRestricted(target.restricted, arguments[i]);
    }
}

// Must be paired with closeArgumentScope, which pops this frame. Replacing params leaves the next
// declaration an empty list.
void DocumentBuilder::openArgumentScope()
{
    frame_t scope = pushChildFrame();
    scope.addAll(params);
    params = frame_t::createFrame();
}

// Removes the scope and the n arguments on every normal return; an empty source in the result
// tells the caller that nothing was bound. An unknown name is not reported here, only a wrong
// count.
DocumentBuilder::BoundArguments DocumentBuilder::closeArgumentScope(const char* templateName, std::size_t n,
                                                                    bool acceptCharts)
{
    BoundArguments bound;
    // Taken before the pop, after which frames.back() is the enclosing scope. The template is
    // looked up after it, so a parameter of the same name cannot hide the template.
    bound.parameters = frames.back();
    popFrame();

    symbol_t source;
    const bool found = lookupSymbol(templateName, source) &&
                       (source.getType().getKind() == INSTANCE || (acceptCharts && isInstantiable(source)));
    // With two open parameters, one argument is too few and three are too many.
    const std::size_t unbound = found ? source.getType().getSize() : n;
    if (!found || n != unbound) {
        fragments.pop(static_cast<std::uint32_t>(n));
        if (found) reportError(TypeException(n < unbound ? TOO_FEW_ARGUMENTS : TOO_MANY_ARGUMENTS));
        return bound;
    }
    bound.values = takeArguments(n);
    bound.source = source;
    return bound;
}

void DocumentBuilder::instantiationBegin(const char* name, std::size_t /*parameters*/, const char* templateName)
{
    // Checks the enclosing frame alone, and has to run before openArgumentScope puts a new frame
    // on top.
    if (frames.back().getIndexOf(name) != -1) reportError(errDuplicateDefinition(name));
    symbol_t source;
    // Reporting without returning keeps the scope balanced, since instantiationEnd pops it in any
    // case.
    if (!lookupSymbol(templateName, source) || !isInstantiable(source)) reportError(TypeException(NOT_A_TEMPLATE));
    openArgumentScope();  // the arguments may use the instantiation's own parameters
}

void DocumentBuilder::instantiationEnd(const char* name, std::size_t /*parameters*/, const char* templateName,
                                       std::size_t arguments)
{
    // A name that is no template was reported by instantiationBegin.
    const BoundArguments bound = closeArgumentScope(templateName, arguments, true);
    if (bound.source.empty()) return;
    auto* record = static_cast<instance_t*>(bound.source.getData());
    instance_t* instance = bound.source.getType().getKind() == INSTANCE
                               ? document.addInstance(name, *record, bound.parameters, bound.values, position)
                               : document.addLscInstance(name, *record, bound.parameters, bound.values, position);
    restrictArguments(*record, *instance, bound.values);
}

void DocumentBuilder::process(const char* name)
{
    symbol_t symbol;
    if (!lookupSymbol(name, symbol)) throw errNoSuchProcess(name);
    // Chart instances are refused here, although they can be instantiated. The throw also skips
    // the priority assignment.
    if (symbol.getType().getKind() != INSTANCE) throw errNotATemplate(symbol.getName());
    document.addProcess(*static_cast<instance_t*>(symbol.getData()), position);
    procPriority(name);
}

void DocumentBuilder::processListEnd() {}

void DocumentBuilder::incProcPriority()
{
    ++currentProcPriority;
}

// Uses the level current at the time of the call, so incProcPriority affects only the processes
// named after it.
void DocumentBuilder::procPriority(const std::string& processName)
{
    symbol_t symbol;
    if (lookupSymbol(processName, symbol))
        document.setProcPriority(processName, currentProcPriority);
    else
        reportError(errNoSuchProcess(processName));
}

void DocumentBuilder::beginChanPriority()
{
    document.beginChanPriority(popExpression());
}

void DocumentBuilder::addChanPriority(char separator)
{
    document.addChanPriority(separator, popExpression());
}

// The empty expression stands in for a channel, so that beginChanPriority or addChanPriority finds
// an operand to pop.
void DocumentBuilder::defaultChanPriority()
{
    fragments.push(expression_t());
}

}  // namespace QORL
