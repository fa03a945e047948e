// What every fuzz target shares: the registry of targets, the finding that ends a run, and the
// guard that lets through only the exceptions an entry point is allowed to throw.
//
// A target is a function over arbitrary bytes that drives one entry point a client reaches.
// The same target sources are linked into a libFuzzer executable (one target each, built with
// clang when TOLMAR_FUZZ is on) and into the replay test, which runs every saved input of
// tests/fuzz/<name>/ under the normal compiler and the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzz {

/// A fault a target found in what the entry point did: an exception it may not throw, or a
/// result outside its contract. The libFuzzer driver aborts on it; the replay test fails.
class Finding : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using target_function_t = void (*)(const std::uint8_t* data, std::size_t size);

struct Target
{
    const char* name;  ///< also the folder of its inputs under tests/fuzz/
    target_function_t run;
};

/// Every target linked into this executable, in the order of their registration.
const std::vector<Target>& targets();

/// Registers a target during static initialisation: `const fuzz::Registration r{"name", run};`
struct Registration
{
    Registration(const char* name, target_function_t run);
};

/// The bytes as a zero-terminated text: what the memory entry points read ends at the first NUL.
std::string textOf(const std::uint8_t* data, std::size_t size);

/// The exception's class and message, for a finding's text.
std::string describe(const std::exception_ptr& e);

/// Whether the exception is of one of the allowed classes (or derives from one).
template <typename First, typename... Rest>
bool isOneOf(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const First&) {
        return true;
    } catch (...) {
    }
    if constexpr (sizeof...(Rest) > 0) {
        return isOneOf<Rest...>(e);
    } else {
        return false;
    }
}

/// Calls the entry point; an exception of an allowed class counts as a normal end (false is
/// returned), any other becomes a Finding naming the entry point.
template <typename... Allowed, typename Call>
bool callAllowing(const char* entryPoint, Call&& call)
{
    try {
        call();
        return true;
    } catch (...) {
        std::exception_ptr e = std::current_exception();
        if constexpr (sizeof...(Allowed) > 0) {
            if (isOneOf<Allowed...>(e)) return false;
        }
        throw Finding(std::string(entryPoint) + " let escape " + describe(e));
    }
}

/// Throws a Finding with the text when the condition is false.
void require(bool condition, const std::string& text);

}  // namespace fuzz
