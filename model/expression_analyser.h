// The model compiler's range analysis over its symbol tree: the integer values an expression
// can take, the cells an lvalue may designate and the cells an expression may read and
// write, all without running anything. Declared here because the sets it produces
// (`ExpressionAnalyser::indexrange_t`, an alias of `IndexRanges`) are the read and write sets
// of the compiled model; its members are defined in compiler/, which alone makes analysers.
//
// Bound arithmetic is 32-bit two's complement and wraps. A range whose low exceeds its high
// (an assignment of a value outside the declared range) is passed on unchanged.
#pragma once

#include "model/index_ranges.h"
#include "modeldoc/expression.h"
#include "modeldoc/type.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class Compiler;
class Symbol;

// No range rule exists for an expression or type.
class UndefinedRangeException : public std::logic_error
{
public:
    explicit UndefinedRangeException(const std::string& message) : std::logic_error(message) {}
};

class ExpressionAnalyser
{
public:
    using range_t = IndexRange;
    using indexrange_t = IndexRanges;

    explicit ExpressionAnalyser(Compiler& compiler);
    // Lookups of identifiers start at the scope.
    void setScope(std::shared_ptr<Symbol> scope);

    range_t getRange(const QORL::expression_t& e);
    range_t getRange(const QORL::type_t& type);
    // The range the declaration of the lvalue allows (a constant's values).
    range_t getDeclaredRange(const QORL::expression_t& e);
    range_t rangeOfBinary(const QORL::expression_t& x, QORL::kind_t op, const QORL::expression_t& y);
    // The node describing the value the expression designates; null when none.
    Symbol* resolveSymbol(const QORL::expression_t& e);
    // Adds the absolute offsets at which the designated value may start; returns the node that
    // describes it (null when e designates no variable).
    Symbol* collectPossibleIndex(const QORL::expression_t& e, indexrange_t& out);
    // Every cell the lvalue may occupy.
    indexrange_t getCells(const QORL::expression_t& e);
    // Add the cells e may read or write; the cells of e itself (as a value) are not read here.
    void collectReads(const QORL::expression_t& e, indexrange_t& out);
    void collectWrites(const QORL::expression_t& e, indexrange_t& out);
    // Add the cells every evaluation of e writes, a part of what collectWrites finds: the
    // targets of the assignments of its comma list that designate one place. An index that
    // may take several values writes one element, but none for certain.
    void collectSureWrites(const QORL::expression_t& e, indexrange_t& out);
    // The cells the function named by a call reads outside its parameters and locals, as its
    // compilation recorded them (empty for one that reads none).
    const indexrange_t& calleeReads(const QORL::expression_t& call);

    Compiler& compiler;
    std::shared_ptr<Symbol> scope;

private:
    range_t sumRange(const QORL::expression_t& e);
    void collectArrayIndex(const QORL::expression_t& e, indexrange_t& out, Symbol*& element);
    Symbol* collectField(const QORL::expression_t& e, indexrange_t& out);
    void collectReadsOf(const QORL::expression_t& e, indexrange_t& out);
    void collectWritesOf(const QORL::expression_t& e, indexrange_t& out);
    void uniteCells(const QORL::expression_t& e, indexrange_t& out);
};
