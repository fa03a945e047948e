// The model description of "newXMLSystem3".
#include "server/system_description.h"

#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/document.h"
#include "server/error_record.h"
#include "server/json_fields.h"
#include "server/json_writer.h"

#include <memory>
#include <vector>

namespace {

// The names of the variables of each list in turn, as one array of strings. The lists are
// walked where they are: a copy of a million-cell list would cost bytes per cell.
template <typename... Lists>
void write_name_array(json_writer& writer, std::string_view key, const Lists&... lists)
{
    writer.write_key(key);
    std::ostream& out = writer.stream();
    out.put('[');
    bool first = true;
    const auto write_names = [&](const auto& list) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (!first) {
                out.put(',');
            }
            first = false;
            write_quoted(out, nameAt(it));
        }
    };
    (write_names(lists), ...);
    out.put(']');
}

}  // namespace

void write_system_description(json_writer& writer, const QORL::Document& document, const System& system)
{
    writer.write_key("warnings");
    write_error_items(writer, document.warnings);

    // The client reads the flags in this order, not in the document's.
    writer.write_key("supportedMethods");
    writer.open_object();
    write_bool_field(writer, "stochastic", document.supportedMethods.stochastic);
    write_bool_field(writer, "concrete", document.supportedMethods.concrete);
    write_bool_field(writer, "symbolic", document.supportedMethods.symbolic);
    writer.close_object();

    // The model's own integers: the concrete state form holds their values.
    write_name_array(writer, "vars", system.declaredInts(), system.layout().fpVariables, system.layout().metaVariables);
    write_name_array(writer, "clocks", system.layout().clocks, system.layout().hybridClocks);

    writer.write_key("procs");
    write_object_array(writer, system.layout().processes,
                       [&writer](const std::shared_ptr<Process>& process) { write_process(writer, *process); });

    writer.write_key("gantt");
    write_object_array(writer, system.layout().ganttRows,
                       [&writer](const System::GanttRow& row) { writer.write_field("label", row.label); });
}

void write_process(json_writer& writer, const Process& process)
{
    writer.write_field("name", process.name);
    writer.write_field("templ", process.templateName);
    writer.write_key("args");
    std::vector<const ProcessParameter*> bound;
    for (const ProcessParameter& parameter : process.parameters) {
        if (parameter.isReference || parameter.isConstant) {
            bound.push_back(&parameter);
        }
    }
    write_object_array(writer, bound, [&writer](const ProcessParameter* parameter) {
        writer.write_field("par", parameter->name);
        writer.write_field("v", parameter->value);
    });
}
