// The engine's own exception family, rooted in TolmarException. Every exception
// carries a fixed 256-byte message filled once at construction, so throwing one
// allocates nothing (SuccessorException alone also owns two C-allocated texts).
#pragma once

#include <cstdarg>
#include <exception>

#define TOLMAR_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

class TolmarException : public std::exception
{
public:
    static constexpr int messageSize = 256;  // bytes, terminating NUL included

    ~TolmarException() override = default;

    // The message; valid as long as the exception lives.
    const char* what() const noexcept final { return message; }

protected:
    TolmarException() noexcept { message[0] = '\0'; }

    // printf-style formatting into the message; longer results are cut to 255 characters.
    void formatMessage(const char* format, va_list args) noexcept;
    // Copies text as it is (no formatting); longer texts are cut to 255 characters.
    void copyMessage(const char* text) noexcept;

private:
    char message[messageSize];
};

// Failed preconditions and unsupported requests of the engines.
class RuntimeException : public TolmarException
{
public:
    explicit RuntimeException(const char* format, ...) noexcept TOLMAR_PRINTF_FORMAT(2, 3);

protected:
    RuntimeException() noexcept = default;
};

// An option string or option value that the engine cannot accept.
class InvalidOptionsException : public TolmarException
{
public:
    explicit InvalidOptionsException(const char* format, ...) noexcept TOLMAR_PRINTF_FORMAT(2, 3);
};

// A running job stopped at the client's request; the request loop catches this one
// by its own type.
class InterruptedException : public TolmarException
{
public:
    explicit InterruptedException(const char* format, ...) noexcept TOLMAR_PRINTF_FORMAT(2, 3);
};

// The successor computation gave up (for instance when its count of edge
// combinations overflows). Owns C-allocated copies of the state text and the name
// text; either copy is null when the C allocator failed. Copies of the exception
// duplicate both texts, so every object frees only its own.
class SuccessorException : public RuntimeException
{
public:
    // message is stored as given, without formatting.
    SuccessorException(const char* state, const char* name, const char* message) noexcept;
    SuccessorException(const SuccessorException& other) noexcept;
    SuccessorException(SuccessorException&& other) noexcept;
    SuccessorException& operator=(const SuccessorException& other) noexcept;
    SuccessorException& operator=(SuccessorException&& other) noexcept;
    ~SuccessorException() override;

    const char* getState() const noexcept { return state; }
    const char* getName() const noexcept { return name; }

private:
    void release() noexcept;

    char* state;
    char* name;
};
