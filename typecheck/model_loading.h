// The model loading entry points: parse a model (or one expression) into a document and check
// it, in one call. They are the only place where parsing and checking are chained.
//
// The caller owns the document and passes it in empty; on return it holds what was parsed and
// every error and warning of the parser and the checkers. A fault of the model never throws:
// it is an entry of the document's error list. A document with errors after parsing is not
// type-checked. An exception that escapes the parser passes through unchanged.
#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

#include "modeldoc/document.h"
#include "modeldoc/expression.h"

namespace QORL {

/// Parses a model text read from an open file and type-checks it. True when the document has
/// no error on return (syntax and type errors both make it false).
bool loadModelTextFile(std::FILE* file, Document& doc, bool newSyntax);

/// As loadModelTextFile, for a zero-terminated text in memory.
bool loadModelText(const char* text, Document& doc, bool newSyntax);

/// Reads an XML model from a zero-terminated buffer and type-checks it, then records the
/// analysis methods the model supports (FeatureChecker). libraryPaths are the directories in
/// which imported libraries are searched. The result is the XML reader's: 0 when the document
/// could be read (errors or not: ask the document), -1 when reading could not start.
int loadXmlModelBuffer(const char* buffer, Document& doc, bool newSyntax,
                       const std::vector<std::filesystem::path>& libraryPaths);

/// As loadXmlModelBuffer, reading the named file, without the feature checker: the document
/// keeps its initial supported methods (all true).
int loadXmlModelFile(const char* filename, Document& doc, bool newSyntax,
                     const std::vector<std::filesystem::path>& libraryPaths);

/// As loadXmlModelFile, reading an open file descriptor (left open).
int loadXmlModelFd(int fd, Document& doc, bool newSyntax, const std::vector<std::filesystem::path>& libraryPaths);

/// Parses one expression against the document's global declarations and, when the document
/// has no errors, type-checks it (errors go to the document). Returns the parsed expression,
/// also when it has errors; the empty expression when the text gave no expression.
expression_t loadExpressionText(const char* text, Document& doc, bool newSyntax);

}  // namespace QORL
