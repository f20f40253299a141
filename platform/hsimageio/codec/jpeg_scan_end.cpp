#include "codec/jpeg_scan_end.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace hsimageio::codec {
namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// A Huffman table in the canonical form JPEG's decoders use: the codes of
// each length are consecutive numbers after those of the length before.
struct Huffman {
    bool defined = false;
    int32_t largest[17] = {}; // the largest code of each length, -1 for none
    int32_t offset[17] = {};  // a code of that length minus this: its value's index
    uint8_t values[256] = {};
};

struct Tables {
    Huffman dc[4], ac[4];
};

// Reads a DHT segment's tables into `tables`; false when it is broken.
bool defineTables(const uint8_t* p, size_t length, Tables& tables) {
    size_t at = 0;
    while (at < length) {
        if (length - at < 17) return false;
        const int kind = p[at] >> 4, slot = p[at] & 15;
        if (kind > 1 || slot > 3) return false;
        size_t total = 0;
        for (int n = 1; n <= 16; ++n) total += p[at + size_t(n)];
        if (total > 256 || length - at - 17 < total) return false;
        Huffman& table = kind ? tables.ac[slot] : tables.dc[slot];
        table = Huffman();
        table.defined = true;
        int32_t code = 0, index = 0;
        for (int n = 1; n <= 16; ++n) {
            const int32_t count = p[at + size_t(n)];
            table.offset[n] = index - code;
            index += count;
            code += count;
            table.largest[n] = count ? code - 1 : -1;
            code <<= 1;
        }
        std::memcpy(table.values, p + at + 17, total);
        at += 17 + total;
    }
    return true;
}

// The bits of a scan's entropy-coded data, stuffed zeros taken out and
// restart markers passed at the intervals' ends.
class Bits {
public:
    Bits(const uint8_t* data, size_t begin, size_t end) : data_(data), at_(begin), end_(end) {}

    // False when the data has ended (or a marker ends it) before the bit.
    bool bit(uint32_t& out) {
        if (left_ == 0) {
            if (at_ >= end_) return false;
            const uint8_t byte = data_[at_];
            if (byte == 0xff) {
                if (end_ - at_ < 2 || data_[at_ + 1] != 0) return false;
                at_ += 2;
            } else {
                at_ += 1;
            }
            byte_ = byte;
            left_ = 8;
        }
        --left_;
        out = (byte_ >> left_) & 1;
        return true;
    }

    bool bits(int count, uint32_t& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            uint32_t b = 0;
            if (!bit(b)) return false;
            out = out << 1 | b;
        }
        return true;
    }

    // The rest of the byte passed over and a restart marker read.
    bool restart() {
        left_ = 0;
        while (end_ - at_ >= 3 && data_[at_] == 0xff && data_[at_ + 1] == 0xff) ++at_;
        if (end_ - at_ < 2 || data_[at_] != 0xff || data_[at_ + 1] < 0xd0 || data_[at_ + 1] > 0xd7) return false;
        at_ += 2;
        return true;
    }

private:
    const uint8_t* data_;
    size_t at_, end_;
    uint32_t byte_ = 0;
    int left_ = 0;
};

bool decode(Bits& bits, const Huffman& table, int& symbol) {
    int32_t code = 0;
    for (int n = 1; n <= 16; ++n) {
        uint32_t b = 0;
        if (!bits.bit(b)) return false;
        code = code << 1 | int32_t(b);
        if (code <= table.largest[n]) {
            const int32_t index = table.offset[n] + code;
            if (index < 0 || index > 255) return false;
            symbol = table.values[index];
            return true;
        }
    }
    return false;
}

struct Frame {
    bool progressive = false;
    int64_t width = 0, height = 0;
    int count = 0;
    uint8_t ids[4] = {};
    int h[4] = {}, v[4] = {};
    int maxH = 1, maxV = 1;

    int64_t across(int c) const { return ((width * h[c] + maxH - 1) / maxH + 7) / 8; }
    int64_t down(int c) const { return ((height * v[c] + maxV - 1) / maxV + 7) / 8; }
};

struct Scan {
    int count = 0;
    int components[4] = {};
    int dc[4] = {}, ac[4] = {};
    int start = 0, end = 0, high = 0, low = 0;
    size_t begin = 0, finish = 0; // its entropy-coded data
};

// Where entropy-coded data that starts at `at` ends: at the next marker
// other than a restart marker or a stuffed zero.
size_t dataEnd(const uint8_t* data, size_t size, size_t at) {
    while (at + 1 < size) {
        if (data[at] == 0xff && data[at + 1] != 0 && (data[at + 1] < 0xd0 || data[at + 1] > 0xd7)) return at;
        ++at;
    }
    return size;
}

// Walks the scans of the file, calling visit(scan, tables, restart
// interval) for each in order with the tables and interval in force at it.
// False when the file's segments do not hold a frame and scans.
template <typename Visit>
bool walk(const uint8_t* data, size_t size, Frame& frame, Visit&& visit) {
    Tables tables;
    uint32_t interval = 0;
    size_t at = 2;
    while (at < size) {
        while (at < size && data[at] != 0xff) ++at;
        while (at < size && data[at] == 0xff) ++at;
        if (at >= size) break;
        const uint8_t code = data[at++];
        if (code == 0xd9) break;
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) continue;
        if (size - at < 2) return false;
        const size_t length = be16(data + at);
        if (length < 2 || length > size - at) return false;
        const uint8_t* p = data + at + 2;
        const size_t payload = length - 2;
        at += length;
        if (code == 0xc4) {
            if (!defineTables(p, payload, tables)) return false;
        } else if (code == 0xdd) {
            if (payload < 2) return false;
            interval = be16(p);
        } else if ((code == 0xc0 || code == 0xc1 || code == 0xc2) && frame.count == 0) {
            if (payload < 6 || payload < 6 + size_t(p[5]) * 3 || p[5] < 1 || p[5] > 4) return false;
            frame.progressive = code == 0xc2;
            frame.height = be16(p + 1);
            frame.width = be16(p + 3);
            frame.count = p[5];
            for (int c = 0; c < frame.count; ++c) {
                frame.ids[c] = p[6 + 3 * c];
                frame.h[c] = std::max(1, p[7 + 3 * c] >> 4);
                frame.v[c] = std::max(1, p[7 + 3 * c] & 15);
                frame.maxH = std::max(frame.maxH, frame.h[c]);
                frame.maxV = std::max(frame.maxV, frame.v[c]);
            }
        } else if (code == 0xda) {
            if (frame.count == 0 || payload < 1 || payload != 4 + 2 * size_t(p[0]) || p[0] < 1 || p[0] > 4)
                return false;
            Scan scan;
            scan.count = p[0];
            for (int i = 0; i < scan.count; ++i) {
                // The first component of the id from the selector's place
                // on, as libjpeg finds it.
                int found = -1;
                for (int c = i; c < frame.count && found < 0; ++c)
                    if (frame.ids[c] == p[1 + 2 * i]) found = c;
                if (found < 0) return false;
                scan.components[i] = found;
                scan.dc[i] = (p[2 + 2 * i] >> 4) & 3;
                scan.ac[i] = p[2 + 2 * i] & 3;
            }
            const uint8_t* tail = p + 1 + 2 * scan.count;
            scan.start = tail[0];
            scan.end = std::min<int>(tail[1], 63);
            scan.high = tail[2] >> 4;
            scan.low = tail[2] & 15;
            scan.begin = at;
            scan.finish = at = dataEnd(data, size, at);
            if (!visit(scan, tables, interval)) return false;
        }
    }
    return frame.count != 0;
}

// Decodes one scan's codes, keeping in `nonzero` (a mask of the 64
// coefficients for each block of a lone component, in the order of its
// scans) which AC coefficients earlier scans made nonzero. True when every
// block was found within the scan's data.
bool decodeScan(const uint8_t* data, const Frame& frame, const Scan& scan, const Tables& tables, uint32_t interval,
                std::vector<uint64_t>& nonzero) {
    for (int i = 0; i < scan.count; ++i) {
        const bool needsDc = scan.start == 0 && !(frame.progressive && scan.high != 0);
        const bool needsAc = scan.end > 0 || !frame.progressive;
        if ((needsDc && !tables.dc[scan.dc[i]].defined) || (needsAc && !tables.ac[scan.ac[i]].defined)) return false;
    }
    Bits bits(data, scan.begin, scan.finish);
    const bool lone = scan.count == 1;
    const int64_t mcus = lone ? frame.across(scan.components[0]) * frame.down(scan.components[0])
                              : ((frame.width + 8 * frame.maxH - 1) / (8 * frame.maxH)) *
                                    ((frame.height + 8 * frame.maxV - 1) / (8 * frame.maxV));
    if (lone && scan.start > 0 && int64_t(nonzero.size()) < mcus) nonzero.assign(size_t(mcus), 0);
    uint32_t run = 0; // blocks left in an end-of-band run
    int symbol = 0;
    uint32_t value = 0;
    for (int64_t mcu = 0; mcu < mcus; ++mcu) {
        if (interval != 0 && mcu != 0 && mcu % interval == 0) {
            if (!bits.restart()) return false;
            run = 0;
        }
        for (int i = 0; i < scan.count; ++i) {
            const int c = scan.components[i];
            const int blocks = lone ? 1 : frame.h[c] * frame.v[c];
            const Huffman& dc = tables.dc[scan.dc[i]];
            const Huffman& ac = tables.ac[scan.ac[i]];
            for (int b = 0; b < blocks; ++b) {
                if (!frame.progressive) {
                    if (!decode(bits, dc, symbol) || symbol > 16 || !bits.bits(symbol, value)) return false;
                    for (int k = 1; k < 64;) {
                        if (!decode(bits, ac, symbol)) return false;
                        const int zeros = symbol >> 4, size = symbol & 15;
                        if (size == 0 && zeros != 15) break;
                        k += zeros + 1;
                        if (k > 64 || (size && !bits.bits(size, value))) return false;
                    }
                } else if (scan.start == 0) {
                    if (scan.high != 0) {
                        if (!bits.bits(1, value)) return false;
                    } else if (!decode(bits, dc, symbol) || symbol > 16 || !bits.bits(symbol, value)) {
                        return false;
                    }
                } else {
                    uint64_t& mask = nonzero[size_t(mcu)];
                    int k = scan.start;
                    if (scan.high == 0) {
                        if (run > 0) {
                            --run;
                            continue;
                        }
                        for (; k <= scan.end; ++k) {
                            if (!decode(bits, ac, symbol)) return false;
                            const int zeros = symbol >> 4, size = symbol & 15;
                            if (size) {
                                k += zeros;
                                if (k > scan.end || !bits.bits(size, value)) return false;
                                mask |= uint64_t(1) << k;
                            } else if (zeros == 15) {
                                k += 15;
                            } else {
                                if (!bits.bits(zeros, value)) return false;
                                run = (uint32_t(1) << zeros) + value - 1;
                                break;
                            }
                        }
                        continue;
                    }
                    // A refinement: a correction bit for each coefficient
                    // already nonzero, and new ones of one bit placed among
                    // the zeros.
                    if (run == 0) {
                        for (; k <= scan.end; ++k) {
                            if (!decode(bits, ac, symbol)) return false;
                            int zeros = symbol >> 4;
                            const int size = symbol & 15;
                            if (size) {
                                if (size != 1 || !bits.bits(1, value)) return false;
                            } else if (zeros != 15) {
                                run = uint32_t(1) << zeros;
                                if (zeros) {
                                    if (!bits.bits(zeros, value)) return false;
                                    run += value;
                                }
                                break;
                            }
                            for (; k <= scan.end; ++k) {
                                if (mask >> k & 1) {
                                    if (!bits.bits(1, value)) return false;
                                } else if (--zeros < 0) {
                                    break;
                                }
                            }
                            if (size) {
                                if (k > scan.end) return false;
                                mask |= uint64_t(1) << k;
                            }
                        }
                    }
                    if (run > 0) {
                        for (; k <= scan.end; ++k)
                            if (mask >> k & 1 && !bits.bits(1, value)) return false;
                        --run;
                    }
                }
            }
        }
    }
    return true;
}

} // namespace

bool jpegLastScanWhole(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8) return false;
    // The last scan, which must run to the end of the file.
    Frame frame;
    Scan last;
    int scans = 0;
    if (!walk(data, size, frame, [&](const Scan& scan, const Tables&, uint32_t) {
            last = scan;
            ++scans;
            return true;
        }))
        return false;
    if (scans == 0 || last.finish != size) return false;
    // A refinement of AC coefficients needs what the earlier AC scans of
    // its component left nonzero; other scans stand alone.
    const bool refines = frame.progressive && last.start > 0 && last.high != 0;
    std::vector<uint64_t> nonzero;
    Frame again;
    int index = 0;
    bool whole = false;
    const bool walked = walk(data, size, again, [&](const Scan& scan, const Tables& tables, uint32_t interval) {
        const bool isLast = ++index == scans;
        const bool earlier = refines && !isLast && scan.count == 1 && scan.start > 0 &&
                             scan.components[0] == last.components[0];
        if (earlier && !decodeScan(data, frame, scan, tables, interval, nonzero)) return false;
        if (isLast) whole = decodeScan(data, frame, scan, tables, interval, nonzero);
        return true;
    });
    return walked && whole;
}

} // namespace hsimageio::codec
