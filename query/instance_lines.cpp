// Instance lines and process sets: the observer compares process numbers, and processes are
// numbered by name, so every instance line must carry the name of exactly one process.
//
// The compiled system names a member of a process set by the set's name and its argument
// values, "T(1,2)"; the composition declares each member as an explicit process "T1_2" that
// instantiates what the set instantiates with those values, in parameter order.
#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/format.hpp>

#include "compiler/compiler.h"
#include "model/process.h"
#include "model/system.h"
#include "query/messages.h"
#include "query/translator.h"

using QORL::expression_t;
using QORL::symbol_t;

// Ties the scenario's instance lines to compiled processes and replaces process sets by explicit
// processes. checkInstanceLines evaluates the values that ownArguments collects and rewrites a
// line's name to the form "T(1,2)". expandProcessSets looks for lines under exactly that form, so
// the check has to run before the expansion. During the expansion getMapping turns a member's name
// back into constants, and addInstance hands these to the builder callbacks as instantiation
// arguments. The process names come from the system's layout; what changes is the document's
// process list and the symbols of the scenario's lines.
std::vector<expression_t> Translator::ownArguments(const QORL::instance_t& instance)
{
    std::vector<expression_t> arguments;
    for (std::uint64_t i = 0; i < instance.arguments; ++i) {
        // The arguments belong to the parameters behind the unbound ones: with unbound = 1 and
        // arguments = 2, the parameters at index 1 and 2 are read.
        const auto index = static_cast<std::int32_t>(instance.unbound + i);
        if (instance.parameters.empty() || index >= static_cast<std::int32_t>(instance.parameters.getSize())) break;
        const auto bound = instance.mapping.find(instance.parameters[index]);
        // A parameter without a mapping yields an empty expression, which keeps the later values
        // in step with their parameters.
        arguments.push_back(bound == instance.mapping.end() ? expression_t() : bound->second);
    }
    return arguments;
}

// Lines without a symbol are skipped. For a line with arguments the name is cut at an existing "("
// before the values are appended, so a second argument list cannot pile up. The first name that
// the layout lacks raises an exception, and lines handled before it keep their new names.
void Translator::checkInstanceLines()
{
    std::set<std::string> names;
    for (const auto& process : system->layout().processes) names.insert(process->name);

    for (QORL::instance_line_t& line : scenario->templ->instanceLines) {
        if (line.uid.empty()) continue;
        std::string name = line.uid.getName();
        if (line.templ != nullptr && line.arguments > 0) {
            // The values in parameter order, as the compiler names the members of a set.
            std::string display = name.substr(0, name.find('(')) + "(";
            bool first = true;
            for (const expression_t& argument : ownArguments(line)) {
                if (!first) display += ",";
                first = false;
                // The argument may refer to the scenario's own parameters, so it is instantiated
                // there before it is evaluated to a number.
                display += std::to_string(compiler->evaluate(instantiate(argument, *scenario)));
            }
            name = display + ")";
            line.uid.setName(name);
        }
        if (names.count(name) == 0)
            throw std::runtime_error((boost::format(query::msg::No_such_TA_process) % name).str());
    }
}

void Translator::expandProcessSets()
{
    // The search starts over after each removal, so no iterator is used after removeProcess has
    // changed the list; the symbol is copied out first for the same reason.
    for (;;) {
        const auto set =
            std::find_if(document.processes.begin(), document.processes.end(),
                         [](const QORL::instance_t& p) { return p.uid.getType().getKind() == QORL::PROCESS_SET; });
        if (set == document.processes.end()) break;
        const symbol_t symbol = set->uid;
        document.removeProcess(symbol);
    }

    const std::size_t count = system->layout().processes.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Process& member = *system->layout().processes[i];
        const std::string& name = member.name;
        const std::size_t open = name.find('(');
        if (open == std::string::npos) continue;

        const std::string setName = name.substr(0, open);
        std::string explicitName = name;
        // "T(1,2)" becomes "T(1_2)" here, and dropping the two parentheses leaves "T1_2".
        for (char& c : explicitName) {
            if (c == ',') c = '_';
        }
        explicitName.erase(explicitName.find('('), 1);
        const std::size_t close = explicitName.find(')');
        if (close != std::string::npos) explicitName.erase(close, 1);

        // The values are read from the member's original name, because the explicit name has lost
        // its separators.
        addInstance(explicitName, setName, getMapping(member), 0);
        process(explicitName.c_str());
        // The member keeps the set's priority level (the builder's own level is 0).
        document.setProcPriority(explicitName, document.getProcPriority(setName));

        for (QORL::instance_line_t& line : scenario->templ->instanceLines) {
            if (!line.uid.empty() && line.uid.getName() == name) line.uid.setName(explicitName);
        }
    }
}

// Parses the text between the first "(" and the last ")". For "T(1,2)" the first round reads 1 up
// to the comma, the second finds no further comma, ends at ")" and reads 2.
std::vector<expression_t> Translator::getMapping(const Process& process)
{
    const std::string& name = process.name;
    const std::size_t open = name.find('(');
    const std::size_t close = name.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open)
        throw std::logic_error(query::msg::Error_in_getMapping);
    std::vector<expression_t> values;
    std::size_t begin = open + 1;
    for (;;) {
        std::size_t end = name.find(',', begin);
        if (end == std::string::npos || end > close) end = close;
        std::int32_t value = 0;
        const char* first = name.data() + begin;
        const char* last = name.data() + end;
        const auto [stop, error] = std::from_chars(first, last, value);
        // Each value must fill its whole slot: an empty slot, a blank, trailing text or a number
        // beyond 32 bits is refused instead of being read in part.
        if (error != std::errc() || stop != last) throw std::logic_error(query::msg::Error_in_getMapping);
        values.push_back(newConstant(value));
        if (end == close) break;
        begin = end + 1;
    }
    return values;
}

QORL::instance_t* Translator::addInstance(const std::string& name, const std::string& templateName,
                                          const std::vector<expression_t>& arguments, std::uint64_t unbound)
{
    instantiationBegin(name.c_str(), 0, templateName.c_str());
    for (const expression_t& argument : arguments) fragments.push(argument);
    instantiationEnd(name.c_str(), 0, templateName.c_str(), arguments.size());
    const symbol_t symbol = resolve(name);
    // The cast below relies on this check, since getData says nothing about the type behind the
    // pointer.
    if (symbol.getType().getKind() != QORL::INSTANCE) throw std::logic_error(query::msg::Unresolved_symbol);
    auto* record = static_cast<QORL::instance_t*>(symbol.getData());
    record->unbound = unbound;
    return record;
}
