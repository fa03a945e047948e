// ScalarsetInfo: the symmetry table the compiler fills while it lays out arrays, variables,
// clocks and processes, for the symmetry filter of the exploration pipeline to read. It sits
// here because the compiler owns it and the pipeline lies above the compiler.
//
// For every scalarset the table lists, per value, the process slots, variables and clocks
// that belong to that value (laid out under that index of an array or a process set indexed
// by the scalarset), and the variables whose own type is the scalarset. While compiling, one
// frame per open array dimension collects what is laid out under each index value; closing
// the dimension hands the frame to the scalarset of that dimension, or drops it when the
// dimension is not a scalarset. A cell of a two-dimensional array thus belongs to its row's
// value and to its column's value.
#pragma once

#include "modeldoc/type.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

class Compiler;
class Variable;

class ScalarsetInfo
{
public:
    // What belongs to one value (or, while compiling, to one index of an open dimension).
    struct ElementData
    {
        // Process slots.
        std::vector<int32_t> processes;
        // Not owned; the System's variables.
        std::vector<Variable*> variables;
        // Clock numbers (DBM indices for ordinary clocks).
        std::vector<int32_t> clocks;
    };

    struct Element : ElementData
    {
        // Its position 0 .. size - 1.
        int64_t value = 0;
    };

    struct Scalarset
    {
        int64_t size = 0;
        QORL::type_t type;
        // The variables whose type is this scalarset (they hold its values), in layout order.
        std::vector<Variable*> dataVariables;
        // Element i describes value i.
        std::vector<Element> elements;
    };

    explicit ScalarsetInfo(Compiler* compiler = nullptr) : compiler(compiler) {}

    // Frees the tables: the record is empty again.
    void destroyScalarsets();
    // No scalarset was recorded.
    bool empty() const noexcept { return scalarsets.empty(); }

    // Opens an array dimension (or a process set over a template parameter) whose index
    // type is dimension.
    void enterArray(const QORL::type_t& dimension);
    // Closes the innermost dimension; its frame goes to the elements of its scalarset.
    void leaveArray();
    // Around the compilation of each element (each process of a set): its index value.
    void pushIndex(int64_t value);
    void popIndex();
    // A data cell with its declared type; a scalarset-typed one becomes a data variable too.
    void addVariable(const QORL::type_t& type, Variable* variable);
    // Whether addVariable would keep a cell of the type (a cell of a large plain array is not
    // kept, and needs no object for it).
    bool keepsVariable(const QORL::type_t& type) const;
    void addClock(int32_t clock);
    void addProcess(int32_t process);

    // In order of first appearance. Elements of a pointer are stable: the list never moves
    // its records.
    std::list<Scalarset> scalarsets;

private:
    Compiler* compiler;
    // Per open dimension, outermost first: its current index value, its scalarset (null when
    // the index type is not one) and what was laid out under each index value.
    std::vector<int64_t> indices;
    std::vector<Scalarset*> scopes;
    std::vector<std::map<int64_t, ElementData>> frames;

    // The record of a scalarset type, found or created; null for other types.
    Scalarset* recordOf(const QORL::type_t& type);
    // Calls add on the element data of the current index value in every open frame.
    template <typename Add>
    void addToFrames(Add add);
};
