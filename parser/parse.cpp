// The parse entry points: set up the scanner and the module-level state, run the parser, and
// clean up again whichever way the parse ends (see parser.h).
#include "parser/parser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "parser/grammar.hpp"
#include "parser/internal/parse_state.h"
#include "parser/source_position.h"

namespace QORL {

namespace {

using internal::parserState;

/// The start token that selects what a fragment is parsed as; 0 (none) outside 0..20.
int startToken(FragmentKind kind, bool newSyntax)
{
    switch (kind) {
    case FragmentKind::WholeModel: return newSyntax ? T_NEW : T_OLD;
    case FragmentKind::Declarations: return newSyntax ? T_NEW_DECLARATION : T_OLD_DECLARATION;
    case FragmentKind::LocalDeclarations: return newSyntax ? T_NEW_LOCAL_DECL : T_OLD_LOCAL_DECL;
    case FragmentKind::Instantiations: return newSyntax ? T_NEW_INST : T_OLD_INST;
    case FragmentKind::System: return T_NEW_SYSTEM;
    case FragmentKind::Parameters: return newSyntax ? T_NEW_PARAMETERS : T_OLD_PARAMETERS;
    case FragmentKind::Invariant: return newSyntax ? T_NEW_INVARIANT : T_OLD_INVARIANT;
    case FragmentKind::ExponentialRate: return T_EXPONENTIALRATE;
    case FragmentKind::Select: return T_NEW_SELECT;
    case FragmentKind::Guard: return newSyntax ? T_NEW_GUARD : T_OLD_GUARD;
    case FragmentKind::Sync: return T_NEW_SYNC;
    case FragmentKind::Update: return newSyntax ? T_NEW_ASSIGN : T_OLD_ASSIGN;
    case FragmentKind::Expression: return T_EXPRESSION;
    case FragmentKind::ExpressionList: return T_EXPRESSION_LIST;
    case FragmentKind::Property: return T_PROPERTY;
    case FragmentKind::Process: return T_XTA_PROCESS;
    case FragmentKind::Probability: return T_PROBABILITY;
    case FragmentKind::InstanceLine: return T_INSTANCELINE;
    case FragmentKind::Message: return T_MESSAGE;
    case FragmentKind::LscUpdate: return T_UPDATE;
    case FragmentKind::Condition: return T_CONDITION;
    }
    return 0;
}

/// Where the scanner reads from.
struct Input
{
    const char* text = nullptr;  // a memory text, copied by the scanner
    std::FILE* file = nullptr;   // or an open file
};

/// A builder call must not start another parse: the scanner and the parser have one state.
void requireIdle()
{
    if (parserState.builder != nullptr) {
        throw std::logic_error("A parse is already running: builders must not start another one");
    }
}

/// Owns the scanner input and the module-level state of one parse; releases them when the parse
/// ends, also when a builder exception leaves the parser.
class ParseSession
{
public:
    ParseSession(Input input, ParserBuilder* builder, std::uint32_t mode, int start, const std::string& path)
    {
        requireIdle();
        if (builder == nullptr) throw std::invalid_argument("The parser needs a builder");
        if (input.text == nullptr && input.file == nullptr) throw std::invalid_argument("The parser needs a text");

        if (input.text != nullptr) {
            const std::size_t length = std::strlen(input.text);
            if (length < INT_MAX / 2) {
                internal::scanText(input.text, length);
            } else {
                // The scanner's memory buffers take int sizes; read very long texts as a stream.
                memoryStream_ = fmemopen(const_cast<char*>(input.text), length, "r");
                if (memoryStream_ == nullptr) throw std::runtime_error("Cannot read the text to parse");
                internal::scanFile(memoryStream_);
            }
        } else {
            internal::scanFile(input.file);
        }

        parserState.syntax = mode;
        parserState.startToken = start;
        parserState.builder = builder;
        parserState.arrayDimensions = 0;
        parserState.lastSource.clear();
        parserState.texts.clear();
        path_ = &path;
    }

    ~ParseSession()
    {
        internal::scanEnd();
        if (memoryStream_ != nullptr) std::fclose(memoryStream_);
        if (parserState.messageBuffer != nullptr) internal::freeMessageBuffer(parserState.messageBuffer);
        parserState.builder = nullptr;
        parserState.startToken = 0;
        parserState.texts.clear();
    }

    ParseSession(const ParseSession&) = delete;
    ParseSession& operator=(const ParseSession&) = delete;

    /// 0 when the parser reached the end of the text, -1 when it gave up.
    int run()
    {
        // The text starts one position past the previous one, on line 1; past the target's own
        // positions too, when other documents were parsed since (the counter restarted).
        ScannerPosition& cursor = scannerPosition();
        cursor.line = 1;
        cursor.offset = 0;
        cursor.path = *path_;
        const std::uint32_t last = std::max(cursor.position, parserState.builder->lastSourcePosition());
        cursor.position = static_cast<std::uint32_t>(ScannerPosition::saturate(std::uint64_t{last} + 1));
        parserState.builder->addSourcePosition(cursor.position, 0, 1, cursor.path);
        return qorl_parse() == 0 ? 0 : -1;
    }

private:
    std::FILE* memoryStream_ = nullptr;
    const std::string* path_ = nullptr;
};

int parse(Input input, ParserBuilder* builder, std::uint32_t mode, int start, const std::string& path)
{
    ParseSession session(input, builder, mode, start, path);
    return session.run();
}

std::uint32_t modelMode(bool newSyntax)
{
    return newSyntax ? internal::MODE_NEW_MODEL : internal::MODE_OLD_MODEL;
}

}  // namespace

int parseModelFragment(const char* text, ParserBuilder* builder, bool newSyntax, FragmentKind kind,
                       const std::string& path)
{
    return parse(Input{text, nullptr}, builder, modelMode(newSyntax), startToken(kind, newSyntax), path);
}

int parseModelText(const char* text, ParserBuilder* builder, bool newSyntax)
{
    requireIdle();
    resetSourcePositions();
    if (newSyntax) parseModelFragment(builtinPrelude(), builder, true, FragmentKind::Declarations, std::string());
    return parseModelFragment(text, builder, newSyntax, FragmentKind::WholeModel, std::string());
}

int parseModelTextFile(std::FILE* file, ParserBuilder* builder, bool newSyntax)
{
    requireIdle();
    resetSourcePositions();
    if (newSyntax) parseModelFragment(builtinPrelude(), builder, true, FragmentKind::Declarations, std::string());
    return parse(Input{nullptr, file}, builder, modelMode(newSyntax), startToken(FragmentKind::WholeModel, newSyntax),
                 std::string());
}

int parseQueryText(const char* text, ParserBuilder* builder, const std::string& path)
{
    return parse(Input{text, nullptr}, builder, internal::MODE_QUERY, T_PROPERTY, path);
}

int parseQueryFile(std::FILE* file, ParserBuilder* builder)
{
    return parse(Input{nullptr, file}, builder, internal::MODE_QUERY, T_PROPERTY, std::string());
}

}  // namespace QORL
