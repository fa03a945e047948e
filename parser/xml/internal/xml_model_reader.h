// The reader object behind the XML model entry points: one per read, never shared.
//
// It walks libxml2's text reader node by node (no document tree) and keeps the element path: one
// level per open element, each knowing the tag of its latest child and how many children of each
// tag it has had, so the path of the current element (with 1-based indices among same-named
// siblings) is written in time proportional to the depth. The element rules (model_rules.cpp,
// query_rules.cpp) are built from the primitives below; every model text goes to the grammar
// through parseText.
#pragma once

#include <libxml/xmlreader.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "parser/builder/parser_builder.h"
#include "parser/parser.h"
#include "parser/xml/internal/element_table.h"

namespace QORL {

class XMLModelReader
{
public:
    /// libxml2's reader node types that the rules look at.
    enum NodeType : int {
        ELEMENT_NODE = XML_READER_TYPE_ELEMENT,
        TEXT_NODE = XML_READER_TYPE_TEXT,
        WHITESPACE_NODE = XML_READER_TYPE_WHITESPACE,
        SIGNIFICANT_WHITESPACE_NODE = XML_READER_TYPE_SIGNIFICANT_WHITESPACE,
        END_ELEMENT_NODE = XML_READER_TYPE_END_ELEMENT,
    };

    /// Takes ownership of the libxml2 reader; the builder is not owned.
    XMLModelReader(xmlTextReaderPtr reader, ParserBuilder* builder, bool newSyntax);
    ~XMLModelReader();

    XMLModelReader(const XMLModelReader&) = delete;
    XMLModelReader& operator=(const XMLModelReader&) = delete;

    /// Reads the whole document: the first step, then the document rule, then the rest of the
    /// input, so that libxml2 sees all of it. A document that is not well formed, one nested
    /// deeper than maxDepth and a reference to no element end the read with a located error in
    /// the builder.
    void readAll();

    /// Keeps libxml2's first error of the document (installed on the libxml2 reader with the
    /// reader object as its argument).
    static void keepLibxmlError(void* reader, xmlErrorPtr error);

    /// Parses the document again with libxml2's plain parser, its errors going to
    /// keepLibxmlError with the reader object. The pull reader names a document's premature end
    /// "Extra content at the end of the document", at its last character; the plain parser
    /// names what is missing there.
    using Reparse = std::function<void(XMLModelReader&)>;
    void setReparse(Reparse reparse) { reparse_ = std::move(reparse); }

    /// The deepest nesting of elements read; no model comes near it, and a deeper document
    /// would cost memory per level before any rule could refuse it.
    static constexpr std::size_t maxDepth = 256;
    /// The error of a document nested deeper than maxDepth.
    static constexpr const char* tooDeepText = "XML elements nested too deeply";

    // Primitives.
    int getNodeType() const { return nodeType_; }
    xml::Tag getTag() const { return tag_; }
    /// The attribute of the current element, absent when it has none of that name.
    std::optional<std::string> getAttribute(const char* name) const;
    /// The current node is an element written as an empty element.
    bool isEmpty() const { return empty_; }
    /// One step of libxml2's reader to the next node that is not a comment or a processing
    /// instruction, keeping the path; "Unexpected end" when there is none.
    void read();
    /// Passes whitespace and answers whether the node ends an element of the tag.
    bool isEndOf(xml::Tag tag);
    /// Moves to the next element start; true when it has the tag (and is not empty, with
    /// skipEmpty). Stops without moving at an element of another known name; steps into
    /// elements of unknown names.
    bool seek(xml::Tag tag, bool skipEmpty);
    /// As seek (without skipping empty elements), but false at the end of the open element
    /// whose start left the nesting at `depth` (depthOfOpen() there), where it stops.
    bool seekWithin(xml::Tag tag, std::size_t depth);
    /// The nesting of the element just started (the value seekWithin and skipToEnd take).
    std::size_t depthOfOpen() const { return depth_; }
    /// Reads on from inside the open element whose start left the nesting at `depth`, past
    /// its end.
    void skipToEnd(std::size_t depth);
    /// The path of the open elements down to the latest one of stopTag (all of them with
    /// UNKNOWN); "XPath is corrupted" when it leads through an element without a segment.
    std::string getXPath(xml::Tag stopTag) const;
    /// Gives the element a fresh one-character source range carrying its path.
    void markElement(const std::string& pathText);
    /// Parses a model text with the path of the current element; 0, or -1 when the grammar gave up.
    int parseText(const char* text, FragmentKind kind);
    /// Reads the current text node as a name (raw: the whole text); the empty string when it is
    /// not a text or is rejected (the rejection is reported).
    std::string readIdentifier(bool raw);
    /// The name recorded for an id. An absent or unknown id ends the read with the located error
    /// "Missing reference" at the referring element.
    std::string resolveRef(const std::optional<std::string>& id);
    /// Records an element's name under its id; a repeated id is warned about and replaced.
    void recordId(const std::string& id, const std::string& name);

private:
    /// One open element's children so far: the latest child's tag and a count per tag.
    struct PathLevel
    {
        std::int32_t last = -1;  // -1: no child yet
        std::array<std::uint32_t, xml::TAG_COUNT> counts{};
    };

    // Element rules of the model (model_rules.cpp).
    void readDocument();
    void readDeclaration();
    bool readTemplate();
    void readParameter();
    std::string readName(bool raw);
    bool readLocation();
    /// Parses the invariant and exponential-rate labels of a location; the flags tell which
    /// parsed.
    void readLocationLabels(bool& hasInvariant, bool& hasRate);
    bool readBranchpoint();
    void readInit();
    bool readTransition();
    std::string readEndpoint(xml::Tag tag, const char* message);
    bool readLabel(bool required, const char* kindName);
    void readInstantiation();
    void readSystem(xml::Tag rootTag);
    bool readChart();
    std::string readChartText(xml::Tag tag);
    bool readInstance();
    std::int32_t readLscLocation();
    void readPrechart();
    /// Whether an LSC location number lies before the prechart's location.
    bool isInPrechart(std::int32_t location) const;
    bool readMessage();
    bool readCondition();
    bool readLscUpdate();

    // Element rules of the queries (query_rules.cpp).
    void readQueries();
    void readModelOptions();
    bool readQuery();
    bool readFormula();
    bool readComment();
    bool readQueryOption();
    bool readExpect();
    bool readResult();
    /// Moves on to the end tag of an element of the tag that is not empty.
    void skipToEndOf(xml::Tag tag);

    /// The text of the current node (null for nodes without one).
    const char* nodeValue() const;
    /// Registers a position record for a text or element of the given path and gives it the
    /// source range [position, position + length).
    void markRange(const std::string& pathText, std::uint32_t length);
    /// Gives the next report the place of a line and column of the whole document (an empty
    /// path: the document as one text).
    void markDocumentPlace(std::uint32_t line, std::uint32_t column);
    /// Reports libxml2's kept error at its place in the document and ends the read.
    [[noreturn]] void endAtLibxmlError();
    /// Reads the input past the document rule to its end; a fault libxml2 finds there ends the
    /// read as any other.
    void readToEnd();
    void pushLevel();
    /// The path of the open elements as far as it can be written (up to the first element
    /// without a segment).
    std::string writablePath() const;
    // " (line N)" for the line libxml2 reads, or nothing when it knows none.
    std::string lineText() const;
    // " (line N)" for the line of the current node, or nothing when libxml2 knows none.
    std::string nodeLineText() const;
    // The "Unexpected end" text with the place the input ended.
    std::string unexpectedEndText() const;
    /// The path down to the latest element of stopTag; an element without a segment throws
    /// "XPath is corrupted" when strict, else ends the path.
    std::string pathTo(xml::Tag stopTag, bool strict) const;

    xmlTextReaderPtr reader_;
    std::unordered_map<std::string, std::string> ids_;
    ParserBuilder* builder_;
    bool newSyntax_;
    std::vector<PathLevel> levels_;
    std::size_t depth_ = 0;  // levels in use; levels_ keeps the memory of deeper ones
    bool isNta_ = true;
    std::int32_t prechartLocation_ = -1;
    std::string chartType_;
    std::string chartMode_;

    /// libxml2's first error: its message, line and column.
    struct LibxmlError
    {
        std::string message;
        std::uint32_t line = 0;
        std::uint32_t column = 0;
        int code = 0;        // libxml2's xmlParserErrors
        bool fatal = false;  // the document is not well formed
    };
    std::optional<LibxmlError> libxmlError_;
    Reparse reparse_;

    // The current node, taken once per step.
    int nodeType_ = 0;
    xml::Tag tag_ = xml::UNKNOWN;
    bool empty_ = false;
};

}  // namespace QORL
