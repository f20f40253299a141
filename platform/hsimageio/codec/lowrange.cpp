#include "lowrange.h"

#include <zlib.h>

#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace hsimageio::codec {
namespace {

void put32be(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

void put16le(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32le(std::vector<uint8_t>& out, uint32_t value) {
    put16le(out, value & 0xffff);
    put16le(out, value >> 16);
}

// Checks the picture and returns the bytes of one row.
size_t rowBytes(const IntegerPicture& picture, const char* area, int maxChannels, bool sixteen) {
    const std::string name = area;
    if (picture.width <= 0 || picture.height <= 0 || picture.width > std::numeric_limits<int32_t>::max() ||
        picture.height > std::numeric_limits<int32_t>::max())
        throw CodecError(name + " : bad picture size");
    if (picture.channels < 1 || picture.channels > maxChannels)
        throw CodecError(name + " : can't store " + std::to_string(picture.channels) + " channels");
    if (picture.bits != 8 && !(sixteen && picture.bits == 16))
        throw CodecError(name + " : can't store " + std::to_string(picture.bits) + "-bit samples");
    if (!picture.pixels) throw CodecError(name + " : no pixels");
    return size_t(picture.width) * size_t(picture.channels) * size_t(picture.bits / 8);
}

void pngChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    put32be(out, uint32_t(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    put32be(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

std::vector<uint8_t> encodePng(const IntegerPicture& picture) {
    const size_t bytes = rowBytes(picture, "png", 4, true);
    const size_t sampleBytes = size_t(picture.bits / 8);
    const size_t pixelBytes = size_t(picture.channels) * sampleBytes;
    // Each row: its filter byte, then big-endian samples. The Sub filter
    // (each byte less the one a pixel before) suits photographs well.
    std::vector<uint8_t> filtered;
    filtered.reserve((bytes + 1) * size_t(picture.height));
    std::vector<uint8_t> row(bytes);
    for (int64_t y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.pixels + size_t(y) * bytes;
        if (sampleBytes == 2) {
            for (size_t i = 0; i < bytes; i += 2) {
                uint16_t value;
                std::memcpy(&value, in + i, 2);
                row[i] = uint8_t(value >> 8);
                row[i + 1] = uint8_t(value);
            }
        } else {
            std::memcpy(row.data(), in, bytes);
        }
        filtered.push_back(1);
        for (size_t i = 0; i < bytes; ++i) filtered.push_back(uint8_t(row[i] - (i >= pixelBytes ? row[i - pixelBytes] : 0)));
    }

    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw CodecError("png : can't start compressing");
    std::vector<uint8_t> compressed;
    uint8_t buffer[64 * 1024];
    stream.next_in = filtered.data();
    size_t left = filtered.size();
    int status = Z_OK;
    for (;;) {
        if (stream.avail_in == 0 && left > 0) { // zlib counts in 32 bits
            const size_t piece = std::min<size_t>(left, 1u << 30);
            stream.avail_in = uInt(piece);
            left -= piece;
        }
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = deflate(&stream, left == 0 && stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR) break;
        compressed.insert(compressed.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        if (status == Z_STREAM_END) break;
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw CodecError("png : can't compress the pixels");

    static const uint8_t colourTypes[] = {0, 4, 2, 6}; // grey, grey + alpha, RGB, RGBA
    std::vector<uint8_t> header;
    put32be(header, uint32_t(picture.width));
    put32be(header, uint32_t(picture.height));
    header.push_back(uint8_t(picture.bits));
    header.push_back(colourTypes[picture.channels - 1]);
    header.push_back(0); // deflate
    header.push_back(0); // adaptive filtering
    header.push_back(0); // not interlaced
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    pngChunk(out, "IHDR", header.data(), header.size());
    // Chunks hold at most 2^31 - 1 bytes.
    for (size_t done = 0, piece = 0; done < compressed.size(); done += piece) {
        piece = std::min<size_t>(compressed.size() - done, 1u << 30);
        pngChunk(out, "IDAT", compressed.data() + done, piece);
    }
    pngChunk(out, "IEND", nullptr, 0);
    return out;
}

std::vector<uint8_t> encodeBmp(const IntegerPicture& picture) {
    const size_t bytes = rowBytes(picture, "bmp", 4, false);
    if (picture.channels == 2) throw CodecError("bmp : can't store grey with alpha");
    const size_t stored = (bytes + 3) / 4 * 4; // rows padded to 4 bytes
    const bool alpha = picture.channels == 4;
    const uint32_t infoBytes = alpha ? 108 : 40;  // BITMAPV4HEADER for the alpha mask
    const uint32_t paletteBytes = picture.channels == 1 ? 256 * 4 : 0;
    const uint64_t pixelBytes = uint64_t(stored) * uint64_t(picture.height);
    const uint64_t offset = 14 + infoBytes + paletteBytes;
    if (pixelBytes > std::numeric_limits<uint32_t>::max() - offset) throw CodecError("bmp : the picture is too large");
    std::vector<uint8_t> out;
    out.reserve(size_t(offset + pixelBytes));
    out.push_back('B');
    out.push_back('M');
    put32le(out, uint32_t(offset + pixelBytes));
    put32le(out, 0);
    put32le(out, uint32_t(offset));
    put32le(out, infoBytes);
    put32le(out, uint32_t(picture.width));
    put32le(out, uint32_t(picture.height)); // positive: rows from the bottom
    put16le(out, 1);
    put16le(out, uint32_t(picture.channels * 8));
    put32le(out, alpha ? 3 : 0); // BI_BITFIELDS or BI_RGB
    put32le(out, uint32_t(pixelBytes));
    put32le(out, 2835); // 72 dots per inch
    put32le(out, 2835);
    put32le(out, picture.channels == 1 ? 256 : 0);
    put32le(out, 0);
    if (alpha) {
        put32le(out, 0x00ff0000); // red, green, blue and alpha masks
        put32le(out, 0x0000ff00);
        put32le(out, 0x000000ff);
        put32le(out, 0xff000000);
        put32le(out, 0x73524742); // "sRGB"
        out.insert(out.end(), 48, 0); // end points and gamma, unused for sRGB
    }
    for (uint32_t grey = 0; grey < paletteBytes / 4; ++grey) put32le(out, grey * 0x010101u);
    for (int64_t y = picture.height - 1; y >= 0; --y) {
        const uint8_t* in = picture.pixels + size_t(y) * bytes;
        for (int64_t x = 0; x < picture.width; ++x, in += picture.channels) {
            if (picture.channels == 1) {
                out.push_back(in[0]);
                continue;
            }
            out.push_back(in[2]);
            out.push_back(in[1]);
            out.push_back(in[0]);
            if (alpha) out.push_back(in[3]);
        }
        out.insert(out.end(), stored - bytes, 0);
    }
    return out;
}

std::vector<uint8_t> encodeJpeg(const IntegerPicture& picture, int quality, const std::vector<uint8_t>& app1) {
    rowBytes(picture, "jpeg", 3, false);
    if (picture.channels == 2) throw CodecError("jpeg : can't store grey with alpha");
    if (quality < 1 || quality > 100) throw CodecError("jpeg : bad quality " + std::to_string(quality));
    // stb takes sizes as int.
    if (picture.width > 0xffff || picture.height > 0xffff) throw CodecError("jpeg : larger than 65535 pixels a side");
    std::vector<uint8_t> out;
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                            bytes + size);
    };
    if (!stbi_write_jpg_to_func(append, &out, int(picture.width), int(picture.height), picture.channels,
                                picture.pixels, quality))
        throw CodecError("jpeg : can't encode the picture");
    if (app1.empty()) return out;
    if (app1.size() > 0xffff - 2) throw CodecError("jpeg : the APP1 segment is too large");
    std::vector<uint8_t> segment = {0xff, 0xe1, uint8_t((app1.size() + 2) >> 8), uint8_t((app1.size() + 2) & 0xff)};
    segment.insert(segment.end(), app1.begin(), app1.end());
    out.insert(out.begin() + 2, segment.begin(), segment.end()); // after the start of the image
    return out;
}

} // namespace hsimageio::codec
