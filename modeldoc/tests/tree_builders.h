// Shorthands for building expression and type trees in the tests.
#pragma once

#include <string>
#include <vector>

#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/symbol.h"
#include "modeldoc/type.h"

namespace modeldoc_test {

using namespace QORL;

inline type_t prim(kind_t kind)
{
    return type_t::createPrimitive(kind, position_t());
}

inline expression_t id(const symbol_t& symbol)
{
    return expression_t::createIdentifier(symbol, position_t());
}

inline expression_t num(int value)
{
    return expression_t::createConstant(value, position_t());
}

inline expression_t dbl(double value)
{
    return expression_t::createDouble(value, position_t());
}

inline expression_t un(kind_t kind, expression_t a)
{
    return expression_t::createUnary(kind, std::move(a), position_t(), type_t());
}

inline expression_t bin(kind_t kind, expression_t a, expression_t b)
{
    return expression_t::createBinary(kind, std::move(a), std::move(b), position_t(), type_t());
}

inline expression_t tern(kind_t kind, expression_t a, expression_t b, expression_t c)
{
    return expression_t::createTernary(kind, std::move(a), std::move(b), std::move(c), position_t(), type_t());
}

inline expression_t nary(kind_t kind, std::vector<expression_t> sub)
{
    return expression_t::createNary(kind, std::move(sub), position_t());
}

/// A constant of the given integral type (BOOL, STRING, ...) holding the value.
inline expression_t typedConstant(int value, kind_t typeKind)
{
    expression_t e = num(value);
    e.setType(prim(typeKind));
    return e;
}

/// A root frame with integer variables of the given names.
struct scope_t
{
    frame_t frame = frame_t::createFrame();

    symbol_t declare(const std::string& name, type_t type = prim(INT), void* user = nullptr)
    {
        return frame.addSymbol(name, std::move(type), position_t(), user);
    }
};

}  // namespace modeldoc_test
