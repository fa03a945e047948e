// DocumentBuilder's core: where declarations go, templates and dynamic templates, locations,
// branchpoints and edges.
//
// Scope discipline: a template's begin pushes its frame and its end removes it together with any
// scope a syntax error left open inside it; an edge's begin pushes exactly one scope on every
// path (also when the edge cannot be made) and its end pops it.
#include "parser/builder/document_builder.h"

#include <algorithm>
#include <utility>

#include "modeldoc/type_exception.h"

namespace QORL {

namespace {

constexpr const char* INCONSISTENT_PARAMETERS = "Inconsistent parameters";
constexpr const char* BAD_DYNAMIC_PARAMETER =
    "Dynamic template parameters can either be boolean or integer and cannot be references";
constexpr const char* LOCATION_EXPECTED = "$Location_expected";
constexpr const char* COMMITTED_AND_URGENT = "$States_cannot_be_committed_and_urgent_at_the_same_time";
constexpr const char* NO_SUCH_SOURCE = "$No_such_location_or_branchpoint_(source)";
constexpr const char* NO_SUCH_TARGET = "$No_such_location_or_branchpoint_(destination)";
constexpr const char* OUTSIDE_EDGE = "Must be declared inside of an edge";
constexpr const char* BRANCHPOINT_TO_BRANCHPOINT =
    "A transition from a branchpoint must lead to a location: it cannot join two branchpoints";
constexpr const char* OUTSIDE_TEMPLATE = "Must be declared inside of a template";
constexpr const char* SCALAR_OR_INTEGER_EXPECTED = "$Scalar_set_or_integer_expected";
constexpr const char* RANGE_EXPECTED = "$Range_expected";

/// Whether the symbol names a location or a branchpoint (an edge's end).
bool isEdgeEnd(const symbol_t& symbol)
{
    const type_t type = symbol.getType();
    return type.is(LOCATION) || type.is(BRANCHPOINT);
}

}  // namespace

DocumentBuilder::DocumentBuilder(Document& doc, std::vector<std::filesystem::path> libraryPaths)
    : StatementBuilder(doc, std::move(libraryPaths))
{
}

// An unfinished gantt chart, query or expectation is destroyed with the builder.
DocumentBuilder::~DocumentBuilder() = default;

// ---- Declaration hooks ----

declarations_t& DocumentBuilder::currentDeclarations()
{
    if (currentTemplate != nullptr) return *currentTemplate;
    return document.globals;
}

variable_t* DocumentBuilder::addVariable(type_t type, const std::string& name, expression_t initialiser, position_t pos)
{
    if (currentFun != nullptr)
        return document.addVariableToFunction(*currentFun, frames.back(), std::move(type), name, std::move(initialiser),
                                              pos);
    return document.addVariable(currentDeclarations(), std::move(type), name, std::move(initialiser), pos);
}

bool DocumentBuilder::addFunction(type_t type, const std::string& name, position_t pos)
{
    function_t* record = nullptr;
    const bool fresh = currentDeclarations().addFunction(std::move(type), name, pos, record);
    currentFun = record;
    return fresh;
}

// ---- Templates ----

template_t& DocumentBuilder::openTemplate()
{
    if (currentTemplate == nullptr) throw TypeException(OUTSIDE_TEMPLATE);
    return *currentTemplate;
}

void DocumentBuilder::lscProcBegin(const char* name, bool isTimedAutomaton, const std::string& chartType,
                                   const std::string& chartMode)
{
    if (currentFun != nullptr) abandonFunction();  // cut off by a syntax error in an earlier text
    currentTemplate = document.findDynamicTemplate(name);
    if (currentTemplate != nullptr) {
        // The body of a declared dynamic template: its parameters must repeat the declaration's.
        const frame_t& declared = currentTemplate->parameters;
        if (declared.getSize() != params.getSize()) {
            reportError(TypeException(INCONSISTENT_PARAMETERS));
        } else {
            for (std::uint32_t i = 0; i < params.getSize(); ++i) {
                const symbol_t& a = declared[static_cast<std::int32_t>(i)];
                const symbol_t& b = params[static_cast<std::int32_t>(i)];
                if (a.getName() != b.getName() || a.getType().getKind() != b.getType().getKind())
                    reportError(TypeException(INCONSISTENT_PARAMETERS));
            }
        }
        currentTemplate->isDefined = true;
    } else {
        if (frames.back().getIndexOf(name) != -1) reportError(errDuplicateDefinition(name));
        const bool announcedChart =
            std::find(lscTemplateNames.begin(), lscTemplateNames.end(), name) != lscTemplateNames.end();
        if (isTimedAutomaton && !announcedChart)
            currentTemplate = document.addTemplate(name, params, position, true, std::string(), std::string());
        else
            currentTemplate = document.addTemplate(name, params, position, false, chartType, chartMode);
    }
    templateFrameDepth = frames.size();
    pushFrame(currentTemplate->frame);
    params = frame_t::createFrame();
    currentEdge = nullptr;
    edgeFailed = false;
}

void DocumentBuilder::procEnd()
{
    // A function or scopes that a syntax error left open end with the template, so that the next
    // template does not resolve names in them or declare into them.
    if (currentFun != nullptr) abandonFunction();
    if (currentTemplate != nullptr) {
        while (frames.size() > templateFrameDepth && frames.size() > 1) popFrame();
    } else {
        popFrame();
    }
    currentTemplate = nullptr;
    currentEdge = nullptr;
    edgeFailed = false;
    currentInstanceLine = nullptr;
    currentMessage = nullptr;
    currentCondition = nullptr;
    currentUpdate = nullptr;
}

void DocumentBuilder::declDynamicTemplate(const std::string& templateName)
{
    currentTemplate = nullptr;
    if (frames.back().getIndexOf(templateName) != -1) reportError(errDuplicateDefinition(templateName));
    for (const symbol_t& parameter : params) {
        const type_t type = parameter.getType();
        const bool referenceToBroadcast = type.is(REF) && type.getSize() > 0 && type.get(0).is(BROADCAST);
        if (!(type.is(INT) || type.is(BOOL) || referenceToBroadcast)) reportError(TypeException(BAD_DYNAMIC_PARAMETER));
    }
    document.addDynamicTemplate(templateName, params, position);
    params = frame_t::createFrame();
}

void DocumentBuilder::documentEnd() {}

// ---- Locations and branchpoints ----

void DocumentBuilder::procState(const char* name, bool hasInvariant, bool hasExponentialRate)
{
    template_t& owner = openTemplate();
    fragments.require(std::uint64_t{hasInvariant} + std::uint64_t{hasExponentialRate});
    expression_t rate = hasExponentialRate ? popExpression() : expression_t();
    expression_t invariant = hasInvariant ? popExpression() : expression_t();
    owner.addLocation(name, std::move(invariant), std::move(rate), position);
}

void DocumentBuilder::markLocation(const char* name, kind_t prefix, kind_t conflicting)
{
    symbol_t location;
    if (!lookupSymbol(name, location) || !location.getType().is(LOCATION)) {
        reportError(TypeException(LOCATION_EXPECTED));
        return;
    }
    if (location.getType().is(conflicting)) {
        reportError(TypeException(COMMITTED_AND_URGENT));
        return;
    }
    location.setType(location.getType().createPrefix(prefix, position));
}

void DocumentBuilder::procStateCommit(const char* name)
{
    markLocation(name, COMMITTED, URGENT);
}

void DocumentBuilder::procStateUrgent(const char* name)
{
    markLocation(name, URGENT, COMMITTED);
}

void DocumentBuilder::procStateInit(const char* name)
{
    symbol_t location;
    if (!lookupSymbol(name, location) || !location.getType().is(LOCATION)) {
        reportError(TypeException(LOCATION_EXPECTED));
        return;
    }
    openTemplate().init = location;
}

void DocumentBuilder::procBranchpoint(const char* name)
{
    openTemplate().addBranchpoint(name, position);
}

// ---- Edges ----

void DocumentBuilder::procEdgeBegin(const char* source, const char* target, bool controllable, const char* action)
{
    // Every path pushes the edge's scope, so that the edge's end stays balanced.
    edgeFrame = pushChildFrame();
    currentEdge = nullptr;
    edgeFailed = true;

    symbol_t from;
    symbol_t to;
    if (currentTemplate == nullptr) {
        reportError(TypeException(OUTSIDE_TEMPLATE));
        return;
    }
    if (!lookupSymbol(source, from) || !isEdgeEnd(from)) {
        reportError(TypeException(NO_SUCH_SOURCE));
        return;
    }
    if (!lookupSymbol(target, to) || !isEdgeEnd(to)) {
        reportError(TypeException(NO_SUCH_TARGET));
        return;
    }
    if (from.getType().is(BRANCHPOINT) && to.getType().is(BRANCHPOINT)) {
        // A branchpoint resolves a choice into one location: a chain of them has no meaning.
        reportError(TypeException(BRANCHPOINT_TO_BRANCHPOINT));
        return;
    }
    currentEdge = currentTemplate->addEdge(from, to, controllable, action != nullptr ? action : "");
    currentEdge->guard = newConstant(1);
    currentEdge->assign = newConstant(1);
    currentEdge->prob = newConstant(1);
    currentEdge->select = edgeFrame;
    edgeFailed = false;
}

void DocumentBuilder::procEdgeEnd(const char* /*source*/, const char* /*target*/)
{
    popFrame();
    edgeFrame = frame_t();
    edgeFailed = false;
}

bool DocumentBuilder::labelTarget()
{
    if (currentEdge != nullptr) return true;
    if (!edgeFailed) reportError(TypeException(OUTSIDE_EDGE));
    return false;
}

void DocumentBuilder::procSelect(const char* name)
{
    if (currentEdge != nullptr) {
        addSelectSymbol(name, currentEdge->select, position);
        return;
    }
    type_t type = popType();
    if (edgeFailed && !edgeFrame.empty()) {
        // The failed edge's labels may name the variable: declare it quietly in the edge's scope,
        // so that they do not add unknown-identifier errors to the one already reported.
        if (!type.is(CONSTANT)) type = type.createPrefix(CONSTANT, position_t::unknown());
        edgeFrame.addSymbol(name, std::move(type), position, nullptr);
        return;
    }
    reportError(TypeException(OUTSIDE_EDGE));
}

void DocumentBuilder::procGuard()
{
    expression_t guard = popExpression();
    if (labelTarget()) currentEdge->guard = std::move(guard);
}

void DocumentBuilder::procSync(int direction)
{
    expression_t channel = popExpression();
    if (labelTarget()) currentEdge->sync = expression_t::createSync(std::move(channel), direction, position);
}

void DocumentBuilder::procUpdate()
{
    expression_t update = popExpression();
    if (labelTarget()) currentEdge->assign = std::move(update);
}

void DocumentBuilder::procProb()
{
    expression_t weight = popExpression();
    if (labelTarget()) currentEdge->prob = std::move(weight);
}

void DocumentBuilder::addSelectSymbol(const std::string& name, frame_t frame, position_t pos)
{
    type_t type = popType();
    if (!type.is(CONSTANT)) type = type.createPrefix(CONSTANT, position_t::unknown());
    if (!(type.is(SCALAR) || type.is(INT))) {
        reportError(TypeException(SCALAR_OR_INTEGER_EXPECTED));
        return;
    }
    if (!type.is(RANGE)) {
        reportError(TypeException(RANGE_EXPECTED));
        return;
    }
    symbol_t shadowed;
    if (lookupSymbol(name, shadowed)) reportWarning(warnShadowsVariable(name));
    frame.addSymbol(name, std::move(type), pos, nullptr);
}

}  // namespace QORL
