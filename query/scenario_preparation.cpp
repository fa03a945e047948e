// Scenario preparation: before the observer is built, every instance line of the chart stands
// for exactly one process and every process owns its template, so that later passes can
// rewrite one process's edges without touching another's.
//
// A private copy re-binds its labels to its own declarations: the copy shares the original's
// parameters and variables, and gets new symbols for its locations, re-parsed functions and
// select variables. Globals and quantified variables keep their symbols.
#include <map>
#include <string>

#include "parser/parser.h"
#include "query/translator.h"

using QORL::expression_t;
using QORL::symbol_t;
using QORL::template_t;

void Translator::prepareScenario()
{
    observerTemplateName = "obsTATemplate";
    srcName = "src";
    dstName = "dst";
    nxtCmtName = "nxtCmt";
    mayFireName = "mayFire";
    suffix = "_o";

    declareIntVariable(srcName);
    declareIntVariable(dstName);
    checkInstanceLines();
    expandProcessSets();

    processNumbers.clear();
    std::int32_t number = 1;
    for (const QORL::instance_t& process : document.processes) processNumbers[process.uid.getName()] = number++;

    regions = chart().getRegions();

    // Tested again for every process: of three sharers the last keeps the shared template.
    for (QORL::instance_t& process : document.processes) {
        if (!isSharedTemplate(process.templ)) continue;
        std::string name = process.uid.getName();
        process.templ = copyTemplate(*process.templ, name);
        // Member accesses (P.loc) are typed by the fields of the process's own template.
        process.uid.setType(QORL::type_t::createProcess(process.templ->frame));
    }
}

std::map<symbol_t, symbol_t> Translator::localCorrespondence(const template_t& source, const template_t& target)
{
    // Shared variables map to themselves and are left out.
    std::map<symbol_t, symbol_t> local;
    for (std::uint32_t i = source.parameters.getSize(); i < source.frame.getSize(); ++i) {
        const symbol_t& original = source.frame[static_cast<std::int32_t>(i)];
        const std::int32_t index = target.frame.getIndexOf(original.getName());
        if (index >= 0 && target.frame[index] != original) local.emplace(original, target.frame[index]);
    }
    return local;
}

void Translator::beginTemplateFrom(const template_t& source, const std::string& name)
{
    params = source.parameters;
    DocumentBuilder::lscProcBegin(name.c_str(), true, std::string(), std::string());
    template_t& created = *currentTemplate;
    document.copyVariables(source, created);

    std::string functions;
    for (const QORL::function_t& function : source.functions) {
        if (function.body) functions += function.toString(&document.strings) + "\n";
    }
    if (!functions.empty())
        QORL::parseModelFragment(functions.c_str(), this, true, QORL::FragmentKind::Declarations, std::string());
    created.unbound = source.unbound;
}

template_t* Translator::copyTemplate(const template_t& source, std::string& processName)
{
    processName += "Template";
    template_t* remembered = currentTemplate;
    beginTemplateFrom(source, processName);
    template_t& copy = *currentTemplate;

    for (const QORL::location_t& location : source.locations) {
        const std::string name = location.uid.getName();
        copy.addLocation(name, expression_t(), expression_t(), location.uid.getPosition());
        if (location.uid == source.init) procStateInit(name.c_str());
        const QORL::type_t type = location.uid.getType();
        if (type.is(QORL::COMMITTED))
            procStateCommit(name.c_str());
        else if (type.is(QORL::URGENT))
            procStateUrgent(name.c_str());
    }
    for (const QORL::branchpoint_t& branchpoint : source.branchpoints)
        copy.addBranchpoint(branchpoint.uid.getName(), branchpoint.uid.getPosition());

    const std::map<symbol_t, symbol_t> local = localCorrespondence(source, copy);

    for (std::size_t i = 0; i < source.locations.size(); ++i) {
        const QORL::location_t& from = source.locations[i];
        QORL::location_t& to = copy.locations[i];
        to.invariant = from.invariant.cloneDeepMapping(local);
        to.exponentialRate = from.exponentialRate.cloneDeepMapping(local);
        to.costRate = from.costRate.cloneDeepMapping(local);
    }

    for (const QORL::edge_t& edge : source.edges) {
        const symbol_t& from = edge.src != nullptr ? edge.src->uid : edge.srcBranchpoint->uid;
        const symbol_t& to = edge.dst != nullptr ? edge.dst->uid : edge.dstBranchpoint->uid;
        procEdgeBegin(from.getName().c_str(), to.getName().c_str(), edge.controllable, edge.actionName.c_str());
        if (currentEdge != nullptr) {
            std::map<symbol_t, symbol_t> scope = local;
            if (!edge.select.empty()) {
                for (const symbol_t& select : edge.select) {
                    scope[select] = currentEdge->select.addSymbol(select.getName(), select.getType(),
                                                                  select.getPosition(), nullptr);
                }
            }
            currentEdge->guard = edge.guard.cloneDeepMapping(scope);
            currentEdge->assign = edge.assign.cloneDeepMapping(scope);
            currentEdge->sync = edge.sync.cloneDeepMapping(scope);
            currentEdge->prob = edge.prob.cloneDeepMapping(scope);
            currentEdge->selectValues = edge.selectValues;
        }
        procEdgeEnd(from.getName().c_str(), to.getName().c_str());
    }

    if (!source.restricted.empty()) copy.restricted = source.restricted;
    copy.progress = source.progress;
    procEnd();
    currentTemplate = remembered;
    return &copy;
}
