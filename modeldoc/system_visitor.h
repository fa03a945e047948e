// The visitor over a whole document, `QORL::SystemVisitor`, which the checkers derive from.
//
// Document::accept (document_traversal.cpp) fixes the order of the visits: the global frame,
// each template and dynamic template with its frame and chart elements, the instances and
// processes of the global frame, then the global I/O declarations, progress measures and
// gantt charts. Records are passed by reference and may be changed. Every default does
// nothing, except visitTemplateBegin, which answers true (descend).
#pragma once

#include "modeldoc/declarations.h"
#include "modeldoc/frame.h"
#include "modeldoc/symbol.h"

namespace QORL {

class Document;
struct template_t;
struct location_t;
struct edge_t;
struct instance_t;
struct instance_line_t;
struct message_t;
struct condition_t;
struct update_t;

class SystemVisitor
{
public:
    virtual ~SystemVisitor() = default;
    virtual void visitDocumentBegin(Document&) {}
    virtual void visitDocumentEnd(Document&) {}
    virtual void visitVariable(variable_t&) {}
    /// Whether to descend into the template; when false neither its contents nor
    /// visitTemplateEnd are visited.
    virtual bool visitTemplateBegin(template_t&) { return true; }
    virtual void visitTemplateEnd(template_t&) {}
    virtual void visitLocation(location_t&) {}
    virtual void visitEdge(edge_t&) {}
    virtual void visitInstance(instance_t&) {}
    virtual void visitProcess(instance_t&) {}
    virtual void visitFunction(function_t&) {}
    virtual void visitTypeDef(symbol_t) {}
    virtual void visitIoDeclaration(io_declaration_t&) {}
    virtual void visitProgressMeasure(progress_t&) {}
    virtual void visitGanttChart(gantt_t&) {}
    virtual void visitInstanceLine(instance_line_t&) {}
    virtual void visitMessage(message_t&) {}
    virtual void visitCondition(condition_t&) {}
    virtual void visitUpdate(update_t&) {}

    /// Visits the symbols of one frame by their kind: type definitions, variables (arrays of
    /// them too), locations, functions and instance lines. Symbols without a record
    /// (parameters), branchpoints, templates, instances and processes are passed over.
    void visitFrame(const frame_t& frame);
};

}  // namespace QORL
