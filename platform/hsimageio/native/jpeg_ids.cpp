// Writes small JPEG files through libjpeg's interface whose component ids
// and markers disagree in every way a reader must settle: three components
// under JFIF, Adobe's markers of transform 0 and 1, or no marker, with ids
// 1,2,3, 1,1,1, 'R','G','B' and 1,34,35; four under Adobe's transforms 0
// and 2 or no marker, with ids 1,2,3,4, 1,1,1,1 and 'C','M','Y','K'; a few
// progressive, and grey. Each file's samples are coded in the colour space
// libjpeg reads it in (the marker's, else the ids'), so that libjpeg's
// decoding of it is the picture: a 48 x 32 spread of saturated colours,
// every component sampled fully.
//
//   jpeg_ids write DIR        the files, named by their components, marker,
//                             ids and coding ("jpeg_ids_3_adobe0_111.jpg")
//   jpeg_ids cmyk IN OUT      libjpeg's CMYK samples of IN as a PAM file
//                             (djpeg writes CMYK only as RGB)
//
// Exit code 0 on success; libjpeg's own message and 1 on a failure.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr int width = 48, height = 32;

struct Case {
    const char* marker;  // "jfif", "adobe0", "adobe1", "adobe2" or "none"
    const char* idsName; // in the file's name
    std::vector<int> ids;
    bool progressive;
};

// The colour space libjpeg reads a file of these components, marker and ids
// in: JFIF's is YCbCr, Adobe's its transform's, and without either the ids
// name it ('R','G','B' RGB, else YCbCr; four components CMYK).
J_COLOR_SPACE spaceOf(int components, const std::string& marker, const std::vector<int>& ids) {
    if (components == 1) return JCS_GRAYSCALE;
    if (components == 3) {
        if (marker == "jfif" || marker == "adobe1") return JCS_YCbCr;
        if (marker == "adobe0") return JCS_RGB;
        return ids == std::vector<int>{'R', 'G', 'B'} ? JCS_RGB : JCS_YCbCr;
    }
    return marker == "adobe2" ? JCS_YCCK : JCS_CMYK;
}

// Saturated colours across, lighter down, and a band of greys: a wrong
// colour space shows in every pixel. Inks are stored inverted under Adobe's
// marker, as its writers store them.
std::vector<JSAMPLE> pictureOf(int components, bool inverted) {
    std::vector<JSAMPLE> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int hue = x * 6 / width, ramp = (x * 6 % width) * 255 / width, light = y * 160 / height;
            int rgb[3] = {0, 0, 0};
            const int rise = ramp, fall = 255 - ramp;
            const int table[6][3] = {{255, rise, 0}, {fall, 255, 0}, {0, 255, rise},
                                     {0, fall, 255}, {rise, 0, 255}, {255, 0, fall}};
            for (int c = 0; c < 3; ++c) rgb[c] = y >= height - 6 ? x * 255 / width : table[hue][c];
            for (int c = 0; c < 3; ++c) rgb[c] = rgb[c] + (255 - rgb[c]) * light / 255;
            if (components == 1) {
                samples.push_back(JSAMPLE((rgb[0] * 3 + rgb[1] * 5 + rgb[2] * 2) / 10));
            } else if (components == 3) {
                for (int c = 0; c < 3; ++c) samples.push_back(JSAMPLE(rgb[c]));
            } else {
                // Inks of the colour, black under its darkest.
                const int k = 255 - std::max(rgb[0], std::max(rgb[1], rgb[2]));
                const int flip = inverted ? 255 : 0;
                for (int c = 0; c < 3; ++c)
                    samples.push_back(JSAMPLE(flip ^ (k == 255 ? 0 : (255 - rgb[c] - k) * 255 / (255 - k))));
                samples.push_back(JSAMPLE(flip ^ k));
            }
        }
    return samples;
}

bool write(const std::string& path, int components, const Case& c) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "jpeg_ids: can't write %s\n", path.c_str());
        return false;
    }
    jpeg_compress_struct target{};
    jpeg_error_mgr errors{};
    target.err = jpeg_std_error(&errors); // a fault ends the program with libjpeg's message
    jpeg_create_compress(&target);
    jpeg_stdio_dest(&target, out);
    target.image_width = width;
    target.image_height = height;
    target.input_components = components;
    target.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&target);
    const std::string marker = c.marker;
    jpeg_set_colorspace(&target, spaceOf(components, marker, c.ids));
    jpeg_set_quality(&target, 90, TRUE);
    // libjpeg writes Adobe's transform from the colour space it codes.
    target.write_JFIF_header = marker == "jfif" ? TRUE : FALSE;
    target.write_Adobe_marker = marker.rfind("adobe", 0) == 0 ? TRUE : FALSE;
    for (int i = 0; i < components; ++i) {
        target.comp_info[i].component_id = c.ids[size_t(i)];
        target.comp_info[i].h_samp_factor = 1;
        target.comp_info[i].v_samp_factor = 1;
    }
    if (c.progressive) jpeg_simple_progression(&target);
    jpeg_start_compress(&target, TRUE);
    std::vector<JSAMPLE> samples = pictureOf(components, target.write_Adobe_marker);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = samples.data() + size_t(y) * width * components;
        jpeg_write_scanlines(&target, &row, 1);
    }
    jpeg_finish_compress(&target);
    jpeg_destroy_compress(&target);
    if (std::fclose(out) == 0) return true;
    std::fprintf(stderr, "jpeg_ids: can't write %s\n", path.c_str());
    return false;
}

int writeAll(const std::string& folder) {
    const std::vector<int> ycc = {1, 2, 3}, shared = {1, 1, 1}, rgb = {'R', 'G', 'B'}, big = {1, 34, 35};
    struct Named {
        int components;
        Case c;
    };
    std::vector<Named> cases;
    for (const char* marker : {"jfif", "adobe0", "adobe1", "none"})
        for (const auto& [name, ids] : {std::pair<const char*, std::vector<int>>{"123", ycc}, {"111", shared},
                                        {"rgb", rgb}, {"1_34_35", big}})
            cases.push_back({3, {marker, name, ids, false}});
    for (const char* marker : {"adobe0", "adobe2", "none"})
        for (const auto& [name, ids] : {std::pair<const char*, std::vector<int>>{"1234", {1, 2, 3, 4}},
                                        {"1111", {1, 1, 1, 1}}, {"cmyk", {'C', 'M', 'Y', 'K'}}})
            cases.push_back({4, {marker, name, ids, false}});
    cases.push_back({3, {"jfif", "rgb", rgb, true}});
    cases.push_back({3, {"adobe0", "123", ycc, true}});
    cases.push_back({4, {"adobe2", "cmyk", {'C', 'M', 'Y', 'K'}, true}});
    cases.push_back({4, {"adobe0", "1234", {1, 2, 3, 4}, true}});
    cases.push_back({1, {"jfif", "1", {1}, false}});
    cases.push_back({1, {"none", "0", {0}, true}});
    for (const Named& n : cases) {
        const std::string path = folder + "/jpeg_ids_" + std::to_string(n.components) + "_" + n.c.marker + "_" +
                                 n.c.idsName + (n.c.progressive ? "_progressive" : "") + ".jpg";
        if (!write(path, n.components, n.c)) return 1;
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

int cmyk(const char* inPath, const char* outPath) {
    FILE* in = std::fopen(inPath, "rb");
    if (!in) {
        std::fprintf(stderr, "jpeg_ids: can't read %s\n", inPath);
        return 1;
    }
    jpeg_decompress_struct source{};
    jpeg_error_mgr errors{};
    source.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&source);
    jpeg_stdio_src(&source, in);
    jpeg_read_header(&source, TRUE);
    source.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&source);
    std::vector<JSAMPLE> samples(size_t(source.output_width) * source.output_height * 4);
    while (source.output_scanline < source.output_height) {
        JSAMPROW row = samples.data() + size_t(source.output_scanline) * source.output_width * 4;
        jpeg_read_scanlines(&source, &row, 1);
    }
    FILE* out = std::fopen(outPath, "wb");
    if (!out) {
        std::fprintf(stderr, "jpeg_ids: can't write %s\n", outPath);
        return 1;
    }
    std::fprintf(out, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n", source.output_width,
                 source.output_height);
    const bool whole = std::fwrite(samples.data(), 1, samples.size(), out) == samples.size();
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);
    std::fclose(in);
    if (std::fclose(out) == 0 && whole) return 0;
    std::fprintf(stderr, "jpeg_ids: can't write %s\n", outPath);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) return writeAll(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "cmyk") == 0) return cmyk(argv[2], argv[3]);
    std::fprintf(stderr, "usage: jpeg_ids write DIR | jpeg_ids cmyk IN.jpg OUT.pam\n");
    return 1;
}
