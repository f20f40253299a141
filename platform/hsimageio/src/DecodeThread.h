#pragma once
// A decode that reports to the caller's progress object, run on a thread of
// its own so that a cancel ends the caller's wait at once, whatever the
// decode is doing: the Imaging Component's decoders can be stopped only at
// their reads of the file, and Wine's decoder of a progressive JPEG spends
// its last pass, seconds for a large picture, without reading anything.
//
// The calling thread waits for the decode, passing its reports on to the
// progress object, and looks at the object's cancel at every report and
// every 20 ms. Once cancelled it returns, leaving the decode to end on its
// thread: the decode's own progress object (the one it is handed) then
// reports cancelled, so a decode that looks at it stops at its next look,
// and its later reports are dropped. The decode must own whatever it uses
// (it may outlive the call); it is destroyed on its thread when it ends.
// The thread holds this module until then.
//
// Threads: the caller's progress object is used on the calling thread only.

#include "WholeImageFile.h"

#include <functional>

namespace hsimageio {

using Decode = std::function<void(const ReadProgress& progress)>;

// True once the decode ended (what it threw is thrown here); false when the
// progress object was cancelled first and the decode was left to end on
// its own. Where no thread can be had, the decode runs on the calling
// thread with the caller's progress object, and the call returns true.
bool decodeOnThread(Decode decode, const ReadProgress& progress);

} // namespace hsimageio
