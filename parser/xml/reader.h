// Entry points of the XML model reader.
//
// A model document (root "nta" or "project") is read from memory, a file or a file descriptor
// with libxml2's pull reader and reported, in document order, to a builder: every piece of model
// text goes to the grammar with its fragment kind and the element path of the element holding it
// ("/nta/template[2]/location[3]/label[1]"). Model faults are reported through the builder and the
// read goes on; faults of the document's structure end the read with one of the exceptions of
// parser/xml/xml_errors.h (or QORL::TypeException "$Missing_nta_or_project_tag"). Each read starts
// a new source-position space (resetSourcePositions).
#pragma once

#include "parser/builder/parser_builder.h"

namespace QORL {

/// Reads the document behind an open descriptor, which stays open. -1 when fd is negative or
/// libxml2 cannot start reading; 0 once the document has been read.
int readXmlModelFd(int fd, ParserBuilder* builder, bool newSyntax);

/// Reads the document in the named file. -1 when libxml2 cannot open it; 0 once it has been read.
int readXmlModelFile(const char* filename, ParserBuilder* builder, bool newSyntax);

/// Reads the NUL-terminated document text. -1 when libxml2 cannot start reading it; 0 once it
/// has been read.
int readXmlModelBuffer(const char* text, ParserBuilder* builder, bool newSyntax);

}  // namespace QORL
