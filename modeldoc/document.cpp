// The document's adders and readers: declarations, templates, instances, processes,
// priorities, libraries, positions and messages.
#include "modeldoc/document.h"

#include <stdexcept>
#include <utility>

#include "modeldoc/type_exception.h"

namespace QORL {

namespace {

// Fills the model by appending records to lists and registering each named one in a frame, with
// the record's address as the symbol's user pointer, so the record has to exist before its symbol.
// Templates get a scope below the global frame, instances are bound to a template or another
// instance, and processes are copies of instances. Errors and warnings are resolved to lines
// through the position records, which must therefore be added first. Variables of blocks and of
// function bodies share the helper below, which reports a duplicate by throwing after record and
// symbol are in place.
variable_t* addVariableTo(std::list<variable_t>& list, frame_t& frame, type_t type, const std::string& name,
                          expression_t init, position_t position)
{
    // Must precede addSymbol: once the symbol is in the frame, a first declaration would look like
    // a duplicate too.
    std::int32_t previous = frame.getIndexOf(name);
    variable_t& variable = list.emplace_back();
    variable.uid = frame.addSymbol(name, std::move(type), position, &variable);
    if (previous != -1) throw errDuplicateDefinition(name);  // the record and its symbol stay, without initialiser
    variable.init = std::move(init);
    return &variable;
}

}  // namespace

Document::Document()
{
    // Needed before the first template is added, because appendTemplate makes every template scope
    // a child of this frame.
    globals.frame = frame_t::createFrame();
}

Document::~Document() = default;

// ---- Declarations ----

variable_t* Document::addVariable(declarations_t& block, type_t type, const std::string& name, expression_t init,
                                  position_t position)
{
    return addVariableTo(block.variables, block.frame, std::move(type), name, std::move(init), position);
}

// A function record has no frame of its own, so the caller supplies the scope. The duplicate check
// uses that frame, not the function's list of variables.
variable_t* Document::addVariableToFunction(function_t& function, frame_t frame, type_t type, const std::string& name,
                                            expression_t init, position_t position)
{
    return addVariableTo(function.variables, frame, std::move(type), name, std::move(init), position);
}

void Document::addProgressMeasure(declarations_t& block, expression_t guard, expression_t measure)
{
    block.progress.push_back(progress_t{std::move(guard), std::move(measure)});
}

void Document::addGantt(declarations_t& block, gantt_t&& gantt)
{
    block.gantt.push_back(std::move(gantt));
}

// The two templates must be distinct: appending to the list being walked would never reach its
// end. Changing the initialiser in a copied record is not seen through the symbol, which leads to
// the source's record.
void Document::copyVariables(const template_t& source, template_t& target)
{
    // Symbols stay shared: their user pointers still designate the source's records.
    for (const variable_t& variable : source.variables) {
        target.variables.push_back(variable);
        target.frame.add(variable.uid);
    }
}

// ---- Templates, instances and processes ----

template_t& Document::appendTemplate(std::list<template_t>& list, type_t type, const std::string& name,
                                     frame_t parameters, position_t position)
{
    // The record is placed in its list before anything else, so that the address stored in templ
    // and in the symbol is the final one.
    template_t& t = list.emplace_back();
    t.parameters = std::move(parameters);
    t.frame = frame_t::createChildFrame(globals.frame);
    t.frame.addAll(t.parameters);
    // A template is its own template. Copies made by addProcess keep this pointer and reach the
    // template's frame through it.
    t.templ = &t;
    // The user pointer of an instance-like symbol is always the instance part of its record.
    t.uid = globals.frame.addSymbol(name, std::move(type), position, static_cast<instance_t*>(&t));
    t.arguments = 0;
    // Nothing is bound yet: a template with three parameters starts with unbound 3, one without
    // parameters with 0, and addProcess chooses the process type by this number.
    t.unbound = t.parameters.getSize();
    return t;
}

template_t* Document::addTemplate(const std::string& name, frame_t parameters, position_t position, bool isTA,
                                  std::string type, std::string mode)
{
    // The type is built from the parameters before they are moved into the record; the other
    // adders that take parameters keep the same order.
    type_t t = isTA ? type_t::createInstance(parameters) : type_t::createLscInstance(parameters);
    template_t& record = appendTemplate(templates, std::move(t), name, std::move(parameters), position);
    record.isDynamic = false;
    record.isTA = isTA;
    record.type = std::move(type);
    record.mode = std::move(mode);
    return &record;
}

template_t* Document::addDynamicTemplate(const std::string& name, frame_t parameters, position_t position)
{
    type_t t = type_t::createInstance(parameters);
    template_t& record = appendTemplate(dynamicTemplates, std::move(t), name, std::move(parameters), position);
    record.isTA = true;
    record.isDynamic = true;
    record.isDefined = false;
    // Taken after the append, so the index is zero-based: the third dynamic template gets 3 - 1 =
    // 2.
    record.dynamicIndex = static_cast<std::int32_t>(dynamicTemplates.size() - 1);
    return &record;
}

// Makes no lookup of the name, so detecting a clash in the global frame is left to the caller.
instance_t* Document::addInstanceTo(std::list<instance_t>& list, type_t type, const std::string& name,
                                    instance_t& source, frame_t parameters, const std::vector<expression_t>& arguments,
                                    position_t position)
{
    instance_t& instance = list.emplace_back();
    instance.uid = globals.frame.addSymbol(name, std::move(type), position, &instance);
    instance.addParameters(source, std::move(parameters), arguments);
    return &instance;
}

instance_t* Document::addInstance(const std::string& name, instance_t& source, frame_t parameters,
                                  const std::vector<expression_t>& arguments, position_t position)
{
    type_t t = type_t::createInstance(parameters);
    return addInstanceTo(instances, std::move(t), name, source, std::move(parameters), arguments, position);
}

instance_t* Document::addLscInstance(const std::string& name, instance_t& source, frame_t parameters,
                                     const std::vector<expression_t>& arguments, position_t position)
{
    type_t t = type_t::createLscInstance(parameters);
    return addInstanceTo(lscInstances, std::move(t), name, source, std::move(parameters), arguments, position);
}

void Document::addProcess(instance_t& instance, position_t position)
{
    instance_t& process = processes.emplace_back(instance);
    type_t t;
    // An instance with unbound 2 becomes a PROCESS_SET over the instance's type. With unbound 0 it
    // becomes a PROCESS over its template's frame, or over its own parameters when it has no
    // template.
    if (process.unbound != 0)
        t = type_t::createProcessSet(instance.uid.getType());
    else
        t = type_t::createProcess(process.templ != nullptr ? process.templ->frame : process.parameters);
    // Replaces the symbol copied from the instance, which still designates the instance's record.
    // The new one has the same name but points at the process.
    process.uid = globals.frame.addSymbol(instance.uid.getName(), std::move(t), position, &process);
}

void Document::removeProcess(const symbol_t& symbol)
{
    globals.frame.remove(symbol);
    for (auto it = processes.begin(); it != processes.end(); ++it) {
        if (it->uid == symbol) {
            processes.erase(it);
            // Leaves at once, because the erase invalidates the iterator, and also the symbol
            // argument if the caller passed the record's own uid.
            return;
        }
    }
}

std::vector<template_t*>& Document::getDynamicTemplates()
{
    // A size difference is the only sign of a stale cache, which suffices while the list only
    // grows. With two cached pointers and three templates, all three are collected again.
    if (dynamicTemplateList.size() != dynamicTemplates.size()) {
        dynamicTemplateList.clear();
        dynamicTemplateList.reserve(dynamicTemplates.size());
        for (template_t& t : dynamicTemplates) dynamicTemplateList.push_back(&t);
    }
    return dynamicTemplateList;
}

template_t* Document::findDynamicTemplate(const std::string& name)
{
    for (template_t& t : dynamicTemplates)
        if (t.uid.getName() == name) return &t;
    return nullptr;
}

// ---- Priorities ----

void Document::beginChanPriority(expression_t channel)
{
    priorityDeclared = true;
    chanPriorities.push_back(chan_priority_t{std::move(channel), {}});
}

void Document::addChanPriority(char separator, expression_t channel)
{
    // Checked first because back() on an empty list is undefined.
    if (chanPriorities.empty()) throw std::logic_error("Channel priority extended before it was begun");
    // For a < b, c the head is a and the tail becomes ('<', b), (',', c).
    chanPriorities.back().tail.emplace_back(separator, std::move(channel));
}

void Document::setProcPriority(const std::string& name, std::int32_t level)
{
    // The flag is never cleared here: setting level 3 and then 0 leaves it true, although the
    // recorded level is 0 again.
    if (level != 0) priorityDeclared = true;
    procPriority[name] = level;
}

std::int32_t Document::getProcPriority(const std::string& name) const
{
    // Uses find, since operator[] would insert an entry for an unknown name and is not available
    // in a const method.
    auto it = procPriority.find(name);
    return it != procPriority.end() ? it->second : 0;
}

// ---- Libraries ----

SharedLibrary& Document::lastLibrary()
{
    if (libraries.empty()) throw std::runtime_error("$No_library_loaded");
    // The reference is good only until another library is added, as the vector may then
    // reallocate.
    return libraries.back();
}

// ---- Positions and messages ----

void Document::addPosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line, const std::string& path)
{
    positions.add(position, offset, line, path);
}

position_index_t::line_t Document::findPosition(std::uint32_t position) const
{
    return positions.find(position);
}

void Document::addError(position_t position, const std::string& message, const std::string& context)
{
    // Both ends are resolved before the append, so a lookup that throws leaves the list of errors
    // unchanged.
    position_index_t::line_t end = findPosition(position.end);
    position_index_t::line_t start = findPosition(position.start);
    errors.emplace_back(std::move(start), std::move(end), position, message, context);
}

void Document::addWarning(position_t position, const std::string& message, const std::string& context)
{
    position_index_t::line_t end = findPosition(position.end);
    position_index_t::line_t start = findPosition(position.start);
    warnings.emplace_back(std::move(start), std::move(end), position, message, context);
}

}  // namespace QORL
