// The "TYX" factories over records of the framework resource file. The
// records are outside input: every read is checked against the record's
// attribute count and every blob against its size before a byte of it is
// used.

#include "tyx/TyxResourceFactoryRegistry.h"

#include "DialogResult.h"
#include "DibLayout.h"
#include "tyx/CoreHooks.h"
#include "tyx/DibContext.h"
#include "tyx/Window.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace tyx {

namespace {

using namespace tyxrecord;

TyxResourceTemplate* tyxTemplate(ResourceTemplate* found) { return static_cast<TyxResourceTemplate*>(found); }

// A control's window id: its record name as a decimal number.
long idOf(const TyxResourceTemplate* record) { return std::strtol(record->GetName(), nullptr, 10); }

// --- "String" ------------------------------------------------------------------

class TyxStringRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void*) const override {
        const TyxResourceTemplate* record = tyxTemplate(found);
        const char* text = record->GetString(kText);
        return text ? new String(text) : nullptr;
    }
    const char* GetTypeName() const override { return "String"; }
};

// --- "Window" ------------------------------------------------------------------

class TyxWindowRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void* context) const override {
        if (!context) return nullptr;
        const TyxResourceTemplate* record = tyxTemplate(found);
        auto* creator = static_cast<WindowCreator*>(context);
        Window* window = creator->Create(record->TextAt(kText), nullptr, 0, DWORD(record->ValueAt(kStyle)),
                                         DWORD(record->ValueAt(kExStyle)), record->ValueAt(kX), record->ValueAt(kY),
                                         record->ValueAt(kCx), record->ValueAt(kCy), nullptr, nullptr);
        if (window) delete creator;
        return window;
    }
    const char* GetTypeName() const override { return "Window"; }
};

// --- "Dialog" ------------------------------------------------------------------

// Writes an extended dialog template (DLGTEMPLATEEX with DLGITEMTEMPLATEEX
// items) word by word.
class DialogTemplateWriter {
public:
    void Word(uint32_t value) { Put(uint16_t(value)); }
    void Dword(uint32_t value) { Put(value); }
    // UTF-16 with its terminating 0.
    void Text(const char* utf8) {
        for (wchar_t unit : utf8ToWide(utf8)) Word(uint16_t(unit));
        Word(0);
    }
    void Align() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    // A malloc'ed copy, or null.
    void* Block() const {
        void* block = std::malloc(bytes_.size());
        if (block) std::memcpy(block, bytes_.data(), bytes_.size());
        return block;
    }

private:
    // Little-endian, as Win32 reads it.
    template <typename T>
    void Put(T value) {
        for (size_t i = 0; i < sizeof value; ++i) bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }

    std::vector<unsigned char> bytes_;
};

bool isControl(const TyxResourceTemplate* child) { return std::strcmp(child->GetTypeName(), "Control") == 0; }

// x, y, cx, cy as the template's 16-bit values.
void writeFrame(DialogTemplateWriter& out, const TyxResourceTemplate* record) {
    for (int position : {kX, kY, kCx, kCy}) out.Word(uint32_t(record->ValueAt(position)));
}

class TyxDialogRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void* context) const override {
        const TyxResourceTemplate* record = tyxTemplate(found);
        const char* face = record->TextAt(kFace);
        DWORD style = DWORD(record->ValueAt(kStyle));
        if (*face) style |= DS_SETFONT;
        uint32_t items = 0;
        for (const TyxResourceTemplate* child : record->children) items += isControl(child);

        DialogTemplateWriter out;
        out.Word(1);
        out.Word(0xFFFF);
        out.Dword(0);  // help id
        out.Dword(DWORD(record->ValueAt(kExStyle)) | WS_EX_DLGMODALFRAME);
        out.Dword(style);
        out.Word(items);
        writeFrame(out, record);
        out.Word(0);  // no menu
        out.Word(0);  // the default dialog class
        out.Text(record->TextAt(kText));
        if (style & DS_SETFONT) {
            out.Word(uint32_t(record->ValueAt(kPointSize)));
            out.Word(uint32_t(record->ValueAt(kWeight)));
            out.Word(uint32_t(record->ValueAt(kItalicCharset)));
            out.Text(face);
        }
        for (const TyxResourceTemplate* child : record->children) {
            if (!isControl(child)) continue;
            out.Align();
            out.Dword(0);  // help id
            out.Dword(DWORD(child->ValueAt(kExStyle)));
            out.Dword(DWORD(child->ValueAt(kStyle)) | WS_CHILD | WS_VISIBLE);
            writeFrame(out, child);
            out.Dword(uint32_t(idOf(child)) & 0xFFFF);
            out.Text(child->TextAt(kClassName));
            out.Text(child->TextAt(kText));
            out.Word(0);  // no creation data
        }
        return detail::dialogResult(out.Block(), context);
    }
    const char* GetTypeName() const override { return "Dialog"; }
};

// --- "Bitmap" ------------------------------------------------------------------

// A whole BMP file: a 14-byte file header, then a core header (12 bytes,
// 16-bit fields, 3-byte colours) or an information header (40 bytes or
// more), the colour table and the pixel rows.
class BmpBytes {
public:
    BmpBytes(const char* data, uint64_t size) : data_(reinterpret_cast<const unsigned char*>(data)), size_(size) {}
    uint64_t Size() const { return size_; }
    // Whether bytes bytes lie at or after position at.
    bool Has(uint64_t at, uint64_t bytes = 0) const { return at <= size_ && bytes <= size_ - at; }
    uint32_t U16(uint64_t at) const { return uint32_t(data_[at]) | uint32_t(data_[at + 1]) << 8; }
    uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
    const unsigned char* At(uint64_t at) const { return data_ + at; }

private:
    const unsigned char* data_;
    uint64_t size_;
};

constexpr uint64_t kFileHeader = 14;
constexpr uint64_t kCoreHeader = 12;

// Table entries as the DIB classes count them: 2^bits up to 8 bits.
uint64_t colourCount(uint32_t bitCount) { return bitCount <= 8 ? uint64_t(1) << bitCount : 0; }

// The file header's offset of the pixels (bfOffBits) must lie past the
// headers and leave room for the image before the file ends; a file that
// claims its pixels lie elsewhere is refused rather than read from the
// wrong bytes.
bool pixelOffsetFits(const BmpBytes& bmp, uint64_t headers, uint64_t image) {
    uint64_t offset = bmp.U32(10);
    return offset >= headers && bmp.Has(offset, image);
}

// A block from ::operator new, as the framework's DIB contexts free it.
struct OperatorDelete {
    void operator()(void* block) const { ::operator delete(block); }
};
using DibBlock = std::unique_ptr<unsigned char, OperatorDelete>;

DibBlock newDibBlock(uint64_t size) { return DibBlock(static_cast<unsigned char*>(::operator new(size))); }

// The information-header file, taken whole into a block of the DIB
// context: its image size is set for uncompressed rows. The block must hold
// what the header describes (colour table by biClrUsed, bit-field masks,
// pixels), as every DIB block that becomes a bitmap must.
void* fromInfoHeader(const BmpBytes& bmp) {
    if (!bmp.Has(kFileHeader, sizeof(BITMAPINFOHEADER))) return nullptr;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bmp.At(kFileHeader), sizeof header);
    bool uncompressed = header.biCompression == BI_RGB;
    if (uncompressed) {
        // A top-down file (negative height) has as many rows as a bottom-up one.
        int64_t rows = header.biHeight < 0 ? -int64_t(header.biHeight) : header.biHeight;
        uint64_t image = detail::dibImageBytes(header.biWidth, uint64_t(rows), header.biBitCount);
        if (image > bmp.Size()) return nullptr;
        header.biSizeImage = DWORD(image);
    }
    if (!detail::dibFits(&header, bmp.Size() - kFileHeader) ||
        !pixelOffsetFits(bmp, kFileHeader + header.biSize, detail::dibLayout(header).imageBytes))
        return nullptr;
    DibBlock block = newDibBlock(bmp.Size());
    std::memcpy(block.get(), bmp.At(0), bmp.Size());
    std::memcpy(block.get() + kFileHeader, &header, sizeof header);
    auto* context = new TrcResourceDibContext(block.get(), bmp.Size());
    block.release();
    return context;
}

// The core-header file, converted into a new block with a 40-byte header
// and 4-byte colours.
void* fromCoreHeader(const BmpBytes& bmp) {
    if (!bmp.Has(kFileHeader + kCoreHeader) || bmp.U16(22) != 1) return nullptr;
    uint32_t width = bmp.U16(18);
    uint32_t height = bmp.U16(20);
    uint32_t bitCount = bmp.U16(24);
    uint64_t colours = colourCount(bitCount);
    uint64_t image = detail::dibImageBytes(width, height, bitCount);
    uint64_t table = kFileHeader + kCoreHeader;
    if (!bmp.Has(table + 3 * colours, image) || !pixelOffsetFits(bmp, table, image)) return nullptr;

    uint64_t total = sizeof(BITMAPINFOHEADER) + 4 * colours + image;
    DibBlock block = newDibBlock(total);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = LONG(width);
    header.biHeight = LONG(height);
    header.biPlanes = 1;
    header.biBitCount = WORD(bitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(image);
    header.biClrUsed = DWORD(colours);
    std::memcpy(block.get(), &header, sizeof header);
    unsigned char* out = block.get() + sizeof header;
    for (uint64_t i = 0; i < colours; ++i) {
        const unsigned char* entry = bmp.At(table + 3 * i);
        out[4 * i] = entry[0];      // blue
        out[4 * i + 1] = entry[1];  // green
        out[4 * i + 2] = entry[2];  // red
        out[4 * i + 3] = 0;
    }
    std::memcpy(out + 4 * colours, bmp.At(table + 3 * colours), image);
    auto* context = new TrcDibContext(block.get(), total);
    block.release();
    return context;
}

class TyxBitmapRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void*) const override {
        const TyxResourceTemplate* record = tyxTemplate(found);
        const ResourceBinary* blob = record->GetBinary(kBitmapFile);
        if (!blob || !blob->data || blob->size < 0) return nullptr;
        BmpBytes bmp(blob->data, uint64_t(blob->size));
        if (!bmp.Has(kFileHeader + 4) || bmp.U16(0) != 19778) return nullptr;  // "BM"
        return bmp.U32(kFileHeader) == kCoreHeader ? fromCoreHeader(bmp) : fromInfoHeader(bmp);
    }
    const char* GetTypeName() const override { return "Bitmap"; }
};

} // namespace

TyxResourceFactoryRegistry::TyxResourceFactoryRegistry() {
    Add(new TyxBitmapRF);
    Add(new TyxStringRF);
    Add(new TyxDialogRF);
    Add(new TyxWindowRF);
    for (TyxFactoryMaker make : tyxFactoryMakers())
        Add(make());
}

} // namespace tyx
