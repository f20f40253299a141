#pragma once
// The abstract curve y = f(x) on doubles, the shared value record behind
// every concrete curve, the factories that build curves from the numbers of
// a curve-file block, their process-wide registry by type word, and the one
// exception of the curve code.
//
// Sharing: copies of a curve share one value record and see each other's
// changes (there is no copy-on-write); the record's count is plain, so a
// curve and all its copies belong to one thread at a time. Curves that
// nobody changes may be evaluated on several threads at once.
//
// Registry: filled during library initialisation (one thread) and only read
// afterwards, so it takes no lock.

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace helioscribe::curve {

// Every failure of the curve code; the text names the fault.
class CurveException : public std::exception {
public:
    explicit CurveException(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class Curve {
public:
    virtual ~Curve() = default;

    virtual double evaluate(double x) const = 0;
    // The static type word: "discrete", "display" or "polynomial".
    virtual const char* getTypeName() const = 0;
    // Writes the curve as one block of a curve file; mode "w" starts the
    // file, "a" appends. Curves that files cannot hold write nothing.
    virtual void save(const char* fileName, const char* curveName, const char* mode) const;

protected:
    Curve() = default;
    Curve(const Curve&) = default;
    Curve& operator=(const Curve&) = default;
};

// Tag of the constructors that make a placeholder without a value record,
// which may only be assigned to or destroyed.
struct NoValues {};
inline constexpr NoValues noValues{};

// The value record {count, values} that copies of one curve share. A new
// record has count 1; a copy adds 1, destruction subtracts 1 and frees the
// record at 0. Memory exhaustion passes as std::bad_alloc.
template <typename T>
class CurveValues {
public:
    CurveValues() : record_(new Record{1, {}}) {}
    explicit CurveValues(std::vector<T> values) : record_(new Record{1, std::move(values)}) {}
    explicit CurveValues(NoValues) : record_(nullptr) {}
    CurveValues(const CurveValues& other) : record_(other.record_) {
        if (record_) ++record_->count;
    }
    CurveValues& operator=(const CurveValues& other) {
        if (record_ == other.record_) return *this;
        drop();
        record_ = other.record_;
        if (record_) ++record_->count;
        return *this;
    }
    ~CurveValues() { drop(); }

    std::vector<T>& values() const { return record_->values; }
    // Curves sharing this record, 0 for a placeholder.
    uint64_t shareCount() const { return record_ ? record_->count : 0; }

private:
    struct Record {
        uint64_t count;
        std::vector<T> values;
    };

    void drop() {
        if (record_ && --record_->count == 0) delete record_;
        record_ = nullptr;
    }

    Record* record_;
};

// Runs a construction step and turns any std::exception it raises (memory
// exhaustion included) into a CurveException with the same text.
template <typename Build>
auto buildCurve(Build build) -> decltype(build()) {
    try {
        return build();
    } catch (const CurveException&) {
        throw;
    } catch (const std::exception& e) {
        throw CurveException(e.what());
    }
}

class CurveFactory;
// Type word -> factory, ordered byte-wise.
using CurveRegistry = std::map<std::string, CurveFactory*>;

// Builds a curve of one kind from the numbers of a curve-file block. The
// factories are static objects of the library and never deleted.
class CurveFactory {
public:
    // A new curve the caller owns; any std::exception comes out as a
    // CurveException with the same text.
    virtual Curve* create(const std::vector<double>& values) = 0;

    // Use count of the registry: the first acquire makes the empty map, the
    // last release destroys it. Every unit that registers or reads acquires
    // at its initialisation and releases at unload.
    static void acquireRegistry();
    static void releaseRegistry();
    // Null before the first acquire.
    static CurveRegistry* getRegistry();
    // False, keeping the old entry, when the name has a factory already.
    static bool registerFactory(CurveRegistry* registry, const std::string& typeName, CurveFactory* factory);
    // Null when the name has none.
    static CurveFactory* findFactory(const CurveRegistry* registry, const std::string& typeName);
    static void unregisterFactory(CurveRegistry* registry, const std::string& typeName);

protected:
    CurveFactory() = default;
    ~CurveFactory() = default;
};

// Holds the registry for the life of a static object: acquires it, and
// registers a factory under a type word when given one.
class CurveRegistryUser {
public:
    CurveRegistryUser();
    CurveRegistryUser(const char* typeName, CurveFactory& factory);
    ~CurveRegistryUser();
    CurveRegistryUser(const CurveRegistryUser&) = delete;
    CurveRegistryUser& operator=(const CurveRegistryUser&) = delete;
};

} // namespace helioscribe::curve
