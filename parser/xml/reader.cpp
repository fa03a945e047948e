// The entry points of the XML model reader: create libxml2's pull reader with the settings of the
// format, start a new source-position space and run the reader object over the document.
#include "parser/xml/reader.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <cstring>

#include "parser/source_position.h"
#include "parser/xml/internal/xml_model_reader.h"

namespace QORL {

namespace {

/// Recover what can be recovered, keep whitespace out of the way, CDATA as text, no size limits.
constexpr int FILE_OPTIONS = XML_PARSE_RECOVER | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_HUGE;
/// A document in memory keeps its whitespace-only texts; every rule passes over them.
constexpr int MEMORY_OPTIONS = XML_PARSE_RECOVER | XML_PARSE_NOCDATA | XML_PARSE_HUGE;
static_assert(FILE_OPTIONS == 0x84101 && MEMORY_OPTIONS == 0x84001);

/// No base URL and no encoding override.
constexpr const char* NO_URL = "";
constexpr const char* NO_ENCODING = "";

void ignoreDiagnostic(void*, const char*, ...) {}
void ignoreStructuredDiagnostic(void*, xmlErrorPtr) {}

/// Keeps libxml2's own diagnostics off the process's output while a document is read: the
/// server's standard output carries its protocol, and faults that matter reach the builder or
/// leave the read as exceptions. The previous handlers come back when the read ends.
class QuietLibxml
{
public:
    QuietLibxml()
        : generic_(xmlGenericError),
          genericContext_(xmlGenericErrorContext),
          structured_(xmlStructuredError),
          structuredContext_(xmlStructuredErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignoreDiagnostic);
        xmlSetStructuredErrorFunc(nullptr, ignoreStructuredDiagnostic);
    }
    ~QuietLibxml()
    {
        xmlSetGenericErrorFunc(genericContext_, generic_);
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

private:
    xmlGenericErrorFunc generic_;
    void* genericContext_;
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
};

/// The options of the parse that names a malformed document's first fault: nothing repaired.
constexpr int diagnosisOptions(int readerOptions)
{
    return readerOptions & ~XML_PARSE_RECOVER;
}

/// Parses a document with libxml2's plain parser for its errors alone, which go to the reader
/// object; the tree is dropped at once.
template <class Parse>
void diagnose(XMLModelReader& reader, Parse parse)
{
    xmlSetStructuredErrorFunc(&reader, XMLModelReader::keepLibxmlError);
    xmlFreeDoc(parse());
    xmlSetStructuredErrorFunc(nullptr, ignoreStructuredDiagnostic);
}

/// Runs the reader over the document; the libxml2 reader is freed however the read ends.
int readDocument(xmlTextReaderPtr libxmlReader, ParserBuilder* builder, bool newSyntax,
                 XMLModelReader::Reparse reparse = nullptr)
{
    if (libxmlReader == nullptr) return -1;
    // The reader object keeps libxml2's errors of the document and reports the first.
    XMLModelReader reader(libxmlReader, builder, newSyntax);
    reader.setReparse(std::move(reparse));
    resetSourcePositions();
    reader.readAll();
    return 0;
}

}  // namespace

int readXmlModelFd(int fd, ParserBuilder* builder, bool newSyntax)
{
    if (fd < 0 || builder == nullptr) return -1;
    QuietLibxml quiet;
    return readDocument(xmlReaderForFd(fd, NO_URL, NO_ENCODING, FILE_OPTIONS), builder, newSyntax);
}

int readXmlModelFile(const char* filename, ParserBuilder* builder, bool newSyntax)
{
    if (filename == nullptr || builder == nullptr) return -1;
    QuietLibxml quiet;
    return readDocument(
        xmlReaderForFile(filename, NO_ENCODING, FILE_OPTIONS), builder, newSyntax, [filename](XMLModelReader& reader) {
            diagnose(reader, [filename] { return xmlReadFile(filename, NO_ENCODING, diagnosisOptions(FILE_OPTIONS)); });
        });
}

int readXmlModelBuffer(const char* text, ParserBuilder* builder, bool newSyntax)
{
    if (text == nullptr || builder == nullptr) return -1;
    // libxml2 takes the size of a memory document as an int.
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(INT_MAX)) return -1;
    QuietLibxml quiet;
    const int size = static_cast<int>(length);
    return readDocument(xmlReaderForMemory(text, size, NO_URL, NO_ENCODING, MEMORY_OPTIONS), builder, newSyntax,
                        [text, size](XMLModelReader& reader) {
                            diagnose(reader, [text, size] {
                                return xmlReadMemory(text, size, NO_URL, NO_ENCODING, diagnosisOptions(MEMORY_OPTIONS));
                            });
                        });
}

}  // namespace QORL
