// The start of a document preview: ImageDoc::BeginPreview on a float RGB
// image whose view asks for a smaller size resamples the image into the
// preview's "source" buffer (triangle filter, 0.3). Each round begins and
// ends one preview; the line gives the best and the worst time in ms.
// The resampling runs on "cpu.count" threads, the count the line names;
// run.sh prints OpenCV's INTER_AREA resize of an image of the same size on
// as many threads next to it.
//
//   preview_bench.exe [megapixels [view width view height [rounds [threads]]]]
//
// threads: the resampling's threads ("cpu.count"); 0 or none keeps the
// count of processors the system reports.

#include "../ImagePlugIns.h"
#include "helioscribe/plugin/ProgramBootstrap.h"
#include "hssdk/App.h"
#include "hssdk/Image.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ImageDirectory.h"
#include "hssdk/ImageDocState.h"
#include "hssdk/ServiceBinding.h"

#include "app/AppServices.h"
#include "document/ImageDoc.h"
#include "helioscribe/system/NamingService.h"
#include "tyx/Links.h"
#include "tyx/View.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Answers the view size asked for and accepts the preview.
class SizedView : public tyx::View {
    TYX_DISPATCH_CLASS(SizedView)
public:
    SizedView(tyx::Document* document, RECT size) : View(document), size_(size) {}
    const char* GetTypeName() const override { return "Sized"; }
    // Documents ask views that have a window.
    tyx::Window* GetWindow() override { return &window_; }
    UINT OnHint(UINT code, LPARAM parameter) {
        if (code == ImageDocHint::QueryViewSize) *reinterpret_cast<RECT*>(parameter) = size_;
        return 1;
    }

private:
    RECT size_;
    tyx::Window window_;
};

TYX_DISPATCH_TOKEN(SizedView)
void* SizedView::CastTo(tyx::ClassToken token) { return token == ClassToken() ? this : View::CastTo(token); }
void SizedView::RegisterEvents() {
    static tyx::LinkTyxNotifyView<SizedView> hint(&SizedView::OnHint);
    AddLink(tyx::EventKey(tyx::Document::kViewMessage, 108, 111, 0), &hint);
    View::RegisterEvents();
}

hssdk::ImageDocState floatState(int32_t width, int32_t height) {
    hssdk::ImageBuffer buffer(width, height, 3, 32, 3, 2, "image", nullptr, 0);
    if (!buffer.handle) return hssdk::ImageDocState(nullptr);
    std::vector<float> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (size_t k = 0; k < row.size(); ++k) row[k] = float((k * 7 + size_t(y) * 13) % 1000) / 250.0f;
        hssdk::imageBufferServices->write(buffer.handle, 0, y, width, 1, row.data(), 0);
    }
    hssdk::ImageLayer layer;
    layer.addBuffer(buffer);
    hssdk::Image image;
    image.addLayer(layer);
    hssdk::ImageDirectory directory;
    directory.addEntry(256, hssdk::entryLong, 1, width);
    directory.addEntry(257, hssdk::entryLong, 1, height);
    directory.addEntry(258, hssdk::entryShort, 3, 32, 32, 32);
    directory.addEntry(339, hssdk::entryShort, 3, 3, 3, 3);
    directory.addEntry(262, hssdk::entryShort, 1, 2);
    hssdk::ImageDocState state;
    hssdk::imageDocStateServices->setImage(state.handle, image.handle);
    hssdk::imageDocStateServices->setDirectory(state.handle, directory.handle);
    return state;
}

} // namespace

int main(int argc, char** argv) {
    const double megapixels = argc > 1 ? std::atof(argv[1]) : 100.0;
    const int viewWidth = argc > 2 ? std::atoi(argv[2]) : 1600;
    const int viewHeight = argc > 3 ? std::atoi(argv[3]) : 1200;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    const int threads = argc > 5 ? std::atoi(argv[5]) : 0;
    helioscribe::system::NamingService* names = helioscribe::system::NamingService::instance();
    names->remove("hssdk::App");
    names->remove("hssdk::ImageUtil");
    helioscribe::plugin::Registry registry;
    // The image format plug-in publishes the directories a document holds.
    if (!loadImagePlugIns(registry)) return 1;
    mergeAppServices(editorAppServices, *static_cast<hssdk::AppServices*>(names->lookup("hssdk::App")));
    hssdk::bindServices();
    hssdk::bindThreadServices();

    // The view's aspect ratio.
    const int32_t width = int32_t(std::sqrt(megapixels * 1e6 * viewWidth / viewHeight));
    const int32_t height = int32_t(megapixels * 1e6 / width);
    // The threads asked for stand in for the processors the editor counts.
    if (threads > 0) hssdk::App::getSystemProperties().setInt("cpu.count", threads);
    const int workers = std::max(hssdk::App::getSystemProperties().getInt("cpu.count"), 1);
    std::printf("%d x %d float RGB (%.1f MP) to %d x %d, %d rounds, %d threads\n", width, height,
                width * double(height) / 1e6, viewWidth, viewHeight, rounds, workers);
    {
        auto* document = new ImageDoc;
        SizedView view(document, RECT{0, 0, viewWidth, viewHeight});
        document->AddView(&view);
        const hssdk::ImageDocState state = floatState(width, height);
        if (!state.handle) {
            std::printf("no memory for the image\n");
            return 1;
        }
        document->RestoreState(state);
        double best = 1e300, worst = 0;
        for (int r = 0; r < rounds; ++r) {
            const auto start = std::chrono::steady_clock::now();
            const bool begun = document->BeginPreview(1, 0, nullptr);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!begun) {
                std::printf("the preview was refused\n");
                return 1;
            }
            document->EndPreview(false);
            best = std::min(best, ms);
            worst = std::max(worst, ms);
        }
        std::printf("BeginPreview (triangle 0.3): %.0f / %.0f ms best / worst\n", best, worst);
        document->RemoveView(&view);
    }
    registry.unloadAll();
    return 0;
}
