#pragma once
// The exceptions the SDK clients throw when a service reports a failure.
// Each holds one text, copied at construction, that what() returns; the
// clients take it from the service's per-thread error text or use the fixed
// texts their headers list.

#include <exception>
#include <string>

namespace hssdk {

// A file or stream operation of a service failed.
class IoException : public std::exception {
public:
    explicit IoException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The image-format plug-in failed; the text is its format error text.
class ImageIoException : public IoException {
public:
    using IoException::IoException;
};

// An image directory or directory entry could not be built or changed.
class ImageDirectoryException : public std::exception {
public:
    explicit ImageDirectoryException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A curve could not be loaded or saved; the text is the curve service's.
class CurveException : public std::exception {
public:
    explicit CurveException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A client was used while the table it calls through is not bound (the
// plug-in that publishes it was not loaded, or withdrew it); the text names
// the missing table.
class ServiceException : public std::exception {
public:
    explicit ServiceException(const char* name)
        : message_(std::string("sdk : service '") + (name ? name : "") + "' is not bound") {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A scoped lock locked twice or unlocked while not locked.
class LockException : public std::exception {
public:
    const char* what() const noexcept override { return "system : lock exception"; }
};

// The core reported a wait or join of the calling thread as interrupted.
class InterruptException : public std::exception {
public:
    const char* what() const noexcept override { return "system : interrupt exception"; }
};

// The bound table, or ServiceException naming it.
template <typename Table>
const Table& requireService(const Table* table, const char* name) {
    if (!table) throw ServiceException(name);
    return *table;
}

} // namespace hssdk
