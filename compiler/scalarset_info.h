// ScalarsetInfo: the symmetry record the compiler fills while it lays out arrays, variables,
// clocks and processes, for the symmetry filter of the exploration pipeline to read. It sits
// here because the compiler owns it and the pipeline lies above the compiler.
//
// Array scopes nest like the arrays being laid out; each scope has the scalarset of its index
// type (or none) and the index being compiled. Every recorded item keeps the index path of the
// open scopes, outermost first.
#pragma once

#include "modeldoc/type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Compiler;
class Variable;

class ScalarsetInfo
{
public:
    enum class ItemKind { variable, clock, process };

    // One recorded item and the index path under which it was laid out.
    struct Item {
        ItemKind kind;
        // The variable (not owned), or the clock or process number.
        Variable* variable = nullptr;
        int32_t number = 0;
        std::vector<int32_t> path;
        // The scalarset of the item's own type, or empty.
        std::string scalarset;
    };

    explicit ScalarsetInfo(Compiler* compiler = nullptr) : compiler(compiler) {}

    // Frees the tables: the record is empty again.
    void destroyScalarsets();
    // No scalarset was recorded (no scalarset index and no scalarset-typed item).
    bool empty() const noexcept { return scalarsets.empty(); }

    void enterArray(const QORL::type_t& dimension);
    void leaveArray();
    void pushIndex(int32_t index);
    void popIndex();
    void addVariable(const QORL::type_t& type, Variable* variable);
    void addClock(int32_t clock);
    // Recorded in every open scope; nothing without one.
    void addProcess(int32_t process);

    // The names of the scalarsets met, in order of first appearance.
    std::vector<std::string> scalarsets;
    std::vector<Item> items;

private:
    struct Scope {
        std::string scalarset;
        int32_t index = 0;
    };

    Compiler* compiler;
    std::vector<Scope> scopes;

    // The scalarset name of the type, or empty; the name is recorded once.
    std::string scalarsetOf(const QORL::type_t& type);
    Item makeItem(ItemKind kind) const;
};
