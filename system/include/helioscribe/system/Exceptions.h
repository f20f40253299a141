#pragma once
// The one exception family of the system library. Every failure the library
// reports by exception is one of these; each has a fixed what() text (except
// Utf8Exception, which carries one of the converters' static texts) and the
// Win32 error code of the failed call, or 0 where no system call failed.
// Thrown by value, caught by reference.

#include <cstdint>
#include <exception>

namespace helioscribe::system {

// Base of the family; never thrown by itself.
class Exception : public std::exception {
public:
    explicit Exception(uint32_t code = 0) noexcept : code(code) {}
    uint32_t code;
};

// A file, directory, mapping or handle operation failed.
class IoException : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override { return "system : I/O exception"; }
};

// Misuse of a scoped lock: locking one that holds its mutex, unlocking one that does not.
class LockException : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override { return "system : lock exception"; }
};

// Malformed text met by the UTF converters; the message is a static text.
class Utf8Exception : public Exception {
public:
    explicit Utf8Exception(const char* message, uint32_t code = 87) noexcept
        : Exception(code), message(message) {}
    const char* what() const noexcept override { return message; }
    const char* message;
};

// A mutex's semaphore could not be created.
class MutexException : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override { return "system : mutex exception"; }
};

// A thread could not be started, or its priority set or read.
class ThreadException : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override { return "system : thread exception"; }
};

// An interruptible wait was interrupted.
class InterruptException : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override { return "system : interrupt exception"; }
};

// A condition-variable wait could not create the thread's wait event.
class ConditionVariableException : public Exception {
public:
    using Exception::Exception;
    const char* what() const noexcept override { return "system : condition variable exception"; }
};

} // namespace helioscribe::system
