// Type equivalence, assignment compatibility, writability and argument compatibility.
//
// The tests "both are K" look through prefixes, RANGE, REF and LABEL (type_t::is), so any two
// integer types are both INT, constant or not, ranged or not.
#include "typecheck/type_relations.h"

#include <vector>

#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

namespace {

enum class channel_class_t { plain, broadcast, urgent };

/// An urgent broadcast channel is of the urgent class.
channel_class_t channelClass(const type_t& t)
{
    if (t.is(URGENT)) return channel_class_t::urgent;
    if (t.is(BROADCAST)) return channel_class_t::broadcast;
    return channel_class_t::plain;
}

// Bounds are compared as expressions, not by computed value, so two ranges that come out equal but
// are written differently do not match.
bool sameBounds(const type_t& a, const type_t& b)
{
    auto [lowerA, upperA] = a.getRange();
    auto [lowerB, upperB] = b.getRange();
    return lowerA.equal(lowerB) && upperA.equal(upperB);
}

bool isSkippedWrapper(kind_t k)
{
    return k == REF || k == CONSTANT || k == META;
}

}  // namespace

// Peels both types from the outside in. REF, CONSTANT and META come off either side on its own,
// while LABEL and RANGE must come off both sides in the same turn. A constant T against a plain T
// first loses the CONSTANT, then both T labels together, and ends at the two SCALAR nodes. Each
// turn strips at least one layer, so the loop ends.
bool isSameScalarType(const type_t& first, const type_t& second)
{
    type_t a = first;
    type_t b = second;
    for (;;) {
        if (isSkippedWrapper(a.getKind())) {
            if (a.getSize() == 0) return false;
            a = a.get(0);
        } else if (isSkippedWrapper(b.getKind())) {
            if (b.getSize() == 0) return false;
            b = b.get(0);
        } else if (a.getKind() == LABEL && b.getKind() == LABEL) {
            if (a.getSize() == 0 || b.getSize() == 0 || a.getLabel(0) != b.getLabel(0)) return false;
            a = a.get(0);
            b = b.get(0);
        } else if (a.getKind() == SCALAR && b.getKind() == SCALAR) {
            return a == b;  // one declaration makes one scalar set
        } else if (a.getKind() == RANGE && b.getKind() == RANGE) {
            if (a.getSize() == 0 || b.getSize() == 0 || !sameBounds(a, b)) return false;
            a = a.get(0);
            b = b.get(0);
        } else {
            return false;
        }
    }
}

bool TypeChecker::areTypesEquivalent(const type_t& a, const type_t& b)
{
    if (a.is(INT) && b.is(INT)) {
        // Bounds count only when both sides carry a RANGE: int[0,5] and int[0,9] differ, but a
        // side without a RANGE matches either. The relation is therefore not transitive.
        if (a.is(RANGE) && b.is(RANGE)) return sameBounds(a, b);
        return true;
    }
    if (a.is(BOOL) && b.is(BOOL)) return true;
    if (a.is(CLOCK) && b.is(CLOCK)) return true;
    if (a.is(CHANNEL) && b.is(CHANNEL)) return channelClass(a) == channelClass(b);
    // Records match by shape: the same field names with equivalent types in the same order. The
    // name of the record type is not compared.
    if (a.is(STRUCT) && b.is(STRUCT)) {
        std::uint32_t n = a.getRecordSize();
        if (n != b.getRecordSize()) return false;
        for (std::uint32_t i = 0; i < n; ++i)
            if (a.getRecordLabel(i) != b.getRecordLabel(i) || !areTypesEquivalent(a.getSubField(i), b.getSubField(i)))
                return false;
        return true;
    }
    if (a.is(ARRAY) && b.is(ARRAY)) {
        type_t sizeA = a.getArraySize();
        type_t sizeB = b.getArraySize();
        // The index types must be of the same class: an integer-indexed array never matches one
        // indexed by a scalar set.
        if (sizeA.is(INT) && sizeB.is(INT)) {
            if (!sameBounds(sizeA, sizeB)) return false;
        } else if (sizeA.is(SCALAR) && sizeB.is(SCALAR)) {
            if (!isSameScalarType(sizeA, sizeB)) return false;
        } else {
            return false;
        }
        return areTypesEquivalent(a.getSub(), b.getSub());
    }
    if (a.is(SCALAR) && b.is(SCALAR)) return isSameScalarType(a, b);
    if (a.is(DOUBLE) && b.is(DOUBLE)) return true;
    if (a.is(STRING)) return b.is(STRING);
    return false;
}

// The modes differ for a clock value: a DOUBLE accepts it in an assignment but not in an
// initialiser. A clock target accepts a clock either way, in an initialiser through the final
// equivalence test.
bool TypeChecker::canAssign(const type_t& target, const type_t& value, bool initialiser)
{
    if (initialiser) {
        if (target.is(CLOCK) && (value.is(DOUBLE) || value.isIntegral())) return true;
        if (target.is(DOUBLE) && (value.isIntegral() || value.is(DOUBLE))) return true;
    } else if ((target.is(CLOCK) || target.is(DOUBLE)) && (value.isIntegral() || value.is(DOUBLE) || value.is(CLOCK))) {
        return true;
    }
    // Bounds are ignored here, so int[0,9] may go into int[0,5], and bool mixes with int; the
    // equivalence test below would refuse both.
    if (target.isIntegral() && value.isIntegral()) return true;
    return areTypesEquivalent(target, value);
}

bool TypeChecker::areEqualityComparable(const type_t& a, const type_t& b)
{
    return (a.isIntegral() && b.isIntegral()) || (a.is(PROCESSVAR) && b.is(PROCESSVAR)) || areTypesEquivalent(a, b);
}

bool TypeChecker::areBranchesCompatible(const type_t& a, const type_t& b)
{
    return (a.isIntegral() && b.isIntegral()) || areTypesEquivalent(a, b);
}

// Follows the expression down to what it designates: s.a[i] goes from ARRAY to DOT to the
// identifier s, whose type decides. The index i is not examined.
bool TypeChecker::isWritable(const expression_t& root)
{
    // Both branches of an inline if must be writable, so the walk may fork.
    std::vector<expression_t> pending{root};
    // Each entry is a path still to be proven. Leaving the inner loop by break proves one path; a
    // single failing path makes the whole expression unwritable.
    while (!pending.empty()) {
        expression_t e = std::move(pending.back());
        pending.pop_back();
        for (;;) {
            if (e.empty()) return false;
            kind_t k = e.getKind();
            if (isAssignmentKind(k) || k == PRE_INCREMENT || k == PRE_DECREMENT)
                break;  // yields the location it changes
            if (k == IDENTIFIER) {
                if (!e.getType().isNonConstant()) return false;
                break;
            }
            if (k == ARRAY) {
                e = e[0];
            } else if (k == DOT) {
                if (typeOf(e[0]).is(PROCESS)) return false;  // a member of a process
                e = e[0];
            } else if (k == INLINE_IF) {
                // Stricter than areBranchesCompatible: an int and a bool branch may share a value,
                // but not a location to write.
                if (!areTypesEquivalent(typeOf(e[1]), typeOf(e[2]))) return false;
                pending.push_back(e[2]);
                e = e[1];
            } else if (k == COMMA) {
                // A comma yields its right operand, so the left one need not be writable.
                e = e[1];
            } else {
                return false;  // post-increments, calls, literals, operators
            }
        }
    }
    return true;
}

bool TypeChecker::isArgumentCompatible(const type_t& parameterType, const expression_t& argument)
{
    bool ref = parameterType.is(REF);
    bool constant = parameterType.isConstant();
    bool writable = isWritable(argument);
    if (ref && !constant && !writable) return false;  // a non-constant reference needs a variable
    type_t argumentType = typeOf(argument);
    // Decided before the equivalence test, which would demand equal classes. A broadcast parameter
    // takes plain and broadcast channels, a plain one only plain.
    if (parameterType.is(CHANNEL) && argumentType.is(CHANNEL)) {
        switch (channelClass(parameterType)) {
        case channel_class_t::urgent: return true;
        case channel_class_t::broadcast: return channelClass(argumentType) != channel_class_t::urgent;
        case channel_class_t::plain: return channelClass(argumentType) == channel_class_t::plain;
        }
    }
    // A variable bound by reference needs an equivalent type: an int[0,9] variable is refused for
    // a reference to int[0,5], though it passes by value. An unwritable argument to a constant
    // reference is judged as a value below.
    if (ref && writable) return areTypesEquivalent(argumentType, parameterType);
    return canAssign(parameterType, argumentType, false);
}

bool TypeChecker::checkArgument(const type_t& parameterType, const expression_t& argument)
{
    if (isArgumentCompatible(parameterType, argument)) return true;
    handleError(argument, msg::Incompatible_argument);
    return false;
}

}  // namespace QORL
