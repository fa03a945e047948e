// Declaration records: the declarations block and the variable, function, progress, I/O and
// gantt records it lists.
//
// The document holds one block for the global declarations, every template one for its local
// declarations, and every block statement of a function body is one (as its second base).
// Records are appended to lists that never move their elements, because a symbol's user
// pointer designates its record for the record's whole life.
#pragma once

#include <list>
#include <set>
#include <string>
#include <vector>

#include "modeldoc/deferred_ptr.h"
#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/position.h"
#include "modeldoc/symbol.h"
#include "modeldoc/type.h"

namespace QORL {

class BlockStatement;  // a function body; the statement classes complete it

/// Owner of a function body.
using block_ptr_t = deferred_ptr<BlockStatement>;

/// A declared variable or constant.
struct variable_t
{
    symbol_t uid;       ///< the variable's symbol; its user pointer designates this record
    expression_t init;  ///< the initialiser; empty when there is none

    /// The declaration text without the final ";", e.g. "int[0,5] x[3] = {1, 2, 3}"
    /// (declaration_text.cpp). The symbol must have a type. String constants are written as
    /// literals from `strings`, the document's string table (as "string#N" without one).
    std::string toString(const std::vector<std::string>* strings = nullptr) const;
};

/// A declared function of the model (or of an imported library).
struct function_t
{
    symbol_t uid;                     ///< the function's symbol, of kind FUNCTION or EXTERNAL_FUNCTION
    std::set<symbol_t> changes;       ///< symbols the body may write (filled by the type checker)
    std::set<symbol_t> depends;       ///< symbols the body reads (filled by the type checker)
    std::list<variable_t> variables;  ///< local variables of the body, in declaration order
    block_ptr_t body;                 ///< null until the builder sets it; deleted with the record

    /// The declaration text with the local variables and the body, as model source that
    /// parses back to the same function (declaration_text.cpp). The body must be set. String
    /// constants as in variable_t::toString.
    std::string toString(const std::vector<std::string>* strings = nullptr) const;
};

/// A progress measure: an optional guard and the measure.
struct progress_t
{
    expression_t guard;
    expression_t measure;
};

/// An I/O declaration of an instance.
struct io_declaration_t
{
    std::string name;                     ///< the instance it declares for
    std::vector<expression_t> arguments;  ///< integer arguments
    std::list<expression_t> ioChannels1;  ///< channels synchronised in the I/O manner
    std::list<expression_t> ioChannels2;
    std::list<expression_t> cspChannels;  ///< channels synchronised in the CSP manner
};

/// One entry of a gantt chart: its select variables, a predicate and the mapped expression.
struct gantt_entry_t
{
    frame_t parameters;
    expression_t predicate;
    expression_t mapping;
};

/// A gantt-chart declaration.
struct gantt_t
{
    std::string name;
    frame_t parameters;
    std::list<gantt_entry_t> mapping;
};

/// A declarations block. Its frame is set by whoever makes the block (the document, a
/// template, or left empty by a block statement, whose own frame hides this one).
struct declarations_t
{
    frame_t frame;
    std::list<variable_t> variables;
    std::list<function_t> functions;
    std::list<progress_t> progress;
    std::list<io_declaration_t> ioDeclarations;
    std::list<gantt_t> gantt;

    /// Appends a function record and its symbol to the block's frame and hands the record
    /// back through out. Returns false when the name was already declared in the frame; the
    /// record and symbol are added anyway and the caller reports the duplicate.
    bool addFunction(type_t type, const std::string& name, position_t position, function_t*& out);
};

}  // namespace QORL
