// Fuzz target "xml_model": an XML model document as the server loads it (read, type check and
// feature check). The first byte chooses the syntax of the model texts (bit 0 set: the old
// syntax); the rest, up to the first NUL, is the document.
//
// Only the faults of the document's structure may leave the loader: the reader's exceptions
// and the missing root tag.
#include <vector>

#include "fuzz/fuzz_target.h"
#include "modeldoc/document.h"
#include "modeldoc/type_exception.h"
#include "parser/xml/xml_errors.h"
#include "typecheck/model_loading.h"

namespace {

void run(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;
    const bool newSyntax = (data[0] & 1) == 0;
    const std::string text = fuzz::textOf(data + 1, size - 1);
    // No library directories: an import names no file to open.
    const std::vector<std::filesystem::path> libraryPaths;
    QORL::Document doc;
    int result = 0;
    fuzz::callAllowing<QORL::XMLReaderError, QORL::XMLDocError, QORL::xpath_corrupt_error, QORL::TypeException>(
        "loadXmlModelBuffer", [&] { result = QORL::loadXmlModelBuffer(text.c_str(), doc, newSyntax, libraryPaths); });
    fuzz::require(result == 0 || result == -1, "loadXmlModelBuffer returned " + std::to_string(result));
}

const fuzz::Registration registered{"xml_model", run};

}  // namespace
