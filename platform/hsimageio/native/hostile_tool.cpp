// The hostile files of tests/hostile_files.h, written out and read as the
// programs read files, so that the time and memory of refusing each can be
// measured (with /usr/bin/time -v, say) here and, through image_tool, in the
// plug-in under Wine:
//
//   hostile_tool write DIR
//       writes every hostile OpenEXR, TIFF, JPEG, Radiance and BMP file
//       into DIR, those of boundFiles() among them
//   hostile_tool read FILE
//       reads FILE (.exr, .tif, .hdr or .bmp) as the plug-in and the image
//       loader do: the header and the first chunk, strip or tile, then the
//       rest into a picture of its whole size (a BMP of stored rows, which
//       the Imaging Component decodes, only its header); a .jpg file's
//       headers as the plug-in checks them before the system decoder has
//       it; prints the text it
//       was refused with
//
// Exit code 0 when the file was refused, 1 when it was read, 2 on an error.

#include "codec/bmp_runs.h"
#include "codec/byte_io.h"
#include "codec/codec_error.h"
#include "codec/exr.h"
#include "codec/picture_header.h"
#include "codec/radiance.h"
#include "codec/tiff_reader.h"
#include "tests/hostile_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + path);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string extension = path.size() > 4 ? path.substr(path.size() - 4) : "";
    if (extension == ".exr") {
        hsimageio::codec::exr::decode(bytes.data(), bytes.size());
        return;
    }
    if (extension == ".hdr") {
        const auto picture = hsimageio::codec::radiance::decode(bytes.data(), bytes.size());
        std::vector<float> rows(size_t(picture.header.width) * size_t(picture.header.height) * 3);
        for (int64_t y = 0; y < picture.header.height; ++y)
            hsimageio::codec::radiance::toFloats(picture, y, rows.data() + size_t(y * picture.header.width) * 3);
        return;
    }
    if (extension == ".bmp") {
        const auto header = hsimageio::codec::readBmpHeader(bytes.data(), bytes.size());
        if (!header.runLength()) return;
        const hsimageio::codec::BmpRunRows runs(bytes.data(), bytes.size(), header);
        std::vector<uint8_t> rows(size_t(header.width) * size_t(header.height) * 3);
        for (int64_t y = 0; y < header.height; ++y) runs.row(bytes.data(), y, rows.data() + size_t(y * header.width) * 3);
        return;
    }
    if (extension == ".jpg") {
        hsimageio::codec::readJpegHeader(bytes.data(), bytes.size());
        return;
    }
    hsimageio::codec::MemorySource source(bytes.data(), bytes.size());
    hsimageio::codec::TiffReader reader(source);
    reader.decodeFirstSegment();
    std::vector<uint8_t> rows(reader.rowBytes() * reader.height());
    for (uint32_t y = 0; y < reader.height(); ++y) reader.readRow(y, rows.data() + reader.rowBytes() * y);
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "write" && argc == 3) {
            std::vector<hostile::File> files = hostile::exrFiles();
            for (hostile::File& file : hostile::tiffFiles()) files.push_back(std::move(file));
            for (hostile::File& file : hostile::boundFiles()) files.push_back(std::move(file));
            for (auto* more : {hostile::jpegScanFiles, hostile::soundFirstChunkFiles, hostile::implausibleFiles,
                               hostile::soundThenJunkFiles,
                               hostile::unboundedCodingFiles, hostile::plausibleFiles})
                for (hostile::File& file : more()) files.push_back(std::move(file));
            for (const hostile::File& file : files) {
                const std::string path = std::string(argv[2]) + "/" + file.name;
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
                if (!out) throw std::runtime_error("can't write " + path);
                std::printf("%s\t%zu\n", file.name.c_str(), file.bytes.size());
            }
            return 0;
        }
        if (command == "read" && argc == 3) {
            try {
                readFile(argv[2]);
            } catch (const hsimageio::codec::CodecError& error) {
                std::printf("refused: %s\n", error.what());
                return 0;
            }
            std::printf("read\n");
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hostile_tool: %s\n", error.what());
        return 2;
    }
    std::fprintf(stderr, "usage: hostile_tool write DIR | read FILE\n");
    return 2;
}
