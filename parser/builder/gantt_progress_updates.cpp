// Gantt chart declarations, progress measures and the before/after update hooks.
//
// A gantt chart opens a scope for its select variables, and each "for (...)" entry one more
// inside it, so an entry's expressions see the entry's variables, then the chart's, then the
// globals. A plain entry gets an empty scope of its own.
#include <utility>

#include "parser/builder/document_builder.h"

namespace QORL {

void DocumentBuilder::beforeUpdate()
{
    document.setBeforeUpdate(popExpression());
}

void DocumentBuilder::afterUpdate()
{
    document.setAfterUpdate(popExpression());
}

void DocumentBuilder::declProgress(bool hasGuard)
{
    fragments.require(hasGuard ? 2 : 1);
    expression_t measure = popExpression();
    expression_t guard = hasGuard ? popExpression() : expression_t();
    document.addProgressMeasure(currentDeclarations(), std::move(guard), std::move(measure));
}

void DocumentBuilder::ganttDeclStart(const char* name)
{
    currentGantt = std::make_unique<gantt_t>();  // a chart whose end never came is dropped
    currentGantt->name = name;
    currentGantt->parameters = frame_t::createFrame();
    pushChildFrame();
}

void DocumentBuilder::ganttDeclSelect(const char* name)
{
    addSelectSymbol(name, frames.back(), position);
}

void DocumentBuilder::ganttEntrySelect(const char* name)
{
    addSelectSymbol(name, frames.back(), position);
}

void DocumentBuilder::ganttDeclEnd()
{
    frame_t scope = frames.back();
    popFrame();
    if (currentGantt == nullptr) return;
    currentGantt->parameters = std::move(scope);
    document.addGantt(currentDeclarations(), std::move(*currentGantt));
    currentGantt.reset();
}

void DocumentBuilder::ganttStart()
{
    pushChildFrame();
}

void DocumentBuilder::ganttEntryEnd()
{
    fragments.require(2);
    gantt_entry_t entry{frames.back(), fragments.get(1), fragments.get(0)};
    fragments.pop(2);
    popFrame();
    if (currentGantt != nullptr) currentGantt->mapping.push_back(std::move(entry));
}

}  // namespace QORL
