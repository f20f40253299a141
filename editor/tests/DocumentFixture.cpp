/*
 * Supplies progress records, predictable images and plug-in set-up for the document tests.
 * Progress handles are bare pointers to records owned by the list in progresses(), so the code
 * under test works through the service table while a test reads the same record directly.
 * makeState fills its pixels from testSample, so a test can compute an expected sample instead of
 * storing it. makeState and pixelBytes call through SDK service tables and therefore belong after
 * SetUp has bound them.
 */
#include "DocumentFixture.h"

#include "app/AppServices.h"
#include "document/DocState.h"

#include "helioscribe/system/NamingService.h"

#include "hssdk/File.h"

#include <windows.h>

namespace doctest {

// Each record has its own allocation, so handles already given out stay valid while the vector
// grows.
std::vector<std::unique_ptr<TestProgress>>& progresses() {
    static std::vector<std::unique_ptr<TestProgress>> all;
    return all;
}

namespace {

TestProgress* of(void* handle) { return static_cast<TestProgress*>(handle); }

void* create(int32_t cancelable) {
    progresses().push_back(std::make_unique<TestProgress>());
    progresses().back()->cancelable = cancelable != 0;
    return progresses().back().get();
}

} // namespace

// The entries are positional and must keep the member order of AppProgressServices. Each accepts a
// null handle: setters do nothing, getters give null or zero, and a child made from null has no
// parent.
const hssdk::AppProgressServices testProgressServices = {
    create,
    [](void* p) { if (p) of(p)->begun = true; },
    [](void* p) { if (p) of(p)->begun = false; },
    [](void* p) { if (p) of(p)->cancelled = true; },
    [](void* p, const char* text) { if (p) of(p)->text = text ? text : ""; },
    [](void* p) -> const char* { return p ? of(p)->text.c_str() : nullptr; },
    [](void* p) { return p ? of(p)->value : 0.0f; },
    [](void* p, float f) { if (p) of(p)->value = f; },
    [](void* p, float f) {
        if (!p) return;
        // The step counts for this record alone: parent and weight take no part and the sum is not
        // clamped, so steps of 0.75 and 0.5 give 1.25.
        of(p)->value += f;
        of(p)->added.push_back(f);
        if (of(p)->onAdd) of(p)->onAdd();
    },
    [](void* p) -> int32_t { return p && of(p)->isCancelled() ? 1 : 0; },
    [](void* p) -> int32_t { return p && of(p)->cancelable ? 1 : 0; },
    [](void* p, float weight) -> void* {
        void* child = create(p ? of(p)->cancelable : 0);
        of(child)->parent = of(p);
        of(child)->weight = weight;
        return child;
    },
    [](void* p) -> void* { if (p) ++of(p)->references; return p; },
    [](void* p) { if (p) --of(p)->references; },
};

TestProgress* progressOf(const hssdk::AppProgress& progress) { return of(progress.handle); }

double testSample(uint64_t bits, uint32_t sampleFormat, uint64_t k) {
    if (sampleFormat == 3) return -1.0 + double((k * 37) % 401) / 100.0;
    const uint64_t top = bits == 16 ? 65535 : 255;
    return double((k * 7919 + k / 3) % (top + 1));
}

hssdk::ImageDocState makeState(const ImageLayout& l) {
    hssdk::ImageBuffer buffer(l.width, l.height, l.channels, l.bits, l.sampleFormat, l.photometric, "pixels",
                              nullptr, 0);
    const size_t samples = size_t(l.width) * size_t(l.height) * l.channels;
    // Float samples are written four bytes each into room sized from bits, so a layout with
    // sampleFormat 3 needs bits to be 32.
    std::vector<unsigned char> bytes(samples * (l.bits / 8));
    for (size_t k = 0; k < samples; ++k) {
        const double v = testSample(l.bits, l.sampleFormat, k);
        if (l.sampleFormat == 3)
            reinterpret_cast<float*>(bytes.data())[k] = float(v);
        else if (l.bits == 16)
            reinterpret_cast<uint16_t*>(bytes.data())[k] = uint16_t(v);
        else
            bytes[k] = uint8_t(v);
    }
    hssdk::imageBufferServices->write(buffer.handle, 0, 0, l.width, l.height, bytes.data(), 0);
    hssdk::ImageLayer layer;
    layer.addBuffer(buffer);
    hssdk::Image image;
    image.addLayer(layer);

    hssdk::ImageDirectory directory;
    // A short entry holds at most 65535, so a side of 65536 needs a long.
    directory.addEntry(256, l.width > 65535 ? hssdk::entryLong : hssdk::entryShort, 1, l.width);
    directory.addEntry(257, l.height > 65535 ? hssdk::entryLong : hssdk::entryShort, 1, l.height);
    hssdk::ImageDirectoryEntry bits(258, hssdk::entryShort, 0), formats(339, hssdk::entryShort, 0);
    for (uint64_t c = 0; c < l.channels; ++c) {
        bits.append(int32_t(l.bits));
        formats.append(int32_t(l.sampleFormat));
    }
    directory.add(bits);
    directory.add(formats);
    directory.addEntry(262, hssdk::entryShort, 1, int(l.photometric));
    directory.addEntry(274, hssdk::entryShort, 1, 1);
    directory.addEntry(282, hssdk::entryRational, 1, 300.0);

    hssdk::ImageDocState state;
    docstate::setImage(state, image);
    docstate::setDirectory(state, directory);
    return state;
}

std::vector<unsigned char> pixelBytes(const hssdk::ImageBuffer& buffer) {
    const hssdk::ImageBufferServices& s = *hssdk::imageBufferServices;
    const int32_t w = s.getWidth(buffer.handle), h = s.getHeight(buffer.handle);
    std::vector<unsigned char> bytes(size_t(s.getBytesPerRow(buffer.handle)) * size_t(h));
    s.read(buffer.handle, 0, 0, w, h, bytes.data(), 0);
    return bytes;
}

std::vector<unsigned char> pixelBytes(const hssdk::Image& image) { return pixelBytes(docstate::firstBuffer(image)); }

std::vector<int32_t> values(const hssdk::ImageDirectory& directory, uint32_t tag) {
    std::vector<int32_t> out;
    const hssdk::ImageDirectoryEntry entry = directory.find(tag);
    if (entry.handle)
        for (uint64_t i = 0; i < entry.getCount(); ++i) out.push_back(entry.getInt(i));
    return out;
}

void DocumentTest::SetUp() {
    // As the program starts: the editor's application table gives way to
    // the core's and takes its entries.
    helioscribe::system::NamingService* names = helioscribe::system::NamingService::instance();
    names->remove("hssdk::App");
    names->remove("hssdk::ImageUtil");
    ProgramPlugIns::SetUp();
    // The core's table must be published by now, as the lookup result is dereferenced at once.
    // Merging comes before bindServices so that binding follows the completed table.
    mergeAppServices(editorAppServices, *static_cast<hssdk::AppServices*>(names->lookup("hssdk::App")));
    hssdk::bindServices();
    hssdk::bindThreadServices();
    imageFormats().scan();
    // Assigned after the bind calls, so that nothing they put here stays in place of the test's
    // table.
    hssdk::appProgressServices = &testProgressServices;
    module = std::make_unique<tyx::Module>(nullptr, GetModuleHandleW(nullptr), false);
    setCurrentModule(module.get());
    temp = std::make_unique<helioscribe::testing::TempFolder>();
    hssdk::App::getSystemProperties().setString("user.temp", temp->path().c_str());
}

void DocumentTest::TearDown() {
    // Cleared before the module is destroyed, so that the current module is not left pointing at a
    // dead object.
    setCurrentModule(nullptr);
    module.reset();
    temp.reset();
    ProgramPlugIns::TearDown();
}

std::vector<std::string> DocumentTest::scratchFiles() const {
    std::vector<std::string> names;
    for (const std::string& path : hssdk::File::list(temp->file("*"))) {
        // Keeps what follows the last backslash. Without one, npos + 1 wraps to 0 and the whole
        // path is the name.
        const std::string name = path.substr(path.find_last_of('\\') + 1);
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

} // namespace doctest
