// Redraw requests from preview workers: rectangles queued in arrival order,
// drained by the GUI thread and merged band by band, so a tiled worker that
// finishes a row of tiles costs one invalidation for the row.

#include "views/ImageView.h"

#include <algorithm>

void ImageView::MoveRegions(RegionQueue& from, RegionQueue& to) {
    while (!from.empty()) {
        to.pushBack(from.front());
        from.popFront();
    }
}

bool ImageView::PopBand(RegionQueue& queue, RECT& band) {
    if (queue.empty()) return false;
    band = queue.front();
    queue.popFront();
    while (!queue.empty() && queue.front().top == band.top && queue.front().bottom == band.bottom) {
        const RECT& next = queue.front();
        band.left = std::min(band.left, next.left);
        band.right = std::max(band.right, next.right);
        queue.popFront();
    }
    return true;
}
