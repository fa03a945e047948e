// The instruction set of the byte-code machine: the 139 opcodes with their numbers,
// mnemonics, operands and the family that implements them. An instruction is one opcode word
// followed by its argument words; a double argument takes two words, low half first. The one
// table below feeds the enumeration, the mnemonics, the argument counts, the named operands
// of the decoded view (vm/instruction.h) and the interpreter's dispatch table, so they cannot
// drift apart.
#pragma once

#include <cstdint>

// X(layout, argument words): what an instruction's argument words stand for, in order.
#define TOLMAR_VM_OPERAND_LAYOUTS(X)                                          \
    X(none, 0)             /* no argument words */                            \
    X(value, 1)            /* push: the value */                              \
    X(variable, 1)         /* lid: a variable index */                        \
    X(process, 1)          /* loadL: a process index */                       \
    X(count, 1)            /* the counted forms (loadN, assignN, ...): n */   \
    X(target, 1)           /* jmp, jmpz: a code address */                    \
    X(strictness, 1)       /* cexpr, cdexpr: 0 for <=, else < */              \
    X(variableValue, 2)    /* storeI, storeIPop: a variable index, a value */ \
    X(doubleValue, 2)      /* doublePush: a double */                         \
    X(arrayBounds, 3)      /* array: length, element size, lowest index */    \
    X(clockBound, 3)       /* cexpri: two clock numbers, a raw bound */       \
    X(clockDoubleBound, 4) /* cdexpri: two clock numbers, a double bound */

#define TOLMAR_VM_LAYOUT_ENUMERATOR(name, words) name,
enum class Operands : uint8_t { TOLMAR_VM_OPERAND_LAYOUTS(TOLMAR_VM_LAYOUT_ENUMERATOR) };
#undef TOLMAR_VM_LAYOUT_ENUMERATOR

// The argument words of a layout.
constexpr uint32_t operandWords(Operands layout) noexcept
{
#define TOLMAR_VM_LAYOUT_WORDS(name, words) words,
    constexpr uint8_t words[] = {TOLMAR_VM_OPERAND_LAYOUTS(TOLMAR_VM_LAYOUT_WORDS)};
#undef TOLMAR_VM_LAYOUT_WORDS
    return words[static_cast<uint8_t>(layout)];
}

// X(enumerator, mnemonic, operand layout, family) in opcode order. Families: ARITH
// (integer, logic and stack), VAR (variables and arrays), CTRL (control flow and calls),
// CLOCK, DOUBLE, RANDOM, DYNAMIC (dynamic processes), EXTERNAL (library calls).
#define TOLMAR_VM_OPCODES(X)                                    \
    X(push, "push", value, ARITH)                               \
    X(load, "load", none, VAR)                                  \
    X(loadN, "loadN", count, VAR)                               \
    X(loadL, "loadL", process, VAR)                             \
    X(lid, "lid", variable, VAR)                                \
    X(plus, "plus", none, ARITH)                                \
    X(minus, "minus", none, ARITH)                              \
    X(mult, "mult", none, ARITH)                                \
    X(div, "div", none, ARITH)                                  \
    X(mod, "mod", none, ARITH)                                  \
    X(band, "band", none, ARITH)                                \
    X(bor, "bor", none, ARITH)                                  \
    X(bxor, "bxor", none, ARITH)                                \
    X(blsh, "blsh", none, ARITH)                                \
    X(brsh, "brsh", none, ARITH)                                \
    X(and_, "and", none, ARITH)                                 \
    X(xor_, "xor", none, ARITH)                                 \
    X(lt, "lt", none, ARITH)                                    \
    X(le, "le", none, ARITH)                                    \
    X(eq, "eq", none, ARITH)                                    \
    X(min, "min", none, ARITH)                                  \
    X(max, "max", none, ARITH)                                  \
    X(store, "store", none, VAR)                                \
    X(storeN, "storeN", count, VAR)                             \
    X(storeI, "storeI", variableValue, VAR)                     \
    X(storeIPop, "storeIPop", variableValue, VAR)               \
    X(assignN, "assignN", count, VAR)                           \
    X(increment, "increment", none, VAR)                        \
    X(compareN, "compareN", count, VAR)                         \
    X(uminus, "uminus", none, ARITH)                            \
    X(not_, "not", none, ARITH)                                 \
    X(copy, "copy", none, ARITH)                                \
    X(pop, "pop", none, ARITH)                                  \
    X(swap, "swap", none, ARITH)                                \
    X(clockLoad, "clockLoad", none, CLOCK)                      \
    X(clockStore, "clockStore", none, CLOCK)                    \
    X(clockLoadN, "clockLoadN", count, CLOCK)                   \
    X(clockStoreN, "clockStoreN", count, CLOCK)                 \
    X(clockCopy, "clockCopy", none, CLOCK)                      \
    X(clockCopyN, "clockCopyN", count, CLOCK)                   \
    X(cexpr, "cexpr", strictness, CLOCK)                        \
    X(cdexpr, "cdexpr", strictness, CLOCK)                      \
    X(cexpri, "cexpri", clockBound, CLOCK)                      \
    X(cdexpri, "cdexpri", clockDoubleBound, CLOCK)              \
    X(array, "array", arrayBounds, VAR)                         \
    X(jmp, "jmp", target, CTRL)                                 \
    X(jmpz, "jmpz", target, CTRL)                               \
    X(halt, "halt", none, CTRL)                                 \
    X(call, "call", none, CTRL)                                 \
    X(ecall, "ecall", none, EXTERNAL)                           \
    X(return_, "return", none, CTRL)                            \
    X(assert, "assert", none, ARITH)                            \
    X(doublePush, "doublePush", doubleValue, DOUBLE)            \
    X(doubleStore, "doubleStore", none, VAR)                    \
    X(doublePlus, "doublePlus", none, DOUBLE)                   \
    X(doubleMinus, "doubleMinus", none, DOUBLE)                 \
    X(doubleMul, "doubleMul", none, DOUBLE)                     \
    X(doubleDiv, "doubleDiv", none, DOUBLE)                     \
    X(doubleNeg, "doubleNeg", none, DOUBLE)                     \
    X(doubleLoad, "doubleLoad", none, VAR)                      \
    X(int2Double, "int2Double", none, DOUBLE)                   \
    X(doubleRet, "doubleRet", none, CTRL)                       \
    X(rational2Double, "rational2Double", none, DOUBLE)         \
    X(abs, "abs", none, ARITH)                                  \
    X(doubleFAbs, "doubleFAbs", none, DOUBLE)                   \
    X(doubleFMod, "doubleFMod", none, DOUBLE)                   \
    X(doubleFMA, "doubleFMA", none, DOUBLE)                     \
    X(doubleFMax, "doubleFMax", none, DOUBLE)                   \
    X(doubleFMin, "doubleFMin", none, DOUBLE)                   \
    X(doubleFDim, "doubleFDim", none, DOUBLE)                   \
    X(doubleExp, "doubleExp", none, DOUBLE)                     \
    X(doubleExp2, "doubleExp2", none, DOUBLE)                   \
    X(doubleExpM1, "doubleExpM1", none, DOUBLE)                 \
    X(doubleLn, "doubleLn", none, DOUBLE)                       \
    X(doubleLog, "doubleLog", none, DOUBLE)                     \
    X(doubleLog10, "doubleLog10", none, DOUBLE)                 \
    X(doubleLog2, "doubleLog2", none, DOUBLE)                   \
    X(doubleLog1P, "doubleLog1P", none, DOUBLE)                 \
    X(doublePow, "doublePow", none, DOUBLE)                     \
    X(doublePowInt, "doublePowInt", none, DOUBLE)               \
    X(doubleSqrt, "doubleSqrt", none, DOUBLE)                   \
    X(doubleCbrt, "doubleCbrt", none, DOUBLE)                   \
    X(doubleHypot, "doubleHypot", none, DOUBLE)                 \
    X(doubleSin, "doubleSin", none, DOUBLE)                     \
    X(doubleCos, "doubleCos", none, DOUBLE)                     \
    X(doubleTan, "doubleTan", none, DOUBLE)                     \
    X(doubleASin, "doubleASin", none, DOUBLE)                   \
    X(doubleACos, "doubleACos", none, DOUBLE)                   \
    X(doubleATan, "doubleATan", none, DOUBLE)                   \
    X(doubleATan2, "doubleATan2", none, DOUBLE)                 \
    X(doubleSinH, "doubleSinH", none, DOUBLE)                   \
    X(doubleCosH, "doubleCosH", none, DOUBLE)                   \
    X(doubleTanH, "doubleTanH", none, DOUBLE)                   \
    X(doubleASinH, "doubleASinH", none, DOUBLE)                 \
    X(doubleACosH, "doubleACosH", none, DOUBLE)                 \
    X(doubleATanH, "doubleATanH", none, DOUBLE)                 \
    X(doubleErf, "doubleErf", none, DOUBLE)                     \
    X(doubleErfc, "doubleErfc", none, DOUBLE)                   \
    X(doubleTGamma, "doubleTGamma", none, DOUBLE)               \
    X(doubleLGamma, "doubleLGamma", none, DOUBLE)               \
    X(doubleCeil, "doubleCeil", none, DOUBLE)                   \
    X(doubleFloor, "doubleFloor", none, DOUBLE)                 \
    X(doubleTrunc, "doubleTrunc", none, DOUBLE)                 \
    X(doubleRound, "doubleRound", none, DOUBLE)                 \
    X(double2Int, "double2Int", none, DOUBLE)                   \
    X(doubleLDExp, "doubleLDExp", none, DOUBLE)                 \
    X(doubleILogB, "doubleILogB", none, DOUBLE)                 \
    X(doubleLogB, "doubleLogB", none, DOUBLE)                   \
    X(doubleNextAfter, "doubleNextAfter", none, DOUBLE)         \
    X(doubleCopySign, "doubleCopySign", none, DOUBLE)           \
    X(doubleClassify, "doubleClassify", none, DOUBLE)           \
    X(doubleIsFinite, "doubleIsFinite", none, DOUBLE)           \
    X(doubleIsInf, "doubleIsInf", none, DOUBLE)                 \
    X(doubleIsNaN, "doubleIsNaN", none, DOUBLE)                 \
    X(doubleIsNormal, "doubleIsNormal", none, DOUBLE)           \
    X(doubleSignBit, "doubleSignBit", none, DOUBLE)             \
    X(doubleIsUnordered, "doubleIsUnordered", none, DOUBLE)     \
    X(doubleRandom, "doubleRandom", none, RANDOM)               \
    X(doubleRandomArcsine, "doubleRandomArcsine", none, RANDOM) \
    X(doubleRandomBeta, "doubleRandomBeta", none, RANDOM)       \
    X(doubleRandomGamma, "doubleRandomGamma", none, RANDOM)     \
    X(doubleRandomNormal, "doubleRandomNormal", none, RANDOM)   \
    X(doubleRandomPoisson, "doubleRandomPoisson", none, RANDOM) \
    X(doubleRandomTri, "doubleRandomTri", none, RANDOM)         \
    X(doubleRandomWeibull, "doubleRandomWeibull", none, RANDOM) \
    X(spawn, "spawn", none, DYNAMIC)                            \
    X(exit, "exit", none, DYNAMIC)                              \
    X(NumOf, "NumOf", none, DYNAMIC)                            \
    X(DynamicEval, "DynamicEval", none, DYNAMIC)                \
    X(DynProcessIndex, "DynProcessIndex", none, DYNAMIC)        \
    X(doubleEQ, "doubleEQ", none, DOUBLE)                       \
    X(doubleLT, "doubleLT", none, DOUBLE)                       \
    X(doubleLE, "doubleLE", none, DOUBLE)                       \
    X(doubleMin, "doubleMin", none, DOUBLE)                     \
    X(doubleMax, "doubleMax", none, DOUBLE)                     \
    X(doubleLoadN, "doubleLoadN", count, VAR)                   \
    X(doubleStoreN, "doubleStoreN", count, VAR)                 \
    X(doubleAssignN, "doubleAssignN", count, VAR)               \
    X(nop, "nop", none, CTRL)

#define TOLMAR_VM_ENUMERATOR(name, mnemonic, arguments, family) name,
enum class Opcode : int32_t { TOLMAR_VM_OPCODES(TOLMAR_VM_ENUMERATOR) };
#undef TOLMAR_VM_ENUMERATOR

inline constexpr uint32_t opcodeCount = 139;

#define TOLMAR_VM_LAYOUT_OF(name, mnemonic, operands, family) Operands::operands,
// The operand layout of each opcode, by opcode number.
inline constexpr Operands operandLayouts[] = {TOLMAR_VM_OPCODES(TOLMAR_VM_LAYOUT_OF)};
#undef TOLMAR_VM_LAYOUT_OF
static_assert(sizeof(operandLayouts) / sizeof(operandLayouts[0]) == opcodeCount);

#define TOLMAR_VM_ARGUMENT_WORDS(name, mnemonic, operands, family) operandWords(Operands::operands),
// The argument words of each opcode, by opcode number.
inline constexpr uint8_t argumentWords[] = {TOLMAR_VM_OPCODES(TOLMAR_VM_ARGUMENT_WORDS)};
#undef TOLMAR_VM_ARGUMENT_WORDS

// The operand layout of a valid opcode.
constexpr Operands operandsOf(Opcode opcode) noexcept
{
    return operandLayouts[static_cast<uint32_t>(opcode)];
}

// The mnemonic the listing prints ("and", "not", "return" for the enumerators with a
// trailing underscore). The opcode must be valid.
const char* mnemonic(Opcode opcode) noexcept;
