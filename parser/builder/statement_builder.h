// The builder level of declarations, functions, statements and library imports.
//
// StatementBuilder turns declaration events into types and symbols (declaration_building.cpp),
// function and statement events into function records with statement trees
// (function_building.cpp), and import declarations into loaded libraries and external functions
// (library_imports.cpp). Where a variable or a function goes is the derived builder's decision:
// it implements the two hooks addVariable and addFunction, so this class is abstract.
//
// Statements are built bottom-up in the current block: every finished statement is appended to
// it, and a compound statement takes its parts back off the block's end. While a function is
// open, the bottom entry of `blocks` is the function's body (owned by the function record);
// every block above it is owned by the stack until its end hands it to the enclosing block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "modeldoc/declarations.h"
#include "modeldoc/document.h"
#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/statement.h"
#include "modeldoc/symbol.h"
#include "modeldoc/type.h"
#include "parser/builder/expression_builder.h"

namespace QORL {

class StatementBuilder : public ExpressionBuilder
{
public:
    /// A builder over the document. The library search order is: the empty path (the dynamic
    /// loader's own search), the working directory at construction, then the given paths.
    StatementBuilder(Document& document, std::vector<std::filesystem::path> libraryPaths);
    ~StatementBuilder() override;

    // ---- Declarations (declaration_building.cpp) ----
    /// The element type n entries below the top of the type stack gets the dimension [0, size-1].
    void typeArrayOfSize(std::size_t n) override;
    /// The index type on top; the element type n entries below it.
    void typeArrayOfType(std::size_t n) override;
    void typeStruct(std::uint32_t prefix, std::uint32_t fields) override;
    void structField(const char* name) override;
    void declTypeDef(const char* name) override;
    void declVar(const char* name, bool hasInitialiser) override;
    void declInitialieserList(std::uint32_t fields) override;
    void declFieldInit(const char* name) override;
    void declParameter(const char* name, bool byReference) override;

    // ---- Functions and statements (function_building.cpp) ----
    void declFuncBegin(const char* name) override;
    void declFuncEnd() override;
    void statementBlockBegin() override;
    void statementBlockEnd() override;
    void emptyStatement() override;
    void forBegin() override;
    void forEnd() override;
    void iterationBegin(const char* name) override;
    void iterationEnd(const char* name) override;
    void whileBegin() override;
    void whileEnd() override;
    void doWhileBegin() override;
    void doWhileEnd() override;
    void ifBegin() override;
    void ifCondition() override;
    void ifThen() override;
    void ifThenElse(bool hasElse) override;
    void exprStatement() override;
    void returnStatement(bool hasValue) override;
    void assertStatement() override;
    /// Reports a function that calls itself directly.
    void exprCallBegin() override;

    // ---- Library imports (library_imports.cpp) ----
    /// The literal with its quotes; loads the library into the document.
    void dynamicLoad(const char* libraryLiteral) override;
    /// Declares a function of the last loaded library: its address is looked up under
    /// librarySymbol, and model code calls it by declaredName.
    void declExternalFunc(const char* librarySymbol, const char* declaredName) override;

    // ---- Hooks of the derived builder ----
    /// Adds a variable to the scope that is current for the derived builder; returns its record.
    virtual variable_t* addVariable(type_t type, const std::string& name, expression_t initialiser,
                                    position_t position) = 0;
    /// Adds a function record and its symbol and makes the record `currentFun`; false when the
    /// name was already declared in that scope (the record is made all the same).
    virtual bool addFunction(type_t type, const std::string& name, position_t position) = 0;

    /// The library search paths in search order.
    const std::vector<std::filesystem::path>& libraryPaths() const { return libpaths; }

    /// The expression form: see ExpressionBuilder.
    using ExpressionBuilder::collectRestricted;
    /// collectRestricted for every expression the type carries (range bounds, array sizes).
    static void collectRestricted(std::set<symbol_t>& restricted, const type_t& type);

protected:
    /// One open statement block; `owned` holds it unless it is a function's body. frameDepth is
    /// the size of the scope stack before the block's scope was pushed.
    struct OpenBlock
    {
        BlockStatement* block = nullptr;
        std::unique_ptr<BlockStatement> owned;
        std::size_t frameDepth = 0;
    };

    frame_t params;                    ///< parameters declared and not yet taken over
    function_t* currentFun = nullptr;  ///< the function whose body is being built
    std::vector<OpenBlock> blocks;     ///< the open blocks; the bottom one is the body
    std::vector<type_t> fieldTypes;    ///< fields declared and not yet gathered by typeStruct
    std::vector<std::string> fieldNames;
    std::vector<std::filesystem::path> libpaths;  ///< library search order
    /// The index range int[0, n - 1] of each positive literal array size n, made once.
    std::unordered_map<std::int32_t, type_t> sizeRanges_;

    /// The innermost open block; TypeException when no function body is open.
    BlockStatement& currentBlock();
    /// Appends a finished statement to the current block.
    void appendStatement(statement_ptr statement);
    /// TypeException unless the current block holds at least n statements.
    void requireStatements(std::size_t n);
    /// Takes the last statement back off the current block; TypeException when it is empty.
    statement_ptr takeStatement();
    /// Pops the top of the expression stack and returns it.
    expression_t popExpression();
    /// Pushes a new scope, a child of the innermost one, and returns it.
    frame_t pushChildFrame();
    /// Makes the body the function's body and opens it as the bottom block, over its frame.
    void openBody(std::unique_ptr<BlockStatement> body, std::size_t frameDepth);
    /// Forgets a function whose end never came (a syntax error cut it off): its body stays
    /// with its record, its open blocks are deleted and its scopes leave the scope stack.
    void abandonFunction();
};

}  // namespace QORL
