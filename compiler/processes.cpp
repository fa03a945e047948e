// Process compilation: one Process per instance of a template. A process set (free
// parameters left on the system line) is expanded into one process per combination of
// values, the first parameter varying slowest, each member named P(v1,v2). A process binds
// its parameters, lays out its declarations and locations, and compiles its edges: each
// document edge once per combination of select values, an edge into a branch point once per
// instance of every edge that leaves the branch point.
#include "compiler/compiler.h"
#include "compiler/internal/messages.h"
#include "compiler/internal/shared_edge_labels.h"

#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/instance.h"
#include "vm/program.h"
#include "zones/work_watch.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

using QORL::expression_t;
using QORL::position_t;
using QORL::type_t;

namespace {

// "(v1,v2)" for the values.
std::string valueList(const std::vector<int32_t>& values)
{
    std::string text = "(";
    for (size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(values[i]);
    }
    return text + ")";
}

// The node of the innermost element of an array (the node itself when it is none).
const Symbol& elementOf(const Symbol& s)
{
    const Symbol* node = &s;
    while (node->type.is(QORL::ARRAY) && !node->children.empty()) {
        node = node->children.front().get();
    }
    return *node;
}

// What the name of the first cell of the storage adds to the storage's own name: "[lower]"
// per array level and ".field" per record level.
std::string firstCellSuffix(const Symbol& storage)
{
    std::string suffix;
    for (const Symbol* node = &storage; !node->children.empty();) {
        const Symbol& child = *node->children.front();
        if (node->type.is(QORL::ARRAY)) {
            suffix += "[" + std::to_string(node->arrayLower) + "]";
        } else if (node->type.is(QORL::STRUCT)) {
            suffix += "." + child.name;
        } else {
            break;
        }
        node = &child;
    }
    return suffix;
}

// The text of a double with the stream's default formatting.
std::string formatDouble(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The select parameters of the edge.
std::vector<QORL::symbol_t> selectSymbols(const QORL::edge_t& edge)
{
    std::vector<QORL::symbol_t> symbols;
    for (uint32_t i = 0; i < edge.select.getSize(); ++i) {
        symbols.push_back(edge.select[static_cast<int32_t>(i)]);
    }
    return symbols;
}

// The variable kinds of a process's own sets: clocks, doubles and the rest of the values.
void recordOwnVariable(Process& process, const Variable& variable)
{
    const int32_t index = variable.index;
    switch (variable.getKind()) {
    case VariableKind::Clock: System::insertIndexRange(process.localClocks, index, index); return;
    case VariableKind::ConstantFP:
    case VariableKind::FP:
    case VariableKind::SystemMetaFP: System::insertIndexRange(process.localDoubles, index, index); return;
    case VariableKind::Location: return;
    case VariableKind::Constant:
    case VariableKind::State:
    case VariableKind::StateBit:
    case VariableKind::StateMetaBit:
    case VariableKind::SystemMeta: System::insertIndexRange(process.localVariables, index, index); return;
    }
}

}  // namespace

std::shared_ptr<Process> Compiler::compileProcess(std::string name, Symbol& symbol, std::vector<int32_t>& values,
                                                  bool dynamic)
{
    const int32_t offset = variableCount(dynamic);
    // The process's index constant is the first variable made for it: the process's name
    // evaluates to its index.
    symbol.setAbsoluteOffset(offset);
    auto* instance = static_cast<QORL::instance_t*>(symbol.data);
    if (instance == nullptr || instance->templ == nullptr) {
        throw Bug("Process " + name + " without template");
    }
    if (!dynamic && instance->unbound > values.size()) {
        compileProcessSet(name, symbol, values);
        return nullptr;
    }
    setScope(symbol);
    const std::string undecorated = name;
    if (!values.empty()) {
        name += valueList(values);
    }
    QORL::template_t& templ = *instance->templ;
    auto process = std::make_shared<Process>(name, templ.uid.getName(), templ.locations.size());
    if (dynamic) {
        process->templateKey = templ.dynamicIndex;
        currentProcess = process.get();
    }
    system->addProcess(process, dynamic);

    const position_t none{};
    const int32_t start = program->label();
    program->emit1(none, Opcode::loadL, process->number);
    program->emit0(none, Opcode::halt);
    process->locationExpression = program->makeExpression(start, {}, {});
    process->priority = dynamic ? -1 : document.getProcPriority(undecorated);
    process->scope = symbol.shared_from_this();

    for (size_t i = 0; i < values.size(); ++i) {
        Symbol* parameter = symbol.find(instance->parameters[static_cast<int32_t>(i)]);
        if (parameter == nullptr) {
            throw Bug("No parameter " + std::to_string(i) + " in process " + name);
        }
        parameter->expression = parameter->isReference ? expression_t::createRefIndex(values[i], none)
                                                       : expression_t::createConstant(values[i], none);
    }

    const int32_t firstOwn = variableCount(dynamic);
    std::vector<ProcessParameter> parameters;
    for (const std::shared_ptr<Symbol>& child : symbol.children) {
        computeSizes(*child);
        computeInitialValues(*child);
        compileSymbol(process.get(), name + ".", *child, dynamic);
        if (child->isBound) {
            parameters.push_back(
                {child->name, parameterValueText(*child), child->isReference, child->type.isConstant()});
            if (child->size > 0) {
                const int32_t first = child->getAbsoluteOffset();
                System::insertIndexRange(process->parameterIndices, first, first + child->size - 1);
            }
        }
    }
    process->parameters = std::move(parameters);
    for (int32_t i = firstOwn; i < variableCount(dynamic); ++i) {
        recordOwnVariable(*process, *variableAt(i));
    }

    process->setEdges(compileProcessEdges(*process, templ));
    const auto* initial = static_cast<const QORL::location_t*>(templ.init.getData());
    if (initial == nullptr) {
        throw Bug("Template " + templ.uid.getName() + " without initial location");
    }
    process->initialLocation = process->locations[static_cast<size_t>(initial->nr)];
    if (dumpRecords != nullptr && !dynamic) {
        dumpRecords->initialLocations.push_back(locationOffset(initial->uid));
    }

    setScope(symbol.parent != nullptr ? *symbol.parent : *rootSymbol);
    scalarsets.addProcess(static_cast<int32_t>(system->layout().processes.size()) - 1);
    currentProcess = nullptr;
    symbol.size = variableCount(dynamic) - offset;
    return process;
}

void Compiler::compileProcessSet(const std::string& name, Symbol& symbol, std::vector<int32_t>& values)
{
    const auto* instance = static_cast<const QORL::instance_t*>(symbol.data);
    if (symbol.arrayLower > symbol.arrayUpper) {
        throw CompileError(compiler_messages::emptyRange, symbol.type.getPosition());
    }
    if (symbol.children.empty()) {
        throw Bug("Process set " + name + " without members");
    }
    scalarsets.enterArray(instance->parameters[static_cast<int32_t>(values.size())].getType());
    for (int64_t v = symbol.arrayLower; v <= symbol.arrayUpper; ++v) {
        values.push_back(static_cast<int32_t>(v));
        scalarsets.pushIndex(static_cast<int32_t>(v));
        compileProcess(name, *symbol.children.front(), values, false);
        scalarsets.popIndex();
        values.pop_back();
    }
    scalarsets.leaveArray();
    currentProcess = nullptr;
    symbol.size = static_cast<int32_t>(system->layout().variables.size()) - symbol.getAbsoluteOffset();
}

std::vector<std::shared_ptr<Edge>> Compiler::compileProcessEdges(Process& process, QORL::template_t& templ)
{
    std::vector<std::shared_ptr<Edge>> edges;
    const auto partOf = [](const QORL::edge_t& instance) {
        return Edge::Part{static_cast<uint32_t>(instance.nr), instance.selectValues};
    };
    for (const QORL::edge_t& edge : templ.edges) {
        if (edge.src == nullptr) {
            // Compiled with each edge that enters its branch point; its select ranges are
            // checked here all the same, so a fault of one is found where it always was.
            if (edge.select.getSize() > 0) {
                forEachCombination(edge.select, [](const std::vector<int32_t>&) {});
            }
            continue;
        }
        if (edge.dst != nullptr) {
            // The compile-only dump gives every instance code of its own.
            compiler_internal::SharedEdgeLabels shared;
            shared.clockGuardFixed = !mentionsAny(extractClockGuard(edge.guard), selectSymbols(edge));
            compiler_internal::SharedEdgeLabels* sharing = dumpRecords == nullptr ? &shared : nullptr;
            forEachInstance(edge, [&](const QORL::edge_t& instance) {
                dbm::pollWorkWatch();
                std::shared_ptr<Edge> compiled = compileEdge(process, instance, sharing);
                compiled->parts.push_front(partOf(instance));
                compiled->branchKey = 0;
                edges.push_back(std::move(compiled));
            });
            continue;
        }
        const std::vector<QORL::edge_t> instances = expandSelect(edge);
        if (edge.dstBranchpoint == nullptr) {
            continue;
        }
        // Every instance of every edge out of the branch point, in template order; each
        // entering instance is joined with all of them in turn.
        std::vector<QORL::edge_t> leavingInstances;
        for (const QORL::edge_t& leaving : templ.edges) {
            if (leaving.srcBranchpoint == edge.dstBranchpoint) {
                for (QORL::edge_t& f : expandSelect(leaving)) {
                    leavingInstances.push_back(std::move(f));
                }
            }
        }
        for (const QORL::edge_t& e : instances) {
            for (const QORL::edge_t& f : leavingInstances) {
                dbm::pollWorkWatch();
                std::shared_ptr<Edge> compiled = compileBranchEdge(process, e, f);
                // The entering edge is the first part.
                compiled->parts.push_front(partOf(f));
                compiled->parts.push_front(partOf(e));
                compiled->branchKey = edge.nr + 1;
                edges.push_back(std::move(compiled));
            }
        }
    }
    return edges;
}

std::vector<QORL::edge_t> Compiler::expandSelect(const QORL::edge_t& edge)
{
    std::vector<QORL::edge_t> instances;
    forEachInstance(edge, [&](const QORL::edge_t& instance) { instances.push_back(instance); });
    return instances;
}

void Compiler::forEachInstance(const QORL::edge_t& edge, const std::function<void(const QORL::edge_t&)>& use)
{
    if (edge.select.getSize() == 0) {
        use(edge);
        return;
    }
    // A label without a select parameter stays the document's node: the instances share it,
    // and compileEdge knows it for the same label by that.
    const std::vector<QORL::symbol_t> selects = selectSymbols(edge);
    QORL::expression_t QORL::edge_t::*const labels[] = {&QORL::edge_t::guard, &QORL::edge_t::sync,
                                                        &QORL::edge_t::assign, &QORL::edge_t::prob};
    std::vector<QORL::expression_t QORL::edge_t::*> varying;
    for (QORL::expression_t QORL::edge_t::*label : labels) {
        if (mentionsAny(edge.*label, selects)) {
            varying.push_back(label);
        }
    }
    forEachCombination(edge.select, [&](const std::vector<int32_t>& value) {
        QORL::edge_t copy = edge;
        copy.selectValues.insert(copy.selectValues.end(), value.begin(), value.end());
        for (uint32_t i = 0; i < value.size(); ++i) {
            for (QORL::expression_t QORL::edge_t::*label : varying) {
                copy.*label = substituteConstant(copy.*label, selects[i], value[i]);
            }
        }
        try {
            use(copy);
        } catch (const CompileError& fault) {
            refuseWholeIntSelect(edge.select, value, fault);
            throw;
        }
    });
}

void Compiler::refuseWholeIntSelect(const QORL::frame_t& frame, const std::vector<int32_t>& value,
                                    const CompileError& fault)
{
    // A select over a plain int was most likely meant over a few values (the cells of an
    // array): the fault of its first instance, at -32768, tells only that it was not.
    for (uint32_t i = 0; i < value.size(); ++i) {
        const QORL::symbol_t& symbol = frame[static_cast<int32_t>(i)];
        const auto [lower, upper] = evaluateRange(symbol.getType());
        if (lower == INT16_MIN && upper == INT16_MAX) {
            throw CompileError("Select range too large to enumerate: " + symbol.getName() +
                                   " takes every int from -32768 to 32767, and at " + std::to_string(value[i]) +
                                   " the edge fails (" + fault.what() + "); give it a range such as int[0,3]",
                               symbol.getPosition().isUnknown() ? fault.getPosition() : symbol.getPosition());
        }
    }
}

void Compiler::forEachCombination(const QORL::frame_t& frame,
                                  const std::function<void(const std::vector<int32_t>&)>& use)
{
    const uint32_t n = frame.getSize();
    // An empty frame would make one combination of no values, not none.
    assert(n > 0 && "a frame of at least one ranged symbol");
    std::vector<int32_t> lower(n);
    std::vector<int32_t> upper(n);
    int64_t combinations = 1;
    for (uint32_t i = 0; i < n; ++i) {
        const QORL::type_t type = frame[static_cast<int32_t>(i)].getType();
        std::tie(lower[i], upper[i]) = evaluateRange(type);
        if (upper[i] < lower[i]) {
            return;
        }
        // Each factor is at most 2^32 and the product so far at most the limit: no overflow.
        combinations *= static_cast<int64_t>(upper[i]) - lower[i] + 1;
        if (combinations > compiler_messages::maxSelectCombinations) {
            // Placed at the symbol's declaration: the constant type made for it has no place.
            const QORL::symbol_t& symbol = frame[static_cast<int32_t>(i)];
            throw CompileError("Select range too large: " + symbol.getName() + " makes more than " +
                                   std::to_string(compiler_messages::maxSelectCombinations) + " combinations of values",
                               symbol.getPosition().isUnknown() ? type.getPosition() : symbol.getPosition());
        }
    }
    std::vector<int32_t> value = lower;
    for (;;) {
        // A million combinations take seconds: the load reports progress and hears an interrupt.
        dbm::pollWorkWatch();
        use(value);
        uint32_t i = 0;
        while (i < n && value[i] >= upper[i]) {
            value[i] = lower[i];
            ++i;
        }
        if (i == n) {
            return;
        }
        ++value[i];
    }
}

std::string Compiler::parameterValueText(const Symbol& parameter)
{
    const type_t& type = parameter.type;
    if (parameter.isReference) {
        const int32_t referenced = variableAt(parameter.getAbsoluteOffset())->evaluate(globalEvaluationContext);
        Variable* target = variableAt(referenced);
        const Symbol& storage = parameter.children.empty() ? parameter : *parameter.children.front();
        // Channels are constants holding their number; the channel table has their names.
        std::string text = target->getName();
        if (elementOf(storage).type.is(QORL::CHANNEL)) {
            const int64_t channel = target->evaluate(globalEvaluationContext);
            text = system->channels.at(static_cast<size_t>(std::abs(channel) - 1)).name;
        }
        // The referenced storage's name is its first cell's name without what the cell adds.
        const std::string suffix = firstCellSuffix(storage);
        if (!suffix.empty() && text.size() > suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            text.resize(text.size() - suffix.size());
        }
        return text;
    }
    if (type.isConstant()) {
        if (type.isIntegral()) {
            return std::to_string(evaluate(parameter.expression));
        }
        if (type.is(QORL::DOUBLE)) {
            return formatDouble(evaluateDouble(parameter.expression));
        }
    }
    return parameter.expression.toString();
}
