// Declarations that concern the whole system rather than one process: the input, output and
// CSP channels of interface declarations, the progress measures of the sweep-line lists, and
// the channel priority matrix.
#include "compiler/compiler.h"

#include "model/exceptions.h"
#include "model/process.h"
#include "model/system.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <string>
#include <vector>

using QORL::expression_t;

namespace {

const char* const priorityOnOneLine = "$Priority_declaration_must_be_on_single_line";

// The span of the channel expressions of the entries (default has none): where faults of
// priority declarations are placed.
QORL::position_t prioritySpan(std::list<QORL::chan_priority_t>::const_iterator first,
                              std::list<QORL::chan_priority_t>::const_iterator last)
{
    QORL::position_t span;
    bool placed = false;
    const auto widen = [&](const expression_t& e) {
        // A "default" entry has no expression: there is no position to read.
        if (e.empty() || e.getPosition().isUnknown()) {
            return;
        }
        const QORL::position_t p = e.getPosition();
        span = placed ? QORL::position_t{std::min(span.start, p.start), std::max(span.end, p.end)} : p;
        placed = true;
    };
    for (auto entry = first; entry != last; ++entry) {
        widen(entry->head);
        for (const auto& part : entry->tail) {
            widen(part.second);
        }
    }
    return span;
}

}  // namespace

void Compiler::compileInterfaceDeclarations()
{
    for (const QORL::io_declaration_t& declaration : document.globals.ioDeclarations) {
        // The name process compilation gives the instance: P(1,2) for P with 1 and 2.
        std::string name = declaration.name;
        if (!declaration.arguments.empty()) {
            name += "(";
            for (size_t i = 0; i < declaration.arguments.size(); ++i) {
                name += (i == 0 ? "" : ",") + std::to_string(evaluate(declaration.arguments[i]));
            }
            name += ")";
        }
        Process* process = nullptr;
        for (const std::shared_ptr<Process>& candidate : system->layout().processes) {
            if (candidate->name == name) {
                process = candidate.get();
                break;
            }
        }
        if (process == nullptr) {
            continue;
        }
        for (const expression_t& channel : declaration.ioChannels1) {
            process->addInputChannel(*system, evaluate(channel));
        }
        for (const expression_t& channel : declaration.ioChannels2) {
            process->addOutputChannel(*system, evaluate(channel));
        }
        for (const expression_t& channel : declaration.cspChannels) {
            process->addCspChannel(*system, evaluate(channel));
        }
    }
}

void Compiler::compileProgressMeasures()
{
    for (const QORL::progress_t& progress : document.globals.progress) {
        std::shared_ptr<Expression> guard =
            progress.guard.empty() ? nullptr : compileStateExpression(progress.guard, false);
        system->compilerLayout().progressMeasures.emplace_back(std::move(guard),
                                                               compileStateExpression(progress.measure, false));
    }
}

void Compiler::compileChannelPriorities()
{
    system->compilerFeatures().hasPriorities = true;
    const size_t side = system->size() + 1;
    system->compilerLayout().priorities.resize(side * side);
    // Every channel named by a declaration; bit 0 stands for default.
    std::vector<bool> named(side);
    const std::list<QORL::chan_priority_t>& entries = document.getChanPriorities();
    for (const QORL::chan_priority_t& entry : entries) {
        // Each group is placed above the group before it.
        std::vector<int32_t> previous;
        std::vector<int32_t> current;
        evaluateChannels(entry.head, current, named);
        for (const auto& [separator, channel] : entry.tail) {
            if (separator == '<') {
                system->addChannelPriorities(current, previous);
                previous = current;
                current.clear();
            }
            evaluateChannels(channel, current, named);
        }
        system->addChannelPriorities(current, previous);
    }
    if (flags.fullPriorityOrder) {
        if (entries.size() > 1) {
            throw CompileError(priorityOnOneLine, prioritySpan(std::next(entries.begin()), entries.end()));
        }
        if (!named[0] && !entries.empty()) {
            // Without default, the first group is placed above it.
            std::vector<int32_t> first;
            evaluateChannels(entries.front().head, first, named);
            system->addChannelPriorities(first, {0});
            named[0] = true;
        }
    }
    if (named[0]) {
        named.resize(std::max(named.size(), side));
        system->addDefaultChannelPriorities(named);
    }
    std::string message;
    if (!system->closeChannelPriorities(message)) {
        throw CompileError(message, prioritySpan(entries.begin(), entries.end()));
    }
    if (flags.fullPriorityOrder && !system->features().totalPriorityOrder) {
        throw Bug("Priority-order not total");
    }
}
