// The target registry and the helpers of fuzz_target.h.
#include "fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include <cxxabi.h>

namespace fuzz {

namespace {

std::vector<Target>& registry()
{
    // Built on first use, so a Registration in another source file can add to it during static
    // initialisation, whatever order the files are initialised in.
    static std::vector<Target> all;
    return all;
}

}  // namespace

const std::vector<Target>& targets()
{
    return registry();
}

Registration::Registration(const char* name, target_function_t run)
{
    registry().push_back({name, run});
}

std::string textOf(const std::uint8_t* data, std::size_t size)
{
    // memchr needs a valid pointer even for zero bytes, so an empty input skips it. The bytes a,
    // b, 0, c give length 2.
    const void* nul = size == 0 ? nullptr : std::memchr(data, 0, size);
    const std::size_t length =
        nul == nullptr ? size : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data);
    return std::string(reinterpret_cast<const char*>(data), length);
}

std::string describe(const std::exception_ptr& e)
{
    // The class name comes from the exception being handled, not from e, so call this inside the
    // handler that caught e, as callAllowing does.
    const std::type_info* type = abi::__cxa_current_exception_type();
    std::string name = "an exception of unknown type";
    if (type != nullptr) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        name = status == 0 && demangled != nullptr ? demangled : type->name();
        // The buffer comes from malloc and name already holds a copy; free accepts null.
        std::free(demangled);
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& known) {
        return name + " (\"" + known.what() + "\")";
    } catch (...) {
    }
    return name;
}

void require(bool condition, const std::string& text)
{
    if (!condition) throw Finding(text);
}

}  // namespace fuzz
