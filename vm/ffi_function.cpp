// External library functions: preparing the libffi call interface from the declared types,
// and the copies of one call (arguments in, result and references back).
//
// Element buffers are plain bytes in the platform's layout (int32 4 bytes, double 8, bool
// 1, a record two int32); they are read and written with memcpy.
#include "vm/ffi_function.h"

#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/internal/run_errors.h"
#include "vm/internal/variable_lookup.h"
#include "vm/program_compiler.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Calls a native function through libffi with arguments taken from model variables. The
// constructor does the work that depends on types alone: it picks an ffi_type for each parameter,
// lays out its slots, allocates array buffers and points argumentValues at the slots. Each call
// then refills those slots, invokes the symbol, stores the result and copies references and arrays
// back. Every parameter's variable, and returnVariable for a function with a result, must be set
// before call runs. Slots and buffers belong to the object, so two calls on one object must not
// overlap.
const char* const arrayByValue = "Array must be sent as reference";
const char* const typeNotSupported = "Passing to external function of this type is not supported";
const char* const recordNotPointer = "Records are currently used for external pointers - thus must have one "
                                     "integer-field for 32 bit platform, two for a 64 bit platform.";
const char* const referenceReturn = "Return of reference-type from external function is not supported";
const char* const arrayTypeNotSupported = "Array type not supported for FFI";
const char* const prepareFailed = "Failed to prepare the external function";
const char* const returnTypeNotSupported = "Return type from external function is not supported";

// Loops because labels and constants may wrap each other in either order and to any depth.
QORL::type_t stripLabelAndConstant(QORL::type_t type)
{
    while (type.getKind() == QORL::LABEL || type.getKind() == QORL::CONSTANT) {
        type = type[0];
    }
    return type;
}

// Bytes per array element of the kind; 0 for kinds that cannot be passed in an array.
size_t elementSize(int32_t kind)
{
    switch (kind) {
    case QORL::CLOCK:
    case QORL::DOUBLE:
    case QORL::STRUCT: return 8;
    case QORL::INT:
    case QORL::RANGE: return 4;
    case QORL::BOOL: return 1;
    default: return 0;
    }
}

bool isDoubleKind(int32_t kind)
{
    return kind == QORL::CLOCK || kind == QORL::DOUBLE;
}

// Callers compute indices in 64 bits, but the lookup takes an int32, so the index must fit one.
Variable& variableRef(const System& system, int64_t index)
{
    return *vm_internal::variableEntry(system, static_cast<int32_t>(index));
}

// A refused write is an error of the call, as it is of the store instructions.
void store(Variable& variable, EvaluationContext& context, int32_t value, const QORL::position_t* where)
{
    // `where` may be null; the error then carries the unknown position.
    if (!variable.setValue(context, value)) [[unlikely]] {
        throw CannotEvaluateExpression(vm_internal::assignmentOutOfRange(value, variable),
                                       where != nullptr ? *where : QORL::position_t::unknown());
    }
}

// Clocks in a constant array are still written back.
bool writable(const Variable& variable)
{
    return !variable.isConstant() || variable.getKind() == VariableKind::Clock;
}

// offset counts bytes, not elements. Copying with memcpy avoids the alignment and aliasing rules
// that a cast of the byte pointer would have to meet.
template <typename T>
T loadElement(const std::byte* buffer, size_t offset)
{
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

template <typename T>
void storeElement(std::byte* buffer, size_t offset, T value)
{
    std::memcpy(buffer + offset, &value, sizeof value);
}

// What ffi_call writes the result into: a whole register for integral results.
union ResultArea
{
    ffi_arg integer;
    double real;
    void* pointer;
};

// Only records of exactly two fields can stand for a 64-bit pointer. Records with fewer
// fields are refused too (there is no second half to fill); of longer records only those
// whose first two fields are ranges (ints) are refused.
void checkRecord(const QORL::type_t& record)
{
    const uint32_t fields = record.getSize();
    if (fields == 2) {
        return;
    }
    // The size is tested first, so that record[0] and record[1] are read only when both exist.
    if (fields < 2 || (record[0].getKind() == QORL::RANGE && record[1].getKind() == QORL::RANGE)) {
        throw CompileError(recordNotPointer, record.getPosition());
    }
}

}  // namespace

// Maps a declared type to libffi's type, throwing CompileError for one that cannot be passed. The
// address returned matters: call compares it with &ffi_type_pointer to tell pointer arguments from
// plain values.
ffi_type* FFIFunction::ffiType(const QORL::type_t& type)
{
    switch (type.getKind()) {
    case QORL::CONSTANT:
    case QORL::LABEL: return ffiType(type[0]);
    case QORL::VOID_TYPE: return &ffi_type_void;
    case QORL::CLOCK:
    case QORL::DOUBLE: return &ffi_type_double;
    case QORL::INT:
    case QORL::RANGE: return &ffi_type_sint32;
    case QORL::BOOL: return &ffi_type_uint8;
    // As this is not the pointer type, a reference to a channel passes the check under REF. As a
    // result type it is refused by call.
    case QORL::STRING:
    case QORL::CHANNEL:
    case QORL::BROADCAST: return &ffi_type_sint8;
    case QORL::STRUCT: checkRecord(type); return &ffi_type_pointer;
    case QORL::REF: {
        const QORL::type_t referenced = type[0];
        // Has to come before the recursive call, which throws for an array because it would take
        // it as passed by value.
        if (stripLabelAndConstant(referenced).getKind() == QORL::ARRAY || referenced.is(QORL::STRING)) {
            return &ffi_type_pointer;
        }
        // A record already stands for a pointer; a pointer to it is not supported.
        if (ffiType(referenced) == &ffi_type_pointer) {
            throw CompileError(typeNotSupported, type.getPosition());
        }
        return &ffi_type_pointer;
    }
    case QORL::ARRAY: throw CompileError(arrayByValue, type.getPosition());
    default: throw CompileError(typeNotSupported, type.getPosition());
    }
}

// type[0] is the result and type[1] onwards are the parameters, hence the size minus one. The
// vectors get their full length here and must keep it: argumentValues points into parameters, and
// cif will point to returnType and argumentTypes.
FFIFunction::FFIFunction(const QORL::type_t& type, void* symbol, ProgramCompiler& compiler)
    : symbol(symbol),
      cif{},
      returnType(*ffiType(type[0])),
      argumentTypes(type.getSize() - 1),
      argumentValues(type.getSize() - 1),
      parameterCount(type.getSize() - 1),
      parameters(type.getSize() - 1),
      referenced(type.getSize() - 1, nullptr)
{
    const QORL::position_t& at = type.getPosition();
    // ffiType accepts a reference and gives a pointer, so a returned reference has to be refused
    // separately.
    if (type[0].getKind() == QORL::REF) {
        throw CompileError(referenceReturn, at);
    }
    for (uint32_t i = 0; i < parameterCount; ++i) {
        const QORL::type_t declared = type[i + 1];
        Parameter& parameter = parameters[i];
        argumentTypes[i] = ffiType(declared);
        // By value: slot 0 holds the value itself. A record comes this way too, its two ints
        // filling the slot as one 64-bit pointer.
        if (declared.getKind() != QORL::REF) {
            parameter.kind = stripLabelAndConstant(declared).getKind();
            argumentValues[i] = &parameter.slots[0];
            continue;
        }
        const QORL::type_t referenced = stripLabelAndConstant(declared[0]);
        // Reference to a single value: slot 0 keeps the referenced kind, slot 1 the pointer that
        // is passed, and slot 2 the copy it points to for numbers and bools.
        if (referenced.getKind() != QORL::ARRAY) {
            parameter.kind = QORL::REF;
            parameter.slots[0].int32 = referenced.getKind();
            argumentValues[i] = &parameter.slots[1];
            continue;
        }
        const int32_t elementKind = stripLabelAndConstant(referenced[0]).getKind();
        const size_t size = elementSize(elementKind);
        const auto [lower, upper] = referenced.getArraySize().getRange();
        if (size == 0 || lower.empty() || upper.empty()) {
            throw CompileError(arrayTypeNotSupported, at);
        }
        // Both bounds are inclusive: 0 to 9 gives 10 elements, and 3 to 1 gives -1, raised to 0.
        // The subtraction is done in 64 bits because the span of two ints can exceed an int.
        const int64_t count =
            std::max<int64_t>(0, int64_t{compiler.evaluate(upper)} - int64_t{compiler.evaluate(lower)} + 1);
        // `buffers` owns the bytes and slot 2 only borrows them. Growing the vector moves the
        // owners, not the bytes, so earlier pointers stay valid.
        buffers.push_back(std::make_unique<std::byte[]>(static_cast<size_t>(count) * size));
        // Array: slot 0 is the element count, slot 1 the element kind, slot 2 the buffer pointer
        // that is passed. copyArrayIn and copyArrayOut rely on this layout.
        parameter.kind = QORL::ARRAY;
        parameter.slots[0].int64 = count;
        parameter.slots[1].int32 = elementKind;
        parameter.slots[2].pointer = buffers.back().get();
        argumentValues[i] = &parameter.slots[2];
    }
    // Runs after the loop because it reads all argument types. libffi keeps the pointers to them
    // and to returnType, which is why both are members.
    if (ffi_prep_cif(&cif, FFI_UNIX64, static_cast<unsigned>(parameterCount), &returnType, argumentTypes.data()) !=
        FFI_OK) {
        throw CompileError(prepareFailed, at);
    }
}

FFIFunction::~FFIFunction() = default;

// Works on copies: the function sees slots and buffers, and model variables change only in steps 4
// and 5. An exception there comes after the function has run, and the variables already stored
// keep their new values.
void FFIFunction::call(EvaluationContext& context, const System& system, const QORL::position_t* where)
{
    // 1. Arguments out of the parameters' variables.
    for (uint64_t i = 0; i < parameterCount; ++i) {
        Parameter& parameter = parameters[i];
        Variable& variable = *parameter.variable;
        if (argumentTypes[i] != &ffi_type_pointer) {
            if (isDoubleKind(parameter.kind)) {
                parameter.slots[0].real = variable.getDoubleValue(context, where);
            } else if (parameter.kind == QORL::INT || parameter.kind == QORL::BOOL || parameter.kind == QORL::RANGE) {
                // A bool is written as an int32 although libffi reads one byte of it; on this
                // little-endian platform that is the low byte, which holds 0 or 1.
                parameter.slots[0].int32 = variable.getValue(context);
            }
            continue;
        }
        switch (parameter.kind) {
        case QORL::STRUCT:
            // The record's fields are the two variables ending with the parameter's.
            parameter.slots[0].pair[0] = variableRef(system, int64_t{variable.index} - 1).getValue(context);
            // With the parameter's variable at index 7, the fields are variables 6 and 7. Variable
            // 6 becomes the low half of the pointer, matching the order in which step 4 splits a
            // returned one.
            parameter.slots[0].pair[1] = variable.getValue(context);
            break;
        case QORL::ARRAY: copyArrayIn(parameter, context, system, where); break;
        default: {
            // The parameter's variable holds the index of the referenced variable.
            Variable& target = variableRef(system, variable.getValue(context));
            // The kind stored by the constructor; parameter.kind says only REF here.
            const int32_t kind = parameter.slots[0].int32;
            if (kind == QORL::STRING) {
                const auto text = static_cast<size_t>(target.getValue(context));
                assert(text < system.layout().strings.size() &&
                       "a string value is a position in System::Layout::strings");
                // The const_cast is needed because the slot holds a non-const pointer. No
                // characters are copied, and step 5 writes nothing back for strings and channels.
                parameter.slots[1].pointer = const_cast<char*>(system.layout().strings[text].c_str());
            } else if (kind == QORL::CHANNEL || kind == QORL::BROADCAST) {
                parameter.slots[1].pointer =
                    const_cast<char*>(system.channelOfCode(target.getValue(context)).name.c_str());
            } else {
                // Remembered for step 5, which writes to this very variable without looking up the
                // index again. For strings and channels the entry stays null.
                referenced[i] = &target;
                if (isDoubleKind(kind)) {
                    parameter.slots[2].real = target.getDoubleValue(context, where);
                } else {
                    parameter.slots[2].int32 = target.getValue(context);
                }
                // Two levels: argumentValues[i] points to slot 1, as libffi wants the address of
                // each argument, and slot 1 points to the copy in slot 2.
                parameter.slots[1].pointer = &parameter.slots[2];
            }
            break;
        }
        }
    }

    // 2. Only results that fit a variable; checked before the call has any effect.
    const bool returnsValue = returnType.type != FFI_TYPE_VOID;
    // Compares type codes and not addresses, because returnType is a copy of libffi's object.
    if (returnsValue && returnType.type != FFI_TYPE_SINT32 && returnType.type != FFI_TYPE_UINT8 &&
        returnType.type != FFI_TYPE_DOUBLE && returnType.type != FFI_TYPE_POINTER) {
        throw CompileError(returnTypeNotSupported, returnVariable->position);
    }

    // 3. The call.
    ResultArea result{};
    ffi_call(&cif, FFI_FN(symbol), &result, argumentValues.data());

    // 4. The result.
    if (returnsValue) {
        // Yields the index of the variable that receives the result, evaluated after the function
        // has returned.
        const int64_t target = returnVariable->evaluate(context);
        switch (returnType.type) {
        case FFI_TYPE_DOUBLE: {
            Variable& variable = variableRef(system, target);
            // The checked integer store comes first, so a result the variable refuses throws
            // before the double is set.
            store(variable, context, double2Int(result.real), where);
            variable.setDoubleValue(context, where, result.real);
            break;
        }
        case FFI_TYPE_POINTER: {
            const auto address = reinterpret_cast<uint64_t>(result.pointer);
            // The low half goes to the target and the high half to the variable after it: address
            // 0x0000000500000007 is stored as 7, then 5.
            store(variableRef(system, target), context, static_cast<int32_t>(address), where);
            store(variableRef(system, target + 1), context, static_cast<int32_t>(address >> 32), where);
            break;
        }
        // Ints and bools arrive widened to a full register; the low 32 bits give the value back,
        // negative ones included.
        default: store(variableRef(system, target), context, static_cast<int32_t>(result.integer), where); break;
        }
    }

    // 5. What the function may have changed through references and arrays.
    for (uint64_t i = 0; i < parameterCount; ++i) {
        // Each parameter has its own copy, written back in parameter order. If two references name
        // one variable, the later one wins, and a reference to the result's target overwrites the
        // result.
        Parameter& parameter = parameters[i];
        // Plain values and records were passed by value, so nothing the function did to them comes
        // back.
        if (argumentTypes[i] != &ffi_type_pointer || parameter.kind == QORL::STRUCT ||
            parameter.variable->isConstant()) {
            continue;
        }
        if (parameter.kind == QORL::ARRAY) {
            copyArrayOut(parameter, context, system, where);
            continue;
        }
        const int32_t kind = parameter.slots[0].int32;
        // Must be skipped: their entry in `referenced` is null.
        if (kind == QORL::STRING || kind == QORL::CHANNEL || kind == QORL::BROADCAST) {
            continue;
        }
        if (isDoubleKind(kind)) {
            referenced[i]->setDoubleValue(context, where, parameter.slots[2].real);
        } else {
            store(*referenced[i], context, parameter.slots[2].int32, where);
        }
    }
}

// The parameter's variable holds the index of the array's first element variable. A record element
// takes two consecutive variables, any other kind one. The buffer was sized by the constructor for
// exactly `count` elements.
void FFIFunction::copyArrayIn(const Parameter& parameter, EvaluationContext& context, const System& system,
                              const QORL::position_t* where)
{
    const int64_t first = parameter.variable->getValue(context);
    const int64_t count = parameter.slots[0].int64;
    const int32_t kind = parameter.slots[1].int32;
    auto* buffer = static_cast<std::byte*>(parameter.slots[2].pointer);
    for (int64_t k = 0; k < count; ++k) {
        const auto offset = static_cast<size_t>(k);
        switch (kind) {
        case QORL::CLOCK:
        case QORL::DOUBLE:
            storeElement(buffer, 8 * offset, variableRef(system, first + k).getDoubleValue(context, where));
            break;
        case QORL::BOOL:
            // Any nonzero value becomes the byte 1.
            storeElement(buffer, offset, uint8_t{variableRef(system, first + k).getValue(context) != 0});
            break;
        case QORL::STRUCT:
            // With first = 20 and k = 3, variables 26 and 27 go to bytes 24 and 28.
            storeElement(buffer, 8 * offset, variableRef(system, first + 2 * k).getValue(context));
            storeElement(buffer, 8 * offset + 4, variableRef(system, first + 2 * k + 1).getValue(context));
            break;
        default: storeElement(buffer, 4 * offset, variableRef(system, first + k).getValue(context)); break;
        }
    }
}

// The reverse of copyArrayIn, with the same offsets. Every element is stored, changed or not; if
// one is refused, the exception leaves the elements before it already updated.
void FFIFunction::copyArrayOut(const Parameter& parameter, EvaluationContext& context, const System& system,
                               const QORL::position_t* where)
{
    const int64_t first = parameter.variable->getValue(context);
    const int64_t count = parameter.slots[0].int64;
    const int32_t kind = parameter.slots[1].int32;
    const auto* buffer = static_cast<const std::byte*>(parameter.slots[2].pointer);
    for (int64_t k = 0; k < count; ++k) {
        const auto offset = static_cast<size_t>(k);
        if (kind == QORL::STRUCT) {
            // Element k is the pair of variables first + 2k, first + 2k + 1.
            Variable& low = variableRef(system, first + 2 * k);
            Variable& high = variableRef(system, first + 2 * k + 1);
            // Both halves are tested before either is stored, so a record is never written by half
            // because one field is constant.
            if (!writable(low) || !writable(high)) {
                return;
            }
            store(low, context, loadElement<int32_t>(buffer, 8 * offset), where);
            store(high, context, loadElement<int32_t>(buffer, 8 * offset + 4), where);
            continue;
        }
        Variable& element = variableRef(system, first + k);
        // A constant element ends the copy: the rest of a constant array is constant too.
        if (!writable(element)) {
            return;
        }
        switch (kind) {
        case QORL::CLOCK:
        case QORL::DOUBLE: element.setDoubleValue(context, where, loadElement<double>(buffer, 8 * offset)); break;
        case QORL::BOOL: store(element, context, loadElement<uint8_t>(buffer, offset), where); break;
        default: store(element, context, loadElement<int32_t>(buffer, 4 * offset), where); break;
        }
    }
}
