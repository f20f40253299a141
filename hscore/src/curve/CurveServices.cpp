/*
 * Offers the curve classes as three tables of plain functions, registered by name as services
 * while static objects are initialised. A handle is a counted block that owns one Curve; the
 * entries cast it back and forward to the curve's methods. Load, save and create entries turn
 * standard exceptions into null or an error text, so callers test the result. The last text is
 * kept per thread, and setLastCurveError, answer and lastErrorEntry all work on that one string.
 */
#include "helioscribe/curve/CurveServices.h"

#include "helioscribe/curve/CurveFile.h"
#include "helioscribe/curve/DiscreteCurve.h"
#include "helioscribe/curve/PolynomialCurve.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/Memory.h"
#include "helioscribe/system/NamingService.h"
#include "helioscribe/system/Thread.h"

#include <new>
#include <string>

namespace helioscribe::curve {

namespace {

using system::CountedRefBlock;

// --- Per-thread error text ---------------------------------------------------

// Its address is the thread-local key of the error text.
const char errorKey = 0;

void deleteText(void* text) { delete static_cast<std::string*>(text); }

// The calling thread's text, made empty on first use; null when memory runs out.
std::string* threadText() {
    try {
        if (auto* text = static_cast<std::string*>(system::getThreadLocal(&errorKey))) return text;
        auto* text = new std::string();
        system::setThreadLocal(&errorKey, text, deleteText, true);
        return text;
    } catch (const std::exception&) {
        return nullptr;
    }
}

const char* lastErrorEntry() {
    const std::string* text = threadText();
    // Never null: a thread whose text could not be allocated gets an empty string.
    return text ? text->c_str() : "";
}

// Stores the text and returns it as lastError would.
const char* answer(const char* text) {
    // The result points into the thread's own string, so it holds only until the next text is
    // stored on the same thread. A caller that needs it longer has to copy it.
    setLastCurveError(text);
    return lastErrorEntry();
}

// The answer of the load and save entries: null on success, else the text.
template <typename Work>
const char* answerFailure(Work work, const char* outOfMemory) {
    // bad_alloc is itself a std::exception, so its handler has to come first for the fixed memory
    // text to be used. Success leaves the previous error text in place; only the null result tells
    // that the call worked.
    try {
        work();
        return nullptr;
    } catch (const std::bad_alloc&) {
        return answer(outOfMemory);
    } catch (const std::exception& e) {
        return answer(e.what());
    }
}

constexpr const char* loadMemoryText = "not enough memory to read curve from file";
constexpr const char* saveMemoryText = "not enough memory to write curve file";

// Holds the key's cleanup for the main thread until the library unloads.
struct ErrorTextOwner {
    ~ErrorTextOwner() { system::releaseThreadLocal(&errorKey); }
} errorTextOwner;

// --- Handles ---------------------------------------------------------------

Curve& curveOf(void* handle) { return *static_cast<Curve*>(static_cast<CountedRefBlock*>(handle)->object); }
// The entries of one kind's table need a handle of that kind.
template <typename T>
T& curveAs(void* handle) {
    // handleOf takes a Curve pointer before it becomes the block's object, so the way back has to
    // go through Curve too. The step down to T is not checked at run time.
    return static_cast<T&>(curveOf(handle));
}

// A new handle (count 0) owning the curve; null, deleting it, when the
// handle cannot be allocated.
void* handleOf(Curve* curve) {
    if (!curve) return nullptr;
    CountedRefBlock* handle = system::createCountedHandle(curve, system::deleteObject<Curve>);
    // Until the handle exists nothing else owns the curve, so it is deleted here.
    if (!handle) delete curve;
    return handle;
}

// The create entries: null when memory runs out, the error text unchanged.
template <typename Make>
void* createHandle(Make make) {
    try {
        return handleOf(make());
    } catch (const std::exception&) {
        return nullptr;
    }
}

// --- Entries any curve answers ---------------------------------------------

const char* getTypeNameEntry(void* curve) { return curveOf(curve).getTypeName(); }
double evaluateEntry(void* curve, double x) { return curveOf(curve).evaluate(x); }

const char* saveEntry(void* curve, const char* fileName, const char* curveName, const char* mode) {
    return answerFailure([&] { curveOf(curve).save(fileName, curveName, mode); }, saveMemoryText);
}

void* loadEntry(const char* fileName, const char* curveName) {
    try {
        // Unlike the create entries, this one stores a text for each failure it catches, since
        // null alone could not tell a missing file from a bad line.
        return handleOf(loadCurve(fileName, curveName));
    } catch (const std::bad_alloc&) {
        answer(loadMemoryText);
    } catch (const std::exception& e) {
        answer(e.what());
    }
    return nullptr;
}

void* addRefEntry(void* curve) { return system::addRefCountedHandle(curve); }
void releaseEntry(void* curve) { system::releaseCountedHandle(curve); }

// --- Entries of both kinds, T being DiscreteCurve or PolynomialCurve --------

template <typename T>
const char* loadIntoEntry(void* curve, const char* fileName, const char* curveName) {
    return answerFailure([&] { curveAs<T>(curve).load(fileName, curveName); }, loadMemoryText);
}

template <typename T>
void clearEntry(void* curve) {
    curveAs<T>(curve).clear();
}

// No result to report a failure with: a value that finds no memory is dropped.
template <typename T>
void appendEntry(void* curve, double value) {
    try {
        curveAs<T>(curve).append(value);
    } catch (const std::exception&) {
    }
}

template <typename T>
void* createEntry() {
    return createHandle([] { return new T(); });
}

template <typename T>
void* createFromEntry(const double* values, uint64_t count) {
    // The vector copies the numbers, so the caller's array is not needed after the call.
    return createHandle([&] { return new T(std::vector<double>(values, values + count)); });
}

// --- "hssdk::DiscreteCurve" ------------------------------------------------

uint64_t discreteSizeEntry(void* curve) { return curveAs<DiscreteCurve>(curve).size(); }
double* discreteDataEntry(void* curve) { return curveAs<DiscreteCurve>(curve).data(); }
double discreteGetValueEntry(void* curve, uint64_t index) { return curveAs<DiscreteCurve>(curve).getValue(index); }
void discreteSetValueEntry(void* curve, uint64_t index, double value) {
    curveAs<DiscreteCurve>(curve).setValue(index, value);
}

void* discreteSampledEntry(void* curve, uint64_t n) {
    // Uses curveOf and not curveAs: the source may be a curve of either kind, as only evaluate is
    // called on it. The same holds for the inverse below.
    return createHandle([&] { return new DiscreteCurve(DiscreteCurve::createSampled(curveOf(curve), n)); });
}

void* discreteInverseEntry(void* curve, uint64_t n) {
    return createHandle([&] { return new DiscreteCurve(DiscreteCurve::createInverse(curveOf(curve), n)); });
}

// --- "hssdk::PolynomialCurve" ----------------------------------------------

// Block of n pointers, a null, then the n solutions they point to.
double** solveEntry(void* curve, double value, double tolerance) {
    try {
        const std::vector<double> solutions = curveAs<PolynomialCurve>(curve).solve(value, tolerance);
        const size_t n = solutions.size();
        // One allocation holds both parts, in slots the size of a double, which a pointer must fit
        // into. Two solutions take five slots: pointers in 0 and 1, the null in 2, numbers in 3
        // and 4. With no solutions the block is a single null pointer, which differs from the null
        // result of a failure.
        void* block = system::alignedAllocArray(2 * n + 1, sizeof(double));
        if (!block) return nullptr;
        auto** pointers = static_cast<double**>(block);
        double* numbers = reinterpret_cast<double*>(pointers + n + 1);
        for (size_t i = 0; i < n; ++i) {
            numbers[i] = solutions[i];
            pointers[i] = numbers + i;
        }
        pointers[n] = nullptr;
        return pointers;
    } catch (const CurveException& e) {
        // Only curve errors leave a text. When memory runs out, here or in the allocation above,
        // the result is null and the old text stays.
        answer(e.what());
    } catch (const std::exception&) {
    }
    return nullptr;
}

int64_t degreeEntry(void* curve) { return curveAs<PolynomialCurve>(curve).getDegree(); }
double getCoefficientEntry(void* curve, uint64_t index) { return curveAs<PolynomialCurve>(curve).getCoefficient(index); }
void setCoefficientEntry(void* curve, uint64_t index, double value) {
    curveAs<PolynomialCurve>(curve).setCoefficient(index, value);
}

void* derivativeEntry(void* curve) {
    return createHandle([&] { return new PolynomialCurve(PolynomialCurve::derivative(curveAs<PolynomialCurve>(curve))); });
}

// --- Tables ----------------------------------------------------------------

const hssdk::CurveServices curveTable = {
    getTypeNameEntry, evaluateEntry, saveEntry, loadEntry, lastErrorEntry, addRefEntry, releaseEntry,
};

// The entries are matched to the fields of the struct by position alone. Some neighbours have the
// same signature, such as the sampled and inverse entries, so swapping them would still compile
// and call the wrong one.
const hssdk::DiscreteCurveServices discreteTable = {
    loadIntoEntry<DiscreteCurve>,
    getTypeNameEntry,
    clearEntry<DiscreteCurve>,
    appendEntry<DiscreteCurve>,
    evaluateEntry,
    discreteSizeEntry,
    discreteDataEntry,
    discreteGetValueEntry,
    discreteSetValueEntry,
    saveEntry,
    createEntry<DiscreteCurve>,
    createFromEntry<DiscreteCurve>,
    discreteSampledEntry,
    discreteInverseEntry,
};

// The order differs from the discrete table: the derivative entry stands between the two create
// entries.
const hssdk::PolynomialCurveServices polynomialTable = {
    loadIntoEntry<PolynomialCurve>,
    getTypeNameEntry,
    clearEntry<PolynomialCurve>,
    appendEntry<PolynomialCurve>,
    evaluateEntry,
    solveEntry,
    degreeEntry,
    getCoefficientEntry,
    setCoefficientEntry,
    saveEntry,
    createEntry<PolynomialCurve>,
    derivativeEntry,
    createFromEntry<PolynomialCurve>,
};

// Keeps the factory registry alive for this file, whichever source file is initialised first. It
// stands above the registrations so that the registry exists before the services are registered,
// as the load entry looks up factories in it.
CurveRegistryUser registryUser;
// The cast only fits the table to the parameter; the tables are const objects and must not be
// written through this pointer.
system::ServiceRegistration curveRegistration("hssdk::Curve", const_cast<hssdk::CurveServices*>(&curveTable));
system::ServiceRegistration discreteRegistration("hssdk::DiscreteCurve",
                                                 const_cast<hssdk::DiscreteCurveServices*>(&discreteTable));
system::ServiceRegistration polynomialRegistration("hssdk::PolynomialCurve",
                                                   const_cast<hssdk::PolynomialCurveServices*>(&polynomialTable));

} // namespace

void setLastCurveError(const char* text) {
    if (!text) return;
    std::string* stored = threadText();
    if (!stored) return;
    try {
        // The copy is finished before the old string is given up, so text may point into the
        // stored string itself, and a failed allocation changes nothing.
        std::string replacement(text);
        stored->swap(replacement);
    } catch (const std::exception&) {
        // Out of memory: the old text stays.
    }
}

const hssdk::CurveServices& curveServices() { return curveTable; }
const hssdk::DiscreteCurveServices& discreteCurveServices() { return discreteTable; }
const hssdk::PolynomialCurveServices& polynomialCurveServices() { return polynomialTable; }

} // namespace helioscribe::curve
