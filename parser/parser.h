// The parse entry points of the modelling and query languages.
//
// Each entry point parses one text (from memory or an open file) into calls on a builder and
// returns 0 when the parser reached the end of the text (also after syntax errors it resumed
// after) and -1 when it gave up. Syntax and lexical errors reach the builder through
// reportError; callers look at the builder's errors, not only at the result. A builder
// exception other than TypeException (NotSupportedException from a slot the builder lacks)
// ends the parse and leaves the entry point.
//
// The parser keeps its state in module-level variables: one parse at a time per process, and
// no builder call may start another parse.
#pragma once

#include <cstdio>
#include <string>

#include "parser/builder/parser_builder.h"

namespace QORL {

/// What a text is parsed as (parseModelFragment). A value outside 0..20 selects no start
/// production: the text's first token then meets the start state as a syntax error.
enum class FragmentKind : int {
    WholeModel = 0,
    Declarations = 1,
    LocalDeclarations = 2,  ///< local declarations of a template
    Instantiations = 3,
    System = 4,
    Parameters = 5,  ///< template parameters
    Invariant = 6,   ///< location invariant
    ExponentialRate = 7,
    Select = 8,  ///< edge select
    Guard = 9,
    Sync = 10,
    Update = 11,
    Expression = 12,
    ExpressionList = 13,
    Property = 14,
    Process = 15,  ///< a template in textual form
    Probability = 16,
    InstanceLine = 17,  ///< LSC instance line
    Message = 18,       ///< LSC message
    LscUpdate = 19,
    Condition = 20,  ///< LSC condition
};

/// Parses a piece of a model; path is the document path of the text (the XML element holding it).
int parseModelFragment(const char* text, ParserBuilder* builder, bool newSyntax, FragmentKind kind,
                       const std::string& path);

/// Parses a whole model text as a new document; in the new syntax the built-in prelude first.
int parseModelText(const char* text, ParserBuilder* builder, bool newSyntax);

/// As parseModelText, reading an open file.
int parseModelTextFile(std::FILE* file, ParserBuilder* builder, bool newSyntax);

/// Parses query text: one property per line.
int parseQueryText(const char* text, ParserBuilder* builder, const std::string& path);

/// As parseQueryText, reading an open file, with an empty path.
int parseQueryFile(std::FILE* file, ParserBuilder* builder);

/// The declarations that precede every model in the new syntax (standard integer types and
/// limits, floating-point limits and mathematical constants).
const char* builtinPrelude();

}  // namespace QORL
