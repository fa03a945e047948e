// The parsed model: `QORL::Document` and its global records.
//
// The document owns every record of the model: the global declarations, the templates,
// instances and processes, priorities, the update expressions, options, queries, external
// libraries, the string table, errors, warnings and source positions. Symbols point at records
// by address and records at each other, so a record never moves once added: every container
// of records is a std::list or a std::deque that only grows at its end. The parser's document
// builder fills a document, the type checker annotates it, and later subsystems read it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/declarations.h"
#include "modeldoc/error.h"
#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/instance.h"
#include "modeldoc/position.h"
#include "modeldoc/position_index.h"
#include "modeldoc/query.h"
#include "modeldoc/shared_library.h"
#include "modeldoc/sync_kind.h"
#include "modeldoc/template.h"
#include "modeldoc/type.h"

namespace QORL {

class SystemVisitor;

/// One channel-priority declaration: the first channel and the (separator, channel) pairs
/// that followed it, the separator being ',' or '<'. An empty head stands for "default".
struct chan_priority_t
{
    expression_t head;
    std::list<std::pair<char, expression_t>> tail;
};

/// Which analyses a model supports.
struct supported_methods_t
{
    bool symbolic = true;
    bool stochastic = true;
    bool concrete = true;
};

class Document
{
public:
    /// An empty document whose global frame is a new root frame.
    Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // ---- Declarations ----

    /// Adds a variable record and its symbol to the block. Throws errDuplicateDefinition when
    /// the block's frame already declared the name; the record and symbol stay added (the name
    /// then resolves to the new one) and the initialiser is not set.
    variable_t* addVariable(declarations_t& block, type_t type, const std::string& name, expression_t init,
                            position_t position);
    /// As addVariable, for a local variable of a function body declared in the given frame.
    variable_t* addVariableToFunction(function_t& function, frame_t frame, type_t type, const std::string& name,
                                      expression_t init, position_t position);
    void addProgressMeasure(declarations_t& block, expression_t guard, expression_t measure);
    void addGantt(declarations_t& block, gantt_t&& gantt);
    /// Appends to target a copy of every variable record of source (sharing symbols and
    /// initialisers) and adds the symbols to target's frame.
    void copyVariables(const template_t& source, template_t& target);

    // ---- Templates, instances and processes ----

    /// A template whose scope is a child of the global frame starting with the parameters;
    /// its symbol (INSTANCE, or LSC_INSTANCE for a chart) goes to the global frame. The name
    /// is not checked.
    template_t* addTemplate(const std::string& name, frame_t parameters, position_t position, bool isTA,
                            std::string type, std::string mode);
    /// A declared dynamic template, numbered among the dynamic templates.
    template_t* addDynamicTemplate(const std::string& name, frame_t parameters, position_t position);
    /// An instance of source (a template or an instance): parameters holds its own free
    /// parameters and receives source's after them; the arguments bind source's parameters.
    instance_t* addInstance(const std::string& name, instance_t& source, frame_t parameters,
                            const std::vector<expression_t>& arguments, position_t position);
    /// As addInstance, for an instance of a chart.
    instance_t* addLscInstance(const std::string& name, instance_t& source, frame_t parameters,
                               const std::vector<expression_t>& arguments, position_t position);
    /// A process: a copy of the instance with a PROCESS symbol (PROCESS_SET when it has free
    /// parameters) in the global frame.
    void addProcess(instance_t& instance, position_t position);
    /// Removes the symbol from the global frame and the first process record it names.
    void removeProcess(const symbol_t& symbol);
    /// Pointers to the dynamic templates in declaration order, rebuilt when one was added.
    std::vector<template_t*>& getDynamicTemplates();
    /// The first dynamic template of the name; null when none.
    template_t* findDynamicTemplate(const std::string& name);

    // ---- Priorities ----

    /// Starts a channel-priority entry; an empty channel stands for "default".
    void beginChanPriority(expression_t channel);
    /// Extends the last entry; std::logic_error when no entry was begun.
    void addChanPriority(char separator, expression_t channel);
    std::list<chan_priority_t>& getChanPriorities() { return chanPriorities; }
    const std::list<chan_priority_t>& getChanPriorities() const { return chanPriorities; }
    /// Records a level; a level other than 0 marks the document as declaring priorities.
    void setProcPriority(const std::string& name, std::int32_t level);
    /// The recorded level; 0 for a name without one.
    std::int32_t getProcPriority(const std::string& name) const;
    bool hasPriorityDeclaration() const { return priorityDeclared; }

    // ---- Updates and options ----

    void setBeforeUpdate(expression_t update) { beforeUpdate = std::move(update); }
    void setAfterUpdate(expression_t update) { afterUpdate = std::move(update); }
    expression_t getBeforeUpdate() const { return beforeUpdate; }
    expression_t getAfterUpdate() const { return afterUpdate; }
    std::vector<option_t>& getModelOptions() { return modelOptions; }

    // ---- Queries and libraries ----

    void addQuery(query_t&& query) { queries.push_back(std::move(query)); }
    void addLibrary(SharedLibrary&& library) { libraries.push_back(std::move(library)); }
    /// The most recently added library; std::runtime_error "$No_library_loaded" when none.
    SharedLibrary& lastLibrary();

    // ---- Flags ----

    void recordStrictInvariant() { strictInvariant = true; }
    bool hasStrictInvariants() const { return strictInvariant; }
    void recordClockRate() { clockRates = true; }
    bool hasClockRates() const { return clockRates; }
    void recordStrictGuardOnControllableEdge() { strictGuardOnControllable = true; }
    bool hasStrictGuardOnControllableEdges() const { return strictGuardOnControllable; }
    bool hasUrgentClockGuards() const { return urgentClockGuard; }
    bool hasGuardedBroadcastReceivers() const { return guardedBroadcastReceiver; }
    /// The synchronisation mode of the I/O declarations (ioSyncMode).
    SyncKind syncStyle() const { return ioSyncMode; }
    void setSupportedMethods(const supported_methods_t& methods) { supportedMethods = methods; }
    void setSupportedMethods(bool symbolic, bool stochastic, bool concrete)
    {
        supportedMethods = supported_methods_t{symbolic, stochastic, concrete};
    }

    // ---- Positions and messages ----

    /// Appends a position record; std::logic_error when it is below the last one.
    void addPosition(std::uint32_t position, std::uint32_t offset, std::uint32_t line, const std::string& path);
    /// The record covering a character position; std::logic_error when there is none.
    position_index_t::line_t findPosition(std::uint32_t position) const;
    /// Append a located error or warning; std::logic_error (nothing appended) when the
    /// document has no position records.
    void addError(position_t position, const std::string& message, const std::string& context);
    void addWarning(position_t position, const std::string& message, const std::string& context);
    bool hasErrors() const { return !errors.empty(); }

    // ---- Traversal (document_traversal.cpp) ----

    /// Walks the document with the visitor in the fixed order of the checkers.
    void accept(SystemVisitor& visitor);

    // ---- Fields ----

    std::string observerName;       ///< the observer process added by the observer composition
    bool urgentClockGuard = false;  ///< an urgent-channel edge has a clock guard (type checker)
    bool priorityDeclared = false;  ///< a channel priority or a non-zero process priority
    bool strictInvariant = false;
    bool clockRates = false;
    bool strictGuardOnControllable = false;
    bool guardedBroadcastReceiver = false;  ///< a non-urgent broadcast receiver has a clock guard
    std::list<chan_priority_t> chanPriorities;
    std::map<std::string, std::int32_t> procPriority;
    /// Set by the type checker.
    SyncKind ioSyncMode = SyncKind::NONE;
    std::list<template_t> templates;
    std::list<template_t> dynamicTemplates;
    std::vector<template_t*> dynamicTemplateList;  ///< cache behind getDynamicTemplates
    std::list<instance_t> instances;
    std::list<instance_t> lscInstances;
    std::list<instance_t> processes;
    declarations_t globals;  ///< globals.frame is the global scope
    expression_t beforeUpdate;
    expression_t afterUpdate;
    std::vector<option_t> modelOptions;
    std::vector<query_t> queries;
    std::vector<SharedLibrary> libraries;  ///< in opening order; closed with the document
    std::vector<std::string> strings;      ///< string constants; append-only
    supported_methods_t supportedMethods;
    std::vector<error_t> errors;
    std::vector<error_t> warnings;
    position_index_t positions;

private:
    instance_t* addInstanceTo(std::list<instance_t>& list, type_t type, const std::string& name, instance_t& source,
                              frame_t parameters, const std::vector<expression_t>& arguments, position_t position);
    template_t& appendTemplate(std::list<template_t>& list, type_t type, const std::string& name, frame_t parameters,
                               position_t position);
};

}  // namespace QORL
