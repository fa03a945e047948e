// The module-level state that the scanner, the grammar and the parse entry points share.
//
// There is one parse at a time in the process: an entry point fills this state, runs the parser
// and clears it again. The scanner's position record is public (parser/source_position.h) because
// the XML reader marks elements in the same position space.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "parser/builder/parser_builder.h"
#include "parser/internal/text_arena.h"

namespace QORL::internal {

/// Bits of the syntax mode.
enum SyntaxBits : std::uint32_t {
    SYNTAX_OLD = 1,
    SYNTAX_NEW = 2,
    SYNTAX_QUERY = 4,
    SYNTAX_MODEL = 8,
};

/// The three modes the entry points use.
inline constexpr std::uint32_t MODE_OLD_MODEL = SYNTAX_OLD | SYNTAX_MODEL;  // 9
inline constexpr std::uint32_t MODE_NEW_MODEL = SYNTAX_NEW | SYNTAX_MODEL;  // 10
inline constexpr std::uint32_t MODE_QUERY = SYNTAX_QUERY;                   // 4

/// The longest token text that identifiers keep.
inline constexpr std::size_t MAX_TOKEN_TEXT = 4000;

/// A source range of a grammar symbol: [start, end) in the running position space.
struct SourceRange
{
    std::uint32_t start;
    std::uint32_t end;
};

inline constexpr std::uint32_t UNKNOWN_POSITION = 0x7fffffff;

/// The value of a token or nonterminal: a text (owned by the parse's TextArena), an integer
/// (counts, flags, kinds, prefixes) or a double.
struct SemanticValue
{
    const char* string;
    std::int32_t number;
    double floating;
};

struct ParserState
{
    ParserBuilder* builder = nullptr;
    std::uint32_t syntax = 0;
    /// Returned as the first token of the parse, then cleared; 0 when none.
    int startToken = 0;
    /// Dimensions of the declarator being read whose index type was pushed and not yet applied.
    int arrayDimensions = 0;
    /// Source location of the last complete edge; continuations ("-> b") start there.
    std::string lastSource;
    /// Texts of the tokens of the current parse.
    TextArena texts;
    /// A message buffer the parser allocated and has not freed yet (freed if the parse is left
    /// by an exception).
    void* messageBuffer = nullptr;
};

extern ParserState parserState;

// The scanner's input (scanner.l). The buffer is released by scanEnd, also after an exception.
void scanText(const char* text, std::size_t length);
void scanFile(std::FILE* file);
void scanEnd();
/// Whether the text of the token scanned last is a keyword of the parse's syntax mode (the
/// lookahead token when the parser reports a syntax error).
bool lastTokenIsKeyword();

// Allocation of the parser's message buffer, tracked so that an escaping exception cannot leak it.
void* allocateMessageBuffer(std::size_t size);
void freeMessageBuffer(void* buffer);

/// The message key of one of the parser's English messages ("syntax error, unexpected %s" gives
/// "$syntax_error: $unexpected %s"); any other text unchanged.
const char* syntaxMessageKey(const char* message);

/// The message of a syntax error whose unexpected token is a keyword: the key the XML reader
/// reports for a keyword given as a name, since a keyword where the grammar cannot take it is
/// nearly always a name the user chose ("exit", "while"); the grammar's name for the keyword's
/// token ("T_EXIT") would tell a user nothing.
extern const char* const KEYWORD_NOT_ALLOWED;
// The message of nesting deeper than the parser's value stacks hold.
extern const char* const NESTING_TOO_DEEP;

}  // namespace QORL::internal
