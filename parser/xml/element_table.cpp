// The element-name table of the XML model format (see internal/element_table.h).
#include "parser/xml/internal/element_table.h"

#include <array>
#include <string>
#include <unordered_map>

namespace QORL::xml {

namespace {

// Translates element names into tag codes, and tag codes into the segments used in element paths,
// from one constant list. During static initialisation Table indexes that list twice, by name for
// tagOf and by code for pathSegment and isIndexed, and the three functions only look things up. A
// new element therefore needs a tag code below TAG_COUNT and a row in the list.
struct Element
{
    const char* name;
    Tag tag;
    const char* segment;  // null for the tags without one
    // Must agree with the segment: an indexed one ends in "[", and whoever writes the path adds
    // the number and "]", as in "/template[2]".
    bool indexed;
};

// Two segments differ from their element's name: "lsc" prints as lscTemplate and "yloccoord"
// as ylocoord; clients locate errors by these paths, so the spellings stay as they are.
constexpr Element ELEMENTS[] = {
    {"nta", NTA, "/nta", false},
    {"project", PROJECT, "/project", false},
    {"imports", IMPORTS, "/imports", false},
    {"declaration", DECLARATION, "/declaration", false},
    {"template", TEMPLATE, "/template[", true},
    {"instantiation", INSTANTIATION, "/instantiation", false},
    {"system", SYSTEM, "/system", false},
    {"name", NAME, "/name", false},
    {"parameter", PARAMETER, "/parameter", false},
    {"location", LOCATION, "/location[", true},
    {"init", INIT, "/init", false},
    {"transition", TRANSITION, "/transition[", true},
    {"urgent", URGENT, "/urgent", false},
    {"committed", COMMITTED, "/committed", false},
    {"branchpoint", BRANCHPOINT, "/branchpoint[", true},
    {"source", SOURCE, "/source", false},
    {"target", TARGET, "/target", false},
    {"label", LABEL, "/label[", true},
    {"nail", NAIL, "/nail[", true},
    {"lsc", LSC, "/lscTemplate[", true},
    {"type", TYPE, "/type", false},
    {"mode", MODE, "/mode", false},
    {"yloccoord", YLOCCOORD, "/ylocoord[", true},
    {"lsclocation", LSCLOCATION, "/lsclocation", false},
    {"prechart", PRECHART, "/prechart", false},
    {"instance", INSTANCE, "/instance[", true},
    {"temperature", TEMPERATURE, "/temperature[", true},
    {"message", MESSAGE, "/message[", true},
    {"condition", CONDITION, "/condition[", true},
    {"update", UPDATE, "/update[", true},
    {"anchor", ANCHOR, "/anchor[", true},
    {"queries", QUERIES, "/queries", false},
    {"query", QUERY, "/query[", true},
    {"formula", FORMULA, "/formula", false},
    {"comment", COMMENT, "/comment", false},
    {"option", OPTION, "/option", false},
    {"resource", RESOURCE, "/resource", false},
    {"expect", EXPECT, "/expect", false},
    {"result", RESULT, "/result", false},
    {"details", DETAILS, "/details", false},
    {"samples", SAMPLES, "/samples", false},
    {"plot", PLOT, nullptr, false},
    {"series", SERIES, nullptr, false},
};

struct Table
{
    // The keys are views of the string literals in ELEMENTS, which live as long as the program.
    std::unordered_map<std::string_view, Tag> byName;
    // Starts out all null. Codes without a row, namely 42, 44 and UNKNOWN, stay null, so lookups
    // must check for that.
    std::array<const Element*, TAG_COUNT> byTag{};

    Table()
    {
        for (const Element& element : ELEMENTS) {
            // Names and codes must each be unique in the list: for a repeated name emplace keeps
            // the first row, while the assignment below keeps the last row of a repeated code.
            byName.emplace(element.name, element.tag);
            byTag[element.tag] = &element;
        }
    }
};

// Built during static initialisation; only read afterwards.
const Table table;

}  // namespace

Tag tagOf(std::string_view localName)
{
    // The match is exact and case-sensitive, so "Template" gives UNKNOWN. The caller must have
    // removed any namespace prefix.
    const auto found = table.byName.find(localName);
    return found == table.byName.end() ? UNKNOWN : found->second;
}

std::string_view pathSegment(Tag tag)
{
    // The range is checked before indexing, so a negative code such as the reader's -1 for "no
    // child yet" gives an empty segment. PLOT and SERIES have a row but a null segment, which must
    // be tested because a string_view cannot be built from a null pointer.
    const Element* element = tag >= 0 && tag < TAG_COUNT ? table.byTag[tag] : nullptr;
    return element != nullptr && element->segment != nullptr ? element->segment : std::string_view();
}

bool isIndexed(Tag tag)
{
    // UNKNOWN passes the range check but has no row, so it counts as not indexed.
    const Element* element = tag >= 0 && tag < TAG_COUNT ? table.byTag[tag] : nullptr;
    return element != nullptr && element->indexed;
}

}  // namespace QORL::xml
