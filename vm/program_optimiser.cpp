// The peephole optimiser: rewrites the end of the window after each emission. Four-, three-,
// two- and one-instruction rules are tried in that order, the first match wins; a rule
// either reruns the optimiser on the new end or stops. Emissions made by a rule are
// optimised in turn by the emitters.
#include "vm/program.h"

#include "base/expensive_assert.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/instruction.h"
#include "vm/internal/variable_lookup.h"
#include "vm/internal/whole_exponent.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

namespace {

// Shrinks freshly emitted byte code in place by folding constant operands at compile time,
// dropping operations that change nothing and fusing neighbouring instructions. Program::optimise
// drives it: applyRule takes the last addresses of the window and hands them to the matchers,
// which call the fold helpers for arithmetic and edit the Program through truncate, setOpcode,
// setWord and the emit calls. A matcher that answers none has left the code untouched, so the
// addresses stay good for the next one; after stop or rerun they may be stale. Positions are
// copied before truncation so that the replacement keeps the place of the first instruction it
// replaces.
enum class Outcome { none, stop, rerun };

// Folding errors of constant operands carry no source position.
[[noreturn]] void failFolding(const char* message)
{
    // The empty position is deliberate: the fold helpers receive only values and do not know which
    // instruction they came from.
    throw CannotEvaluateExpression(message, QORL::position_t());
}

void emitDouble(Program& p, QORL::position_t position, double value)
{
    // The low word goes first and the high word second. For 1.0 the bits are 0x3FF0000000000000,
    // so the words are 0 and 1072693248. The casts through uint32_t carry the bits over unchanged,
    // sign bit included.
    const auto bits = std::bit_cast<uint64_t>(value);
    p.emit2(position, Opcode::doublePush, static_cast<int32_t>(static_cast<uint32_t>(bits)),
            static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}

bool foldInt(Opcode op, int32_t u, int32_t t, int32_t& result)
{
    // u is the operand pushed first and t the one on top, so push 7, push 3, minus gives 4. The
    // wrapping helpers avoid the undefined behaviour of signed overflow in C++. The logical cases
    // yield exactly 0 or 1 whatever non-zero values come in. False means the opcode is not folded
    // here and result is not set.
    switch (op) {
    case Opcode::plus: result = wrappingAdd(u, t); return true;
    case Opcode::minus: result = wrappingSubtract(u, t); return true;
    case Opcode::mult: result = wrappingMultiply(u, t); return true;
    case Opcode::band: result = u & t; return true;
    case Opcode::bor: result = u | t; return true;
    case Opcode::bxor: result = u ^ t; return true;
    case Opcode::and_: result = (u != 0 && t != 0) ? 1 : 0; return true;
    case Opcode::xor_: result = ((u != 0) != (t != 0)) ? 1 : 0; return true;
    case Opcode::lt: result = u < t ? 1 : 0; return true;
    case Opcode::le: result = u <= t ? 1 : 0; return true;
    case Opcode::eq: result = u == t ? 1 : 0; return true;
    case Opcode::min: result = u <= t ? u : t; return true;
    case Opcode::max: result = t <= u ? u : t; return true;
    default: return false;
    }
}

bool foldDouble(Opcode op, double u, double t, double& result)
{
    // Returns false for an opcode it does not fold, and throws when the operands have no valid
    // result, so a constant error surfaces while the code is being built.
    switch (op) {
    case Opcode::doublePlus: result = u + t; return true;
    case Opcode::doubleMinus: result = u - t; return true;
    case Opcode::doubleMul: result = u * t; return true;
    case Opcode::doubleDiv:
        // The comparison is also true for negative zero.
        if (t == 0) {
            failFolding("Division by zero");
        }
        result = u / t;
        return true;
    case Opcode::doublePow:
        // A negative base has a real power only for a whole exponent: -2 to the 3 folds to -8,
        // while -2 to the 0.5 would make std::pow return NaN.
        if (u < 0 && !vm_internal::isWholeExponent(t)) {
            failFolding("Bad value for pow");
        }
        result = std::pow(u, t);
        return true;
    case Opcode::doubleMin: result = t < u ? t : u; return true;
    case Opcode::doubleMax: result = t > u ? t : u; return true;
    default: return false;
    }
}

bool foldFunction(Opcode op, double x, double& result)
{
    // The domain tests run before the library call, because std::log and std::sqrt would otherwise
    // hand back an infinity or NaN that would be stored as a constant. Zero is refused by both
    // logarithms but accepted by the square root. doubleLn is the natural logarithm and doubleLog
    // the one to base ten.
    switch (op) {
    case Opcode::doubleFAbs: result = std::fabs(x); return true;
    case Opcode::doubleExp: result = std::exp(x); return true;
    case Opcode::doubleLn:
        if (x <= 0) {
            failFolding("ln of non-positive");
        }
        result = std::log(x);
        return true;
    case Opcode::doubleLog:
        if (x <= 0) {
            failFolding("log of non-positive");
        }
        result = std::log10(x);
        return true;
    case Opcode::doubleSqrt:
        if (x < 0) {
            failFolding("sqrt of negative");
        }
        result = std::sqrt(x);
        return true;
    case Opcode::doubleSin: result = std::sin(x); return true;
    case Opcode::doubleCos: result = std::cos(x); return true;
    case Opcode::doubleCeil: result = std::ceil(x); return true;
    case Opcode::doubleFloor: result = std::floor(x); return true;
    default: return false;
    }
}

bool isBoolean(Opcode op) noexcept
{
    // An opcode may be listed only if its result is 0 or 1, since the double negation rule relies
    // on that to drop both not_ instructions.
    switch (op) {
    case Opcode::and_:
    case Opcode::xor_:
    case Opcode::lt:
    case Opcode::le:
    case Opcode::eq:
    case Opcode::not_:
    case Opcode::doubleEQ:
    case Opcode::doubleLT:
    case Opcode::doubleLE: return true;
    default: return false;
    }
}

bool isPushOrLid(Opcode op) noexcept
{
    // The swap rule exchanges these two in place, which works because both take exactly one
    // argument word.
    return op == Opcode::push || op == Opcode::lid;
}

Outcome fourInstructions(Program& p, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    assert(a < b && b < c && c < d);
    const vm::Instruction A(p.code, a);
    const vm::Instruction B(p.code, b);
    const vm::Instruction C(p.code, c);
    const vm::Instruction D(p.code, d);
    // All three operands must be constants before the test can carry them in its own argument
    // words.
    if (A.opcode() != Opcode::push || B.opcode() != Opcode::push || C.opcode() != Opcode::push ||
        D.opcode() != Opcode::cexpr) {
        return Outcome::none;
    }
    const int32_t i = A.value();
    const int32_t j = B.value();
    // The bound is doubled and the lowest bit is set when the strictness word is 0: a bound of 5
    // becomes 11 with strictness 0 and 10 otherwise.
    const int32_t raw = wrappingAdd(wrappingMultiply(C.value(), 2), D.strictness() == 0 ? 1 : 0);
    const QORL::position_t position = p.positions[a];
    p.truncate(a);
    p.emit3(position, Opcode::cexpri, i, j, raw);
    return Outcome::stop;
}

Outcome threeInstructions(Program& p, uint32_t a, uint32_t b, uint32_t c)
{
    assert(a < b && b < c);
    const vm::Instruction A(p.code, a);
    const vm::Instruction B(p.code, b);
    const Opcode opA = A.opcode();
    const Opcode opB = B.opcode();
    const Opcode opC = p.getOpcode(c);
    const QORL::position_t position = p.positions[a];
    if (opA == Opcode::push && opB == Opcode::push) {
        int32_t folded;
        if (foldInt(opC, A.value(), B.value(), folded)) {
            // The result overwrites the first push, and truncating at b removes the second push
            // together with the operator.
            p.setWord(A.argumentAddress(0), folded);
            p.truncate(b);
            return Outcome::rerun;
        }
        if (opC == Opcode::rational2Double) {
            const int32_t n = A.value();
            const int32_t d = B.value();
            // Checked before the code is touched. Here the position of the numerator is at hand,
            // so the error carries it.
            if (d == 0) {
                throw CannotEvaluateExpression("Division by zero", position);
            }
            p.truncate(a);
            emitDouble(p, position, static_cast<double>(n) / static_cast<double>(d));
            return Outcome::rerun;
        }
    }
    if (isPushOrLid(opA) && isPushOrLid(opB) && opC == Opcode::swap) {
        p.truncate(c);
        // Both have one argument word (a value or a variable).
        const int32_t wordA = A.argument(0);
        // push 5, lid 3, swap becomes lid 3, push 5. Both instructions have the same length, so
        // their addresses in the window stay right. The first word was saved above because it is
        // overwritten before it is needed for the second instruction.
        p.setOpcode(a, opB);
        p.setWord(A.argumentAddress(0), B.argument(0));
        p.setOpcode(b, opA);
        p.setWord(B.argumentAddress(0), wordA);
        return Outcome::rerun;
    }
    // Two negations turn any non-zero value into 1, so 5 would come out as 1. They can go only
    // when the value below is already 0 or 1.
    if (opB == Opcode::not_ && opC == Opcode::not_ && isBoolean(opA)) {
        p.truncate(b);
        return Outcome::stop;
    }
    // The first push is the variable and the second the value, which is also the order of the
    // argument words of storeI.
    if (opA == Opcode::push && opB == Opcode::push && opC == Opcode::store) {
        const int32_t variable = A.value();
        const int32_t value = B.value();
        p.truncate(a);
        p.emit2(position, Opcode::storeI, variable, value);
        return Outcome::stop;
    }
    if (opA == Opcode::doublePush && opB == Opcode::doublePush) {
        double folded;
        // Stopping is enough here, because emitDouble goes through an emitter and that optimises
        // the new end itself.
        if (foldDouble(opC, A.doubleValue(), B.doubleValue(), folded)) {
            p.truncate(a);
            emitDouble(p, position, folded);
            return Outcome::stop;
        }
    }
    if (opB == Opcode::doublePush && opC == Opcode::doublePow) {
        const double e = B.doubleValue();
        const int32_t k = double2Int(e);
        if (e == 1.0) {
            p.truncate(b);
            return Outcome::stop;
        }
        // The second constant is compared by its bits, so a neighbouring double does not match and
        // keeps the general power.
        if (e == 0.5 || std::bit_cast<uint64_t>(e) == 0x3FD5555555555555u) {
            p.truncate(b);
            p.emit0(position, e == 0.5 ? Opcode::doubleSqrt : Opcode::doubleCbrt);
            return Outcome::stop;
        }
        // Converting back proves that the exponent is whole and fits an int: 3.0 gives 3 and
        // matches, 2.5 cannot match any int and stays a doublePow.
        if (static_cast<double>(k) == e) {
            p.truncate(b);
            p.emit1(position, Opcode::push, k);
            p.emit0(position, Opcode::doublePowInt);
            return Outcome::stop;
        }
    }
    // These operands leave the value below unchanged, so both the constant and the operator are
    // removed. The integer form covers a doublePowInt whose exponent was pushed as an int.
    const bool dropB = (opB == Opcode::push && B.value() == 1 && opC == Opcode::doublePowInt) ||
                       (opB == Opcode::doublePush && B.doubleValue() == 1.0 &&
                        (opC == Opcode::doubleMul || opC == Opcode::doubleDiv)) ||
                       (opB == Opcode::doublePush && B.doubleValue() == 0.0 &&
                        (opC == Opcode::doublePlus || opC == Opcode::doubleMinus));
    if (dropB) {
        p.truncate(b);
        return Outcome::stop;
    }
    return Outcome::none;
}

// P becomes the fused opcode and L goes.
Outcome fuse(Program& p, uint32_t first, uint32_t second, Opcode fused)
{
    assert(first < second && second < p.code.size());
    // Only the opcode word changes, so the fused instruction inherits the argument words of the
    // first: loadN 4, storeN 4 becomes assignN 4.
    p.setOpcode(first, fused);
    p.truncate(second);
    return Outcome::stop;
}

Outcome twoInstructions(Program& p, uint32_t first, uint32_t second)
{
    assert(first < second);
    const vm::Instruction P(p.code, first);
    const vm::Instruction L(p.code, second);
    const Opcode opP = P.opcode();
    const Opcode opL = L.opcode();
    const QORL::position_t position = p.positions[first];
    if (opP == Opcode::push) {
        const int32_t c = P.value();
        switch (opL) {
        case Opcode::load:
            // The pushed word was the address to load from and now serves as the variable of lid.
            // The rerun lets the one-instruction rule replace it by a push if that variable is
            // constant.
            p.setOpcode(first, Opcode::lid);
            p.truncate(second);
            return Outcome::rerun;
        case Opcode::uminus:
        case Opcode::not_:
            // Negation wraps, so the smallest int32_t stays itself.
            p.setWord(P.argumentAddress(0), opL == Opcode::uminus ? wrappingNegate(c) : (c == 0 ? 1 : 0));
            p.truncate(second);
            return Outcome::rerun;
        case Opcode::plus:
        case Opcode::minus:
        case Opcode::mult:
            // The neutral element is 1 for mult and 0 for plus and minus. Truncating at first
            // removes the push and the operator and leaves the other operand as the result.
            if (c == (opL == Opcode::mult ? 1 : 0)) {
                p.truncate(first);
                return Outcome::stop;
            }
            return Outcome::none;
        case Opcode::array: {
            // Index 2 with stride 3 becomes push 6, plus. If the base below is a constant too,
            // emitting plus folds it further, and an offset of 0 disappears. An index outside the
            // length leaves both instructions as they are.
            if (c >= 0 && c < L.length()) {
                const int32_t offset = wrappingMultiply(c, L.stride());
                p.truncate(first);
                p.emit1(position, Opcode::push, offset);
                p.emit0(position, Opcode::plus);
            }
            return Outcome::stop;
        }
        case Opcode::copy:
            p.truncate(second);
            p.emit1(position, Opcode::push, c);
            return Outcome::stop;
        case Opcode::int2Double:
            // A double represents every int32_t exactly, so nothing is lost by converting now.
            p.truncate(first);
            emitDouble(p, position, static_cast<double>(c));
            return Outcome::stop;
        default: return Outcome::none;
        }
    }
    if (opP == Opcode::doublePush) {
        double folded;
        if (foldFunction(opL, P.doubleValue(), folded)) {
            p.truncate(first);
            emitDouble(p, position, folded);
            return Outcome::stop;
        }
        return Outcome::none;
    }
    const struct
    {
        Opcode load;
        Opcode store;
        Opcode copy;
    } single[] = {{Opcode::load, Opcode::store, Opcode::assignN},
                  {Opcode::doubleLoad, Opcode::doubleStore, Opcode::doubleAssignN},
                  {Opcode::clockLoad, Opcode::clockStore, Opcode::clockCopy}},
      counted[] = {{Opcode::loadN, Opcode::storeN, Opcode::assignN},
                   {Opcode::doubleLoadN, Opcode::doubleStoreN, Opcode::doubleAssignN},
                   {Opcode::clockLoadN, Opcode::clockStoreN, Opcode::clockCopyN}};
    // A load followed at once by its store is a copy of one element. clockCopy takes no count,
    // whereas the int and double copies need the explicit 1.
    for (const auto& r : single) {
        if (opP == r.load && opL == r.store) {
            p.truncate(first);
            if (r.copy == Opcode::clockCopy) {
                p.emit0(position, r.copy);
            } else {
                p.emit1(position, r.copy, 1);
            }
            return Outcome::stop;
        }
    }
    for (const auto& r : counted) {
        // With different counts the store would not consume exactly what was loaded, so the pair
        // is left alone.
        if (opP == r.load && opL == r.store && P.count() == L.count()) {
            return fuse(p, first, second, r.copy);
        }
    }
    if (opP == Opcode::storeI && opL == Opcode::pop) {
        return fuse(p, first, second, Opcode::storeIPop);
    }
    return Outcome::none;
}

Outcome oneInstruction(Program& p, uint32_t x)
{
    const vm::Instruction X(p.code, x);
    const Opcode op = X.opcode();
    if (op == Opcode::lid) {
        Variable& variable = *vm_internal::variableEntry(*p.system, X.variable());
        // Constants are inlined so that the folding rules can see their value: with a constant of
        // 6, push 4, lid, plus ends as push 10. Dynamic variables keep their lid.
        if (variable.isConstant() && !variable.dynamic) {
            const QORL::position_t position = p.positions[x];
            const int32_t value = variable.evaluate(globalEvaluationContext);
            p.truncate(x);
            p.emit1(position, Opcode::push, value);
            return Outcome::stop;
        }
        return Outcome::none;
    }
    const struct
    {
        Opcode counted;
        Opcode single;
    } counts[] = {{Opcode::loadN, Opcode::load},
                  {Opcode::doubleLoadN, Opcode::doubleLoad},
                  {Opcode::clockLoadN, Opcode::clockLoad},
                  {Opcode::storeN, Opcode::store},
                  {Opcode::doubleStoreN, Opcode::doubleStore},
                  {Opcode::clockStoreN, Opcode::clockStore}};
    for (const auto& r : counts) {
        if (op == r.counted && X.count() == 1) {
            // The count word goes: the single form has none.
            p.truncate(X.argumentAddress(0));
            p.setOpcode(x, r.single);
            // The single form can complete a longer rule: push then loadN 1 becomes push then
            // load, which the next round turns into lid.
            return Outcome::rerun;
        }
    }
    return Outcome::none;
}

Outcome applyRule(Program& p)
{
    const size_t n = p.window.size();
    // The window holds the addresses of whole instructions at the end of the code, ascending.
    assert(n > 0 && static_cast<size_t>(p.window.back()) < p.code.size());
    TOLMAR_EXPENSIVE_ASSERT(std::is_sorted(p.window.begin(), p.window.end()));
    // Counts from the end, so at(1) is the newest instruction and larger arguments reach further
    // back.
    const auto at = [&](size_t fromEnd) { return static_cast<uint32_t>(p.window[n - fromEnd]); };
    Outcome outcome = Outcome::none;
    if (n >= 4) {
        outcome = fourInstructions(p, at(4), at(3), at(2), at(1));
    }
    if (outcome == Outcome::none && n >= 3) {
        outcome = threeInstructions(p, at(3), at(2), at(1));
    }
    if (outcome == Outcome::none && n >= 2) {
        outcome = twoInstructions(p, at(2), at(1));
    }
    if (outcome == Outcome::none) {
        outcome = oneInstruction(p, at(1));
    }
    return outcome;
}

}  // namespace

void Program::optimise()
{
    // The loop ends because each rule that asks for a rerun leaves the code shorter. The emptiness
    // test comes first since applyRule requires at least one address in the window.
    while (!window.empty() && applyRule(*this) == Outcome::rerun) {
    }
}
