// The element names of the XML model format and their tag codes.
//
// Each element's local name (its namespace prefix ignored) maps to a small tag code; names the
// format does not know map to UNKNOWN. The codes up to SAMPLES have a segment in element paths;
// PLOT, SERIES and UNKNOWN have none, so a path through them cannot be written.
#pragma once

#include <cstdint>
#include <string_view>

namespace QORL::xml {

enum Tag : std::int32_t {
    NTA = 0,
    PROJECT = 1,
    IMPORTS = 2,
    DECLARATION = 3,
    TEMPLATE = 4,
    INSTANTIATION = 5,
    SYSTEM = 6,
    NAME = 7,
    PARAMETER = 8,
    LOCATION = 9,
    INIT = 10,
    TRANSITION = 11,
    URGENT = 12,
    COMMITTED = 13,
    BRANCHPOINT = 14,
    SOURCE = 15,
    TARGET = 16,
    LABEL = 17,
    NAIL = 18,
    LSC = 19,
    TYPE = 20,
    MODE = 21,
    YLOCCOORD = 22,
    LSCLOCATION = 23,
    PRECHART = 24,
    INSTANCE = 25,
    TEMPERATURE = 26,
    MESSAGE = 27,
    CONDITION = 28,
    UPDATE = 29,
    ANCHOR = 30,
    QUERIES = 31,
    QUERY = 32,
    FORMULA = 33,
    COMMENT = 34,
    OPTION = 35,
    RESOURCE = 36,
    EXPECT = 37,
    RESULT = 38,
    DETAILS = 39,
    SAMPLES = 40,
    PLOT = 41,
    SERIES = 43,
    UNKNOWN = 45,
};

/// One more than the largest tag code: the size of a table indexed by tag.
inline constexpr std::int32_t TAG_COUNT = UNKNOWN + 1;

/// The largest tag code that has a path segment.
inline constexpr std::int32_t LAST_PATH_TAG = SAMPLES;

/// The tag code of a local element name; UNKNOWN for a name the format does not know.
Tag tagOf(std::string_view localName);

/// The path segment of a tag ("/template[" for an indexed one, "/nta" otherwise); only for tags
/// up to LAST_PATH_TAG.
std::string_view pathSegment(Tag tag);

/// Whether the tag's path segment is followed by the element's sibling index and "]".
bool isIndexed(Tag tag);

}  // namespace QORL::xml
