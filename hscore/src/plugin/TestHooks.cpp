// Exports that only the core's tests call, to force failures that nothing
// outside the core can bring about on demand and to see choices the core
// makes inside. The programs never call them.

#include <windows.h>

#include <cstdint>

#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/PixelConverters.h"
#include "helioscribe/system/ScratchFile.h"

// Non-zero: every write through the "hssdk::ImageBuffer" table fails, as a
// buffer that cannot take the pixels does; 0 restores the writes.
extern "C" __declspec(dllexport) void failImageBufferWrites(int32_t fail) {
    helioscribe::image::failTableWrites(fail != 0);
}

// Non-zero when the converter the table holds for float RGB into display
// pixels is the SSE2 one.
extern "C" __declspec(dllexport) int32_t displayConverterIsSse2() {
    using namespace helioscribe::image;
    return getPixelConverter(pixelFormatRgbFloat, pixelFormatDisplay) ==
                   floatFamilyConverter(ConverterSet::sse2, floatFamilyRgbFloatToDisplay, pixelFormatRgbFloat,
                                        pixelFormatDisplay)
               ? 1
               : 0;
}

namespace {

// The disk's room for the new data a save writes into its target; the
// write that meets it takes what fits, and every later one fails, as on a
// full disk. Putting the old data back fails too when asked.
int64_t targetRoom = -1;
int64_t targetWritten = 0;
bool restoreFails = false;

bool writeUntilFull(helioscribe::system::CopyStep step, void* file, const void* data, uint32_t size,
                    uint32_t& written) {
    using helioscribe::system::CopyStep;
    if (step == CopyStep::flushNew) return true;
    uint32_t take = size;
    if (step == CopyStep::writeNew && targetWritten + int64_t(size) > targetRoom)
        take = uint32_t(targetRoom > targetWritten ? targetRoom - targetWritten : 0);
    if (step == CopyStep::restoreOld && restoreFails) take = 0;
    if (take == 0) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    DWORD put = 0;
    if (!WriteFile(file, data, take, &put, nullptr)) return false;
    if (step == CopyStep::writeNew) targetWritten += put;
    written = put;
    return true;
}

} // namespace

// From room 0 and up: the saves of the core that write into their targets
// meet a full disk after that many bytes of each target (with restore
// non-zero, also when they put the old data back); below 0 the disk has
// room again.
extern "C" __declspec(dllexport) void fillDiskForTargetWrites(int64_t room, int32_t restore) {
    targetRoom = room;
    targetWritten = 0;
    restoreFails = restore != 0;
    helioscribe::system::setCopyWrite(room < 0 ? nullptr : &writeUntilFull);
}
