// Redraw requests from preview workers: rectangles queued in arrival order,
// drained by the GUI thread and merged band by band, so a tiled worker that
// finishes a row of tiles costs one invalidation for the row.
//
// A worker pushes its rectangle under queueLock_, then raises
// refreshRequests_ and wakes the refresh thread under wakeLock_. The refresh
// thread (idle priority) holds wakeLock_ except while it waits; each time it
// finds requests it sends one ImageViewMessage::Refresh as a notify message
// when the queue holds anything, so no thread ever waits for the GUI thread.
// Lock order: wakeLock_ before queueLock_, taken together only by the
// refresh thread. The flags change only under wakeLock_, which the thread
// tests before each wait, so no wake-up is lost. The window's destruction
// sets quitRequested_ and waits for the thread's end without a limit: the
// thread leaves at once and never outlives the view.

#include "views/ImageView.h"

#include "hssdk/Exceptions.h"

#include <algorithm>

namespace {

std::atomic<int> runningLoops{0};

} // namespace

class ImageView::RefreshThreadBody : public hssdk::ThreadData {
public:
    explicit RefreshThreadBody(ImageView* view) : view_(view) {}
    void run() override { view_->RefreshLoop(); }

private:
    ImageView* view_;
};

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

int ImageView::RunningRefreshLoops() { return runningLoops.load(); }

void ImageView::StartRefreshThread() {
    refreshThread_ = std::make_unique<hssdk::ThreadBase>();
    refreshThread_->start(new RefreshThreadBody(this));
    refreshThread_->setPriority(THREAD_PRIORITY_IDLE);
}

void ImageView::StopRefreshThread() {
    if (!refreshThread_) return;
    {
        hssdk::MutexLock lock(wakeLock_);
        quitRequested_ = 1;
        wakeCondition_.notifyOne();
    }
    try {
        refreshThread_->join();
    } catch (const std::exception&) {
        // The GUI thread is never interrupted; nothing to add.
    }
    refreshThread_.reset();
}

void ImageView::QueueRegion(const RECT& image) {
    {
        hssdk::MutexLock lock(queueLock_);
        dirtyRegions_.pushBack(image);
    }
    hssdk::MutexLock lock(wakeLock_);
    ++refreshRequests_;
    wakeCondition_.notifyOne();
}

void ImageView::RefreshLoop() {
    ++runningLoops;
    try {
        hssdk::MutexLock wake(wakeLock_);
        for (;;) {
            if (quitRequested_) break;
            if (refreshRequests_) {
                {
                    hssdk::MutexLock queue(queueLock_);
                    if (!dirtyRegions_.empty()) SendNotifyMessage(ImageViewMessage::Refresh, 0, 0);
                }
                refreshRequests_ = 0;
                continue;
            }
            wakeCondition_.wait(wake, -1);
        }
    } catch (const hssdk::InterruptException&) {
        // An interrupted wait ends the thread; later regions are drawn with
        // the next full redraw.
    }
    --runningLoops;
}

LRESULT ImageView::OnRefresh(WPARAM, LPARAM) {
    RegionQueue regions;
    {
        hssdk::MutexLock lock(queueLock_);
        MoveRegions(dirtyRegions_, regions);
    }
    RECT band;
    while (PopBand(regions, band)) InvalidateImageRect(band, true);
    return 0;
}
