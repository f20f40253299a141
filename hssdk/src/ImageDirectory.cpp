/*
 * Reads and changes the tagged entries of an image directory through two service tables, one for
 * directories and one for entries. Both clients hold a counted reference while their handle is not
 * null. Changes to an entry's values pass through check, which turns a result of 0 into an
 * ImageDirectoryException. On top of the clients, requireDirectoryEntry and requireDirectoryValue
 * insist that an entry or value is there, and deliveredSamples uses them to work out the layout of
 * the samples.
 */
#include "hssdk/ImageDirectory.h"

#include "hssdk/FormatError.h"

#include <cstdarg>

namespace hssdk {

const ImageDirectoryServices* imageDirectoryServices = nullptr;
const ImageDirectoryEntryServices* imageDirectoryEntryServices = nullptr;

namespace {

void check(int32_t result) {
    if (!result) throw ImageDirectoryException(formatErrorText("can't change directory entry"));
}

// Ends the variadic reading on every way out of addEntry.
struct VaListGuard {
    // A reference to the caller's list, which must be declared before the guard so that it is
    // still there when the guard ends.
    va_list& list;
    ~VaListGuard() { va_end(list); }
};

} // namespace

// --- ImageDirectoryEntry ------------------------------------------------------

ImageDirectoryEntry::ImageDirectoryEntry(uint32_t tag, uint32_t type, uint64_t count) {
    // The new entry gets its first reference here; the one test below covers both calls.
    handle = imageDirectoryEntryServices->addRef(
        imageDirectoryEntryServices->create(nullptr, tag, type, count));
    if (!handle) throw ImageDirectoryException("can't create directory entry");
}

ImageDirectoryEntry::ImageDirectoryEntry(void* entryHandle) {
    if (entryHandle) handle = imageDirectoryEntryServices->addRef(entryHandle);
}

ImageDirectoryEntry::ImageDirectoryEntry(const ImageDirectoryEntry& other)
    : ImageDirectoryEntry(other.handle) {}

ImageDirectoryEntry& ImageDirectoryEntry::operator=(const ImageDirectoryEntry& other) {
    if (this == &other) return *this;
    if (handle) imageDirectoryEntryServices->release(handle);
    handle = other.handle ? imageDirectoryEntryServices->addRef(other.handle) : nullptr;
    return *this;
}

// A null client may exist while the table is unbound, so only a held handle
// is given back.
ImageDirectoryEntry::~ImageDirectoryEntry() {
    if (handle) imageDirectoryEntryServices->release(handle);
}

uint32_t ImageDirectoryEntry::getTag() const { return imageDirectoryEntryServices->getTag(handle); }

uint32_t ImageDirectoryEntry::getType() const { return imageDirectoryEntryServices->getType(handle); }

uint64_t ImageDirectoryEntry::getCount() const { return imageDirectoryEntryServices->getCount(handle); }

int32_t ImageDirectoryEntry::getInt(uint64_t index) const {
    return imageDirectoryEntryServices->getInt(handle, index);
}

double ImageDirectoryEntry::getDouble(uint64_t index) const {
    return imageDirectoryEntryServices->getDouble(handle, index);
}

std::string ImageDirectoryEntry::getString(uint64_t index) const {
    const char* text = imageDirectoryEntryServices->getString(handle, index);
    // Null means the read failed. Any other text is copied into the returned string.
    if (!text) throw ImageDirectoryException(formatErrorText("can't read directory entry"));
    return text;
}

void ImageDirectoryEntry::clear() { check(imageDirectoryEntryServices->clear(handle)); }

void ImageDirectoryEntry::append(int32_t value) {
    check(imageDirectoryEntryServices->append(handle, value));
}

void ImageDirectoryEntry::setInt(uint64_t index, int32_t value) {
    check(imageDirectoryEntryServices->setInt(handle, index, value));
}

void ImageDirectoryEntry::setDouble(uint64_t index, double value) {
    check(imageDirectoryEntryServices->setDouble(handle, index, value));
}

void ImageDirectoryEntry::setString(uint64_t index, const char* text) {
    check(imageDirectoryEntryServices->setString(handle, index, text));
}

// The value is untyped, so the caller must point it at a variable as wide as the entry's type
// needs, as addEntry does. For entryAscii it is the text itself.
void ImageDirectoryEntry::setValue(void* entryHandle, uint64_t index, const void* value) {
    check(imageDirectoryEntryServices->setValue(entryHandle, index, value));
}

// --- ImageDirectory -----------------------------------------------------------

ImageDirectory::ImageDirectory() {
    // Without a table the directory stays an empty client; only a failed create throws.
    if (!imageDirectoryServices) return;
    handle = imageDirectoryServices->addRef(imageDirectoryServices->create());
    if (!handle) throw ImageDirectoryException(formatErrorText("can't create directory"));
}

ImageDirectory::ImageDirectory(void* directoryHandle) {
    if (directoryHandle) handle = imageDirectoryServices->addRef(directoryHandle);
}

ImageDirectory::ImageDirectory(const ImageDirectory& other) : ImageDirectory(other.handle) {}

ImageDirectory& ImageDirectory::operator=(const ImageDirectory& other) {
    if (this == &other) return *this;
    if (handle) imageDirectoryServices->release(handle);
    handle = other.handle ? imageDirectoryServices->addRef(other.handle) : nullptr;
    return *this;
}

// See ~ImageDirectoryEntry: the default constructor leaves a null client
// when the table is unbound.
ImageDirectory::~ImageDirectory() {
    if (handle) imageDirectoryServices->release(handle);
}

void ImageDirectory::add(const ImageDirectoryEntry& entry) {
    // An empty entry is skipped without an error.
    if (!entry.handle) return;
    if (!imageDirectoryServices->add(handle, entry.handle))
        throw ImageDirectoryException("can't add directory entry");
}

// Builds an entry from count values and adds it only after all of them are set, so a value that
// fails leaves the directory as it was. At least count values must follow, of the kind the type
// asks for: int for the integer types, const char* for entryAscii, double for the rational and
// floating types. addEntry(258, entryShort, 3, 8, 8, 8) adds one entry with three values of 8.
void ImageDirectory::addEntry(uint32_t tag, uint32_t type, uint64_t count, ...) {
    ImageDirectoryEntry entry(tag, type, count);
    va_list values;
    va_start(values, count);
    VaListGuard guard{values};
    for (uint64_t index = 0; index < count; ++index) {
        switch (type) {
        case entryByte:
        case entrySByte:
        case entryUndefined: {
            // Variadic calls promote small integers to int, so the value is read as int and then
            // cut to its width. -1 becomes the byte 255, which has the same bits as a signed -1.
            const uint8_t value = static_cast<uint8_t>(va_arg(values, int));
            ImageDirectoryEntry::setValue(entry.handle, index, &value);
            break;
        }
        case entryShort:
        case entrySShort: {
            // Read as int for the same reason, then cut to 16 bits: 65535 and -1 give the same
            // value.
            const uint16_t value = static_cast<uint16_t>(va_arg(values, int));
            ImageDirectoryEntry::setValue(entry.handle, index, &value);
            break;
        }
        case entryLong:
        case entrySLong: {
            // Signed and unsigned values are both read as int; a 64-bit argument must be cast
            // before the call.
            const int32_t value = va_arg(values, int);
            ImageDirectoryEntry::setValue(entry.handle, index, &value);
            break;
        }
        case entryAscii:
            ImageDirectoryEntry::setValue(entry.handle, index, va_arg(values, const char*));
            break;
        case entryRational:
        case entrySRational:
            // Rationals go in as a double through setDouble, which leaves the conversion to the
            // table, so no raw variable is needed.
            check(imageDirectoryEntryServices->setDouble(entry.handle, index, va_arg(values, double)));
            break;
        case entryFloat: {
            // A float argument arrives as double and has to be narrowed before its address is
            // passed on.
            const float value = static_cast<float>(va_arg(values, double));
            ImageDirectoryEntry::setValue(entry.handle, index, &value);
            break;
        }
        case entryDouble: {
            const double value = va_arg(values, double);
            ImageDirectoryEntry::setValue(entry.handle, index, &value);
            break;
        }
        default:
            // Found while reading values, so an unknown type with a count of 0 doesn't get here.
            // The guard ends the list and the entry gives its reference back.
            throw ImageDirectoryException("unsupported directory entry type");
        }
    }
    add(entry);
}

bool ImageDirectory::remove(uint32_t tag) { return imageDirectoryServices->remove(handle, tag) != 0; }

uint64_t ImageDirectory::getCount() const { return imageDirectoryServices->getCount(handle); }

bool ImageDirectory::contains(uint32_t tag) const {
    return imageDirectoryServices->contains(handle, tag) != 0;
}

ImageDirectoryEntry ImageDirectory::find(uint32_t tag) const {
    // A null answer gives an empty entry, which callers tell by its handle.
    return ImageDirectoryEntry(imageDirectoryServices->find(handle, tag));
}

ImageDirectoryEntry ImageDirectory::getEntryAt(uint64_t index) const {
    return ImageDirectoryEntry(imageDirectoryServices->getEntryAt(handle, index));
}

// Returns the entry or throws, except for the orientation tag: if that is absent, a new entry with
// the value 1 is returned. It isn't added to the directory, so a later find still comes back
// empty.
ImageDirectoryEntry requireDirectoryEntry(const ImageDirectory& directory, uint32_t tag) {
    constexpr uint32_t tagOrientation = 274;
    ImageDirectoryEntry entry = directory.find(tag);
    if (entry.handle) return entry;
    if (tag != tagOrientation) throw ImageIoException("Mandatory directory entry missing!\n");
    // Created with a count of 0 so that append supplies the first value; requireDirectoryValue
    // then reads 1 from it.
    ImageDirectoryEntry orientation(tagOrientation, entryShort, 0);
    orientation.append(1);
    return orientation;
}

int32_t requireDirectoryValue(const ImageDirectory& directory, uint32_t tag) {
    const ImageDirectoryEntry entry = requireDirectoryEntry(directory, tag);
    // An entry can be present and still hold nothing, and then index 0 has no value to read.
    if (entry.getCount() == 0) throw ImageIoException("directory entry has no values");
    return entry.getInt(0);
}

// Starts from the stored layout and changes it where the delivered samples differ. Three channels
// of 8 bits in format 1 with photometric 2 stay as they are; one channel of 8 bits with
// photometric 3 becomes three channels of 16 bits with photometric 2. The two special cases return
// before the channels are compared, so mixed keeps its initial value there.
DeliveredSamples deliveredSamples(const ImageDirectory& image) {
    DeliveredSamples samples;
    samples.photometric = requireDirectoryValue(image, 262);
    const ImageDirectoryEntry bits = requireDirectoryEntry(image, 258);
    const ImageDirectoryEntry formats = requireDirectoryEntry(image, 339);
    samples.channels = bits.getCount();
    // The number of bit depths sets the number of channels. Each channel needs a format too, as
    // the loop below reads both at the same index; surplus formats are ignored.
    if (samples.channels == 0 || formats.getCount() < samples.channels)
        throw ImageIoException("directory entry has no values");
    samples.bitsPerSample = bits.getInt(0);
    samples.sampleFormat = formats.getInt(0);
    // Both values give 32 bits in format 3 whatever was stored, and differ only in the
    // photometric: 32845 becomes 2 and 32844 becomes 1. The channel count stays.
    if (samples.photometric == 32844 || samples.photometric == 32845) {
        samples.bitsPerSample = 32;
        samples.sampleFormat = 3;
        samples.photometric = samples.photometric == 32845 ? 2 : 1;
        return samples;
    }
    if (samples.photometric == 3) {
        // One stored channel turns into three; further channels are kept, so two become four.
        samples.channels += 2;
        samples.bitsPerSample = 16;
        samples.sampleFormat = 1;
        samples.photometric = 2;
        return samples;
    }
    // Channel 0 is the reference, so bits of 8, 8, 16 set mixed. This must run before the width is
    // raised below, or three equal channels of 16 bits would each be compared with 32 and look
    // mixed.
    for (uint64_t c = 1; c < samples.channels; ++c)
        samples.mixed = samples.mixed || bits.getInt(c) != samples.bitsPerSample ||
                        formats.getInt(c) != samples.sampleFormat;
    const int32_t b = samples.bitsPerSample;
    // In format 3, widths of 16, 24 and 64 are all delivered as 32. Other formats keep their
    // width, so 16 bits in format 1 stay 16.
    if (samples.sampleFormat == 3 && (b == 16 || b == 24 || b == 64)) samples.bitsPerSample = 32;
    return samples;
}

} // namespace hssdk
