// The strategy file's frame and its action numbering. The text is built by hand with fixed
// indentation (newlines and tabs), which the file's readers compare byte for byte; every
// name and edge text is escaped, so a string literal in a guard or an update still gives
// valid JSON.
#include "learning/strategy_file.h"

#include "learning/abstract_learning_strategy.h"
#include "learning/candidate_move.h"

#include "model/edge.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <ostream>
#include <string>

namespace learning {

namespace {

const char* const unknownAction = "A learned regressor holds an action that is not in the strategy file";

const char* const hexDigits = "0123456789abcdef";

// The separator goes before each name rather than after it, so no comma trails the last one and an
// empty list writes nothing, leaving the caller's brackets as an empty array.
void writeNames(std::ostream& os, const NameList& names)
{
    for (size_t i = 0; i < names.size(); ++i) {
        os << (i == 0 ? "\n\t\t\"" : ",\n\t\t\"");
        writeJsonEscaped(os, names[i]);
        os << '"';
    }
}

// Writes one member of the "locationnames" object, without a comma before or after it; write()
// puts the commas between processes. A process P with locations A and B gives "P.location" holding
// "0":"A" and "1":"B", the keys being positions in process.locations.
void writeLocationNames(std::ostream& os, const Process& process)
{
    os << "\n\t\t\"";
    writeJsonEscaped(os, process.name);
    os << ".location\":{";
    for (size_t k = 0; k < process.locations.size(); ++k) {
        os << (k == 0 ? "\n\t\t\t\"" : ",\n\t\t\t\"") << k << "\":\"";
        // A null entry still gets its key, with an empty name, so that the later keys stay equal
        // to their positions.
        const Location* location = process.locations[k];
        writeJsonEscaped(os, location != nullptr ? std::string_view(location->name) : std::string_view());
        os << '"';
    }
    os << "\n\t\t}";
}

}  // namespace

bool isFileAction(const Edge& edge)
{
    // A negative sync code marks a receiver, judged by the low end of the first range alone. The
    // empty() test must come first, as front() needs an element; an edge without sync codes counts
    // as not receiving.
    const bool receiving = !edge.syncCodes.empty() && edge.syncCodes.ranges.front().low < 0;
    return edge.controllable && !receiving;
}

// The pointers are borrowed from the system's processes and hold only while those keep their
// edges.
std::vector<Edge*> fileActionEdges(const System& system)
{
    std::vector<Edge*> listed;
    for (const std::shared_ptr<Process>& process : system.layout().processes) {
        for (const std::shared_ptr<Edge>& edge : process->edges) {
            if (isFileAction(*edge)) {
                listed.push_back(edge.get());
            }
        }
    }
    return listed;
}

ActionNumbers numberActions(const std::vector<Edge*>& listed)
{
    ActionNumbers numbers;
    for (size_t i = 0; i < listed.size(); ++i) {
        numbers.emplace(actionOf(listed[i]), i);
    }
    // With three listed edges, numbered 0 to 2, waiting gets 3, the same number under which
    // write() names "WAIT".
    numbers.emplace(actionOf(nullptr), listed.size());
    // After every listed edge has its own number, so that a listed representative keeps it.
    for (size_t i = 0; i < listed.size(); ++i) {
        // try_emplace leaves a number already given alone. If edges 0 and 1 share an unlisted
        // representative, it gets 0 and the second attempt changes nothing.
        numbers.try_emplace(actionOf(Edge::actionRepresentative(listed[i])), i);
    }
    return numbers;
}

uint64_t fileActionNumber(const ActionNumbers& numbers, uint64_t action)
{
    const auto found = numbers.find(action);
    if (found == numbers.end()) {
        throwUnknownFileAction();
    }
    return found->second;
}

void throwUnknownFileAction()
{
    throw Bug(unknownAction);
}

void writeJsonEscaped(std::ostream& os, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '"': os << "\\\""; break;
        case '\\': os << "\\\\"; break;
        case '\b': os << "\\b"; break;
        case '\f': os << "\\f"; break;
        case '\n': os << "\\n"; break;
        case '\r': os << "\\r"; break;
        case '\t': os << "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                const auto u = static_cast<unsigned char>(c);
                os << "\\u00" << hexDigits[u >> 4] << hexDigits[u & 0xf];
            } else {
                os << c;
            }
        }
    }
}

void writeTabs(std::ostream& os, int count)
{
    for (int i = 0; i < count; ++i) {
        os << '\t';
    }
}

void AbstractLearningStrategy::write(std::ostream& os)
{
    // Names and numbers both come from this one list, so a number used in a regressor matches its
    // entry under "actions".
    const std::vector<Edge*> listed = fileActionEdges(*system);
    const ActionNumbers actions = numberActions(listed);
    os << "{\"version\":1.0,\"type\":\"state->regressor\",\"representation\":\"map\",\"actions\":{";
    for (size_t i = 0; i < listed.size(); ++i) {
        os << "\n\t\t\"" << i << "\":\"";
        writeJsonEscaped(os, listed[i]->toString(0));
        // The comma needs no condition, since the "WAIT" entry follows even when no edge is
        // listed.
        os << "\",";
    }
    os << "\n\t\t\"" << listed.size() << "\":\"WAIT\"";
    os << "\n\t},\"statevars\":[";
    writeNames(os, stateVariableNames);
    os << "\n\t],\"pointvars\":[";
    writeNames(os, pointVariableNames);
    os << "\n\t],\"locationnames\":{";
    for (size_t p = 0; p < system->layout().processes.size(); ++p) {
        if (p != 0) {
            os << ',';
        }
        writeLocationNames(os, *system->layout().processes[p]);
    }
    os << "\n\t},\"regressors\":{";
    writeRegressors(os, actions);
    os << "\n\t}\n}";
}

}  // namespace learning
