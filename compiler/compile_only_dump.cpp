/*
 * Turns a finished compilation into text for comparison. While the model compiles, its lines
 * collect in a records object; writeCompileOnlyDump later joins them with what it prints directly
 * from the System and the Program. Blocks of several lines are built in a string first and then
 * pass through writeLines, which flushes them one by one. The sections refer to each other by
 * address and index, so the records, System and Program handed in must come from the same
 * compilation.
 */
#include "compiler/compile_only_dump.h"

#include "model/process.h"
#include "model/system.h"
#include "vm/program.h"

#include <string>
#include <string_view>

namespace {

// Copies the text line by line, flushing after each, so that a dump cut short by a fault
// still shows everything written before it.
void writeLines(std::ostream& os, const std::string& text)
{
    size_t begin = 0;
    while (begin < text.size()) {
        // The newline is cut off here and written again by endl, so empty lines inside the text
        // survive but a final newline adds none: "a\n\nb\n" gives a, an empty line and b. Empty
        // text writes nothing.
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        os << std::string_view(text).substr(begin, end - begin) << std::endl;
        begin = end + 1;
    }
}

// A text written by a printer that uses the stream's settings, with the dump's precision.
std::ostringstream textBuffer()
{
    std::ostringstream buffer;
    buffer.precision(17);
    return buffer;
}

}  // namespace

CompileOnlyRecords& compileOnlyRecords()
{
    // Made on the first call, so the order of static initialisation does not matter.
    static CompileOnlyRecords records;
    return records;
}

void printIndexList(std::ostream& os, const ExpressionAnalyser::indexrange_t& set)
{
    const char* separator = "";
    set.forEach([&](int32_t value) {
        os << separator << value;
        separator = ",";
    });
}

void recordExpression(CompileOnlyRecords& records, int32_t start, const ExpressionAnalyser::indexrange_t& reads,
                      const ExpressionAnalyser::indexrange_t& writes, const std::string& text)
{
    std::ostream& log = records.expressions;
    // The text goes last because it may contain colons itself. Start 12 with reads {3, 5} and no
    // writes begins 12:3,5:: and the text follows.
    log << static_cast<uint32_t>(start) << ':';
    printIndexList(log, reads);
    log << ':';
    printIndexList(log, writes);
    log << ':' << text << '\n';
}

void writeCompileOnlyDump(std::ostream& os, const System& system, const Program& program,
                          const CompileOnlyRecords& records)
{
    os.precision(17);
    os << "layout" << std::endl;
    for (const char* header : {"#index:const:value", "#index:clock:nr:name", "#index:var:min:max:init:nr:name",
                               "#index:meta:min:max:init:nr:name", "#index:cost", "#index:location:flags:name",
                               "#index:meta:min:max:name"}) {
        os << header << std::endl;
    }
    std::ostringstream variables = textBuffer();
    system.printVariables(variables);
    writeLines(os, variables.str());
    os << std::endl;

    os << "instructions" << std::endl << "#address: opcode" << std::endl;
    std::ostringstream listing = textBuffer();
    listing << program;
    writeLines(os, listing.str());
    os << std::endl;

    os << "processes" << std::endl << "#index:initial:name" << std::endl;
    // The two lists are matched by position alone: initial locations must be recorded once per
    // process, in the order of the process table.
    for (size_t i = 0; i < system.layout().processes.size(); ++i) {
        os << i << ':';
        // Missing when the processes were compiled without recording.
        if (i < records.initialLocations.size()) {
            os << records.initialLocations[i];
        }
        os << ':' << system.layout().processes[i]->name << std::endl;
    }
    os << std::endl;

    os << "locations" << std::endl << "#index:process:invariant" << std::endl;
    writeLines(os, records.locations.str());
    os << std::endl;

    os << "edges" << std::endl << "#process:source:target:guard:sync:update" << std::endl;
    writeLines(os, records.edges.str());
    os << std::endl;

    os << "expressions" << std::endl << "#address:reads:writes:text" << std::endl;
    writeLines(os, records.expressions.str());
}
