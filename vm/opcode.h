// The instruction set of the byte-code machine: the 139 opcodes with their numbers,
// mnemonics, argument-word counts and the family that implements them. An instruction is
// one opcode word followed by its argument words; a double argument takes two words, low
// half first. The one table below feeds the enumeration, the mnemonics, the argument
// counts and the interpreter's dispatch table, so they cannot drift apart.
#pragma once

#include <cstdint>

// X(enumerator, mnemonic, argument words, family) in opcode order. Families: ARITH
// (integer, logic and stack), VAR (variables and arrays), CTRL (control flow and calls),
// CLOCK, DOUBLE, RANDOM, DYNAMIC (dynamic processes), EXTERNAL (library calls).
#define TOLMAR_VM_OPCODES(X)                                 \
    X(push, "push", 1, ARITH)                                \
    X(load, "load", 0, VAR)                                  \
    X(loadN, "loadN", 1, VAR)                                \
    X(loadL, "loadL", 1, VAR)                                \
    X(lid, "lid", 1, VAR)                                    \
    X(plus, "plus", 0, ARITH)                                \
    X(minus, "minus", 0, ARITH)                              \
    X(mult, "mult", 0, ARITH)                                \
    X(div, "div", 0, ARITH)                                  \
    X(mod, "mod", 0, ARITH)                                  \
    X(band, "band", 0, ARITH)                                \
    X(bor, "bor", 0, ARITH)                                  \
    X(bxor, "bxor", 0, ARITH)                                \
    X(blsh, "blsh", 0, ARITH)                                \
    X(brsh, "brsh", 0, ARITH)                                \
    X(and_, "and", 0, ARITH)                                 \
    X(xor_, "xor", 0, ARITH)                                 \
    X(lt, "lt", 0, ARITH)                                    \
    X(le, "le", 0, ARITH)                                    \
    X(eq, "eq", 0, ARITH)                                    \
    X(min, "min", 0, ARITH)                                  \
    X(max, "max", 0, ARITH)                                  \
    X(store, "store", 0, VAR)                                \
    X(storeN, "storeN", 1, VAR)                              \
    X(storeI, "storeI", 2, VAR)                              \
    X(storeIPop, "storeIPop", 2, VAR)                        \
    X(assignN, "assignN", 1, VAR)                            \
    X(increment, "increment", 0, VAR)                        \
    X(compareN, "compareN", 1, VAR)                          \
    X(uminus, "uminus", 0, ARITH)                            \
    X(not_, "not", 0, ARITH)                                 \
    X(copy, "copy", 0, ARITH)                                \
    X(pop, "pop", 0, ARITH)                                  \
    X(swap, "swap", 0, ARITH)                                \
    X(clockLoad, "clockLoad", 0, CLOCK)                      \
    X(clockStore, "clockStore", 0, CLOCK)                    \
    X(clockLoadN, "clockLoadN", 1, CLOCK)                    \
    X(clockStoreN, "clockStoreN", 1, CLOCK)                  \
    X(clockCopy, "clockCopy", 0, CLOCK)                      \
    X(clockCopyN, "clockCopyN", 1, CLOCK)                    \
    X(cexpr, "cexpr", 1, CLOCK)                              \
    X(cdexpr, "cdexpr", 1, CLOCK)                            \
    X(cexpri, "cexpri", 3, CLOCK)                            \
    X(cdexpri, "cdexpri", 4, CLOCK)                          \
    X(array, "array", 3, VAR)                                \
    X(jmp, "jmp", 1, CTRL)                                   \
    X(jmpz, "jmpz", 1, CTRL)                                 \
    X(halt, "halt", 0, CTRL)                                 \
    X(call, "call", 0, CTRL)                                 \
    X(ecall, "ecall", 0, EXTERNAL)                           \
    X(return_, "return", 0, CTRL)                            \
    X(assert, "assert", 0, ARITH)                            \
    X(doublePush, "doublePush", 2, DOUBLE)                   \
    X(doubleStore, "doubleStore", 0, VAR)                    \
    X(doublePlus, "doublePlus", 0, DOUBLE)                   \
    X(doubleMinus, "doubleMinus", 0, DOUBLE)                 \
    X(doubleMul, "doubleMul", 0, DOUBLE)                     \
    X(doubleDiv, "doubleDiv", 0, DOUBLE)                     \
    X(doubleNeg, "doubleNeg", 0, DOUBLE)                     \
    X(doubleLoad, "doubleLoad", 0, VAR)                      \
    X(int2Double, "int2Double", 0, DOUBLE)                   \
    X(doubleRet, "doubleRet", 0, CTRL)                       \
    X(rational2Double, "rational2Double", 0, DOUBLE)         \
    X(abs, "abs", 0, ARITH)                                  \
    X(doubleFAbs, "doubleFAbs", 0, DOUBLE)                   \
    X(doubleFMod, "doubleFMod", 0, DOUBLE)                   \
    X(doubleFMA, "doubleFMA", 0, DOUBLE)                     \
    X(doubleFMax, "doubleFMax", 0, DOUBLE)                   \
    X(doubleFMin, "doubleFMin", 0, DOUBLE)                   \
    X(doubleFDim, "doubleFDim", 0, DOUBLE)                   \
    X(doubleExp, "doubleExp", 0, DOUBLE)                     \
    X(doubleExp2, "doubleExp2", 0, DOUBLE)                   \
    X(doubleExpM1, "doubleExpM1", 0, DOUBLE)                 \
    X(doubleLn, "doubleLn", 0, DOUBLE)                       \
    X(doubleLog, "doubleLog", 0, DOUBLE)                     \
    X(doubleLog10, "doubleLog10", 0, DOUBLE)                 \
    X(doubleLog2, "doubleLog2", 0, DOUBLE)                   \
    X(doubleLog1P, "doubleLog1P", 0, DOUBLE)                 \
    X(doublePow, "doublePow", 0, DOUBLE)                     \
    X(doublePowInt, "doublePowInt", 0, DOUBLE)               \
    X(doubleSqrt, "doubleSqrt", 0, DOUBLE)                   \
    X(doubleCbrt, "doubleCbrt", 0, DOUBLE)                   \
    X(doubleHypot, "doubleHypot", 0, DOUBLE)                 \
    X(doubleSin, "doubleSin", 0, DOUBLE)                     \
    X(doubleCos, "doubleCos", 0, DOUBLE)                     \
    X(doubleTan, "doubleTan", 0, DOUBLE)                     \
    X(doubleASin, "doubleASin", 0, DOUBLE)                   \
    X(doubleACos, "doubleACos", 0, DOUBLE)                   \
    X(doubleATan, "doubleATan", 0, DOUBLE)                   \
    X(doubleATan2, "doubleATan2", 0, DOUBLE)                 \
    X(doubleSinH, "doubleSinH", 0, DOUBLE)                   \
    X(doubleCosH, "doubleCosH", 0, DOUBLE)                   \
    X(doubleTanH, "doubleTanH", 0, DOUBLE)                   \
    X(doubleASinH, "doubleASinH", 0, DOUBLE)                 \
    X(doubleACosH, "doubleACosH", 0, DOUBLE)                 \
    X(doubleATanH, "doubleATanH", 0, DOUBLE)                 \
    X(doubleErf, "doubleErf", 0, DOUBLE)                     \
    X(doubleErfc, "doubleErfc", 0, DOUBLE)                   \
    X(doubleTGamma, "doubleTGamma", 0, DOUBLE)               \
    X(doubleLGamma, "doubleLGamma", 0, DOUBLE)               \
    X(doubleCeil, "doubleCeil", 0, DOUBLE)                   \
    X(doubleFloor, "doubleFloor", 0, DOUBLE)                 \
    X(doubleTrunc, "doubleTrunc", 0, DOUBLE)                 \
    X(doubleRound, "doubleRound", 0, DOUBLE)                 \
    X(double2Int, "double2Int", 0, DOUBLE)                   \
    X(doubleLDExp, "doubleLDExp", 0, DOUBLE)                 \
    X(doubleILogB, "doubleILogB", 0, DOUBLE)                 \
    X(doubleLogB, "doubleLogB", 0, DOUBLE)                   \
    X(doubleNextAfter, "doubleNextAfter", 0, DOUBLE)         \
    X(doubleCopySign, "doubleCopySign", 0, DOUBLE)           \
    X(doubleClassify, "doubleClassify", 0, DOUBLE)           \
    X(doubleIsFinite, "doubleIsFinite", 0, DOUBLE)           \
    X(doubleIsInf, "doubleIsInf", 0, DOUBLE)                 \
    X(doubleIsNaN, "doubleIsNaN", 0, DOUBLE)                 \
    X(doubleIsNormal, "doubleIsNormal", 0, DOUBLE)           \
    X(doubleSignBit, "doubleSignBit", 0, DOUBLE)             \
    X(doubleIsUnordered, "doubleIsUnordered", 0, DOUBLE)     \
    X(doubleRandom, "doubleRandom", 0, RANDOM)               \
    X(doubleRandomArcsine, "doubleRandomArcsine", 0, RANDOM) \
    X(doubleRandomBeta, "doubleRandomBeta", 0, RANDOM)       \
    X(doubleRandomGamma, "doubleRandomGamma", 0, RANDOM)     \
    X(doubleRandomNormal, "doubleRandomNormal", 0, RANDOM)   \
    X(doubleRandomPoisson, "doubleRandomPoisson", 0, RANDOM) \
    X(doubleRandomTri, "doubleRandomTri", 0, RANDOM)         \
    X(doubleRandomWeibull, "doubleRandomWeibull", 0, RANDOM) \
    X(spawn, "spawn", 0, DYNAMIC)                            \
    X(exit, "exit", 0, DYNAMIC)                              \
    X(NumOf, "NumOf", 0, DYNAMIC)                            \
    X(DynamicEval, "DynamicEval", 0, DYNAMIC)                \
    X(DynProcessIndex, "DynProcessIndex", 0, DYNAMIC)        \
    X(doubleEQ, "doubleEQ", 0, DOUBLE)                       \
    X(doubleLT, "doubleLT", 0, DOUBLE)                       \
    X(doubleLE, "doubleLE", 0, DOUBLE)                       \
    X(doubleMin, "doubleMin", 0, DOUBLE)                     \
    X(doubleMax, "doubleMax", 0, DOUBLE)                     \
    X(doubleLoadN, "doubleLoadN", 1, VAR)                    \
    X(doubleStoreN, "doubleStoreN", 1, VAR)                  \
    X(doubleAssignN, "doubleAssignN", 1, VAR)                \
    X(nop, "nop", 0, CTRL)

#define TOLMAR_VM_ENUMERATOR(name, mnemonic, arguments, family) name,
enum class Opcode : int32_t { TOLMAR_VM_OPCODES(TOLMAR_VM_ENUMERATOR) };
#undef TOLMAR_VM_ENUMERATOR

inline constexpr uint32_t opcodeCount = 139;

// The mnemonic the listing prints ("and", "not", "return" for the enumerators with a
// trailing underscore). The opcode must be valid.
const char* mnemonic(Opcode opcode) noexcept;
