// Gantt charts: every chart parameter and entry select is expanded at compile time into
// rows of (condition, value) entries; nothing of the parameters remains at run time.
#include "compiler/compiler.h"

#include "model/system.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Charts and entries built without a parser may have no frame at all.
uint32_t symbolCount(const QORL::frame_t& frame)
{
    return frame.empty() ? 0 : frame.getSize();
}

}  // namespace

void Compiler::compileDeclarations(const std::list<QORL::gantt_t>& charts)
{
    // The charts with their parameters substituted, one per combination; every bound is
    // evaluated before any entry compiles.
    std::vector<QORL::gantt_t> expanded;
    for (const QORL::gantt_t& chart : charts) {
        const uint32_t n = symbolCount(chart.parameters);
        if (n == 0) {
            expanded.push_back(chart);
            continue;
        }
        forEachCombination(chart.parameters, [&](const std::vector<int32_t>& value) {
            QORL::gantt_t row;
            std::ostringstream label;
            label << chart.name << '(';
            for (uint32_t i = 0; i < n; ++i) {
                label << value[i] << (i + 1 < n ? "," : "");
            }
            label << ')';
            row.name = label.str();
            row.parameters = QORL::frame_t::createFrame();
            row.mapping = chart.mapping;
            for (uint32_t i = 0; i < n; ++i) {
                const QORL::symbol_t& parameter = chart.parameters[static_cast<int32_t>(i)];
                for (QORL::gantt_entry_t& entry : row.mapping) {
                    entry.predicate = substituteConstant(entry.predicate, parameter, value[i]);
                    entry.mapping = substituteConstant(entry.mapping, parameter, value[i]);
                }
            }
            expanded.push_back(std::move(row));
        });
    }

    int32_t number = 0;
    for (const QORL::gantt_t& chart : expanded) {
        System::GanttRow row;
        row.label = chart.name;
        row.number = number++;
        // The value first: the code of the two lands in this order in the Program.
        const auto addEntry = [&](const QORL::expression_t& predicate, const QORL::expression_t& mapping) {
            std::shared_ptr<Expression> value = compileStateExpression(mapping, false);
            std::shared_ptr<Expression> condition = compileFormula(predicate, nullptr);
            row.entries.push_back(System::GanttEntry{std::move(condition), std::move(value)});
        };
        for (const QORL::gantt_entry_t& entry : chart.mapping) {
            if (symbolCount(entry.parameters) == 0) {
                addEntry(entry.predicate, entry.mapping);
                continue;
            }
            forEachCombination(entry.parameters, [&](const std::vector<int32_t>& value) {
                QORL::expression_t predicate = entry.predicate;
                QORL::expression_t mapping = entry.mapping;
                for (uint32_t j = 0; j < value.size(); ++j) {
                    const QORL::symbol_t& select = entry.parameters[static_cast<int32_t>(j)];
                    predicate = substituteConstant(predicate, select, value[j]);
                    mapping = substituteConstant(mapping, select, value[j]);
                }
                addEntry(predicate, mapping);
            });
        }
        system->compilerLayout().ganttRows.push_back(std::move(row));
    }
}
