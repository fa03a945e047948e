// The compiler's start-up flags: read once, before main, by whether their environment
// variable exists (its value is never read). Every Compiler copies them when it is made, so a
// test can change one compiler's copy without touching the environment.
#pragma once

struct CompileFlags
{
    // TOLMAR_DEBUG_VM: print the symbol tree, the variables and the byte code after compiling.
    bool debug = false;
    // TOLMAR_COMPILE_ONLY: write the compile-only dump of the first compilation and exit.
    bool compileOnly = false;
    // TOLMAR_FORCE_FULL_PRIORITY_ORDER: channel priorities on one line, forming a total order.
    bool fullPriorityOrder = false;
};

// The flags as the environment had them when the process started.
const CompileFlags& startupCompileFlags();
