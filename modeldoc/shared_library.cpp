// Opening, looking into and closing external libraries through the dynamic loader.
#include "modeldoc/shared_library.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace QORL {

namespace {

/// The dynamic loader's text for the last failure (it always sets one after a failure).
std::string loaderError(const std::string& fallback)
{
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

}  // namespace

SharedLibrary::SharedLibrary(const char* path) : cell(std::make_unique<void*>(nullptr))
{
    *cell = dlopen(path, RTLD_NOW);
    if (*cell != nullptr) return;
    std::string failure = loaderError(std::string(path) + ": cannot open shared object file");
    if (std::filesystem::path(path).extension() == ".so") throw std::runtime_error(failure);
    std::string withSuffix = std::string(path) + ".so";
    *cell = dlopen(withSuffix.c_str(), RTLD_NOW);
    if (*cell == nullptr) throw std::runtime_error(loaderError(withSuffix + ": cannot open shared object file"));
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        cell = std::move(other.cell);
    }
    return *this;
}

SharedLibrary::~SharedLibrary()
{
    close();
}

void SharedLibrary::close() noexcept
{
    if (cell && *cell != nullptr) dlclose(*cell);
    cell.reset();
}

void* SharedLibrary::lookup(const char* name) const
{
    if (!isOpen()) throw std::logic_error("Lookup in a library that is not open");
    dlerror();  // clear an older failure so that the text below is this lookup's
    void* address = dlsym(*cell, name);
    if (address == nullptr) throw std::runtime_error(loaderError(std::string("undefined symbol: ") + name));
    return address;
}

}  // namespace QORL
