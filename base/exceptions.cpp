// The engine's exception family; see exceptions.h.
#include "base/exceptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// strdup that passes null through; the result is null when the C allocator fails.
char* duplicate(const char* text) noexcept
{
    return text != nullptr ? strdup(text) : nullptr;
}

}  // namespace

void TolmarException::formatMessage(const char* format, va_list args) noexcept
{
    if (format == nullptr) {
        message[0] = '\0';
        return;
    }
    // A result longer than the buffer is cut and still terminated, so 300 characters leave the
    // first 255. Only a negative return, an encoding error, discards the text.
    if (std::vsnprintf(message, messageSize, format, args) < 0) {
        message[0] = '\0';
    }
}

void TolmarException::copyMessage(const char* text) noexcept
{
    if (text == nullptr) {
        message[0] = '\0';
        return;
    }
    std::strncpy(message, text, messageSize - 1);
    // strncpy writes no terminator when text has 255 characters or more, so the last byte is set
    // here.
    message[messageSize - 1] = '\0';
}

RuntimeException::RuntimeException(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    formatMessage(format, args);
    va_end(args);
}

InvalidOptionsException::InvalidOptionsException(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    formatMessage(format, args);
    va_end(args);
}

InterruptedException::InterruptedException(const char* format, ...) noexcept
{
    va_list args;
    va_start(args, format);
    formatMessage(format, args);
    va_end(args);
}

// In the initialisers the inner state and name are the parameters, not the members. The message
// goes through copyMessage, so a percent sign in it stays literal.
SuccessorException::SuccessorException(const char* state, const char* name, const char* message) noexcept
    : state(duplicate(state)), name(duplicate(name))
{
    copyMessage(message);
}

SuccessorException::SuccessorException(const SuccessorException& other) noexcept
    : RuntimeException(other), state(duplicate(other.state)), name(duplicate(other.name))
{
}

// The base part is copied, as its message is an array inside the object. The two pointers are
// taken over and nulled in other, whose destructor then frees nothing.
SuccessorException::SuccessorException(SuccessorException&& other) noexcept
    : RuntimeException(other), state(std::exchange(other.state, nullptr)), name(std::exchange(other.name, nullptr))
{
}

SuccessorException& SuccessorException::operator=(const SuccessorException& other) noexcept
{
    // Without this test, self-assignment would free both texts and then duplicate the freed
    // memory.
    if (this != &other) {
        RuntimeException::operator=(other);
        release();
        state = duplicate(other.state);
        name = duplicate(other.name);
    }
    return *this;
}

SuccessorException& SuccessorException::operator=(SuccessorException&& other) noexcept
{
    if (this != &other) {
        RuntimeException::operator=(other);
        release();
        state = std::exchange(other.state, nullptr);
        name = std::exchange(other.name, nullptr);
    }
    return *this;
}

SuccessorException::~SuccessorException()
{
    release();
}

void SuccessorException::release() noexcept
{
    std::free(state);
    std::free(name);
    // Nulling keeps a second release harmless, since free accepts null.
    state = nullptr;
    name = nullptr;
}
