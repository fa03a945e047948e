// An external library opened for an import declaration of a model.
//
// The object is one pointer wide: it owns a heap cell holding the dynamic loader's handle, so
// moving it moves the pointer and the handle stays where it is. The document owns every
// library it opened and closes them when it is destroyed; a moved-from library owns nothing.
#pragma once

#include <memory>

namespace QORL {

class SharedLibrary
{
public:
    /// Opens the library at path (RTLD_NOW); when that fails and the path does not end in
    /// ".so", tries once more with ".so" appended. Throws std::runtime_error with the dynamic
    /// loader's text when the library cannot be opened.
    explicit SharedLibrary(const char* path);
    /// Owns nothing (as a moved-from library does).
    SharedLibrary() noexcept = default;
    SharedLibrary(SharedLibrary&&) noexcept = default;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    /// Closes the handle, if there is one.
    ~SharedLibrary();

    /// The address of the named symbol; std::runtime_error with the dynamic loader's text when
    /// it is not found.
    void* lookup(const char* name) const;

    bool isOpen() const noexcept { return cell && *cell != nullptr; }

private:
    void close() noexcept;

    std::unique_ptr<void*> cell;
};

}  // namespace QORL
