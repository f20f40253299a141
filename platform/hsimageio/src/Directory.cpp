/*
 * Keeps image metadata as typed entries, grouped by tag into directories, and offers both through
 * tables of plain callbacks. An entry's type picks the form its values are stored in; the setters
 * convert to the type's range or precision on the way in, so the getters can hand values back
 * without checking the range again, except where a 32-bit integer is asked for. A directory holds
 * one counted reference to each of its entries. A callback typically turns its handle into an
 * object and does its work inside guarded, which is given a fallback value to return. The
 * publications at the end register the tables when the module's static objects are constructed.
 */
#include "Directory.h"

#include "Services.h"

#include "helioscribe/system/CountedRef.h"
#include "hssdk/ImageDirectory.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace hsimageio {
namespace {

using helioscribe::system::addRefCountedHandle;
using helioscribe::system::releaseCountedHandle;

// These two names go to objectPointer with a handle and also open the error messages, so changing
// one changes both uses.
constexpr const char* entryArea = "directory entry";
constexpr const char* directoryArea = "image directory";

std::string number(double value) {
    char text[40];
    // Six significant digits, so a message may show 4294967296 as 4.29497e+09.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Builds the failure without throwing it, so the throw stays visible at the place of the fault.
FormatFailure entryFailure(const std::string& fault) { return FormatFailure(std::string(entryArea) + " : " + fault); }

} // namespace

// --- DirectoryEntry ---------------------------------------------------------

DirectoryEntry::DirectoryEntry(uint32_t tag, uint32_t type, uint64_t count) : tag_(tag), type_(type) {
    // The form decides which container holds the values, and the accessors that switch on the type
    // rely on this grouping: a type moved to another form here needs its cases in setValue and
    // getValue moved too.
    switch (type) {
    case hssdk::entryByte:
    case hssdk::entryShort:
    case hssdk::entryLong:
    case hssdk::entrySByte:
    case hssdk::entryUndefined:
    case hssdk::entrySShort:
    case hssdk::entrySLong:
        form_ = Form::integers;
        break;
    case hssdk::entryRational:
    case hssdk::entrySRational:
        form_ = Form::rationals;
        break;
    case hssdk::entryFloat:
    case hssdk::entryDouble:
        form_ = Form::reals;
        break;
    case hssdk::entryAscii:
        form_ = Form::texts;
        break;
    default:
        // Unknown types are kept as found (a reader meets them in files), but
        // their values cannot be reached.
        form_ = Form::opaque;
        break;
    }
    // Last, because setCount chooses the container to size by the form.
    setCount(count);
}

uint64_t DirectoryEntry::count() const {
    switch (form_) {
    case Form::integers: return integers_.size();
    case Form::rationals: return rationals_.size();
    case Form::reals: return reals_.size();
    case Form::texts: return texts_.size();
    case Form::opaque: break;
    }
    // An opaque entry has no container, only the number it was given.
    return opaqueCount_;
}

// Growing keeps the values there are and adds zeros or empty texts; shrinking drops the tail.
void DirectoryEntry::setCount(uint64_t count) {
    // Keeps the count times an element of up to 64 bytes within size_t, and so makes the cast
    // below lossless. Opaque entries store no values but are held to the same limit.
    if (count > std::numeric_limits<size_t>::max() / 64) throw std::bad_alloc();
    const size_t size = static_cast<size_t>(count);
    switch (form_) {
    case Form::integers: integers_.resize(size); break;
    // New rationals are 0/1, which reads as 0; with a denominator of 0 getReal would throw.
    case Form::rationals: rationals_.resize(size, Rational{0, 1}); break;
    case Form::reals: reals_.resize(size); break;
    case Form::texts: texts_.resize(size); break;
    case Form::opaque: opaqueCount_ = count; break;
    }
}

// The accessors call this before they touch a container, whose operator[] checks nothing. An
// opaque entry passes it for indices below its count and is refused afterwards by wrongForm.
void DirectoryEntry::checkIndex(uint64_t index) const {
    if (index >= count())
        throw entryFailure("index " + std::to_string(index) + " out of range (tag " + std::to_string(tag_) +
                           ", count " + std::to_string(count()) + ")");
}

// Throws on both paths; the getters rely on that and have no return after calling it.
void DirectoryEntry::wrongForm(const char* operation) const {
    if (form_ == Form::opaque)
        throw entryFailure("unsupported directory entry type " + std::to_string(type_) + " (tag " +
                           std::to_string(tag_) + ")");
    throw entryFailure(std::string("can't ") + operation + " (tag " + std::to_string(tag_) + ", type " +
                       std::to_string(type_) + ")");
}

// Wraps a value into the type's width and widens it again, so that integers_ holds only what the
// type can: 300 becomes 44 as a byte, 200 becomes -56 as a signed byte, -1 becomes 4294967295 as a
// LONG. The default is signed LONG, the one integer type left.
int64_t DirectoryEntry::narrowed(int64_t value) const {
    switch (type_) {
    case hssdk::entryByte:
    case hssdk::entryUndefined: return static_cast<uint8_t>(value);
    case hssdk::entrySByte: return static_cast<int8_t>(value);
    case hssdk::entryShort: return static_cast<uint16_t>(value);
    case hssdk::entrySShort: return static_cast<int16_t>(value);
    case hssdk::entryLong: return static_cast<uint32_t>(value);
    default: return static_cast<int32_t>(value);
    }
}

// The last continued-fraction convergent of the value whose numerator and
// denominator still fit the type's 32-bit fields.
DirectoryEntry::Rational DirectoryEntry::rationalOf(double value) const {
    const bool isSigned = type_ == hssdk::entrySRational;
    if (!std::isfinite(value)) throw entryFailure("value " + number(value) + " is not finite");
    if (!isSigned && value < 0) throw entryFailure("negative value " + number(value) + " for an unsigned rational");
    // The limit applies to the magnitudes of both parts. The sign is put back at the end, so a
    // signed numerator reaches -2147483647 at the lowest.
    const uint64_t limit = isSigned ? uint64_t(std::numeric_limits<int32_t>::max())
                                    : uint64_t(std::numeric_limits<uint32_t>::max());
    double x = std::fabs(value);
    if (x > double(limit)) throw entryFailure("value " + number(value) + " out of range of a rational");

    uint64_t h = 0, k = 1;                   // the accepted convergent
    // The usual starting values of the recurrence. For 0.75 the steps take a = 0, 1, 3 and give
    // 0/1, 1/1 and 3/4, where the loop ends because the fraction equals the value.
    uint64_t hPrev = 1, hPrev2 = 0, kPrev = 0, kPrev2 = 1;
    for (int step = 0; step < 64; ++step) {
        const double whole = std::floor(x);
        // A tiny remainder makes x huge, and casting a double beyond uint64_t is undefined. With a
        // and the previous terms at most 2^32 - 1, the products below fit 64 bits. The first step
        // is covered by the range check above. For 1e-12 the second step stops here and the result
        // stays 0/1.
        if (step > 0 && whole > double(limit)) break;
        const uint64_t a = static_cast<uint64_t>(whole);
        const uint64_t hNext = a * hPrev + hPrev2;
        const uint64_t kNext = a * kPrev + kPrev2;
        // The convergent that no longer fits is dropped, and h and k keep the one before it.
        if (hNext > limit || kNext > limit) break;
        h = hNext;
        k = kNext;
        // Compared as doubles, so 0.1 ends at 1/10 instead of going on to spell out the rounding
        // error of its binary form.
        if (double(h) / double(k) == std::fabs(value)) break;
        hPrev2 = hPrev;
        hPrev = hNext;
        kPrev2 = kPrev;
        kPrev = kNext;
        const double fraction = x - whole;
        // A value with nothing left after the whole part is done; going on would divide by 0.
        if (fraction <= 0) break;
        x = 1 / fraction;
    }
    const int64_t numerator = value < 0 ? -int64_t(h) : int64_t(h);
    return Rational{numerator, int64_t(k)};
}

// What doesn't fit is treated by form: integers wrap as in narrowed, while rationals throw.
void DirectoryEntry::setInteger(uint64_t index, int64_t value) {
    checkIndex(index);
    switch (form_) {
    case Form::integers:
        integers_[index] = narrowed(value);
        return;
    case Form::rationals: {
        const bool isSigned = type_ == hssdk::entrySRational;
        const int64_t low = isSigned ? std::numeric_limits<int32_t>::min() : 0;
        const int64_t high = isSigned ? int64_t(std::numeric_limits<int32_t>::max())
                                      : int64_t(std::numeric_limits<uint32_t>::max());
        if (value < low || value > high)
            throw entryFailure("value " + std::to_string(value) + " out of range of a rational");
        rationals_[index] = Rational{value, 1};
        return;
    }
    case Form::reals:
        // Rounded to float precision at once, so getReal returns the number that getValue would
        // write: 16777217 is kept as 16777216 in a FLOAT entry.
        reals_[index] = type_ == hssdk::entryFloat ? double(float(value)) : double(value);
        return;
    default:
        wrongForm("store an integer");
    }
}

void DirectoryEntry::setReal(uint64_t index, double value) {
    checkIndex(index);
    switch (form_) {
    case Form::integers:
        // Written as a negation so that NaN fails too. The bound lies just under 2^63, about
        // 9.223e18, so llround's result fits.
        if (!(std::fabs(value) < 9.2e18)) throw entryFailure("value " + number(value) + " out of range of an integer");
        // Halves round away from zero, 2.5 to 3 and -2.5 to -3, and the result then wraps: 255.6
        // in a byte entry becomes 256 and is stored as 0.
        integers_[index] = narrowed(std::llround(value));
        return;
    case Form::rationals:
        rationals_[index] = rationalOf(value);
        return;
    case Form::reals:
        reals_[index] = type_ == hssdk::entryFloat ? double(float(value)) : value;
        return;
    default:
        wrongForm("store a number");
    }
}

void DirectoryEntry::setText(uint64_t index, const char* text) {
    checkIndex(index);
    if (form_ != Form::texts) wrongForm("store a text");
    // Checked first because assigning a null pointer to a std::string is undefined.
    if (!text) throw entryFailure("no text");
    texts_[index] = text;
}

// The memory behind the pointer has to hold one value of the entry's type: 1, 2, 4 or 8 bytes, or
// for ASCII the zero-terminated text itself. No narrowing is needed, since what is read already
// has the type's range.
void DirectoryEntry::setValue(uint64_t index, const void* value) {
    checkIndex(index);
    if (!value) throw entryFailure("no value");
    // The argument only names the type to read. Copying the bytes puts no demand on the pointer's
    // alignment.
    auto read = [value](auto sample) {
        std::memcpy(&sample, value, sizeof sample);
        return sample;
    };
    switch (type_) {
    case hssdk::entryByte:
    case hssdk::entryUndefined: integers_[index] = read(uint8_t()); return;
    case hssdk::entrySByte: integers_[index] = read(int8_t()); return;
    case hssdk::entryShort: integers_[index] = read(uint16_t()); return;
    case hssdk::entrySShort: integers_[index] = read(int16_t()); return;
    case hssdk::entryLong: integers_[index] = read(uint32_t()); return;
    case hssdk::entrySLong: integers_[index] = read(int32_t()); return;
    case hssdk::entryRational: {
        // Numerator first, then denominator, stored unreduced. A denominator of 0 is accepted here
        // and refused only when getReal divides by it.
        const auto pair = read(std::array<uint32_t, 2>());
        rationals_[index] = Rational{pair[0], pair[1]};
        return;
    }
    case hssdk::entrySRational: {
        const auto pair = read(std::array<int32_t, 2>());
        rationals_[index] = Rational{pair[0], pair[1]};
        return;
    }
    case hssdk::entryFloat: reals_[index] = read(float()); return;
    case hssdk::entryDouble: reals_[index] = read(double()); return;
    case hssdk::entryAscii: texts_[index] = static_cast<const char*>(value); return;
    default: wrongForm("store a value");
    }
}

// Writes as many bytes as the type has, so the caller's buffer has to match type() and not the way
// the value was set. The casts lose nothing, as the setters stored only values within the type's
// range.
void DirectoryEntry::getValue(uint64_t index, void* value) const {
    checkIndex(index);
    if (!value) throw entryFailure("no value");
    auto write = [value](auto sample) { std::memcpy(value, &sample, sizeof sample); };
    switch (type_) {
    case hssdk::entryByte:
    case hssdk::entryUndefined: write(uint8_t(integers_[index])); return;
    case hssdk::entrySByte: write(int8_t(integers_[index])); return;
    case hssdk::entryShort: write(uint16_t(integers_[index])); return;
    case hssdk::entrySShort: write(int16_t(integers_[index])); return;
    case hssdk::entryLong: write(uint32_t(integers_[index])); return;
    case hssdk::entrySLong: write(int32_t(integers_[index])); return;
    case hssdk::entryRational:
        write(std::array<uint32_t, 2>{uint32_t(rationals_[index].numerator), uint32_t(rationals_[index].denominator)});
        return;
    case hssdk::entrySRational:
        write(std::array<int32_t, 2>{int32_t(rationals_[index].numerator), int32_t(rationals_[index].denominator)});
        return;
    case hssdk::entryFloat: write(float(reals_[index])); return;
    case hssdk::entryDouble: write(reals_[index]); return;
    // Writes a pointer to the entry's own text, not the characters, whereas setValue takes the
    // characters. The pointer holds until the text is changed or the entry goes.
    case hssdk::entryAscii: write(texts_[index].c_str()); return;
    default: wrongForm("read a value");
    }
}

int32_t DirectoryEntry::getInteger(uint64_t index) const {
    checkIndex(index);
    switch (form_) {
    case Form::integers:
        // LONG values above 2^31 keep their bit pattern.
        return static_cast<int32_t>(integers_[index]);
    case Form::rationals:
    case Form::reals: {
        // Cuts toward zero, 2.9 to 2 and -2.9 to -2, before the range is checked, so 2147483647.5
        // still passes. A rational with denominator 0 throws inside getReal.
        const double real = std::trunc(getReal(index));
        // The negated test also turns away NaN, which a FLOAT or DOUBLE entry can hold.
        if (!(real >= std::numeric_limits<int32_t>::min() && real <= std::numeric_limits<int32_t>::max()))
            throw entryFailure("value " + number(real) + " does not fit a 32-bit integer");
        return static_cast<int32_t>(real);
    }
    default:
        wrongForm("read an integer");
    }
}

double DirectoryEntry::getReal(uint64_t index) const {
    checkIndex(index);
    switch (form_) {
    case Form::integers:
        // Exact, since the stored integers have at most 32 bits.
        return double(integers_[index]);
    case Form::rationals: {
        const Rational& value = rationals_[index];
        if (value.denominator == 0)
            throw entryFailure("rational with denominator 0 (tag " + std::to_string(tag_) + ")");
        return double(value.numerator) / double(value.denominator);
    }
    case Form::reals:
        return reals_[index];
    default:
        wrongForm("read a number");
    }
}

// The reference points into the entry, so a later setText or setCount can change it or leave it
// dangling.
const std::string& DirectoryEntry::getText(uint64_t index) const {
    checkIndex(index);
    if (form_ != Form::texts) wrongForm("read a text");
    return texts_[index];
}

// --- Directory --------------------------------------------------------------

Directory::~Directory() {
    // Gives back the one reference that add took for each entry; an entry with other holders lives
    // on.
    for (auto& [tag, entry] : entries_) releaseCountedHandle(entry);
}

// Replaces the entry that has the same tag, if there is one. The directory takes a reference of
// its own and leaves the caller's alone.
void Directory::add(void* entryHandle) {
    const uint32_t tag = entryOf(entryHandle).tag();
    auto [at, inserted] = entries_.try_emplace(tag, nullptr);
    // Adding the entry that is already there changes no count. A slot just made holds null and
    // goes on.
    if (at->second == entryHandle) return;
    void* previous = at->second;
    // The new reference is taken and stored before the old one is given up, so the slot never
    // names an entry that may be gone.
    at->second = addRefCountedHandle(entryHandle);
    releaseCountedHandle(previous);
}

bool Directory::remove(uint32_t tag) {
    auto at = entries_.find(tag);
    if (at == entries_.end()) return false;
    // Read before the erase, which destroys the slot. The release comes last, when the directory
    // no longer refers to the entry.
    void* entry = at->second;
    entries_.erase(at);
    releaseCountedHandle(entry);
    return true;
}

// The handle is lent without a new reference: a caller that keeps it past the entry's removal
// needs its own.
void* Directory::find(uint32_t tag) const {
    auto at = entries_.find(tag);
    return at == entries_.end() ? nullptr : at->second;
}

void* Directory::at(uint64_t index) const {
    if (index >= entries_.size()) return nullptr;
    // Steps from the first entry, so visiting a directory by index takes time that grows with the
    // square of its size. Adding or removing entries can change which one an index means.
    return std::next(entries_.begin(), static_cast<ptrdiff_t>(index))->second;
}

// The constructor can throw for a huge count, and then no handle has been made yet.
void* newEntryHandle(uint32_t tag, uint32_t type, uint64_t count) {
    return newCountedHandle(new DirectoryEntry(tag, type, count));
}

void* newDirectoryHandle() { return newCountedHandle(new Directory()); }

// The cast is right only for a handle made from a DirectoryEntry, as in newEntryHandle; the area
// name goes along to objectPointer.
DirectoryEntry& entryOf(void* handle) { return *static_cast<DirectoryEntry*>(objectPointer(handle, entryArea)); }

Directory& directoryOf(void* handle) { return *static_cast<Directory*>(objectPointer(handle, directoryArea)); }

// --- The tables -------------------------------------------------------------

namespace {

std::string tagText(uint32_t tag) { return std::to_string(tag); }

template <typename Body>
int32_t status(Body&& body) {
    // A body that returns normally gives 1, with 0 as guarded's fallback, so bodies report a
    // failure by throwing.
    return guarded<int32_t>(0, [&] {
        body();
        return 1;
    });
}

// Filled by position: the order has to be that of the struct's members, and a swap of two with the
// same signature would compile unnoticed.
const hssdk::ImageDirectoryServices directoryServices = {
    // add
    [](void* directory, void* entry) -> int32_t {
        return status([&] { directoryOf(directory).add(entry); });
    },
    // remove
    [](void* directory, uint32_t tag) -> int32_t {
        return status([&] {
            // Directory::remove reports a missing tag as false; here it becomes a failure with a
            // message.
            if (!directoryOf(directory).remove(tag))
                throw FormatFailure(std::string(directoryArea) + " : no entry with tag " + tagText(tag));
        });
    },
    // getCount
    [](void* directory) -> uint64_t {
        // The fallback 0 is also the count of an empty directory, so the return value alone
        // doesn't tell the two apart.
        return guarded<uint64_t>(0, [&] { return directoryOf(directory).count(); });
    },
    // getEntryAt
    [](void* directory, uint64_t index) -> void* {
        return guarded<void*>(nullptr, [&] {
            const Directory& self = directoryOf(directory);
            // Null can only mean a bad index, since add leaves no null in a slot. The handle
            // returned is lent, without a reference added.
            void* entry = self.at(index);
            if (!entry)
                throw FormatFailure(std::string(directoryArea) + " : index " + std::to_string(index) +
                                    " out of range (count " + std::to_string(self.count()) + ")");
            return entry;
        });
    },
    // find
    [](void* directory, uint32_t tag) -> void* {
        return guarded<void*>(nullptr, [&] {
            void* entry = directoryOf(directory).find(tag);
            if (!entry) throw FormatFailure(std::string(directoryArea) + " : no entry with tag " + tagText(tag));
            return entry;
        });
    },
    // contains
    [](void* directory, uint32_t tag) -> int32_t {
        // Unlike find above, a missing tag is an ordinary answer here and raises no failure.
        return guarded<int32_t>(0, [&] { return directoryOf(directory).find(tag) ? 1 : 0; });
    },
    // create
    []() -> void* { return guarded<void*>(nullptr, [] { return newDirectoryHandle(); }); },
    // addRef
    [](void* directory) -> void* { return addRefCountedHandle(directory); },
    // release
    [](void* directory) { releaseCountedHandle(directory); },
};

// Also filled by position. The readers' fallbacks of 0 and null can be real values too, while the
// changing calls answer with status.
const hssdk::ImageDirectoryEntryServices entryServices = {
    // getTag
    [](void* entry) -> uint32_t { return guarded<uint32_t>(0, [&] { return entryOf(entry).tag(); }); },
    // getType
    [](void* entry) -> uint32_t { return guarded<uint32_t>(0, [&] { return entryOf(entry).type(); }); },
    // getCount
    [](void* entry) -> uint64_t { return guarded<uint64_t>(0, [&] { return entryOf(entry).count(); }); },
    // clear
    [](void* entry) -> int32_t { return status([&] { entryOf(entry).setCount(0); }); },
    // setCount
    [](void* entry, uint64_t count) -> int32_t { return status([&] { entryOf(entry).setCount(count); }); },
    // append
    [](void* entry, int32_t value) -> int32_t {
        return status([&] {
            DirectoryEntry& self = entryOf(entry);
            const uint64_t index = self.count();
            // The entry grows first because setInteger accepts only indices below the count. If
            // the value is refused, the count goes back: appending -5 to an unsigned rational
            // entry of 2 values makes it 3, throws, and leaves the 2 as they were.
            self.setCount(index + 1);
            try {
                self.setInteger(index, value);
            } catch (...) {
                self.setCount(index);
                throw;
            }
        });
    },
    // appendDouble
    [](void* entry, double value) -> int32_t {
        return status([&] {
            DirectoryEntry& self = entryOf(entry);
            const uint64_t index = self.count();
            self.setCount(index + 1);
            try {
                self.setReal(index, value);
            } catch (...) {
                // Refused values, such as infinity for a rational, leave the entry at its old
                // length, and the rethrow passes the cause on to guarded.
                self.setCount(index);
                throw;
            }
        });
    },
    // appendString
    [](void* entry, const char* text) -> int32_t {
        return status([&] {
            DirectoryEntry& self = entryOf(entry);
            const uint64_t index = self.count();
            self.setCount(index + 1);
            try {
                self.setText(index, text);
            } catch (...) {
                // Reached for a null text or an entry that isn't ASCII; without it an empty text
                // would stay behind.
                self.setCount(index);
                throw;
            }
        });
    },
    // getValue
    [](void* entry, uint64_t index, void* value) -> int32_t {
        return status([&] { entryOf(entry).getValue(index, value); });
    },
    // setValue
    [](void* entry, uint64_t index, const void* value) -> int32_t {
        return status([&] { entryOf(entry).setValue(index, value); });
    },
    // setInt
    [](void* entry, uint64_t index, int32_t value) -> int32_t {
        // The value is 32-bit signed, so a LONG above 2^31 - 1 is passed as the negative number
        // with the same bits: -1 is stored as 4294967295, and getInt gives -1 back.
        return status([&] { entryOf(entry).setInteger(index, value); });
    },
    // setString
    [](void* entry, uint64_t index, const char* text) -> int32_t {
        return status([&] { entryOf(entry).setText(index, text); });
    },
    // setDouble
    [](void* entry, uint64_t index, double value) -> int32_t {
        return status([&] { entryOf(entry).setReal(index, value); });
    },
    // getString
    [](void* entry, uint64_t index) -> const char* {
        // The pointer belongs to the entry and ends with it, or when the text is set again or
        // dropped by a smaller count.
        return guarded<const char*>(nullptr, [&] { return entryOf(entry).getText(index).c_str(); });
    },
    // getInt
    [](void* entry, uint64_t index) -> int32_t {
        return guarded<int32_t>(0, [&] { return entryOf(entry).getInteger(index); });
    },
    // getDouble
    [](void* entry, uint64_t index) -> double {
        return guarded<double>(0, [&] { return entryOf(entry).getReal(index); });
    },
    // create
    [](void*, uint32_t tag, uint32_t type, uint64_t count) -> void* {
        return guarded<void*>(nullptr, [&] { return newEntryHandle(tag, type, count); });
    },
    // addRef
    [](void* entry) -> void* { return addRefCountedHandle(entry); },
    // release
    [](void* entry) { releaseCountedHandle(entry); },
};

// These stand after the tables whose addresses they take; the tables have static storage and stay
// valid as long as the module is loaded.
PublishedService directoryPublication("hssdk::ImageDirectory", &directoryServices);
PublishedService entryPublication("hssdk::ImageDirectoryEntry", &entryServices);

} // namespace

} // namespace hsimageio
