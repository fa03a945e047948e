// A document to type-check in tests: declarations, types and expression trees made directly
// with the model document's factories, each node at a position of its own so that reports can
// be matched to the node they blame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/document.h"
#include "modeldoc/expression.h"
#include "modeldoc/type.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"

namespace typecheck_test {

using namespace QORL;

/// One error or warning entry, reduced to what a test compares.
struct report_t
{
    std::string message;
    position_t position;

    friend bool operator==(const report_t& a, const report_t& b)
    {
        return a.message == b.message && a.position == b.position;
    }
    friend std::ostream& operator<<(std::ostream& out, const report_t& r)
    {
        return out << r.message << " @" << r.position.start << "-" << r.position.end;
    }
};

class CheckerFixture : public ::testing::Test
{
protected:
    CheckerFixture() { doc.addPosition(0, 0, 1, "/nta/declaration"); }

    // ---- Positions ----
    position_t fresh()
    {
        position_t p(next, next + 1);
        next += 2;
        return p;
    }

    // ---- Types ----
    type_t prim(kind_t kind) { return type_t::createPrimitive(kind, fresh()); }
    /// int[lower, upper]
    type_t range(int lower, int upper) { return type_t::createRange(prim(INT), num(lower), num(upper), fresh()); }
    /// A plain int: the default range.
    type_t intType() { return range(-32768, 32767); }
    type_t constInt() { return prim(INT).createPrefix(CONSTANT, fresh()); }
    type_t prefixed(kind_t prefix, const type_t& t) { return t.createPrefix(prefix, fresh()); }
    /// element[size], indexed by int[0, size-1]
    type_t arrayOf(const type_t& element, int size)
    {
        return type_t::createArray(element, range(0, size - 1), fresh());
    }
    type_t arrayOver(const type_t& element, const type_t& index)
    {
        return type_t::createArray(element, index, fresh());
    }
    type_t record(const std::vector<std::pair<std::string, type_t>>& fields)
    {
        std::vector<type_t> types;
        std::vector<std::string> labels;
        for (const auto& [label, type] : fields) {
            labels.push_back(label);
            types.push_back(type);
        }
        return type_t::createRecord(types, labels, fresh());
    }
    /// A scalar set of the given size, named by a typedef (LABEL name over the set).
    type_t scalarSet(const std::string& name, int size)
    {
        type_t set = type_t::createRange(prim(SCALAR), num(0), num(size - 1), fresh())
                         .createLabel("#scalarset" + std::to_string(scalarCount++), fresh());
        return set.createLabel(name, fresh());
    }
    type_t function(const type_t& result, const std::vector<type_t>& parameters)
    {
        return type_t::createFunction(result, parameters, std::vector<std::string>(parameters.size()), fresh());
    }

    // ---- Declarations (global) ----
    symbol_t declare(const std::string& name, type_t type, expression_t init = expression_t())
    {
        return doc.addVariable(doc.globals, std::move(type), name, std::move(init), fresh())->uid;
    }
    symbol_t intVar(const std::string& name) { return declare(name, intType()); }
    symbol_t clockVar(const std::string& name) { return declare(name, prim(CLOCK)); }
    symbol_t doubleVar(const std::string& name) { return declare(name, prim(DOUBLE)); }
    symbol_t boolVar(const std::string& name) { return declare(name, prim(BOOL)); }
    symbol_t costVar(const std::string& name) { return declare(name, prim(COST)); }
    /// const int name = value
    symbol_t constant(const std::string& name, int value) { return declare(name, constInt(), num(value)); }
    /// A function record and its symbol in the global frame.
    function_t* declareFunction(const std::string& name, const type_t& type)
    {
        function_t* f = nullptr;
        doc.globals.addFunction(type, name, fresh(), f);
        return f;
    }

    // ---- Expressions ----
    expression_t id(const symbol_t& s) { return expression_t::createIdentifier(s, fresh()); }
    expression_t num(int value) { return expression_t::createConstant(value, fresh()); }
    expression_t dbl(double value) { return expression_t::createDouble(value, fresh()); }
    expression_t boolean(bool value)
    {
        expression_t e = num(value ? 1 : 0);
        e.setType(type_t::createPrimitive(BOOL, position_t::unknown()));
        return e;
    }
    expression_t un(kind_t kind, expression_t a)
    {
        return expression_t::createUnary(kind, std::move(a), fresh(), type_t());
    }
    expression_t bin(kind_t kind, expression_t a, expression_t b)
    {
        return expression_t::createBinary(kind, std::move(a), std::move(b), fresh(), type_t());
    }
    expression_t tern(kind_t kind, expression_t a, expression_t b, expression_t c)
    {
        return expression_t::createTernary(kind, std::move(a), std::move(b), std::move(c), fresh(), type_t());
    }
    expression_t nary(kind_t kind, std::vector<expression_t> operands, type_t type = type_t())
    {
        return expression_t::createNary(kind, std::move(operands), fresh(), std::move(type));
    }
    /// A call typed with the function's return type, as the builder makes it.
    expression_t call(const symbol_t& function, std::vector<expression_t> arguments)
    {
        arguments.insert(arguments.begin(), id(function));
        type_t result = function.getType().get(0);
        return expression_t::createNary(CALL, std::move(arguments), fresh(), result);
    }
    /// An initialiser list: elements with optional field names ("" for positional ones).
    expression_t list(const std::vector<std::pair<std::string, expression_t>>& elements)
    {
        std::vector<expression_t> operands;
        std::vector<type_t> types;
        std::vector<std::string> labels;
        for (const auto& [label, e] : elements) {
            operands.push_back(e);
            types.push_back(e.getType());
            labels.push_back(label);
        }
        return nary(LIST, std::move(operands), type_t::createRecord(types, labels, fresh()));
    }

    // ---- Checking ----
    /// The checker, made on first use (after the declarations, which its set-up records).
    TypeChecker& checker()
    {
        if (!made) made = std::make_unique<TypeChecker>(doc, false);
        return *made;
    }
    bool check(const expression_t& e) { return checker().checkExpression(e); }
    /// The kind of the expression's type after checking; UNKNOWN when untyped.
    static kind_t typeKind(const expression_t& e) { return e.getType().getKind(); }

    static std::vector<report_t> reduce(const std::vector<QORL::error_t>& entries)
    {
        std::vector<report_t> result;
        for (const QORL::error_t& entry : entries) {
            EXPECT_EQ(entry.context, "(typechecking)");
            result.push_back({entry.message, entry.position});
        }
        return result;
    }
    std::vector<report_t> errors() const { return reduce(doc.errors); }
    std::vector<report_t> warnings() const { return reduce(doc.warnings); }
    static report_t at(const std::string& message, const expression_t& e) { return {message, e.getPosition()}; }
    static report_t at(const std::string& message, const type_t& t) { return {message, t.getPosition()}; }

    // One expression per row with the type its check must give; UNKNOWN expects "$Type_error" at the node.
    struct row_t
    {
        const char* text;
        expression_t e;
        kind_t expected;
    };
    void expectTypes(std::vector<row_t> rows)
    {
        for (row_t& row : rows) {
            SCOPED_TRACE(row.text);
            doc.errors.clear();
            bool passed = check(row.e);
            if (row.expected == UNKNOWN) {
                EXPECT_FALSE(passed);
                EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, row.e)});
            } else {
                EXPECT_TRUE(passed);
                EXPECT_EQ(typeKind(row.e), row.expected);
                EXPECT_TRUE(errors().empty());
            }
        }
    }

    Document doc;

private:
    std::uint32_t next = 10;
    int scalarCount = 0;
    std::unique_ptr<TypeChecker> made;
};

}  // namespace typecheck_test
