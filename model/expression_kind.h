// ExpressionKind: the exact class of an expression as one byte of the object, so that code
// which treats a few classes specially (a constant guard, a conjunction of clock bounds, a
// block of byte code, a variable with a slot) asks one comparison instead of RTTI.
//
// A kind names one class exactly, never its subclasses: each class in the list stamps its
// own kind in its constructors, after its base did, and a class outside the list (the
// abstract bases, the expressions of higher folders, test doubles) keeps or stamps Other.
// A subclass of a listed class must stamp its own kind (Other when it has none of its own);
// isExactly and exact_cast assert in debug builds that a kind found is the object's class.
#pragma once

#include <cstdint>

// The classes with a kind of their own, one X(Class) each: the non-variable expressions
// here, the variables below with their code (VariableKind, Variable::getKind).
#define TOLMAR_EXPRESSION_KINDS(X) \
    X(Constant)                    \
    X(DoubleConstant)              \
    X(NotExpression)               \
    X(CommaExpression)             \
    X(Product)                     \
    X(IncrementVariable)           \
    X(ClockExpr)                   \
    X(DoubleClockExpr)             \
    X(AndExpr)                     \
    X(OrExpr)                      \
    X(SumExpr)                     \
    X(ClockSupExpr)                \
    X(ClockInfExpr)                \
    X(ValueClockExpr)              \
    X(ForeachExpr)                 \
    X(DynamicSumExpression)        \
    X(MitlConj)                    \
    X(MitlDisj)                    \
    X(MitlUntil)                   \
    X(MitlRelease)                 \
    X(MitlNext)                    \
    X(MitlAtom)                    \
    X(MitlTrue)                    \
    X(MitlFalse)                   \
    X(MitlExists)                  \
    X(MitlForall)

// The block of byte code: declared in the model, made and evaluated by the byte-code machine.
#define TOLMAR_MACHINE_EXPRESSION_KINDS(X) X(ProgramExpression)

// Classes local to one source file: in the enumeration, without a KindOf below (the file's
// kind tests name the kind itself).
#define TOLMAR_LOCAL_EXPRESSION_KINDS(X) X(ComparisonExpression)

#define TOLMAR_VARIABLE_KINDS(V)          \
    V(ConstantVariable, Constant)         \
    V(ConstantFPVariable, ConstantFP)     \
    V(ClockVariable, Clock)               \
    V(StateVariable, State)               \
    V(StateMetaVariable, State)           \
    V(FPVariable, FP)                     \
    V(StateBitVariable, StateBit)         \
    V(StateMetaBitVariable, StateMetaBit) \
    V(LocationVariable, Location)         \
    V(SystemMetaVariable, SystemMeta)     \
    V(SystemMetaFPVariable, SystemMetaFP)

enum class ExpressionKind : uint8_t {
    // A class without a kind of its own: told apart only through its virtual calls.
    Other = 0,
#define TOLMAR_KIND_ENTRY(Class) Class,
#define TOLMAR_VARIABLE_KIND_ENTRY(Class, code) Class,
    TOLMAR_EXPRESSION_KINDS(TOLMAR_KIND_ENTRY) TOLMAR_MACHINE_EXPRESSION_KINDS(TOLMAR_KIND_ENTRY)
        TOLMAR_LOCAL_EXPRESSION_KINDS(TOLMAR_KIND_ENTRY) TOLMAR_VARIABLE_KINDS(TOLMAR_VARIABLE_KIND_ENTRY)
#undef TOLMAR_KIND_ENTRY
#undef TOLMAR_VARIABLE_KIND_ENTRY
};

// The class name of the kind ("Other" for Other), for messages and tests.
const char* kindName(ExpressionKind kind) noexcept;

// KindOf<T>::value: the kind of class T, defined for the listed classes only (so that a kind
// test names a class with a kind, or does not compile).
template <class T>
struct KindOf;

#define TOLMAR_KIND_TRAIT(Class)                                       \
    class Class;                                                       \
    template <>                                                        \
    struct KindOf<Class>                                               \
    {                                                                  \
        static constexpr ExpressionKind value = ExpressionKind::Class; \
    };
#define TOLMAR_VARIABLE_KIND_TRAIT(Class, code) TOLMAR_KIND_TRAIT(Class)
TOLMAR_EXPRESSION_KINDS(TOLMAR_KIND_TRAIT)
TOLMAR_MACHINE_EXPRESSION_KINDS(TOLMAR_KIND_TRAIT)
TOLMAR_VARIABLE_KINDS(TOLMAR_VARIABLE_KIND_TRAIT)
#undef TOLMAR_KIND_TRAIT
#undef TOLMAR_VARIABLE_KIND_TRAIT
