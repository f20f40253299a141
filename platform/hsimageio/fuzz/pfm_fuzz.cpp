// libFuzzer target of the PFM header parser and its size check, as the
// plug-in's validate runs them over the first bytes and the size of a file.

#include "codec/codec_error.h"
#include "codec/pfm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hsimageio::codec;
    try {
        PfmHeader header =
            parsePfmHeader(reinterpret_cast<const char*>(data), std::min(size, pfmHeaderLimit), "fuzz.pfm");
        checkPfmSize(header, size, "fuzz.pfm");
    } catch (const CodecError&) {
    }
    return 0;
}
