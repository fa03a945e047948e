// The walk of a whole document by a SystemVisitor, and the visit of one frame's symbols.
#include "modeldoc/document.h"
#include "modeldoc/system_visitor.h"
#include "modeldoc/template.h"
#include "modeldoc/type.h"

namespace QORL {

namespace {

// Walks a whole document for a visitor: the global frame, the static and then the dynamic
// templates, the instances and processes, and last the I/O, progress and gantt declarations. For a
// frame, the symbol's type decides both the callback and the record type to which the untyped user
// pointer is cast. When visitTemplateBegin returns false, the template's contents and its
// visitTemplateEnd call are skipped.
void visitTemplates(SystemVisitor& visitor, std::list<template_t>& templates)
{
    for (template_t& t : templates) {
        if (!visitor.visitTemplateBegin(t)) continue;
        visitor.visitFrame(t.frame);
        for (edge_t& edge : t.edges) visitor.visitEdge(edge);
        for (message_t& message : t.messages) visitor.visitMessage(message);
        for (update_t& update : t.updates) visitor.visitUpdate(update);
        for (condition_t& condition : t.conditions) visitor.visitCondition(condition);
        visitor.visitTemplateEnd(t);
    }
}

}  // namespace

void SystemVisitor::visitFrame(const frame_t& frame)
{
    // The size is read anew on each step: a visit may declare further symbols.
    for (std::uint32_t i = 0; i < frame.getSize(); ++i) {
        symbol_t s = frame[static_cast<std::int32_t>(i)];
        type_t type = s.getType();
        // Tested before the user pointer, because a type name has no record and would otherwise be
        // skipped without its callback.
        if (type.getKind() == TYPEDEF) {
            visitTypeDef(s);
            continue;
        }
        void* user = s.getData();
        if (user == nullptr) continue;  // parameters and type names carry no record
        // Arrays are dispatched by their element type, so int x[3] reaches visitVariable just as a
        // plain int does.
        type_t t = type.stripArray();
        if (t.is(INT) || t.is(STRING) || t.is(DOUBLE) || t.is(BOOL) || t.is(CLOCK) || t.is(CHANNEL) || t.is(SCALAR) ||
            t.getKind() == STRUCT) {
            // The void pointer carries no type, so each cast must name the type whose address was
            // registered with the symbol.
            visitVariable(*static_cast<variable_t*>(user));
        } else if (t.is(LOCATION) || t.is(LOCATION_EXPR)) {
            visitLocation(*static_cast<location_t*>(user));
        } else if (t.is(FUNCTION)) {
            visitFunction(*static_cast<function_t*>(user));
        } else if (t.is(INSTANCE_LINE)) {
            visitInstanceLine(*static_cast<instance_line_t*>(user));
        }
    }
}

void Document::accept(SystemVisitor& visitor)
{
    visitor.visitDocumentBegin(*this);
    visitor.visitFrame(globals.frame);
    visitTemplates(visitor, templates);
    visitTemplates(visitor, dynamicTemplates);
    // A second pass over the global frame, since visitFrame has no branch for instances or
    // processes. Template symbols are of kind INSTANCE or LSC_INSTANCE, so templates reach
    // visitInstance as well.
    for (std::uint32_t i = 0; i < globals.frame.getSize(); ++i) {
        symbol_t s = globals.frame[static_cast<std::int32_t>(i)];
        void* user = s.getData();
        if (user == nullptr) continue;
        type_t t = s.getType().stripArray();
        // Templates, instances and processes all keep their instance part as user pointer.
        if (t.is(PROCESS) || t.is(PROCESS_SET))
            visitor.visitProcess(*static_cast<instance_t*>(user));
        else if (t.is(INSTANCE) || t.is(LSC_INSTANCE))
            visitor.visitInstance(*static_cast<instance_t*>(user));
    }
    for (io_declaration_t& io : globals.ioDeclarations) visitor.visitIoDeclaration(io);
    for (progress_t& progress : globals.progress) visitor.visitProgressMeasure(progress);
    for (gantt_t& gantt : globals.gantt) visitor.visitGanttChart(gantt);
    visitor.visitDocumentEnd(*this);
}

}  // namespace QORL
