// The expression emitter: one parsed expression to instructions appended at the end of the
// Program. Every instruction of a node carries the node's position; operands are emitted by
// the calls for them and carry their own. Forward jumps are emitted with target 0 at an
// address taken by Program::label and patched once the target is reached.
//
// Left-leaning chains of binary operators (a sum of 100,000 terms) are emitted by a loop
// over the chain, not by one call per level: only right operands and other kinds recurse.
#include "compiler/compiler.h"
#include "compiler/internal/double_push.h"
#include "compiler/internal/jumps.h"
#include "compiler/internal/messages.h"
#include "compiler/internal/placed_faults.h"
#include "compiler/internal/unrolling.h"

#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/process.h"
#include "model/system.h"
#include "vm/program.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

using QORL::expression_t;
using QORL::kind_t;
using QORL::position_t;
using QORL::type_t;

namespace {

using compiler_internal::emitDoublePush;
using compiler_internal::patchJumpHere;
using compiler_internal::placingFaults;

using compiler_messages::cannotBuildExpression;
using compiler_messages::notAReference;
const char* const wrongElementCount = "$Wrong_number_of_elements_in_array_initialiser";
const char* const wrongKind = "Wrong kind";

// Must not return: the default case of emitNode ends with this call and has no value to give back
// after it.
[[noreturn]] void refuse(const expression_t& e)
{
    throw CompileError(cannotBuildExpression, e.getPosition());
}

// The opcodes are chosen by the types the type checker annotated; an untyped operand would
// silently take the double opcodes.
bool integral(const expression_t& e)
{
    assert(!e.getType().empty());
    return e.getType().isIntegral();
}

// The arithmetic and ordering operators: integer opcode, double opcode, and an opcode
// appended after either (nop for none).
struct BinaryOpcodes
{
    Opcode intOp;
    Opcode doubleOp;
    Opcode extraOp;
};

// Serves both as a table and as a membership test. On false, out is left unwritten and must not be
// read.
bool binaryOpcodes(kind_t kind, BinaryOpcodes& out)
{
    switch (kind) {
    case QORL::PLUS: out = {Opcode::plus, Opcode::doublePlus, Opcode::nop}; return true;
    case QORL::MINUS: out = {Opcode::minus, Opcode::doubleMinus, Opcode::nop}; return true;
    case QORL::MULT: out = {Opcode::mult, Opcode::doubleMul, Opcode::nop}; return true;
    case QORL::DIV: out = {Opcode::div, Opcode::doubleDiv, Opcode::nop}; return true;
    case QORL::MIN: out = {Opcode::min, Opcode::doubleMin, Opcode::nop}; return true;
    case QORL::MAX: out = {Opcode::max, Opcode::doubleMax, Opcode::nop}; return true;
    case QORL::LT: out = {Opcode::lt, Opcode::doubleLT, Opcode::nop}; return true;
    case QORL::LE: out = {Opcode::le, Opcode::doubleLE, Opcode::nop}; return true;
    // There is no opcode for >= or >, so the opposite comparison is negated: 3 >= 3 becomes not (3
    // < 3), that is not 0, which is 1.
    case QORL::GE: out = {Opcode::lt, Opcode::doubleLT, Opcode::not_}; return true;
    case QORL::GT: out = {Opcode::le, Opcode::doubleLE, Opcode::not_}; return true;
    default: return false;
    }
}

// The integer-only operators: value e0; value e1; opcode.
bool integerOpcode(kind_t kind, Opcode& out)
{
    // As with binaryOpcodes, out is written only when the result is true.
    switch (kind) {
    case QORL::MOD: out = Opcode::mod; return true;
    case QORL::BIT_AND: out = Opcode::band; return true;
    case QORL::BIT_OR: out = Opcode::bor; return true;
    case QORL::BIT_XOR: out = Opcode::bxor; return true;
    case QORL::BIT_LSHIFT: out = Opcode::blsh; return true;
    case QORL::BIT_RSHIFT: out = Opcode::brsh; return true;
    case QORL::XOR: out = Opcode::xor_; return true;
    default: return false;
    }
}

// emitNode comes here for each kind that isTwoArgumentBuiltin accepts, so a new built-in of two
// arguments needs a row here or in the exclusions of isPlainBuiltin.
Opcode twoArgumentOpcode(kind_t kind)
{
    switch (kind) {
    case QORL::FMOD: return Opcode::doubleFMod;
    case QORL::FMAX: return Opcode::doubleFMax;
    case QORL::FMIN: return Opcode::doubleFMin;
    case QORL::FDIM: return Opcode::doubleFDim;
    case QORL::HYPOT: return Opcode::doubleHypot;
    case QORL::ATAN2: return Opcode::doubleATan2;
    case QORL::NEXTAFTER: return Opcode::doubleNextAfter;
    case QORL::COPYSIGN: return Opcode::doubleCopySign;
    case QORL::RANDOM_ARCSINE: return Opcode::doubleRandomArcsine;
    case QORL::RANDOM_BETA: return Opcode::doubleRandomBeta;
    case QORL::RANDOM_GAMMA: return Opcode::doubleRandomGamma;
    case QORL::RANDOM_NORMAL: return Opcode::doubleRandomNormal;
    case QORL::RANDOM_WEIBULL: return Opcode::doubleRandomWeibull;
    default: throw Bug(wrongKind);
    }
}

Opcode threeArgumentOpcode(kind_t kind)
{
    switch (kind) {
    case QORL::FMA: return Opcode::doubleFMA;
    case QORL::RANDOM_TRI: return Opcode::doubleRandomTri;
    default: throw Bug(wrongKind);
    }
}

// The floating-point built-ins of the arity whose arguments all go as doubles to one opcode.
// pow and ldexp (an integral operand stays integral) and the classification functions (code of
// their own) have rows of their own.
bool isPlainBuiltin(kind_t kind, int arity)
{
    // The arity test keeps a kind from reaching a branch of emitNode that would emit too few or
    // too many operands for its opcode.
    if (!QORL::isFloatingPointKind(kind) || QORL::fixedOperandCount(kind) != arity) {
        return false;
    }
    switch (kind) {
    case QORL::POW:
    case QORL::LDEXP:
    case QORL::FPCLASSIFY:
    case QORL::ISFINITE:
    case QORL::ISINF:
    case QORL::ISNAN:
    case QORL::ISNORMAL:
    case QORL::ISUNORDERED: return false;
    default: return true;
    }
}

bool isTwoArgumentBuiltin(kind_t kind)
{
    return isPlainBuiltin(kind, 2);
}

bool isOneArgumentBuiltin(kind_t kind)
{
    return isPlainBuiltin(kind, 1);
}

// Operators whose left operand may itself be emitted as part of one chain.
bool isChainKind(kind_t kind)
{
    // Both locals are there only to satisfy the out parameters; what counts is whether a table has
    // a row.
    BinaryOpcodes binary;
    Opcode integer;
    return kind == QORL::AND || kind == QORL::OR || binaryOpcodes(kind, binary) || integerOpcode(kind, integer);
}

// A non-integral guard outside a function body: a constraint over clocks.
bool isClockConstraint(const expression_t& e, const Symbol& scope)
{
    const type_t type = e.getType();
    return type.isGuard() && !type.isIntegral() && scope.returnIndex == 0;
}

// Must agree with the order of tests in emitNode. AND, OR and XOR go to emitChain there before
// clock constraints are looked at, so they are links whatever their type. Any other operator that
// forms a clock constraint belongs to emitClockComparison and ends the chain.
bool isChainLink(const expression_t& e, const Symbol& scope)
{
    const kind_t kind = e.getKind();
    if (!isChainKind(kind)) {
        return false;
    }
    return kind == QORL::AND || kind == QORL::OR || kind == QORL::XOR || !isClockConstraint(e, scope);
}

// An arithmetic or ordering operator takes the double opcodes unless both operands are
// integral.
bool usesDoubleOperands(const expression_t& e)
{
    BinaryOpcodes binary;
    // The operands are looked at only after the kind is known to be a binary one. For 1 + 2.5 the
    // right operand is not integral, so both sides go as doubles; logical and integer-only
    // operators give false.
    return binaryOpcodes(e.getKind(), binary) && !(integral(e[0]) && integral(e[1]));
}

// Has to be asked before the IDENTIFIER case of emitNode: a bound process variable is found
// through the template bindings, not through the scope.
bool isDynamicExpression(const expression_t& e)
{
    const kind_t kind = e.getKind();
    return QORL::isDynamicKind(kind) || kind == QORL::PROCESS_VAR_MEMBER ||
           (kind == QORL::IDENTIFIER && e.getType().is(QORL::PROCESSVAR));
}

}  // namespace

// Covers some kinds with more than one operand too, so a row here does not mean that the kind
// takes one argument. A kind without a row is a Bug, so a new one-argument built-in that
// isPlainBuiltin accepts needs its row.
Opcode mathOpcode(kind_t kind)
{
    switch (kind) {
    case QORL::ABS: return Opcode::abs;
    case QORL::FABS: return Opcode::doubleFAbs;
    case QORL::EXP: return Opcode::doubleExp;
    case QORL::EXP2: return Opcode::doubleExp2;
    case QORL::EXPM1: return Opcode::doubleExpM1;
    case QORL::LN: return Opcode::doubleLn;
    case QORL::LOG: return Opcode::doubleLog;
    case QORL::LOG10: return Opcode::doubleLog10;
    case QORL::LOG2: return Opcode::doubleLog2;
    case QORL::LOG1P: return Opcode::doubleLog1P;
    case QORL::SQRT: return Opcode::doubleSqrt;
    case QORL::CBRT: return Opcode::doubleCbrt;
    case QORL::SIN: return Opcode::doubleSin;
    case QORL::COS: return Opcode::doubleCos;
    case QORL::TAN: return Opcode::doubleTan;
    case QORL::ASIN: return Opcode::doubleASin;
    case QORL::ACOS: return Opcode::doubleACos;
    case QORL::ATAN: return Opcode::doubleATan;
    case QORL::SINH: return Opcode::doubleSinH;
    case QORL::COSH: return Opcode::doubleCosH;
    case QORL::TANH: return Opcode::doubleTanH;
    case QORL::ASINH: return Opcode::doubleASinH;
    case QORL::ACOSH: return Opcode::doubleACosH;
    case QORL::ATANH: return Opcode::doubleATanH;
    case QORL::ERF: return Opcode::doubleErf;
    case QORL::ERFC: return Opcode::doubleErfc;
    case QORL::TGAMMA: return Opcode::doubleTGamma;
    case QORL::LGAMMA: return Opcode::doubleLGamma;
    case QORL::CEIL: return Opcode::doubleCeil;
    case QORL::FLOOR: return Opcode::doubleFloor;
    case QORL::TRUNC: return Opcode::doubleTrunc;
    case QORL::ROUND: return Opcode::doubleRound;
    case QORL::FINT: return Opcode::double2Int;
    case QORL::ILOGB: return Opcode::doubleILogB;
    case QORL::LOGB: return Opcode::doubleLogB;
    case QORL::SIGNBIT: return Opcode::doubleSignBit;
    case QORL::RANDOM: return Opcode::doubleRandom;
    case QORL::RANDOM_POISSON: return Opcode::doubleRandomPoisson;
    case QORL::ATAN2: return Opcode::doubleATan2;
    case QORL::LDEXP: return Opcode::doubleLDExp;
    case QORL::COPYSIGN: return Opcode::doubleCopySign;
    case QORL::FPCLASSIFY: return Opcode::doubleClassify;
    case QORL::ISFINITE: return Opcode::doubleIsFinite;
    case QORL::ISINF: return Opcode::doubleIsInf;
    case QORL::ISNAN: return Opcode::doubleIsNaN;
    case QORL::ISNORMAL: return Opcode::doubleIsNormal;
    case QORL::ISUNORDERED: return Opcode::doubleIsUnordered;
    default: throw Bug(wrongKind);
    }
}

// Tells a clock that sits in storage from an expression that merely has clock type. emitDouble
// follows such a reference with clockLoad.
bool isClockReference(const expression_t& e)
{
    if (!e.getType().is(QORL::CLOCK)) {
        return false;
    }
    const kind_t kind = e.getKind();
    // A plain name has no operands; a field, an array element or a member of a dynamic instance
    // has some and is recognised by kind. A sum such as x + 1 is none of these.
    return e.getSize() == 0 || kind == QORL::DOT || kind == QORL::ARRAY || kind == QORL::PROCESS_VAR_MEMBER;
}

bool isDoubleValued(const expression_t& e)
{
    const type_t type = e.getType();
    if (type.is(QORL::CLOCK)) {
        const kind_t kind = e.getKind();
        // Clock-typed arithmetic has at least two operands and yields a double. A clock member of
        // a dynamic instance also passes this test, which is why emitDouble must ask
        // isClockReference first.
        return e.getSize() >= 2 && kind != QORL::ARRAY && kind != QORL::DOT;
    }
    // An array of doubles counts as well, so that emitDouble reads its cells with doubleLoadN.
    return type.is(QORL::DOUBLE) || type.is(QORL::DIFF) || (type.is(QORL::ARRAY) && type.stripArray().is(QORL::DOUBLE));
}

// The expression itself is not changed; the result is a version with the constant in place of the
// symbol. An empty expression is returned as it is.
expression_t substituteConstant(const expression_t& e, const QORL::symbol_t& symbol, int32_t value)
{
    if (e.empty()) {
        return e;
    }
    // The constant stands where the variable's declaration stands: a push cannot fail, so
    // its position is never quoted.
    return e.subst(symbol, expression_t::createConstant(value, symbol.getPosition()));
}

bool mentionsAny(const expression_t& e, const std::vector<QORL::symbol_t>& symbols)
{
    // A walk with a stack of its own: labels may nest deeper than the call stack goes.
    std::vector<const expression_t*> pending{&e};
    while (!pending.empty()) {
        const expression_t& node = *pending.back();
        pending.pop_back();
        // An empty node has no kind to ask for, so it is dropped before the test.
        if (node.empty()) {
            continue;
        }
        if (node.getKind() == QORL::IDENTIFIER &&
            std::find(symbols.begin(), symbols.end(), node.getSymbol()) != symbols.end()) {
            return true;
        }
        // The children are visited in reverse order, which does not matter for a yes or no answer.
        for (uint32_t i = 0; i < node.getSize(); ++i) {
            pending.push_back(&node[i]);
        }
    }
    return false;
}

// emitExpression tells by its result what is on the stack. Null means the value is already there;
// a symbol means that an address is there, which loadN turns into the contents of as many cells as
// the symbol has.
void Compiler::emitValue(const expression_t& e)
{
    if (const Symbol* storage = emitExpression(e)) {
        program->emit1(e.getPosition(), Opcode::loadN, storage->size);
    }
}

// Leaves an address on the stack and returns the layout of what it points to. An expression that
// yields only a value is a Bug here, since the caller would take that value for an address.
Symbol* Compiler::emitReference(const expression_t& e)
{
    Symbol* storage = emitExpression(e);
    if (storage == nullptr) {
        throw Bug(notAReference);
    }
    return storage;
}

// Leaves the operand on the stack as a double. The first matching case wins, so the order of the
// tests matters. Without convertIntegers an integral operand gets no conversion, except that a
// constant is always pushed as a double.
void Compiler::emitDouble(const expression_t& e, bool convertIntegers)
{
    const position_t position = e.getPosition();
    const kind_t kind = e.getKind();
    const type_t type = e.getType();
    assert(!type.empty());
    if (kind == QORL::CONSTANT || kind == QORL::REF_INDEX) {
        // The conversion of an integral constant happens at compile time: 3 is pushed as 3.0 and
        // needs no int2Double.
        emitDoublePush(*program, position,
                       type.is(QORL::DOUBLE) ? e.getDoubleValue() : static_cast<double>(e.getValue()));
    } else if (type.is(QORL::FRACTION)) {
        emitValue(e[0]);
        emitValue(e[1]);
        program->emit0(position, Opcode::rational2Double);
    } else if (type.is(QORL::DIFF)) {
        // Each side is turned into a double by itself, so the clocks are read before the
        // subtraction.
        emitDouble(e[0], true);
        emitDouble(e[1], true);
        program->emit0(position, Opcode::doubleMinus);
    } else if (isClockReference(e)) {
        // The load only fetches what the clock's cell holds; clockLoad then makes the clock's
        // value of it.
        emitValue(e);
        program->emit0(position, Opcode::clockLoad);
    } else if (isDoubleValued(e)) {
        // Null means that the double has already been computed on the stack and must not be loaded
        // again.
        if (const Symbol* storage = emitExpression(e)) {
            program->emit1(position, Opcode::doubleLoadN, storage->size);
        }
    } else if (convertIntegers && type.isIntegral()) {
        emitValue(e);
        program->emit0(position, Opcode::int2Double);
    } else if (!type.isGuard()) {
        refuse(e);
    } else {
        emitValue(e);
        if (convertIntegers) {
            program->emit0(position, Opcode::int2Double);
        }
    }
}

// Works in two passes: down the left operands to collect the operators, then back up to emit them.
// For a + b + c the spine is the whole sum followed by a + b, and the code is a, b, plus, c, plus,
// the same as recursion would give.
void Compiler::emitChain(const expression_t& root)
{
    // The chain from the outermost operator down its left operands; convert[i] tells that
    // the left operand of spine[i] is integral code that spine[i] reads as a double.
    std::vector<expression_t> spine{root};
    std::vector<bool> convert{false};
    for (;;) {
        // Both references are bound anew in each round, because push_back may move the elements of
        // the spine.
        const expression_t& link = spine.back();
        const expression_t& left = link[0];
        if (!isChainLink(left, *scope)) {
            break;
        }
        bool conversion = false;
        if (usesDoubleOperands(link)) {
            // Only operands that emitDouble would hand to emitExpression unchanged join.
            const type_t leftType = left.getType();
            // emitDouble has code of its own for these types, which joining the chain would
            // bypass.
            if (leftType.is(QORL::FRACTION) || leftType.is(QORL::DIFF)) {
                break;
            }
            if (isDoubleValued(left)) {
                conversion = false;
            } else if (leftType.isIntegral()) {
                // For integers i and j in (i + j) + 1.5, the inner sum is integer code under a
                // double operator. It joins with a conversion: i, j, plus, int2Double, 1.5,
                // doublePlus.
                conversion = true;
            } else {
                break;
            }
        }
        // The flag belongs to the operator above the operand just accepted, so it is set before
        // the new entry is added.
        convert.back() = conversion;
        spine.push_back(left);
        convert.push_back(false);
    }

    const expression_t& innermost = spine.back();
    // The leftmost operand is not part of the chain and goes through the ordinary calls.
    // emitDouble converts it if needed, so the flag of the innermost operator stays false.
    if (usesDoubleOperands(innermost)) {
        emitDouble(innermost[0], true);
    } else {
        emitValue(innermost[0]);
    }
    // Counts down through 0 although the index is unsigned: the test comes before the decrement
    // takes effect in the body.
    for (size_t i = spine.size(); i-- > 0;) {
        if (convert[i]) {
            program->emit0(spine[i][0].getPosition(), Opcode::int2Double);
        }
        // Each operator gets its own placing of faults, as it would have had from emitExpression
        // if it had been emitted by a nested call.
        placingFaults(spine[i].getPosition(), [&] { emitAfterLeft(spine[i]); });
    }
}

// Expects the left value on the stack, already converted if the operator reads doubles, and
// replaces it with the result of the whole operator.
void Compiler::emitAfterLeft(const expression_t& e)
{
    const position_t position = e.getPosition();
    const kind_t kind = e.getKind();
    Program& code = *program;
    if (kind == QORL::AND) {
        // A zero left value is kept as the result and the right operand skipped.
        code.emit0(position, Opcode::copy);
        const int32_t jump = code.label();
        // jmpz takes the copy off the stack, so the original is left in both cases. With a left
        // value of 0 that 0 is the result; with 5 the right operand follows and and_ combines the
        // two.
        code.emit1(position, Opcode::jmpz, 0);
        emitValue(e[1]);
        code.emit0(position, Opcode::and_);
        patchJumpHere(code, jump);
        return;
    }
    if (kind == QORL::OR) {
        // not (not a and not b), skipping b when a is non-zero.
        code.emit0(position, Opcode::not_);
        // With a = 3 the negation gives 0, the jump is taken and the last negation makes it 1.
        // With a = 0 and b = 2 the values are 1 and 0, their conjunction 0 and the result 1. With
        // both zero the conjunction is 1 and the result 0.
        code.emit0(position, Opcode::copy);
        const int32_t jump = code.label();
        code.emit1(position, Opcode::jmpz, 0);
        emitValue(e[1]);
        code.emit0(position, Opcode::not_);
        code.emit0(position, Opcode::and_);
        // The jump must land before the last not_, which both paths need to undo the first
        // negation.
        patchJumpHere(code, jump);
        code.emit0(position, Opcode::not_);
        return;
    }
    Opcode integer;
    // None of these operators skips its right operand, XOR included, since both values are needed
    // for the result.
    if (integerOpcode(kind, integer)) {
        emitValue(e[1]);
        code.emit0(position, integer);
        return;
    }
    BinaryOpcodes opcodes;
    if (!binaryOpcodes(kind, opcodes)) {
        throw Bug(wrongKind);
    }
    if (usesDoubleOperands(e)) {
        // Only the right operand is converted here. The left one was handled in emitChain by the
        // same usesDoubleOperands test, and the two must not come to different answers for one
        // operator.
        emitDouble(e[1], true);
        code.emit0(position, opcodes.doubleOp);
    } else {
        emitValue(e[1]);
        code.emit0(position, opcodes.intOp);
    }
    if (opcodes.extraOp != Opcode::nop) {
        code.emit0(position, opcodes.extraOp);
    }
}

// The result tells the caller what the code leaves on the stack: null for a value, otherwise the
// layout of the storage whose address is there. Faults raised inside are given this expression's
// position.
Symbol* Compiler::emitExpression(const expression_t& e)
{
    return placingFaults(e.getPosition(), [&] { return emitNode(e); });
}

Symbol* Compiler::emitSequence(const expression_t& root)
{
    // A sequence a, b, c, ... leans left: its links are walked down in a loop, and each
    // operand is emitted, its value dropped but the last one's, as the nested calls would. A
    // fault without a place gets the innermost known position of the links it is in.
    struct Link
    {
        // Points into the tree of the root, which outlives the list.
        const expression_t* node;
        position_t place;
    };
    std::vector<Link> links;
    position_t place = root.getPosition();
    // For a, b, c the outer link holds c and the inner one b, with a as its left operand. The list
    // runs from the outside in, so it is read backwards when emitting. The root has to be a COMMA,
    // or the list would be empty.
    for (const expression_t* node = &root; node->getKind() == QORL::COMMA; node = &(*node)[0]) {
        // A link without a position of its own keeps that of the nearest link around it.
        if (!node->getPosition().isUnknown()) {
            place = node->getPosition();
        }
        links.push_back({node, place});
    }
    placingFaults(links.back().place, [&] { return emitExpression((*links.back().node)[0]); });
    Symbol* last = nullptr;
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        // Drops the result of the operand before this one, so each link needs exactly one pop and
        // the last result remains.
        program->emit0(link->node->getPosition(), Opcode::pop);
        last = placingFaults(link->place, [&] { return emitExpression((*link->node)[1]); });
    }
    // The storage of the last operand is passed on, so a sequence that ends in a variable can
    // itself be used as a reference.
    return last;
}

// The tests before the second switch are ordered. A kind may satisfy several of them, and the
// first one decides which code is emitted.
Symbol* Compiler::emitNode(const expression_t& e)
{
    const position_t position = e.getPosition();
    const kind_t kind = e.getKind();
    Program& code = *program;

    switch (kind) {
    case QORL::AND:
    case QORL::OR:
    case QORL::XOR: emitChain(e); return nullptr;
    case QORL::FORALL:
    case QORL::EXISTS:
    case QORL::SUM: emitQuantifier(e, position); return nullptr;
    default: break;
    }
    if (isDynamicExpression(e)) {
        emitDynamic(e, position);
        return nullptr;
    }
    // Comparisons are chain kinds too, so this must come before the chain test, or a clock
    // constraint such as x <= 5 would be emitted as plain arithmetic.
    if (isClockConstraint(e, *scope)) {
        emitClockComparison(e, position);
        return nullptr;
    }
    if (isChainKind(kind)) {
        emitChain(e);
        return nullptr;
    }
    if (isOneArgumentBuiltin(kind)) {
        // The argument always goes as a double, so an integer argument is converted first.
        emitDouble(e[0], true);
        code.emit0(position, mathOpcode(kind));
        return nullptr;
    }
    if (isTwoArgumentBuiltin(kind)) {
        emitDouble(e[0], true);
        emitDouble(e[1], true);
        code.emit0(position, twoArgumentOpcode(kind));
        return nullptr;
    }

    switch (kind) {
    case QORL::EQ:
    case QORL::NEQ: emitEquality(e, position); return nullptr;
    case QORL::NOT:
        emitValue(e[0]);
        code.emit0(position, Opcode::not_);
        return nullptr;
    case QORL::UNARY_MINUS:
        if (integral(e[0])) {
            emitValue(e[0]);
            code.emit0(position, Opcode::uminus);
        } else {
            // Integers took the other branch, so no conversion is asked for.
            emitDouble(e[0], false);
            code.emit0(position, Opcode::doubleNeg);
        }
        return nullptr;
    case QORL::ABS:
        emitValue(e[0]);
        code.emit0(position, Opcode::abs);
        return nullptr;
    case QORL::FMA:
    case QORL::RANDOM_TRI:
        emitDouble(e[0], true);
        emitDouble(e[1], true);
        emitDouble(e[2], true);
        code.emit0(position, threeArgumentOpcode(kind));
        return nullptr;
    case QORL::POW:
        emitDouble(e[0], true);
        // An integral exponent stays an integer and has its own opcode; only a non-integral one
        // goes as a double.
        if (integral(e[1])) {
            emitValue(e[1]);
            code.emit0(position, Opcode::doublePowInt);
        } else {
            emitDouble(e[1], true);
            code.emit0(position, Opcode::doublePow);
        }
        return nullptr;
    case QORL::LDEXP:
        emitDouble(e[0], true);
        emitValue(e[1]);
        code.emit0(position, Opcode::doubleLDExp);
        return nullptr;
    case QORL::CONSTANT:
    case QORL::REF_INDEX:
        // A string constant is a single word like an integer, so both take a plain push.
        if (integral(e) || e.getType().is(QORL::STRING)) {
            code.emit1(position, Opcode::push, e.getValue());
        } else {
            emitDoublePush(code, position, e.getDoubleValue());
        }
        return nullptr;
    case QORL::IDENTIFIER: return emitIdentifier(e, position);
    case QORL::ARRAY: {
        // Leaves the address of the element, not its value. The base address comes first and the
        // index second, as the array instruction expects them.
        Symbol* array = emitReference(e[0]);
        emitValue(e[1]);
        const int32_t lower = array->arrayLower;
        // Bounds come from the model: the count and the shift wrap instead of overflowing.
        const int32_t count = wrappingAdd(wrappingSubtract(array->arrayUpper, lower), 1);
        // One layout describes all elements, whichever index is used at run time.
        Symbol* element = array->children.empty() ? nullptr : array->children.front().get();
        if (element == nullptr) {
            throw Bug("Array without element layout: " + e.toString());
        }
        // Turns the model's index into one that starts at 0. For bounds 2 to 5 the count is 4 and
        // index 3 becomes 3 + (-2) = 1.
        code.emit1(position, Opcode::push, wrappingNegate(lower));
        code.emit0(position, Opcode::plus);
        code.emit3(position, Opcode::array, count, element->size, lower);
        return element;
    }
    case QORL::DOT:
        // A location is asked of a process and gives a value, while any other field is storage and
        // gives an address.
        if (e.getType().is(QORL::LOCATION_EXPR)) {
            emitProcessLocation(e, position);
            return nullptr;
        }
        return emitField(e, position);
    case QORL::INLINE_IF: return emitConditional(e, position);
    case QORL::COMMA: return emitSequence(e);
    case QORL::SYNC:
        emitValue(e[0]);
        // The direction of a synchronisation is kept in the sign: the channel's value is negated
        // for sync 0 and left alone otherwise.
        if (e.getSync() == 0) {
            code.emit0(position, Opcode::uminus);
        }
        return nullptr;
    case QORL::LIST: emitList(e, position); return nullptr;
    case QORL::DIFF:
        emitDouble(e[0], true);
        emitDouble(e[1], true);
        code.emit0(position, Opcode::doubleMinus);
        return nullptr;
    case QORL::ASSIGN: return emitAssignment(e);
    case QORL::PRE_INCREMENT:
    case QORL::PRE_DECREMENT:
    case QORL::POST_INCREMENT:
    case QORL::POST_DECREMENT: return emitIncrement(e);
    case QORL::CALL:
    case QORL::CALL_EXTERNAL: return emitCall(e);
    default:
        // Plain assignment has its own case above, so only the assignment kinds that combine with
        // the old value arrive here.
        if (QORL::isAssignmentKind(kind)) {
            return emitCompoundAssignment(e);
        }
        // Other kinds (power, rates, fractions, classification functions, query operators,
        // deadlock) have no code.
        refuse(e);
    }
}

void Compiler::emitEquality(const expression_t& e, position_t position)
{
    Program& code = *program;
    const expression_t& left = e[0];
    const expression_t& right = e[1];
    // One double side is enough to compare both as doubles, so an integer on the other side is
    // converted: 1 == 1.0 compares 1.0 with 1.0.
    if (left.getType().is(QORL::DOUBLE) || right.getType().is(QORL::DOUBLE)) {
        emitDouble(left, true);
        emitDouble(right, true);
        code.emit0(position, Opcode::doubleEQ);
    } else if (integral(left) || left.getType().is(QORL::SCALAR) || left.getType().is(QORL::STRING) ||
               right.getType().is(QORL::STRING)) {
        emitValue(left);
        emitValue(right);
        code.emit0(position, Opcode::eq);
    } else {
        // Records and arrays: cell by cell.
        const Symbol* storage = emitReference(left);
        // Both addresses are on the stack, and the size of the left side sets how many cells are
        // compared, so both sides must have the same layout.
        emitReference(right);
        code.emit1(position, Opcode::compareN, storage->size);
    }
    if (e.getKind() == QORL::NEQ) {
        // Negates the result of whichever comparison was emitted above, so != needs no opcodes of
        // its own.
        code.emit0(position, Opcode::not_);
    }
}

// Each branch may leave a value or an address, but the code after the join must find the same in
// both cases. If only one branch leaves an address, a load is added to that branch.
Symbol* Compiler::emitConditional(const expression_t& e, position_t position)
{
    Program& code = *program;
    emitValue(e[0]);
    const int32_t test = code.label();
    code.emit1(position, Opcode::jmpz, 0);
    Symbol* whenTrue = emitExpression(e[1]);
    // Room for the end of the then-branch, known only once the else-branch is emitted.
    const auto reserved = static_cast<uint32_t>(code.reserve(position, 3));
    // A zero condition lands behind the reserved words, so the else-branch never runs into them.
    patchJumpHere(code, test);
    Symbol* whenFalse = emitExpression(e[2]);
    const auto loadOf = [](const Symbol& storage) {
        return storage.type.is(QORL::DOUBLE) ? Opcode::doubleLoad : Opcode::load;
    };

    // The else-branch is still the end of the program, so its load can simply be appended. It has
    // to come before the end label is taken, or the jump from the then-branch would run the load
    // on a value.
    if (whenTrue == nullptr && whenFalse != nullptr) {
        code.emit0(position, loadOf(*whenFalse));
    }
    const int32_t end = code.label();
    if (whenTrue != nullptr && whenFalse == nullptr) {
        // The then-branch needs all three reserved words: the load, the jump and its target.
        code.setOpcode(reserved, loadOf(*whenTrue));
        code.setOpcode(reserved + 1, Opcode::jmp);
        code.setWord(reserved + 2, end);
        return nullptr;
    }
    // Without a load the jump and its target fill two words. The third is never reached: the jump
    // passes it, and the else-branch starts behind it.
    code.setOpcode(reserved, Opcode::jmp);
    code.setWord(reserved + 1, end);
    // Both branches leave an address only when both are storage.
    return whenTrue != nullptr && whenFalse != nullptr ? whenTrue : nullptr;
}

// Both bounds are evaluated at compile time and belong to the range.
std::pair<int32_t, int32_t> Compiler::evaluateRange(const type_t& type)
{
    const auto [lower, upper] = type.getRange();
    if (lower.empty() || upper.empty()) {
        throw Bug("Type without range: " + type.toString());
    }
    return {evaluate(lower), evaluate(upper)};
}

// The body is emitted once for each value of the range, with the value put in for the variable, so
// no variable exists at run time and the code grows with the range.
void Compiler::emitQuantifier(const expression_t& e, position_t position)
{
    Program& code = *program;
    const kind_t kind = e.getKind();
    const QORL::symbol_t variable = e[0].getSymbol();
    const expression_t& body = e[1];
    const auto [lo, hi] = evaluateRange(variable.getType());
    compiler_internal::UnrollingScope unrolling(*this, e);
    // The values are counted in 64 bits: with an upper bound of 2147483647 a 32-bit counter would
    // overflow at the last step.
    const auto instance = [&](int64_t v) {
        unrolling.nextCopy();
        return substituteConstant(body, variable, static_cast<int32_t>(v));
    };

    if (kind == QORL::SUM) {
        // The start value has the type of the body, because the additions that follow read it as
        // one of their operands. For an empty range it is itself the result.
        const bool integerBody = integral(body);
        if (integerBody) {
            code.emit1(position, Opcode::push, 0);
        } else {
            emitDoublePush(code, position, 0.0);
        }
        for (int64_t v = lo; v <= hi; ++v) {
            const expression_t term = instance(v);
            // The opcode for adding follows the type of the term after the substitution.
            if (integral(term)) {
                emitValue(term);
                code.emit0(position, Opcode::plus);
            } else {
                emitDouble(term, false);
                code.emit0(position, Opcode::doublePlus);
            }
        }
        return;
    }

    // forall stops at the first zero body, exists at the first non-zero one.
    const bool isForall = kind == QORL::FORALL;
    // An empty range is decided here, since the code below always emits a last copy for hi.
    if (hi < lo) {
        code.emit1(position, Opcode::push, isForall ? 1 : 0);
        return;
    }
    std::vector<int32_t> exits;
    // Stops one short of hi. For the range 0 to 2, copies 0 and 1 each end in a jump, and copy 2
    // supplies the result itself.
    for (int64_t v = lo; v < hi; ++v) {
        emitValue(instance(v));
        // jmpz leaves on zero, so exists negates its copies to leave at the first non-zero one.
        if (!isForall) {
            code.emit0(position, Opcode::not_);
        }
        exits.push_back(code.label());
        code.emit1(position, Opcode::jmpz, 0);
    }
    // The last value stands as the result unchanged; it is not negated for exists, because no jump
    // tests it.
    emitValue(instance(hi));
    // Carries the last copy's value past the push that only the early exits use.
    const int32_t skip = code.label();
    code.emit1(position, Opcode::jmp, 0);
    const int32_t decided = code.label();
    code.emit1(position, Opcode::push, isForall ? 0 : 1);
    patchJumpHere(code, skip);
    for (const int32_t exit : exits) {
        // Each entry is the address of a jmpz opcode, and its target is the word after it.
        code.setWord(static_cast<uint32_t>(exit) + 1, decided);
    }
}

// Pushes the elements in order, one behind the other, and leaves them as a value without an
// address.
void Compiler::emitList(const expression_t& e, position_t position)
{
    const type_t type = e.getType();
    const uint32_t elements = e.getSize();
    if (type.is(QORL::ARRAY)) {
        const auto [lo, hi] = evaluateRange(type.getArraySize());
        // The count is taken in 64 bits, so that wide bounds do not overflow. An array over 0 to 3
        // needs 4 elements.
        if (int64_t{hi} - lo + 1 != int64_t{elements}) {
            throw CompileError(wrongElementCount, position);
        }
    }
    for (uint32_t i = 0; i < elements; ++i) {
        const expression_t& element = e[i];
        // Double elements need emitDouble, which reads their cells with the double opcodes; the
        // rest are pushed as they are.
        if (isDoubleValued(element)) {
            emitDouble(element, true);
        } else {
            emitValue(element);
        }
    }
}

// Leaves the address of the variable on the stack and returns its layout; reading the value is
// left to the caller.
Symbol* Compiler::emitIdentifier(const expression_t& e, position_t position)
{
    Symbol* s = scope->find(e.getSymbol());
    if (s == nullptr) {
        throw Bug("Unknown identifier " + e.toString());
    }
    // Every laid-out declaration but a process or function occupies cells; without them the
    // address would name some other variable.
    const type_t& type = s->type;
    const bool ownsCells = !(type.is(QORL::PROCESS) || type.is(QORL::PROCESS_SET) || type.is(QORL::FUNCTION) ||
                             type.is(QORL::EXTERNAL_FUNCTION));
    if (ownsCells && s->size == 0) {
        throw Bug("Identifier " + e.toString() + " has no storage");
    }
    program->emit1(position, Opcode::push, s->getAbsoluteOffset());
    // The cell of a reference holds the address of its target. After the load that address is on
    // the stack, so the layout returned must be the target's and not that of the reference.
    if (s->isReference) {
        program->emit0(position, Opcode::load);
        return s->children.front().get();
    }
    return s;
}

// Adds the field's offset to the address of the record: with the record at 40 and an offset of 2
// the result is 42.
Symbol* Compiler::emitField(const expression_t& e, position_t position)
{
    Symbol* record = emitReference(e[0]);
    Symbol* field = record->findByIndex(e.getIndex());
    if (field == nullptr) {
        throw Bug("No field " + std::to_string(e.getIndex()) + " in " + e.toString());
    }
    program->emit1(position, Opcode::push, field->offset);
    program->emit0(position, Opcode::plus);
    // As in emitIdentifier, a reference field is followed to its target, and the target's layout
    // is returned.
    if (field->isReference) {
        program->emit0(position, Opcode::load);
        return field->children.front().get();
    }
    return field;
}

void Compiler::emitProcessLocation(const expression_t& e, position_t position)
{
    // The process's name as process compilation writes it: P(1,2) for P[1][2].
    std::string name = e[0].toString();
    std::replace(name.begin(), name.end(), '[', '(');
    std::replace(name.begin(), name.end(), ']', ')');
    const Process* process = system->findProcess(name);
    // The lookup goes by text, so the name built here has to match the registered one exactly.
    if (process == nullptr) {
        throw Bug("No process named " + name);
    }
    // The process number is fixed at compile time, and the instruction leaves a value, which is
    // why emitNode returns null after this call.
    program->emit1(position, Opcode::loadL, process->number);
}
