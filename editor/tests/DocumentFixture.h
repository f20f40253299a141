#pragma once
// The document tests' program: the image-format and core plug-ins loaded
// from the test's folder with the SDK bound, the image formats scanned, the
// program's own strings reachable, a scratch folder as "user.temp", and a
// progress table of the test's own in place of the main frame's task rows
// (so that steps, weights and cancels can be watched).

#include "ProgramPlugIns.h"

#include "app/HelioscribeApp.h"
#include "app/Program.h"

#include "helioscribe/testing/TempFolder.h"
#include "hssdk/App.h"
#include "hssdk/AppProgress.h"
#include "hssdk/Image.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ServiceBinding.h"
#include "tyx/Module.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace doctest {

// One progress object of the test table.
struct TestProgress {
    int references = 0;
    bool cancelable = false;
    bool cancelled = false;
    bool begun = false;
    float value = 0.0f;
    float weight = 1.0f;
    std::string text;
    std::vector<float> added;
    TestProgress* parent = nullptr;
    // Runs at every addProgress (after it is recorded).
    std::function<void()> onAdd;

    bool isCancelled() const { return cancelled || (parent && parent->isCancelled()); }
};

// The table's objects live until the test's end.
std::vector<std::unique_ptr<TestProgress>>& progresses();
extern const hssdk::AppProgressServices testProgressServices;
TestProgress* progressOf(const hssdk::AppProgress& progress);

// An hssdk::Progress that records its steps; onAdd runs at each one.
class RecordingProgress : public hssdk::Progress {
public:
    void begin() override {}
    void end() override {}
    void cancel() override { cancelled = true; }
    void setText(const char*) override {}
    const char* getText() override { return ""; }
    float getProgress() override { return 0.0f; }
    void setProgress(float) override {}
    void addProgress(float fraction) override {
        added.push_back(fraction);
        if (onAdd) onAdd();
    }
    bool isCancelled() override { return cancelled; }
    bool isCancelable() override { return true; }

    std::vector<float> added;
    bool cancelled = false;
    std::function<void()> onAdd;
};

// Sample k of a test image: a pattern that differs per pixel and channel
// and fills the sample's range (floats from -1 to 3).
double testSample(uint64_t bits, uint32_t sampleFormat, uint64_t k);

struct ImageLayout {
    int32_t width, height;
    uint64_t channels, bits;
    uint32_t sampleFormat, photometric;
};

// A state holding one layer "" with one buffer "pixels" of the layout
// filled with testSample, and the "image" directory a load would give it
// (256, 257, 258 and 339 per channel, 262, 274 and 282 XResolution).
hssdk::ImageDocState makeState(const ImageLayout& layout);
// Every byte of buffer 0 of layer 0 of the image.
std::vector<unsigned char> pixelBytes(const hssdk::Image& image);
std::vector<unsigned char> pixelBytes(const hssdk::ImageBuffer& buffer);
// Values of a directory entry, empty when it is missing.
std::vector<int32_t> values(const hssdk::ImageDirectory& directory, uint32_t tag);

class DocumentTest : public helioscribe::testing::ProgramPlugIns {
protected:
    void SetUp() override;
    void TearDown() override;

    // Files in the scratch "user.temp" folder.
    std::vector<std::string> scratchFiles() const;

    std::unique_ptr<helioscribe::testing::TempFolder> temp;
    std::unique_ptr<tyx::Module> module;
};

} // namespace doctest
