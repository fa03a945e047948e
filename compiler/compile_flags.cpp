// The start-up flags, read during static initialisation.
#include "compiler/compile_flags.h"

#include <cstdlib>

namespace {

const CompileFlags flagsAtStartup{
    std::getenv("TOLMAR_DEBUG_VM") != nullptr,
    std::getenv("TOLMAR_COMPILE_ONLY") != nullptr,
    std::getenv("TOLMAR_FORCE_FULL_PRIORITY_ORDER") != nullptr,
};

}  // namespace

const CompileFlags& startupCompileFlags()
{
    return flagsAtStartup;
}
