// The primitives of the XML model reader: stepping, searching, element paths, source marks,
// names and id references (see internal/xml_model_reader.h).
#include "parser/xml/internal/xml_model_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "modeldoc/type_exception.h"
#include "parser/internal/parse_state.h"
#include "parser/keywords.h"
#include "parser/source_position.h"
#include "parser/xml/xml_errors.h"
#include "zones/work_watch.h"

namespace QORL {

using xml::Tag;

namespace {

/// Keyword flags that make a word unusable as a name: the old syntax and the query language.
constexpr std::uint32_t RESERVED_NAME_MODES = Keyword::OLD_SYNTAX | Keyword::QUERY;

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool isAlpha(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isAlnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

/// The name inside a name text: blanks around it, one word of letters, digits, "_", "#", "$"
/// that starts with a letter or "_".
std::string validatedName(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i == text.size() || !(isAlpha(text[i]) || text[i] == '_')) throw id_expected_error("Identifier expected");
    const std::size_t start = i;
    while (i < text.size() && (isAlnum(text[i]) || text[i] == '_' || text[i] == '#' || text[i] == '$')) ++i;
    const std::size_t end = i;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i != text.size()) throw invalid_id_error("Invalid identifier");
    return text.substr(start, end - start);
}

/// Ends a read once the error that ends it is in the builder.
struct ReadEnded
{};

/// libxml2's message on one line: without its last line break, and with a blank for each run
/// of line breaks inside it (a message about the encoding names the bytes on a line of its own).
std::string trimmedMessage(const char* message)
{
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            line += text[i];
        } else if (i == 0 || (text[i - 1] != '\n' && text[i - 1] != '\r')) {
            line += ' ';
        }
    }
    return line;
}

}  // namespace

XMLModelReader::XMLModelReader(xmlTextReaderPtr reader, ParserBuilder* builder, bool newSyntax)
    : reader_(reader), builder_(builder), newSyntax_(newSyntax)
{
    try {
        pushLevel();
    } catch (...) {
        xmlFreeTextReader(reader_);
        throw;
    }
    xmlTextReaderSetStructuredErrorHandler(reader_, keepLibxmlError, this);
}

XMLModelReader::~XMLModelReader()
{
    xmlFreeTextReader(reader_);
}

void XMLModelReader::readAll()
{
    try {
        read();
        readDocument();
        readToEnd();
    } catch (const ReadEnded&) {
        // The error is in the document; what was read before it stays.
    }
}

void XMLModelReader::keepLibxmlError(void* reader, xmlErrorPtr error)
{
    auto* self = static_cast<XMLModelReader*>(reader);
    // Warnings do not make a document malformed. The first fatal error is the one to mend
    // first; before one comes, the first error of any kind is kept.
    if (error == nullptr || error->level < XML_ERR_ERROR) return;
    if (self->libxmlError_ && (self->libxmlError_->fatal || error->level != XML_ERR_FATAL)) return;
    self->libxmlError_ =
        LibxmlError{trimmedMessage(error->message), static_cast<std::uint32_t>(std::max(error->line, 0)),
                    static_cast<std::uint32_t>(std::max(error->int2, 0)), error->code, error->level == XML_ERR_FATAL};
}

void XMLModelReader::markDocumentPlace(std::uint32_t line, std::uint32_t column)
{
    ScannerPosition& cursor = scannerPosition();
    const std::uint32_t lineStart =
        static_cast<std::uint32_t>(ScannerPosition::saturate(std::uint64_t{cursor.position} + 1));
    const std::uint32_t first =
        static_cast<std::uint32_t>(ScannerPosition::saturate(std::uint64_t{lineStart} + (column > 0 ? column - 1 : 0)));
    builder_->addSourcePosition(lineStart, 0, line, std::string());
    builder_->setSourceRange(first, static_cast<std::uint32_t>(ScannerPosition::saturate(std::uint64_t{first} + 1)));
    cursor.line = 1;
    cursor.offset = 0;
    cursor.path.clear();
    cursor.position = static_cast<std::uint32_t>(ScannerPosition::saturate(std::uint64_t{first} + 1));
}

void XMLModelReader::endAtLibxmlError()
{
    LibxmlError error = *libxmlError_;
    if (reparse_) {
        libxmlError_.reset();
        reparse_(*this);
        if (libxmlError_) {
            error = *libxmlError_;
        } else if (error.code == XML_ERR_DOCUMENT_END) {
            // Only the pull reader saw a fault, one it misnames (an empty input, say): the input
            // ended too early.
            throw XMLReaderError(unexpectedEndText());
        }
    }
    markDocumentPlace(error.line, error.column);
    builder_->reportError(TypeException(error.message));
    throw ReadEnded{};
}

void XMLModelReader::readToEnd()
{
    // What follows the root (text after it, say) is only parsed when read. A document that is
    // not well formed is not the model its author wrote, whatever libxml2 repaired of it; the
    // errors it recovers from without repair (an undefined namespace prefix, an entity the
    // document's external definitions may declare) leave the model as it was read.
    const auto malformed = [this] { return libxmlError_ && libxmlError_->fatal; };
    int step = 1;
    while (!malformed() && step == 1) step = xmlTextReaderRead(reader_);
    if (malformed() || (step == -1 && libxmlError_)) endAtLibxmlError();
}

std::optional<std::string> XMLModelReader::getAttribute(const char* name) const
{
    xmlChar* value = xmlTextReaderGetAttribute(reader_, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

const char* XMLModelReader::nodeValue() const
{
    return reinterpret_cast<const char*>(xmlTextReaderConstValue(reader_));
}

void XMLModelReader::pushLevel()
{
    if (depth_ == levels_.size()) {
        levels_.emplace_back();
    } else {
        levels_[depth_] = PathLevel{};
    }
    ++depth_;
}

void XMLModelReader::read()
{
    if (nodeType_ == END_ELEMENT_NODE || (nodeType_ == ELEMENT_NODE && empty_)) {
        // libxml2 delivers balanced elements, so this only guards the path against a reader
        // that would not.
        if (depth_ < 2) throw XMLDocError("Invalid nesting");
        --depth_;
        if (levels_[depth_ - 1].last != tag_) throw XMLDocError("Invalid nesting");
    }
    // Comments and processing instructions mean nothing to the model, wherever they stand: one
    // before an element's text must not hide the text, one before an end tag must not make the
    // rules read past it.
    do {
        // A document of millions of nodes takes seconds: the load reports progress and hears an
        // interrupt here.
        dbm::pollWorkWatch();
        if (xmlTextReaderRead(reader_) != 1) {
            // A document that is not well formed stops libxml2 at its fault: say that fault.
            if (libxmlError_) endAtLibxmlError();
            throw XMLReaderError(unexpectedEndText());
        }
        nodeType_ = xmlTextReaderNodeType(reader_);
    } while (nodeType_ == XML_READER_TYPE_COMMENT || nodeType_ == XML_READER_TYPE_PROCESSING_INSTRUCTION);

    empty_ = false;
    tag_ = xml::UNKNOWN;
    if (nodeType_ == ELEMENT_NODE || nodeType_ == END_ELEMENT_NODE) {
        const char* localName = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(reader_));
        tag_ = localName != nullptr ? xml::tagOf(localName) : xml::UNKNOWN;
    }
    if (nodeType_ == ELEMENT_NODE) {
        empty_ = xmlTextReaderIsEmptyElement(reader_) == 1;
        PathLevel& siblings = levels_[depth_ - 1];
        siblings.last = tag_;
        ++siblings.counts[tag_];
        if (depth_ > maxDepth) {
            markElement(writablePath());
            builder_->reportError(TypeException(tooDeepText));
            throw ReadEnded{};
        }
        pushLevel();
    }
}

bool XMLModelReader::isEndOf(Tag tag)
{
    while (nodeType_ == WHITESPACE_NODE || nodeType_ == SIGNIFICANT_WHITESPACE_NODE) read();
    return nodeType_ == END_ELEMENT_NODE && tag_ == tag;
}

bool XMLModelReader::seek(Tag tag, bool skipEmpty)
{
    for (;;) {
        if (nodeType_ == ELEMENT_NODE && tag_ != xml::UNKNOWN) {
            if (tag_ != tag) return false;
            if (!skipEmpty || !empty_) return true;
        }
        // Anything else is passed over; an unknown element is stepped into, so its children are
        // searched as if they stood in its place.
        read();
    }
}

bool XMLModelReader::seekWithin(Tag tag, std::size_t depth)
{
    for (;;) {
        if (nodeType_ == ELEMENT_NODE && tag_ != xml::UNKNOWN) return tag_ == tag;
        if (nodeType_ == END_ELEMENT_NODE && depth_ <= depth) return false;
        read();
    }
}

void XMLModelReader::skipToEnd(std::size_t depth)
{
    while (!(nodeType_ == END_ELEMENT_NODE && depth_ <= depth)) read();
    read();
}

std::string XMLModelReader::getXPath(Tag stopTag) const
{
    return pathTo(stopTag, true);
}

std::string XMLModelReader::writablePath() const
{
    return pathTo(xml::UNKNOWN, false);
}

std::string XMLModelReader::pathTo(Tag stopTag, bool strict) const
{
    std::string path;
    for (std::size_t i = 0; i < depth_; ++i) {
        const PathLevel& level = levels_[i];
        if (level.last < 0) break;
        if (level.last > xml::LAST_PATH_TAG) {
            if (strict) throw xpath_corrupt_error("XPath is corrupted");
            break;
        }
        const Tag tag = static_cast<Tag>(level.last);
        path += xml::pathSegment(tag);
        if (xml::isIndexed(tag)) {
            path += std::to_string(level.counts[tag]);
            path += ']';
        }
        if (tag == stopTag) break;
    }
    return path;
}

void XMLModelReader::markRange(const std::string& pathText, std::uint32_t length)
{
    ScannerPosition& cursor = scannerPosition();
    cursor.line = 1;
    cursor.offset = 0;
    cursor.path = pathText;
    cursor.position = static_cast<std::uint32_t>(ScannerPosition::saturate(std::uint64_t{cursor.position} + 1));
    builder_->addSourcePosition(cursor.position, cursor.offset, cursor.line, cursor.path);
    builder_->setSourceRange(cursor.position, static_cast<std::uint32_t>(
                                                  ScannerPosition::saturate(std::uint64_t{cursor.position} + length)));
    cursor.advance(length);
}

void XMLModelReader::markElement(const std::string& pathText)
{
    markRange(pathText, 1);
}

int XMLModelReader::parseText(const char* text, FragmentKind kind)
{
    return parseModelFragment(text, builder_, newSyntax_, kind, getXPath(xml::UNKNOWN));
}

std::string XMLModelReader::readIdentifier(bool raw)
{
    if (nodeType_ != TEXT_NODE) return std::string();
    const char* value = nodeValue();
    const std::string text = value != nullptr ? value : "";
    markRange(getXPath(xml::UNKNOWN), static_cast<std::uint32_t>(ScannerPosition::saturate(text.size())));
    try {
        std::string name = raw ? text : validatedName(text);
        if (isKeyword(name.data(), name.size(), RESERVED_NAME_MODES)) {
            builder_->reportError(TypeException(QORL::internal::KEYWORD_NOT_ALLOWED));
            return std::string();
        }
        return name;
    } catch (const std::logic_error& error) {
        builder_->reportError(TypeException(error.what()));
        return std::string();
    }
}

std::string XMLModelReader::resolveRef(const std::optional<std::string>& id)
{
    if (id) {
        const auto found = ids_.find(*id);
        if (found != ids_.end()) return found->second;
    }
    // Placed at the referring element, with its line, so that a user can find the reference to
    // mend; what refers to nothing cannot be read on.
    std::string text = "Missing reference: ";
    text += id ? "no element before it has the id \"" + *id + "\"" : std::string("the reference attribute is absent");
    text += nodeLineText();
    markElement(writablePath());
    builder_->reportError(TypeException(text));
    throw ReadEnded{};
}

std::string XMLModelReader::lineText() const
{
    const int line = xmlTextReaderGetParserLineNumber(reader_);
    return line > 0 ? " (line " + std::to_string(line) + ")" : std::string();
}

std::string XMLModelReader::nodeLineText() const
{
    const xmlNodePtr node = xmlTextReaderCurrentNode(reader_);
    const long line = node != nullptr ? xmlGetLineNo(node) : -1;
    return line > 0 ? " (line " + std::to_string(line) + ")" : std::string();
}

std::string XMLModelReader::unexpectedEndText() const
{
    // Input that is not XML at all ends the read here too: say what was expected.
    const std::string path = writablePath();
    return "Unexpected end: the input ends" + (path.empty() ? std::string() : " inside " + path) + lineText() +
           " before the model is complete; a model is an XML document whose root element is nta";
}

void XMLModelReader::recordId(const std::string& id, const std::string& name)
{
    auto [entry, added] = ids_.try_emplace(id, name);
    if (!added) {
        entry->second = name;
        builder_->reportWarning(TypeException("$Non-unique_id_attribute_value: " + id));
    }
}

}  // namespace QORL
