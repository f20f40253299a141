#pragma once
// The tone-mapping dialog's preview (item 1013): an 8-bit display buffer
// made once from the size of the document's image so that it fits the
// control (never enlarged), filled by the dialog's processing and painted
// centred on button face. The control never reads the document itself.
//
// Threads: setImageSize, getDisplaySize and painting on the GUI thread;
// showBuffer from the dialog's pipeline thread: it writes only the pixels
// and asks for a repaint.

#include "hssdk/ImageBuffer.h"
#include "hssdk/gui/Controls.h"
#include "hssdk/gui/Rect.h"

#include <cstdint>

namespace helioscribe::quendrik {

inline constexpr int32_t previewControlId = 1013;

// The display buffer's size for an image in a client area: scaled by the
// smaller of (client - 4 + 0.5) / image per side when that is at most 1,
// sides truncated.
hssdk::Size fitPreview(int32_t clientWidth, int32_t clientHeight, int32_t imageWidth, int32_t imageHeight);
// Where a picture of that size is drawn centred in the client rectangle.
hssdk::Point centredOrigin(const hssdk::Rect& client, int32_t width, int32_t height);

class PreviewControl : public hssdk::Control {
public:
    explicit PreviewControl(void* handle) : hssdk::Control(handle) {}

    hssdk::EventTable& getEventSupport() override;
    void registerEvents() override;

    // A new display buffer fitting the control, cleared to button face;
    // true when the control has one afterwards.
    bool setImageSize(int32_t width, int32_t height);
    // {0, 0} without a display buffer.
    hssdk::Size getDisplaySize();
    // Copies the processed preview (an image buffer handle) into the
    // display buffer and asks for a repaint; a failed copy keeps the last
    // picture.
    void showBuffer(void* previewBuffer);

    hssdk::ImageBuffer displayBuffer{static_cast<void*>(nullptr)};

private:
    void onPaint();
    bool onEraseBackground(hssdk::Dc& dc);
};

} // namespace helioscribe::quendrik
