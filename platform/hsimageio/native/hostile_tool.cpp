// The hostile files of tests/hostile_files.h, written out and read as the
// programs read files, so that the time and memory of refusing each can be
// measured (with /usr/bin/time -v, say) here and, through image_tool, in the
// plug-in under Wine:
//
//   hostile_tool write DIR
//       writes every hostile OpenEXR, TIFF and JPEG file into DIR, those of
//       boundFiles() among them
//   hostile_tool read FILE
//       reads FILE (.exr or .tif) as the plug-in and the image loader do:
//       the header and the first chunk, strip or tile, then the rest into
//       a picture of its whole size; a .jpg file's headers as the plug-in
//       checks them before the system decoder has it; prints the text it
//       was refused with
//
// Exit code 0 when the file was refused, 1 when it was read, 2 on an error.

#include "codec/byte_io.h"
#include "codec/codec_error.h"
#include "codec/exr.h"
#include "codec/picture_header.h"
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
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".exr") == 0) {
        hsimageio::codec::exr::decode(bytes.data(), bytes.size());
        return;
    }
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) {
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
            for (hostile::File& file : hostile::jpegScanFiles()) files.push_back(std::move(file));
            for (hostile::File& file : hostile::soundFirstChunkFiles()) files.push_back(std::move(file));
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
