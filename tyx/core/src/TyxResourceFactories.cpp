// The "TYX" factories over records of the framework resource file. The
// records are outside input: every read is checked against the record's
// attribute count and every blob against its size before a byte of it is
// used.

#include "tyx/TyxResourceFactoryRegistry.h"

#include "DialogResult.h"
#include "DibLayout.h"
#include "tyx/DibContext.h"
#include "tyx/FrameCreator.h"
#include "tyx/FrameWindow.h"
#include "tyx/Menu.h"
#include "tyx/Window.h"
#include "tyx/WindowCreators.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tyx {

namespace {

// Attribute positions: those every window record shares, then each type's
// own.
enum Position : int {
    kText = 0,
    kX = 1,
    kY = 2,
    kCx = 3,
    kCy = 4,
    kStyle = 5,
    kExStyle = 6,
};
enum DialogPosition : int { kFace = 8, kPointSize = 9, kWeight = 10, kItalicCharset = 11 };
enum ControlPosition : int { kClassName = 8 };
enum FramePosition : int { kMenuNumber = 9, kIcon = 11, kFrameFlag = 12 };
enum ReferencePosition : int { kReferenceName = 0, kReferenceType = 1 };
enum BitmapPosition : int { kBitmapFile = 0 };

TyxResourceTemplate* tyxTemplate(ResourceTemplate* found) { return static_cast<TyxResourceTemplate*>(found); }

bool holds(const TyxResourceTemplate* record, int position) {
    return position < record->GetType()->GetAttributeCount() && size_t(position) < record->values.size();
}

// A long or short value; 0 for a position the record does not have or that
// holds something else.
int32_t valueAt(const TyxResourceTemplate* record, int position) {
    if (!holds(record, position)) return 0;
    int kind = record->GetType()->GetAttributeKind(position);
    return kind == kKindLong || kind == kKindShort ? record->values[size_t(position)] : 0;
}

const char* textAt(const TyxResourceTemplate* record, int position) {
    const char* text = holds(record, position) ? record->GetString(position) : nullptr;
    return text ? text : "";
}

// A control's window id: its record name as a decimal number.
long idOf(const TyxResourceTemplate* record) { return std::strtol(record->GetName(), nullptr, 10); }

// --- "String" ------------------------------------------------------------------

class TyxStringRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void*) const override {
        const TyxResourceTemplate* record = tyxTemplate(found);
        const char* text = holds(record, kText) ? record->GetString(kText) : nullptr;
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
        Window* window = creator->Create(textAt(record, kText), nullptr, 0, DWORD(valueAt(record, kStyle)),
                                         DWORD(valueAt(record, kExStyle)), valueAt(record, kX), valueAt(record, kY),
                                         valueAt(record, kCx), valueAt(record, kCy), nullptr, nullptr);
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

bool isOneOf(const char* name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (std::strcmp(name, candidate) == 0) return true;
    return false;
}

bool isControl(const TyxResourceTemplate* child) { return std::strcmp(child->GetTypeName(), "Control") == 0; }

// x, y, cx, cy as the template's 16-bit values.
void writeFrame(DialogTemplateWriter& out, const TyxResourceTemplate* record) {
    for (int position : {kX, kY, kCx, kCy}) out.Word(uint32_t(valueAt(record, position)));
}

class TyxDialogRF : public ResourceFactory {
public:
    void* Create(const ResourceSource&, ResourceTemplate* found, void* context) const override {
        const TyxResourceTemplate* record = tyxTemplate(found);
        const char* face = textAt(record, kFace);
        DWORD style = DWORD(valueAt(record, kStyle));
        if (*face) style |= DS_SETFONT;
        uint32_t items = 0;
        for (const TyxResourceTemplate* child : record->children) items += isControl(child);

        DialogTemplateWriter out;
        out.Word(1);
        out.Word(0xFFFF);
        out.Dword(0);  // help id
        out.Dword(DWORD(valueAt(record, kExStyle)) | WS_EX_DLGMODALFRAME);
        out.Dword(style);
        out.Word(items);
        writeFrame(out, record);
        out.Word(0);  // no menu
        out.Word(0);  // the default dialog class
        out.Text(textAt(record, kText));
        if (style & DS_SETFONT) {
            out.Word(uint32_t(valueAt(record, kPointSize)));
            out.Word(uint32_t(valueAt(record, kWeight)));
            out.Word(uint32_t(valueAt(record, kItalicCharset)));
            out.Text(face);
        }
        for (const TyxResourceTemplate* child : record->children) {
            if (!isControl(child)) continue;
            out.Align();
            out.Dword(0);  // help id
            out.Dword(DWORD(valueAt(child, kExStyle)));
            out.Dword(DWORD(valueAt(child, kStyle)) | WS_CHILD | WS_VISIBLE);
            writeFrame(out, child);
            out.Dword(uint32_t(idOf(child)) & 0xFFFF);
            out.Text(textAt(child, kClassName));
            out.Text(textAt(child, kText));
            out.Word(0);  // no creation data
        }
        return detail::dialogResult(out.Block(), context);
    }
    const char* GetTypeName() const override { return "Dialog"; }
};

// --- "FrameWindow" -------------------------------------------------------------

// A window made for the frame that the frame did not take: deleted, with the
// client when it is not already the window's child.
void discard(Window* window, Window* client) {
    if (client && client->GetParent() == window) client = nullptr;
    delete window;
    delete client;
}

class TyxFrameWindowRF : public ResourceFactory {
public:
    void* Create(const ResourceSource& source, ResourceTemplate* found, void* context) const override {
        auto* pair = static_cast<FrameCreatorPair*>(context);
        if (!pair || !pair->frameCreator) return nullptr;
        const TyxResourceTemplate* record = tyxTemplate(found);
        Window* client = record->children.empty() ? nullptr : CreateClient(source, record->children.front(), *pair);
        Window* made = nullptr;
        try {
            made = pair->frameCreator->Create(textAt(record, kText), client, valueAt(record, kFrameFlag),
                                              DWORD(valueAt(record, kStyle)), DWORD(valueAt(record, kExStyle)),
                                              valueAt(record, kX), valueAt(record, kY), valueAt(record, kCx),
                                              valueAt(record, kCy), nullptr, nullptr);
        } catch (...) {
            delete client;
            throw;
        }
        auto* frame = dynamic_cast<FrameWindow*>(made);
        if (!frame) {
            discard(made, client);
            return nullptr;
        }
        frame->Create();
        SetIcon(frame, textAt(record, kIcon));
        SetMenu(frame, textAt(record, kMenuNumber));
        HWND clientHandle = client ? client->Window::GetHandle() : nullptr;
        if (clientHandle && !IsWindowVisible(clientHandle)) client->Show(SW_SHOW);
        delete pair->frameCreator;
        delete pair->clientCreator;
        return frame;
    }
    const char* GetTypeName() const override { return "FrameWindow"; }

private:
    // The first child describes the client: a "TReference" names another
    // resource (text 0) of a type (text 1), any other child is the client's
    // record. What the client's factory is handed depends on the factory
    // that builds the type: the window and dialog factories take a creator
    // (a copy of the pair's, so that the original stays with the caller
    // until the frame is made, or a new one for the frame's parent), any
    // other the parent window; the factories that make no window make no
    // client.
    static Window* CreateClient(const ResourceSource& source, TyxResourceTemplate* child,
                                const FrameCreatorPair& pair) {
        bool reference = std::strcmp(child->GetTypeName(), "TReference") == 0;
        const char* typeName = reference ? textAt(child, kReferenceType) : child->GetTypeName();
        const ResourceFactory* factory = source.factories->FindFactory(source.container, typeName);
        const char* builder = factory ? factory->GetTypeName() : "";
        if (!factory || isOneOf(builder, {"String", "Bitmap", "FrameWindow"})) return nullptr;
        Window* parent = pair.frameCreator->GetParent();
        WindowCreator* creator = nullptr;
        if (isOneOf(builder, {"Dialog", "Window"}))
            creator = pair.clientCreator ? pair.clientCreator->Clone() : ClientCreator(builder, parent);
        void* clientContext = creator ? static_cast<void*>(creator) : static_cast<void*>(parent);
        void* made = nullptr;
        try {
            if (!reference)
                made = source.factories->Create(source, child, typeName, clientContext);
            else if (source.registry)
                made = source.registry->Create(typeName, textAt(child, kReferenceName), clientContext);
        } catch (...) {
            delete creator;
            throw;
        }
        if (!made) delete creator;  // taken only with a window
        return static_cast<Window*>(made);
    }

    // A new creator of the frame's parent for the "Dialog" or "Window"
    // factory when the pair has none.
    static WindowCreator* ClientCreator(const char* builder, Window* parent) {
        if (std::strcmp(builder, "Dialog") == 0) return new DialogCreatorT<Dialog>(parent);
        return new WindowCreatorT<Window>(parent);
    }

    // A number names the icon by id, any other text by name; empty text
    // keeps the icon the frame has.
    static void SetIcon(FrameWindow* frame, const char* icon) {
        if (long number = std::strtol(icon, nullptr, 10))
            frame->SetIcon(MAKEINTRESOURCEW(number), frame->GetModule());
        else if (*icon)
            frame->SetIcon(utf8ToWide(icon).c_str(), frame->GetModule());
    }

    // A menu resource number up to 0xFFFF; a missing menu leaves the frame
    // without one.
    static void SetMenu(FrameWindow* frame, const char* menu) {
        long number = std::strtol(menu, nullptr, 10);
        if (number == 0 || (uint32_t(number) >> 16) != 0) return;
        try {
            MenuDescr description(MAKEINTRESOURCEA(number), frame->GetModule());
            if (description.IsValid()) frame->SetMenuDescr(description);
        } catch (const Menu::XMenu&) {
        }
    }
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

// A block from ::operator new, as the framework's DIB contexts free it.
struct OperatorDelete {
    void operator()(void* block) const { ::operator delete(block); }
};
using DibBlock = std::unique_ptr<unsigned char, OperatorDelete>;

DibBlock newDibBlock(uint64_t size) { return DibBlock(static_cast<unsigned char*>(::operator new(size))); }

// The information-header file, taken whole into a block of the DIB
// context: its image size is set for uncompressed rows.
void* fromInfoHeader(const BmpBytes& bmp) {
    uint64_t headerSize = bmp.U32(kFileHeader);
    if (headerSize < sizeof(BITMAPINFOHEADER) || !bmp.Has(kFileHeader + headerSize)) return nullptr;
    auto width = int32_t(bmp.U32(18));
    auto height = int32_t(bmp.U32(22));
    uint32_t bitCount = bmp.U16(28);
    bool uncompressed = bmp.U32(30) == BI_RGB;
    // A top-down file (negative height) has as many rows as a bottom-up one.
    uint64_t image = uncompressed ? detail::dibImageBytes(width, height < 0 ? -int64_t(height) : height, bitCount)
                                  : bmp.U32(34);
    if (!bmp.Has(kFileHeader + headerSize + 4 * colourCount(bitCount), image)) return nullptr;
    DibBlock block = newDibBlock(bmp.Size());
    std::memcpy(block.get(), bmp.At(0), bmp.Size());
    if (uncompressed) {
        auto size = uint32_t(image);
        std::memcpy(block.get() + 34, &size, sizeof size);
    }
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
    if (!bmp.Has(table + 3 * colours, image)) return nullptr;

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
        const ResourceBinary* blob = holds(record, kBitmapFile) ? record->GetBinary(kBitmapFile) : nullptr;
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
    Add(new TyxFrameWindowRF);
}

} // namespace tyx
