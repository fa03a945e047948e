// FFIFunction: a function that a model imports from a shared library, called from byte
// code (ecall) through libffi with the x86-64 System V convention.
//
// Arguments and results travel through model variables. Construction maps the declared
// types to libffi types, allocates every argument slot and array buffer and prepares the
// call interface; a call then only copies values: out of the parameters' variables into the
// slots, the result into the variable the return variable names, and whatever the function
// may have changed through references and arrays back into the variables.
//
// Each parameter has three 8-byte slots whose use depends on its kind:
//   by value (int, bool, double, clock, range, record): slot 0 holds the value (a record
//     stands for a 64-bit pointer held in two int32 fields); libffi reads slot 0;
//   REF to a non-array: slot 0 the referenced kind, slot 1 the pointer passed, slot 2 the
//     staged value; libffi reads slot 1;
//   ARRAY (a reference to an array): slot 0 the element count, slot 1 the element kind,
//     slot 2 the element buffer; libffi reads slot 2.
#pragma once

#include "modeldoc/kind.h"
#include "modeldoc/position.h"
#include "modeldoc/type.h"

#include <ffi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class EvaluationContext;
class ProgramCompiler;
class System;
class Variable;

class FFIFunction
{
public:
    // raw comes first so that a value-initialised slot is zero in all its bytes.
    union Slot
    {
        uint64_t raw;
        int32_t int32;
        int32_t pair[2];
        int64_t int64;
        double real;
        void* pointer;
    };

    struct Parameter
    {
        int32_t kind = 0;
        // Zero until used: the slot of a by-value string or channel is passed as it is.
        Slot slots[3] = {};
        // The variable the compiled call stores the argument in; set by the model compiler.
        Variable* variable = nullptr;
    };

    void* symbol;
    ffi_cif cif;
    // The interface's return type points at this copy.
    ffi_type returnType;
    std::vector<ffi_type*> argumentTypes;
    // Where libffi reads each argument: a slot of the parameter.
    std::vector<void*> argumentValues;
    uint64_t parameterCount;
    // Set by the model compiler; at call time its value is the index of the variable that
    // receives the result.
    std::shared_ptr<Variable> returnVariable;
    std::vector<Parameter> parameters;

    // type is an EXTERNAL_FUNCTION type (the return type, then one child per parameter),
    // symbol the function's address; array bounds are evaluated through the compiler.
    // CompileError for types that cannot cross the call.
    FFIFunction(const QORL::type_t& type, void* symbol, ProgramCompiler& compiler);
    FFIFunction(const FFIFunction&) = delete;
    FFIFunction& operator=(const FFIFunction&) = delete;
    virtual ~FFIFunction();

    // The libffi type of a model type; CompileError at the type for what cannot cross.
    static ffi_type* ffiType(const QORL::type_t& type);

    // Calls the function with the arguments the parameters' variables hold. where is the
    // position of the ecall instruction, given to the variables and to range errors.
    void call(EvaluationContext& context, const System& system, const QORL::position_t* where);

private:
    // The element buffers of the array parameters.
    std::vector<std::unique_ptr<std::byte[]>> buffers;
    // The variables referenced by REF parameters during a call, by parameter.
    std::vector<Variable*> referenced;

    void copyArrayIn(const Parameter& parameter, EvaluationContext& context, const System& system,
                     const QORL::position_t* where);
    void copyArrayOut(const Parameter& parameter, EvaluationContext& context, const System& system,
                      const QORL::position_t* where);
};
