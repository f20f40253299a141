// The Radiance, OpenEXR, JPEG, PNG and BMP formats of hsimageio, through the
// plug-in loaded as the programs load it (ImageIoFixture.h) and the SDK's
// format registry.

#include "ImageIoFixture.h"
#include "hostile_files.h"

#include "helioscribe/system/Utf.h"
#include "hssdk/App.h"
#include "hssdk/ImageFormatRegistry.h"
#include "hssdk/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace hsimageio_testing;
namespace hs = helioscribe::system;

using Bytes = std::vector<uint8_t>;

class FormatTest : public ImageIoTest {
protected:
    void SetUp() override {
        ImageIoTest::SetUp();
        load();
        registry.scan();
    }

    FormatRecord* format(const char* extension) {
        FormatRecord* record = registry.findByExtension(extension);
        EXPECT_NE(record, nullptr) << extension;
        return record;
    }

    // Saves rows (each in the image's layout) through the format, with
    // further named directories set on the file.
    void save(const char* extension, const std::string& name, const ImageDirectory& image,
              const std::vector<Bytes>& rows, const std::vector<std::pair<const char*, ImageDirectory*>>& more = {}) {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format(extension));
        proxy->open(folder.file(name).c_str(), "w");
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", image.handle), 0) << formatMessage;
        for (auto& [directoryName, directory] : more)
            ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, directoryName, directory->handle), 0);
        proxy->write(nullptr);
        for (size_t r = 0; r < rows.size(); ++r) proxy->writeLines(rows[r].data(), int32_t(r));
        ASSERT_EQ(proxy->fileServices->close(proxy->file), 1) << formatMessage;
    }

    // Opens, checks and reads a file; its rows come back by rowsOf().
    SharedRef<ImageFileProxy> open(const char* extension, const std::string& name) {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format(extension));
        proxy->open(folder.file(name).c_str(), "r");
        if (!proxy->fileServices->check(proxy->file)) throw ImageIoException(formatMessage);
        proxy->read(nullptr);
        return proxy;
    }

    static std::vector<Bytes> rowsOf(ImageFileProxy& proxy) {
        ImageDirectory image = proxy.getDirectory("image");
        const int width = image.find(256).getInt(0), height = image.find(257).getInt(0);
        const size_t rowBytes = size_t(width) * image.find(258).getCount() * size_t(image.find(258).getInt(0) / 8);
        std::vector<Bytes> result(size_t(height), Bytes(rowBytes, 0));
        for (int r = 0; r < height; ++r) proxy.readLines(result[size_t(r)].data(), r);
        return result;
    }

    // Copies a file of tests/data into the test's folder.
    void copyData(const std::string& name, const std::string& as) {
        const std::string source = helioscribe::testing::executableDirectory() + "\\hsimageio-data\\" + name;
        ASSERT_TRUE(CopyFileW(hs::utf8ToWide(source).c_str(), hs::utf8ToWide(folder.file(as)).c_str(), FALSE))
            << source;
    }

    // The format error text of a file of these bytes, which must fail the
    // check, else the read, else the first row (a format may decode only
    // then); the read fails too when the check did, and no row is given.
    // stage, when given, tells which failed: "check", "read" or "row".
    std::string readFailure(const char* extension, const std::string& bytes, std::string* stage = nullptr) {
        const std::string name = std::string("bad.") + extension;
        folder.write(name, bytes);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format(extension));
        proxy->open(folder.file(name).c_str(), "r");
        formatMessage.clear();
        std::vector<uint8_t> row(1 << 16);
        std::string message, failed = "check";
        if (!proxy->fileServices->check(proxy->file)) {
            message = formatMessage;
            EXPECT_EQ(failureOf([&] { proxy->read(nullptr); }), message);
        } else if (failed = "read", (message = failureOf([&] { proxy->read(nullptr); })).empty()) {
            failed = "row";
            message = failureOf([&] { proxy->readLines(row.data(), 0); });
        }
        if (stage) *stage = failed;
        EXPECT_FALSE(message.empty());
        EXPECT_THROW(proxy->readLines(row.data(), 0), ImageIoException);
        return message;
    }

    // The text of the failure the call throws, or "" when it succeeds.
    static std::string failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const ImageIoException& e) {
            return e.what();
        }
        return "";
    }

    ImageFormatRegistry registry;
};

template <typename T>
Bytes bytesOf(const std::vector<T>& samples) {
    Bytes bytes(samples.size() * sizeof(T));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

template <typename T>
std::vector<T> samplesOf(const Bytes& bytes) {
    std::vector<T> samples(bytes.size() / sizeof(T));
    std::memcpy(samples.data(), bytes.data(), bytes.size());
    return samples;
}

// Float rows of width x channels samples over a wide range of magnitudes.
std::vector<Bytes> floatRows(int width, int height, int channels) {
    std::vector<Bytes> rows;
    for (int r = 0; r < height; ++r) {
        std::vector<float> samples;
        for (int i = 0; i < width * channels; ++i)
            samples.push_back(std::ldexp(1.0f + float((r * 7 + i * 3) % 11) / 11.0f, (r + i) % 24 - 12));
        rows.push_back(bytesOf(samples));
    }
    return rows;
}

// --- Radiance RGBE ------------------------------------------------------------------

std::string radianceFile(const std::string& resolution, const std::string& pixels,
                         const std::string& variables = "FORMAT=32-bit_rle_rgbe\n") {
    return "#?RADIANCE\n" + variables + "\n" + resolution + "\n" + pixels;
}

// One flat RGBE pixel whose red mantissa is the letter: 'a' (97) and so on,
// all with exponent 129 (so red = (mantissa + 0.5) / 128).
std::string pixel(char letter) { return std::string{letter, 0, 0, char(129)}; }

TEST_F(FormatTest, RadianceIsPublishedForHdrAndPicAndStoresFloatImages) {
    FormatRecord* hdr = format("hdr");
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(format("PIC"), hdr);
    EXPECT_STREQ(hdr->getName(), "hdr");
    EXPECT_NE(hdr->factory->canWrite(hdr->factoryObject, floatImage(2, 2, 3).handle), 0);
    EXPECT_NE(hdr->factory->canWrite(hdr->factoryObject, floatImage(2, 2, 1).handle), 0);
    EXPECT_EQ(hdr->factory->canWrite(hdr->factoryObject, floatImage(2, 2, 4).handle), 0);
    EXPECT_EQ(formatMessage, "hdr : can store 1 or 3 channels, not 4");
    EXPECT_EQ(hdr->factory->canWrite(hdr->factoryObject, sampleImage(2, 2, 3, 8, 1).handle), 0);
    EXPECT_EQ(formatMessage, "hdr : can store only 32-bit float samples");
}

// Flat scan lines (narrower than 8) and run-length coded ones, grey and
// RGB: every sample comes back within the precision of its pixel's shared
// exponent, and the exposure travels in the "radiance" directory.
TEST_F(FormatTest, RadianceRoundTripsWithinOnePercentOfThePixel) {
    for (int width : {5, 300}) {
        for (int channels : {1, 3}) {
            SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(channels) + " channels");
            const std::vector<Bytes> rows = floatRows(width, 4, channels);
            ImageDirectory own;
            own.addEntry(1, entryDouble, 1, 2.5);
            save("hdr", "round.hdr", floatImage(width, 4, channels), rows, {{"radiance", &own}});

            SharedRef<ImageFileProxy> proxy = open("hdr", "round.hdr");
            ImageDirectory image = proxy->getDirectory("image");
            EXPECT_EQ(image.find(258).getCount(), 3u);
            EXPECT_EQ(image.find(339).getInt(0), 3);
            EXPECT_EQ(proxy->getDirectory("radiance").find(1).getDouble(0), 2.5);
            EXPECT_EQ(proxy->getDirectory("radiance").find(2).getString(0), "-Y +X");
            const std::vector<Bytes> got = rowsOf(*proxy);
            ASSERT_EQ(got.size(), rows.size());
            for (size_t r = 0; r < rows.size(); ++r) {
                const std::vector<float> want = samplesOf<float>(rows[r]), back = samplesOf<float>(got[r]);
                for (int x = 0; x < width; ++x) {
                    const float* in = want.data() + x * channels;
                    const float largest = *std::max_element(in, in + channels);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_NEAR(back[size_t(x * 3 + c)], in[channels == 3 ? c : 0], largest * 0.01f)
                            << "row " << r << " x " << x << " channel " << c;
                }
            }
        }
    }
}

// A 3 x 2 picture "abc" over "def" stored in each of the eight orientations
// comes back as rows from the top.
TEST_F(FormatTest, RadianceTurnsEveryOrientationIntoRowsFromTheTop) {
    struct Case {
        const char* resolution;
        const char* order; // the pixels in file order
    };
    const Case cases[] = {
        {"-Y 2 +X 3", "abcdef"}, {"-Y 2 -X 3", "cbafed"}, {"+Y 2 +X 3", "defabc"}, {"+Y 2 -X 3", "fedcba"},
        {"+X 3 -Y 2", "adbecf"}, {"+X 3 +Y 2", "daebfc"}, {"-X 3 -Y 2", "cfbead"}, {"-X 3 +Y 2", "fcebda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        std::string pixels;
        for (const char* p = c.order; *p; ++p) pixels += pixel(*p);
        folder.write("turned.hdr", radianceFile(c.resolution, pixels));
        SharedRef<ImageFileProxy> proxy = open("hdr", "turned.hdr");
        EXPECT_EQ(proxy->getDirectory("image").find(256).getInt(0), 3);
        EXPECT_EQ(proxy->getDirectory("image").find(257).getInt(0), 2);
        EXPECT_EQ(proxy->getDirectory("radiance").find(2).getString(0), std::string(c.resolution).substr(0, 2) + " " +
                                                                              std::string(c.resolution).substr(5, 2));
        std::string seen;
        for (const Bytes& row : rowsOf(*proxy))
            for (size_t x = 0; x < 3; ++x) seen += char(std::lround(samplesOf<float>(row)[x * 3] * 128 - 0.5));
        EXPECT_EQ(seen, "abcdef");
    }
}

// The old run-length form (1,1,1,n repeats the previous pixel, consecutive
// repeats counting in higher bytes), the newer per-component form, and a
// header with several exposure lines, as other programs write them.
TEST_F(FormatTest, RadianceReadsBothRunLengthFormsAndMultipliesExposures) {
    // 300 pixels: one, then 43 repeats, then 256 * 1 more.
    const std::string old = pixel('a') + std::string("\1\1\1\53", 4) + std::string("\1\1\1\1", 4);
    // 10 pixels, each component as one run of 10 ('b', 0, 0, 129), and a
    // second line of literals.
    const std::string run = std::string("\2\2\0\12", 4) + "\212b" + std::string("\212\0", 2) +
                            std::string("\212\0", 2) + "\212\201";
    std::string literals = std::string("\2\2\0\12", 4) + "\12" + "abcdefghij" + "\12" + std::string(10, '\0') +
                           "\12" + std::string(10, '\0') + "\12" + std::string(10, char(129));
    struct Case {
        const char* name;
        std::string file;
        int width;
        std::string firstAndLast; // red mantissas of the first and last pixel of each row
    };
    const Case cases[] = {
        {"old runs", radianceFile("-Y 1 +X 300", old), 300, "aa"},
        {"new runs", radianceFile("-Y 2 +X 10", run + literals), 10, "bbaj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("runs.hdr", c.file);
        SharedRef<ImageFileProxy> proxy = open("hdr", "runs.hdr");
        EXPECT_EQ(proxy->getDirectory("image").find(256).getInt(0), c.width);
        std::string seen;
        for (const Bytes& row : rowsOf(*proxy)) {
            const std::vector<float> samples = samplesOf<float>(row);
            seen += char(std::lround(samples[0] * 128 - 0.5));
            seen += char(std::lround(samples[size_t(c.width - 1) * 3] * 128 - 0.5));
        }
        EXPECT_EQ(seen, c.firstAndLast);
    }
    folder.write("exposed.hdr", radianceFile("-Y 1 +X 1", pixel('a'), "EXPOSURE=2\n#comment\nEXPOSURE=0.75\n"));
    EXPECT_EQ(open("hdr", "exposed.hdr")->getDirectory("radiance").find(1).getDouble(0), 1.5);
}

TEST_F(FormatTest, MalformedRadianceFilesFailWithAClearText) {
    const std::string line8 = std::string("\2\2\0\10", 4);
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"empty", "", "hdr : not a Radiance picture"},
        {"other magic", "P6\n1 1\n255\n", "hdr : not a Radiance picture"},
        {"header cut short", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n", "hdr : the header is truncated"},
        {"endless header", "#?RADIANCE\n" + std::string(70000, 'x'), "hdr : the header is too long"},
        {"other pixel format", radianceFile("-Y 1 +X 1", pixel('a'), "FORMAT=32-bit_rle_rgbf\n"),
         "hdr : unsupported pixel format '32-bit_rle_rgbf'"},
        {"bad exposure", radianceFile("-Y 1 +X 1", pixel('a'), "EXPOSURE=-1\n"), "hdr : bad exposure '-1'"},
        {"no resolution line", "#?RADIANCE\n\n", "hdr : the header is truncated"},
        {"one axis twice", radianceFile("-Y 1 +Y 1", pixel('a')), "hdr : bad resolution line '-Y 1 +Y 1'"},
        {"zero size", radianceFile("-Y 0 +X 1", ""), "hdr : bad size '0' in the resolution line"},
        {"negative size", radianceFile("-Y -1 +X 1", ""), "hdr : bad size '-1' in the resolution line"},
        {"size past 32 bits", radianceFile("-Y 1 +X 2147483648", ""),
         "hdr : bad size '2147483648' in the resolution line"},
        {"huge claim, little data", radianceFile("-Y 2147483647 +X 2147483647", pixel('a')),
         "hdr : 2147483647 x 2147483647 pixels are 52776558084096 MiB of samples, more than 1000 times the file's "
         "67 bytes: not a picture the file could plausibly hold"},
        // A line of 2^28 pixels from a pixel and four repeats.
        {"repeats claiming gigabytes", radianceFile("-Y 1 +X 268435456", pixel('a') + std::string("\1\1\1\377", 4) +
                                                                        std::string("\1\1\1\377", 4) +
                                                                        std::string("\1\1\1\377", 4) +
                                                                        std::string("\1\1\1\17", 4)),
         "hdr : 268435456 x 1 pixels are 3072 MiB of samples, more than 1000 times the file's 73 bytes: not a "
         "picture the file could plausibly hold"},
        {"plausible claim, little data", radianceFile("-Y 1000 +X 1000", pixel('a')), "hdr : scan line 0 is truncated"},
        {"lines of repeats, then too little data",
         radianceFile("-Y 3 +X 4096", pixel('a') + std::string("\1\1\1\377", 4) + std::string("\1\1\1\17", 4) +
                                          pixel('b') + std::string("\1\1\1\377", 4) + std::string("\1\1\1\17", 4) +
                                          pixel('c')),
         "hdr : scan line 2 is truncated"},
        {"flat data short", radianceFile("-Y 2 +X 2", pixel('a') + pixel('b') + pixel('c')),
         "hdr : scan line 1 is truncated"},
        {"repeat first", radianceFile("-Y 1 +X 2", std::string("\1\1\1\1", 4) + pixel('a')),
         "hdr : scan line 0 starts with a repeat"},
        {"repeat past the line", radianceFile("-Y 1 +X 3", pixel('a') + std::string("\1\1\1\3", 4)),
         "hdr : a run overruns scan line 0"},
        {"run-length line of another length", radianceFile("-Y 1 +X 9", line8 + std::string(8, '\0')),
         "hdr : scan line 0 has the wrong length"},
        {"run past the line", radianceFile("-Y 1 +X 8", line8 + "\211a"), "hdr : a run overruns scan line 0"},
        {"empty literal", radianceFile("-Y 1 +X 8", line8 + std::string("\0", 1)), "hdr : bad run in scan line 0"},
        {"literal cut short", radianceFile("-Y 1 +X 8", line8 + "\10abc"), "hdr : scan line 0 is truncated"},
        {"components cut short", radianceFile("-Y 1 +X 8", line8 + "\210a"), "hdr : scan line 0 is truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFailure("hdr", c.bytes), c.expected);
    }
}

// The picture of the files in tests/data, written by Debian's tools from a
// PFM of these values: 23 x 13, RGB, all of them exact in half precision.
constexpr int dataWidth = 23, dataHeight = 13;
float dataValue(int x, int y, int c) { return 0.5f + x * 0.125f + y * 0.0625f * (c + 1) + c * 2.0f; }

// Each sample within tolerance times the largest of its pixel.
void expectDataPicture(const std::vector<Bytes>& rows, float tolerance) {
    ASSERT_EQ(rows.size(), size_t(dataHeight));
    for (int y = 0; y < dataHeight; ++y) {
        const std::vector<float> samples = samplesOf<float>(rows[size_t(y)]);
        ASSERT_EQ(samples.size(), size_t(dataWidth * 3));
        for (int x = 0; x < dataWidth; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(samples[size_t(x * 3 + c)], dataValue(x, y, c), dataValue(x, y, 2) * tolerance)
                    << "x " << x << " y " << y << " channel " << c;
    }
}

TEST_F(FormatTest, RadianceReadsTheFileOfPfstools) {
    copyData("pfstools.hdr", "pfstools.hdr");
    expectDataPicture(rowsOf(*open("hdr", "pfstools.hdr")), 0.01f);
}

// --- OpenEXR ---------------------------------------------------------------------------

TEST_F(FormatTest, OpenExrIsPublishedAsOpenExrAndStoresFloatImages) {
    FormatRecord* exr = format("EXR");
    ASSERT_NE(exr, nullptr);
    EXPECT_STREQ(exr->getName(), "OpenEXR");
    for (int channels = 1; channels <= 4; ++channels)
        EXPECT_NE(exr->factory->canWrite(exr->factoryObject, floatImage(2, 2, channels).handle), 0) << channels;
    EXPECT_EQ(exr->factory->canWrite(exr->factoryObject, sampleImage(2, 2, 3, 16, 1).handle), 0);
    EXPECT_EQ(formatMessage, "exr : can store only 32-bit float samples");
}

// Every channel count, compression and sample type the writer offers:
// floats come back bit for bit from the lossless compressions, halves
// within half precision, and the compression, sample type, owner and
// comment are reported as saved. PXR24 keeps 24 bits of a float; B44 and
// B44A code halves in blocks of 4 x 4 in steps of a 63rd of the block's
// range of exponents, a third of an octave for these rows spanning 24
// octaves, and floats as they are.
// OpenEXR rows read back against the float rows saved with the compression
// tag and sample type (1 half, 2 float): bit for bit where nothing is lost,
// else within the coding's loss.
void expectExrRows(const std::vector<Bytes>& got, const std::vector<Bytes>& rows, int64_t compression,
                   int64_t sampleType) {
    ASSERT_EQ(got.size(), rows.size());
    const bool b44 = compression == 32953 || compression == 32954;
    const float loss =
        sampleType == 2 ? (compression == 32952 ? 1.0f / 32768 : 0.0f) : (b44 ? 1.0f / 2 : 1.0f / 1024);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (loss == 0) {
            ASSERT_EQ(got[r], rows[r]) << "row " << r;
            continue;
        }
        const std::vector<float> want = samplesOf<float>(rows[r]), back = samplesOf<float>(got[r]);
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(back[i], want[i], std::fabs(want[i]) * loss) << "row " << r << " sample " << i;
    }
}

TEST_F(FormatTest, OpenExrRoundTripsEveryCompressionChannelCountAndSampleType) {
    const int width = 37, height = 21; // more than one block of 16 and of 32 scan lines
    const int64_t compressions[] = {1, 32773, 32950, 32946, 32951, 32952, 32953, 32954};
    for (int channels = 1; channels <= 4; ++channels) {
        for (int64_t compression : compressions) {
            for (int64_t sampleType : {1, 2}) {
                SCOPED_TRACE(std::to_string(channels) + " channels, compression " + std::to_string(compression) +
                             (sampleType == 1 ? ", half" : ", float"));
                const std::vector<Bytes> rows = floatRows(width, height, channels);
                ImageDirectory image = floatImage(width, height, channels);
                image.addEntry(259, entryShort, 1, compression);
                image.addEntry(315, entryAscii, 1, "Ansel");
                image.addEntry(270, entryAscii, 1, "Half Dome");
                ImageDirectory own;
                own.addEntry(1, entryShort, 1, sampleType);
                save("exr", "round.exr", image, rows, {{"exr", &own}});

                SharedRef<ImageFileProxy> proxy = open("exr", "round.exr");
                ImageDirectory back = proxy->getDirectory("image");
                EXPECT_EQ(back.find(258).getCount(), uint64_t(channels));
                EXPECT_EQ(back.find(339).getInt(channels - 1), 3);
                EXPECT_EQ(back.find(259).getInt(0), compression);
                EXPECT_EQ(back.find(315).getString(0), "Ansel");
                EXPECT_EQ(back.find(270).getString(0), "Half Dome");
                EXPECT_EQ(proxy->getDirectory("exr").find(1).getInt(0), sampleType);
                expectExrRows(rowsOf(*proxy), rows, compression, sampleType);
            }
        }
    }
}

// A picture of several bands of rows, each band's chunks decoded on the
// file's workers: rows asked for from the bottom up and from the top down
// come back bit for bit, scan lines of 16, of 1 and of 32 rows a chunk
// (PIZ, whose Huffman tables each worker builds from blocks of its own).
TEST_F(FormatTest, OpenExrDecodesLargePicturesBandByBandInAnyRowOrder) {
    const int width = 601, height = 700, channels = 3;
    const std::vector<Bytes> rows = floatRows(width, height, channels);
    for (int64_t compression : {32946, 32950, 32951}) {
        SCOPED_TRACE(compression);
        ImageDirectory image = floatImage(width, height, channels);
        image.addEntry(259, entryShort, 1, compression);
        save("exr", "large.exr", image, rows, {});
        SharedRef<ImageFileProxy> proxy = open("exr", "large.exr");
        Bytes row(rows[0].size());
        for (int r = height - 1; r >= 0; r -= 97) {
            proxy->readLines(row.data(), r);
            ASSERT_EQ(row, rows[size_t(r)]) << "row " << r;
        }
        const std::vector<Bytes> got = rowsOf(*proxy);
        for (size_t r = 0; r < rows.size(); ++r) ASSERT_EQ(got[r], rows[r]) << "row " << r;
    }
}

// A save codes the rows band by band as they come, a band's chunks on the
// file's workers: a picture of several bands gives the same file whether
// its rows come from the top or some come ahead of the band being filled,
// and its rows read back as saved (halves and the lossy codings within
// their loss). A row written again once its band was saved fails, and the
// save leaves the file it was to replace as it was.
TEST_F(FormatTest, OpenExrAndRadianceSaveLargePicturesBandByBand) {
    const int width = 301, height = 700, channels = 3;
    const std::vector<Bytes> rows = floatRows(width, height, channels);
    std::vector<int32_t> ahead; // the first 300 rows from the bottom up, then the rest
    for (int32_t r = 299; r >= 0; --r) ahead.push_back(r);
    for (int32_t r = 300; r < height; ++r) ahead.push_back(r);
    auto saveRows = [&](const char* extension, const std::string& name, const ImageDirectory& image,
                        ImageDirectory* own, const std::vector<int32_t>& order) {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format(extension));
        proxy->open(folder.file(name).c_str(), "w");
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", image.handle), 0) << formatMessage;
        if (own) ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "exr", own->handle), 0);
        proxy->write(nullptr);
        for (int32_t r : order) proxy->writeLines(rows[size_t(r)].data(), r);
        ASSERT_EQ(proxy->fileServices->close(proxy->file), 1) << formatMessage;
    };
    std::vector<int32_t> inOrder(rows.size());
    for (int32_t r = 0; r < height; ++r) inOrder[size_t(r)] = r;

    for (int64_t compression : {1, 32773, 32950, 32946, 32951, 32952, 32953, 32954}) {
        for (int64_t sampleType : {1, 2}) {
            SCOPED_TRACE("compression " + std::to_string(compression) + (sampleType == 1 ? ", half" : ", float"));
            ImageDirectory image = floatImage(width, height, channels);
            image.addEntry(259, entryShort, 1, compression);
            ImageDirectory own;
            own.addEntry(1, entryShort, 1, sampleType);
            saveRows("exr", "top.exr", image, &own, inOrder);
            saveRows("exr", "ahead.exr", image, &own, ahead);
            ASSERT_EQ(folder.read("ahead.exr"), folder.read("top.exr"));
            expectExrRows(rowsOf(*open("exr", "top.exr")), rows, compression, sampleType);
        }
    }

    saveRows("hdr", "top.hdr", floatImage(width, height, channels), nullptr, inOrder);
    saveRows("hdr", "ahead.hdr", floatImage(width, height, channels), nullptr, ahead);
    ASSERT_EQ(folder.read("ahead.hdr"), folder.read("top.hdr"));
    const std::vector<Bytes> got = rowsOf(*open("hdr", "top.hdr"));
    ASSERT_EQ(got.size(), rows.size());
    for (size_t r = 0; r < rows.size(); r += 99) {
        const std::vector<float> want = samplesOf<float>(rows[r]), back = samplesOf<float>(got[r]);
        for (size_t i = 0; i < want.size(); ++i) {
            // RGBE keeps a pixel's channels to a hundredth of its largest.
            const size_t pixel = i - i % 3;
            const float largest = std::max({std::fabs(want[pixel]), std::fabs(want[pixel + 1]), std::fabs(want[pixel + 2])});
            ASSERT_NEAR(back[i], want[i], largest / 100 + 1e-6f) << "row " << r << " sample " << i;
        }
    }

    for (const char* extension : {"exr", "hdr"}) {
        SCOPED_TRACE(extension);
        const std::string name = std::string("keep.") + extension;
        folder.write(name, "old contents");
        {
            SharedRef<ImageFileProxy> proxy = createImageFileProxy(format(extension));
            proxy->open(folder.file(name).c_str(), "w");
            proxy->fileServices->setDirectory(proxy->file, "image", floatImage(width, height, channels).handle);
            proxy->write(nullptr);
            for (int32_t r = 0; r < 300; ++r) proxy->writeLines(rows[size_t(r)].data(), r);
            EXPECT_EQ(failureOf([&] { proxy->writeLines(rows[5].data(), 5); }),
                      std::string(extension) + " : row 5 was written again after its rows were saved");
            EXPECT_EQ(proxy->fileServices->close(proxy->file), 0);
        }
        EXPECT_EQ(folder.read(name), "old contents");
    }
}

// The band after the one being read is decoded ahead on the workers: a
// broken chunk in it fails the first row that needs it with the codec's
// text, not the rows before; and a file closed while a band is decoded
// ahead goes cleanly.
TEST_F(FormatTest, OpenExrFailsAtTheRowOfABrokenChunkDecodedAhead) {
    const int width = 601, height = 1000, channels = 3;
    const std::vector<Bytes> rows = floatRows(width, height, channels);
    ImageDirectory image = floatImage(width, height, channels);
    image.addEntry(259, entryShort, 1, 32946); // ZIP, 16 rows a chunk
    save("exr", "good.exr", image, rows, {});
    std::string bytes = folder.read("good.exr");
    // The offset table of the chunks: its first entry points just past it.
    const size_t chunks = (height + 15) / 16;
    auto offsetAt = [&](size_t at) {
        uint64_t value = 0;
        std::memcpy(&value, bytes.data() + at, 8);
        return value;
    };
    size_t table = 0;
    while (table + 8 <= bytes.size() && offsetAt(table) != table + chunks * 8) ++table;
    ASSERT_LT(table + 8, bytes.size());
    // Chunk 40 (rows 640 to 655): its leader (row, size) kept, its deflated
    // bytes made noise.
    const size_t chunk = size_t(offsetAt(table + 40 * 8));
    int32_t size = 0;
    std::memcpy(&size, bytes.data() + chunk + 4, 4);
    ASSERT_GT(size, 16);
    for (int32_t i = 0; i < size; ++i) bytes[chunk + 8 + size_t(i)] = char(0xA5 ^ (i * 29));
    folder.write("broken.exr", bytes);

    SharedRef<ImageFileProxy> proxy = open("exr", "broken.exr");
    Bytes row(rows[0].size());
    int failedAt = -1;
    std::string message;
    for (int r = 0; r < height && failedAt < 0; ++r) {
        message = failureOf([&] { proxy->readLines(row.data(), r); });
        if (!message.empty())
            failedAt = r;
        else
            ASSERT_EQ(row, rows[size_t(r)]) << "row " << r;
    }
    // Rows are decoded in bands of whole chunks: the band holding row 640
    // starts at a chunk's first row, after the intact rows of the first band.
    EXPECT_GT(failedAt, 400);
    EXPECT_LE(failedAt, 640);
    EXPECT_EQ(failedAt % 16, 0);
    EXPECT_EQ(message.substr(0, 6), "exr : ") << message;
    // The rows of the first band still read.
    EXPECT_EQ(failureOf([&] { proxy->readLines(row.data(), 0); }), "");
    EXPECT_EQ(row, rows[0]);

    for (int repeat = 0; repeat < 5; ++repeat) {
        SharedRef<ImageFileProxy> early = open("exr", "good.exr");
        early->readLines(row.data(), 0);
        EXPECT_EQ(row, rows[0]);
    }
}

// Scan-line files of pfstools in the lossless compressions, half and
// float, and tiled files of exrmaketiled with partial tiles at the right
// and bottom edges, one of them with levels of lower resolution, and in the
// lossy compressions (DWAA and DWAB without a compression tag: the picture
// is saved in another coding).
TEST_F(FormatTest, OpenExrReadsTheFilesOfOpenExrsOwnTools) {
    struct Case {
        const char* file;
        int64_t compression;
        int64_t sampleType;
        float tolerance = 1e-5f;
    };
    const Case cases[] = {
        {"pfstools_NO.exr", 1, 1},          {"pfstools_RLE.exr", 32773, 1},
        {"pfstools_ZIPS.exr", 32950, 1},    {"pfstools_ZIP.exr", 32946, 1},
        {"pfstools_PIZ.exr", 32951, 1},     {"pfstools_ZIP_float.exr", 32946, 2},
        {"pfstools_PIZ_float.exr", 32951, 2}, {"exrmaketiled_rle.exr", 32773, 2},
        {"exrmaketiled_zip.exr", 32946, 2}, {"exrmaketiled_piz.exr", 32951, 2},
        {"exrmaketiled_ripmap.exr", 32946, 1}, {"exrmaketiled_pxr24.exr", 32952, 1},
        {"exrmaketiled_pxr24_float.exr", 32952, 2, 1e-4f}, {"exrmaketiled_b44.exr", 32953, 1, 0.05f},
        {"exrmaketiled_b44a.exr", 32954, 1, 0.05f}, {"exrmaketiled_dwaa.exr", 0, 1, 0.01f},
        {"exrmaketiled_dwab.exr", 0, 1, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        copyData(c.file, "data.exr");
        SharedRef<ImageFileProxy> proxy = open("exr", "data.exr");
        const ImageDirectoryEntry tag = proxy->getDirectory("image").find(259);
        if (c.compression == 0)
            EXPECT_EQ(tag.handle, nullptr);
        else
            EXPECT_EQ(tag.getInt(0), c.compression);
        EXPECT_EQ(proxy->getDirectory("exr").find(1).getInt(0), c.sampleType);
        expectDataPicture(rowsOf(*proxy), c.tolerance);
    }
}

// OpenEXR's C++ library codes a picture of one colour in DWAA or DWAB far
// past every other coding's ratio (1920 x 1080 in 1.9 and 7.3 KB, 3840 x
// 2160 in 4.6 and 15.6 KB, from native/exr_reference rgb flat): its files
// open and every pixel reads as the colour.
TEST_F(FormatTest, OpenExrReadsOneColourDwaFilesOfOpenExrsLibrary) {
    struct Case {
        const char* file;
        int width, height;
    };
    const Case cases[] = {
        {"openexr_flat_dwaa_1920x1080.exr", 1920, 1080}, {"openexr_flat_dwab_1920x1080.exr", 1920, 1080},
        {"openexr_flat_dwaa_3840x2160.exr", 3840, 2160}, {"openexr_flat_dwab_3840x2160.exr", 3840, 2160},
    };
    const float colour[] = {0.75f, 0.5f, 0.25f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        copyData(c.file, "flat.exr");
        SharedRef<ImageFileProxy> proxy = open("exr", "flat.exr");
        ImageDirectory image = proxy->getDirectory("image");
        ASSERT_EQ(image.find(256).getInt(0), c.width);
        ASSERT_EQ(image.find(257).getInt(0), c.height);
        ASSERT_EQ(image.find(258).getCount(), 3);
        std::vector<float> row(size_t(c.width) * 3);
        size_t off = 0;
        for (int r = 0; r < c.height; ++r) {
            proxy->readLines(row.data(), r);
            for (size_t i = 0; i < row.size(); ++i) off += std::fabs(row[i] - colour[i % 3]) > 1e-3f;
        }
        EXPECT_EQ(off, 0u);
    }
}

// The sample photographs, DWAB scan lines of float R, G, B, read as their
// PFM copies, which OpenEXR's own library decoded: the inverse DCT may round
// a sample to the neighbouring half, nothing more.
TEST_F(FormatTest, OpenExrReadsTheSamplePhotographsAsTheirPfmCopies) {
    const char* samples = std::getenv("HELIO_SAMPLES_DIR");
    if (!samples || !*samples) GTEST_SKIP() << "HELIO_SAMPLES_DIR names no sample data";
    const std::string photos = (samples[0] == '/' ? "Z:" : "") + std::string(samples) + "/photos/";
    for (const char* scene : {"courtyard", "forest", "night", "studio", "sunrise"}) {
        SCOPED_TRACE(scene);
        for (const char* extension : {".exr", ".pfm"})
            ASSERT_TRUE(CopyFileW(hs::utf8ToWide(photos + scene + extension).c_str(),
                                  hs::utf8ToWide(folder.file(std::string("photo") + extension)).c_str(), FALSE))
                << photos + scene + extension;
        const std::vector<Bytes> got = rowsOf(*open("exr", "photo.exr"));
        const std::vector<Bytes> want = rowsOf(*open("pfm", "photo.pfm"));
        ASSERT_EQ(got.size(), 512u);
        ASSERT_EQ(want.size(), got.size());
        size_t same = 0, count = 0;
        double relative = 0.0;
        for (size_t r = 0; r < got.size(); ++r) {
            const std::vector<float> a = samplesOf<float>(got[r]), b = samplesOf<float>(want[r]);
            ASSERT_EQ(a.size(), 1024u * 3);
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                const double error = std::fabs(double(a[i]) - b[i]) / std::max(std::fabs(double(b[i])), 1e-3);
                ASSERT_LT(error, 0.01) << "row " << r << " sample " << i << ": " << a[i] << " for " << b[i];
                relative += error;
                same += a[i] == b[i];
                ++count;
            }
        }
        EXPECT_LT(relative / double(count), 1e-5);
        EXPECT_GE(same, count * 999 / 1000);
    }
}

TEST_F(FormatTest, MalformedAndLossyOpenExrFilesFailWithAClearText) {
    copyData("pfstools_ZIP.exr", "good.exr");
    const std::string good = folder.read("good.exr");
    // The same file with other bytes at the first place each text occurs.
    auto patched = [&](const std::vector<std::pair<std::string, std::string>>& changes) {
        std::string bytes = good;
        for (const auto& [find, replace] : changes) {
            const size_t at = bytes.find(find);
            EXPECT_NE(at, std::string::npos) << find;
            if (at != std::string::npos) bytes.replace(at, find.size(), replace);
        }
        return bytes;
    };
    auto channel = [](char name) { return std::string{name, 0, 1, 0, 0, 0}; }; // a half channel
    // Data window (0 0) - (22 12) made (0 0) - (2^29 - 1, 2^29 - 1).
    const std::string window = std::string("dataWindow\0box2i\0\20\0\0\0", 21) + std::string(8, '\0');
    const std::string huge = window + std::string("\377\377\377\37\377\377\377\37", 8);
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected; // the whole text, or its start when it ends in "..."
    };
    const Case cases[] = {
        {"empty", "", "exr : not an OpenEXR file"},
        {"other magic", "P6\n1 1\n255\n   ", "exr : not an OpenEXR file"},
        {"header cut short", good.substr(0, 60), "exr : ..."},
        {"pixel data cut short", good.substr(0, good.size() - 200), "exr : ..."},
        {"no channel of a picture",
         patched({{channel('B'), channel('U')}, {channel('G'), channel('V')}, {channel('R'), channel('W')}}),
         "exr : no R, G, B or Y channels"},
        {"a window far larger than the data", patched({{window + std::string("\26\0\0\0\14\0\0\0", 8), huge}}),
         "exr : 536870912 x 536870912 is more than the file's ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = readFailure("exr", c.bytes), expected = c.expected;
        if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
            EXPECT_EQ(message.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3)) << message;
        } else {
            EXPECT_EQ(message, expected);
        }
    }

    // A tile chunk numbering a tile far outside the picture (tile x
    // 838860801 at 8 pixels a tile): the first chunk of this file starts at
    // byte 495, after the offset table at 447.
    copyData("exrmaketiled_zip.exr", "tiled.exr");
    std::string tiled = folder.read("tiled.exr");
    ASSERT_EQ(tiled.substr(447, 8), std::string("\357\1\0\0\0\0\0\0", 8));
    tiled.replace(495, 4, std::string("\1\0\0\62", 4));
    folder.write("tiled.exr", tiled);
    EXPECT_EQ(failureOf([&] { open("exr", "tiled.exr"); }), "exr : tile 0 has bad tile numbers");

    // A DWAB tile of an unknown coding version: the first tile's leader
    // starts at byte 463, its counts, the version first, at 483. Refused
    // with the header, which reads every DWA chunk's counts.
    copyData("exrmaketiled_dwab.exr", "lossy.exr");
    std::string lossy = folder.read("lossy.exr");
    ASSERT_EQ(lossy.substr(447, 8), std::string("\317\1\0\0\0\0\0\0", 8));
    ASSERT_EQ(lossy.substr(483, 8), std::string("\2\0\0\0\0\0\0\0", 8));
    lossy[483] = 3;
    EXPECT_EQ(readFailure("exr", lossy), "exr : chunk 0 is of an unknown DWAB version, 3");
}

TEST_F(FormatTest, OpenExrRefusesToWriteAnUnknownCompression) {
    for (auto [tag, expected] : {std::pair<int64_t, const char*>{7, "exr : unsupported compression tag value 7"},
                                 {32955, "exr : unsupported compression tag value 32955"}}) {
        ImageDirectory image = floatImage(2, 1, 3);
        image.addEntry(259, entryShort, 1, tag);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format("exr"));
        proxy->open(folder.file("lossy.exr").c_str(), "w");
        proxy->fileServices->setDirectory(proxy->file, "image", image.handle);
        // Refused before any row: the rows are coded as they come.
        EXPECT_EQ(failureOf([&] { proxy->write(nullptr); }), expected);
        EXPECT_THROW(proxy->writeLines(floatRows(2, 1, 3)[0].data(), 0), ImageIoException);
        proxy->fileServices->close(proxy->file);
        EXPECT_EQ(GetFileAttributesW(hs::utf8ToWide(folder.file("lossy.exr")).c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

// --- JPEG, PNG and BMP -------------------------------------------------------------------

// The picture of the ImageMagick files in tests/data: 23 x 13, samples by
// these formulas for 8 and 16 bits.
int integerValue(int x, int y, int c, int bits) {
    return bits == 8 ? (x * 11 + y * 17 + c * 60) % 256 : (x * 2851 + y * 4099 + c * 20000) % 65536;
}

std::vector<Bytes> integerRows(int width, int height, int channels, int bits) {
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const int value = integerValue(x, y, c, bits);
                row.push_back(uint8_t(value));
                if (bits == 16) row.push_back(uint8_t(value >> 8));
            }
        rows.push_back(row);
    }
    return rows;
}

// The largest difference between two pictures of 8-bit samples.
int largestDifference(const std::vector<Bytes>& a, const std::vector<Bytes>& b) {
    int largest = 0;
    for (size_t r = 0; r < std::min(a.size(), b.size()); ++r)
        for (size_t i = 0; i < std::min(a[r].size(), b[r].size()); ++i)
            largest = std::max(largest, std::abs(int(a[r][i]) - int(b[r][i])));
    return largest;
}

// An 8-bit RGB picture of ramps across and down and waves of the periods
// given in blue: a smooth one, which JPEG keeps close.
std::vector<Bytes> smoothRows(int width, int height, double across, double down) {
    std::vector<Bytes> rows(size_t(height), Bytes(size_t(width) * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = rows[size_t(y)].data() + size_t(x) * 3;
            pixel[0] = uint8_t(x * 255 / width);
            pixel[1] = uint8_t(y * 255 / height);
            pixel[2] = uint8_t(128 + 100 * std::sin(x / across) * std::cos(y / down));
        }
    return rows;
}

TEST_F(FormatTest, JpegPngAndBmpArePublishedAndOfferWhatTheyStore) {
    EXPECT_STREQ(format("jpg")->getName(), "JPEG");
    EXPECT_EQ(format("JPEG"), format("jpg"));
    EXPECT_EQ(format("jpe"), format("jpg"));
    EXPECT_STREQ(format("png")->getName(), "png");
    EXPECT_STREQ(format("bmp")->getName(), "bmp");
    EXPECT_EQ(format("dib"), format("bmp"));
    struct Case {
        const char* extension;
        int channels, bits, sampleFormat;
        const char* refusal; // null: the format stores it
    };
    const Case cases[] = {
        {"png", 1, 8, 1, nullptr},
        {"png", 2, 16, 1, nullptr},
        {"png", 4, 16, 1, nullptr},
        {"png", 3, 32, 3, "png : can store only 8- or 16-bit integer samples"},
        {"bmp", 4, 8, 1, nullptr},
        {"bmp", 2, 8, 1, "bmp : can't store 2 channels"},
        {"bmp", 3, 16, 1, "bmp : can store only 8-bit integer samples"},
        {"jpg", 1, 8, 1, nullptr},
        {"jpg", 3, 8, 1, nullptr},
        {"jpg", 4, 8, 1, "jpeg : can't store 4 channels"},
        {"jpg", 3, 16, 1, "jpeg : can store only 8-bit integer samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(c.channels) + " x " + std::to_string(c.bits));
        FormatRecord* record = format(c.extension);
        formatMessage.clear();
        const int32_t offered = record->factory->canWrite(
            record->factoryObject, sampleImage(2, 2, c.channels, c.bits, c.sampleFormat).handle);
        EXPECT_EQ(offered != 0, c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(formatMessage, c.refusal);
        }
    }
}

// The formats offered for a directory without size are those that store
// its samples (the editor asks so for its filter of 8-bit RGB formats).
TEST_F(FormatTest, WithoutASizeTheFormatsThatStoreTheSamplesAreOffered) {
    auto offered = [&](int channels, int bits, int sampleFormat) {
        std::set<std::string> names;
        for (const FormatDescription* description :
             registry.listWritableFormats(sampleImage(0, 0, channels, bits, sampleFormat)))
            names.insert(description->name);
        return names;
    };
    EXPECT_EQ(offered(3, 8, 1), (std::set<std::string>{"JPEG", "Portable Network Graphics", "Tagged Image File Format",
                                                       "Windows Bitmap"}));
    EXPECT_EQ(offered(1, 32, 3), (std::set<std::string>{"OpenEXR", "Portable Float Map", "Radiance RGBE",
                                                        "Tagged Image File Format"}));
}

// Lossless formats give back every sample; the layout read back is the one
// saved (grey and alpha comes back as RGBA with grey in R, G and B).
TEST_F(FormatTest, PngAndBmpRoundTripEveryLayoutTheyStore) {
    struct Case {
        const char* extension;
        int channels, bits;
    };
    const Case cases[] = {
        {"png", 1, 8}, {"png", 1, 16}, {"png", 2, 8}, {"png", 3, 8}, {"png", 3, 16},
        {"png", 4, 8}, {"png", 4, 16}, {"bmp", 1, 8}, {"bmp", 3, 8}, {"bmp", 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(c.channels) + " x " + std::to_string(c.bits));
        const int width = 301, height = 7; // rows that BMP pads
        const std::vector<Bytes> rows = integerRows(width, height, c.channels, c.bits);
        const std::string name = std::string("round.") + c.extension;
        save(c.extension, name, sampleImage(width, height, c.channels, c.bits, 1), rows);
        SharedRef<ImageFileProxy> proxy = open(c.extension, name);
        ImageDirectory image = proxy->getDirectory("image");
        EXPECT_EQ(image.find(256).getInt(0), width);
        EXPECT_EQ(image.find(339).getInt(0), 1);
        EXPECT_EQ(image.find(258).getInt(0), c.bits);
        const std::vector<Bytes> got = rowsOf(*proxy);
        if (c.channels != 2) {
            EXPECT_EQ(image.find(258).getCount(), uint64_t(c.channels));
            EXPECT_EQ(got, rows);
            continue;
        }
        ASSERT_EQ(image.find(258).getCount(), 4u);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(got[size_t(y)][size_t(x) * 4 + 3], rows[size_t(y)][size_t(x) * 2 + 1]) << x << "," << y;
    }
}

// A save codes the rows band by band as they come, on threads for a
// picture this large, while the next band is gathered (BMP's bands stored
// from the bottom of the file up): a picture of several bands gives the
// same file whether its rows come from the top or some come ahead of the
// band being filled, and reads back as saved (JPEG within its loss). A row
// written again once its band was taken fails, and the save, given up while
// a band may still be coded, leaves the file it was to replace as it was.
TEST_F(FormatTest, JpegPngAndBmpSaveLargePicturesBandByBand) {
    const int width = 2400, height = 2600; // more than a band of each
    const std::vector<Bytes> rows = smoothRows(width, height, 150, 110);
    std::vector<int32_t> inOrder, ahead; // the first 900 rows from the bottom up, then the rest
    for (int32_t r = 0; r < height; ++r) inOrder.push_back(r);
    for (int32_t r = 899; r >= 0; --r) ahead.push_back(r);
    for (int32_t r = 900; r < height; ++r) ahead.push_back(r);
    const ImageDirectory image = sampleImage(width, height, 3, 8, 1);
    auto saveRows = [&](const char* extension, const std::string& name, const std::vector<int32_t>& order) {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format(extension));
        proxy->open(folder.file(name).c_str(), "w");
        ASSERT_NE(proxy->fileServices->setDirectory(proxy->file, "image", image.handle), 0) << formatMessage;
        proxy->write(nullptr);
        for (int32_t r : order) proxy->writeLines(rows[size_t(r)].data(), r);
        ASSERT_EQ(proxy->fileServices->close(proxy->file), 1) << formatMessage;
    };
    for (const char* extension : {"png", "bmp", "jpg"}) {
        SCOPED_TRACE(extension);
        const std::string top = std::string("top.") + extension, early = std::string("ahead.") + extension;
        saveRows(extension, top, inOrder);
        saveRows(extension, early, ahead);
        ASSERT_EQ(folder.read(early), folder.read(top));
        const std::vector<Bytes> got = rowsOf(*open(extension, top));
        ASSERT_EQ(got.size(), rows.size());
        if (std::string(extension) == "jpg")
            EXPECT_LE(largestDifference(got, rows), 8);
        else
            EXPECT_EQ(got, rows);

        // Row 5 again after each row, until its band was taken.
        const std::string name = std::string("keep.") + extension;
        folder.write(name, "old contents");
        {
            SharedRef<ImageFileProxy> proxy = createImageFileProxy(format(extension));
            proxy->open(folder.file(name).c_str(), "w");
            proxy->fileServices->setDirectory(proxy->file, "image", image.handle);
            proxy->write(nullptr);
            std::string again;
            for (int32_t r = 0; r + 1 < height && again.empty(); ++r) {
                proxy->writeLines(rows[size_t(r)].data(), r);
                if (r >= 5) again = failureOf([&] { proxy->writeLines(rows[5].data(), 5); });
            }
            const std::string key = std::string(extension) == "jpg" ? "jpeg" : extension;
            EXPECT_EQ(again, key + " : row 5 was written again after its rows were saved");
            EXPECT_EQ(proxy->fileServices->close(proxy->file), 0);
        }
        EXPECT_EQ(folder.read(name), "old contents");
    }
}

// The quality of the "image" directory reaches the encoder: a higher one
// gives a larger file that is closer to the picture.
TEST_F(FormatTest, JpegSavesAtTheQualityOfTheSaveOptions) {
    const int width = 64, height = 48;
    for (int channels : {1, 3}) {
        SCOPED_TRACE(channels);
        const std::vector<Bytes> rows = integerRows(width, height, channels, 8);
        std::vector<size_t> sizes;
        std::vector<int> errors;
        for (int quality : {10, 50, 100}) {
            ImageDirectory image = sampleImage(width, height, channels, 8, 1);
            image.addEntry(65537, entryShort, 1, quality);
            save("jpg", "q.jpg", image, rows);
            sizes.push_back(folder.read("q.jpg").size());
            // Grey comes back as RGB with equal channels.
            std::vector<Bytes> got = rowsOf(*open("jpg", "q.jpg"));
            for (Bytes& row : got) {
                ASSERT_EQ(row.size(), size_t(width * 3));
                if (channels == 1)
                    for (size_t x = 0; x < size_t(width); ++x) row[x] = row[x * 3];
                row.resize(size_t(width * channels));
            }
            errors.push_back(largestDifference(got, rows));
        }
        EXPECT_LT(sizes[0], sizes[1]);
        EXPECT_LT(sizes[1], sizes[2]);
        EXPECT_GT(errors[0], errors[2]);
        EXPECT_LE(errors[2], 24); // the pattern's sharp steps ring a little even at 100
    }
    // 0, the scale's lowest, saves as 1 does; past its ends the save fails
    // as it starts.
    const auto saveAt = [&](int quality, const std::string& name) {
        ImageDirectory image = sampleImage(2, 1, 3, 8, 1);
        image.addEntry(65537, entryShort, 1, quality);
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format("jpg"));
        proxy->open(folder.file(name).c_str(), "w");
        proxy->fileServices->setDirectory(proxy->file, "image", image.handle);
        try {
            proxy->write(nullptr);
        } catch (const ImageIoException&) {
            return 0;
        }
        proxy->writeLines(integerRows(2, 1, 3, 8)[0].data(), 0);
        return proxy->fileServices->close(proxy->file);
    };
    EXPECT_EQ(saveAt(0, "zero.jpg"), 1) << formatMessage;
    EXPECT_EQ(saveAt(1, "one.jpg"), 1) << formatMessage;
    EXPECT_EQ(folder.read("zero.jpg"), folder.read("one.jpg"));
    EXPECT_EQ(saveAt(101, "past.jpg"), 0);
    EXPECT_EQ(formatMessage, "jpeg : bad quality 101");
}

// Noise at quality 100 codes to more bytes than the picture has samples,
// many of them 0xFF (each followed by a stuffed 0): the coded bytes of a
// band outgrow the room first made for them and must still come back whole,
// at 1 and 3 channels, on the calling thread and on the threads.
TEST_F(FormatTest, JpegOfNoiseAtQuality100ComesBackNearItsSamples) {
    for (auto [width, height, channels] : {std::tuple{96, 64, 3}, std::tuple{96, 64, 1}, std::tuple{1100, 500, 3}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " x " + std::to_string(channels));
        std::vector<Bytes> rows(size_t(height), Bytes(size_t(width * channels)));
        uint32_t state = 7;
        for (Bytes& row : rows)
            for (uint8_t& sample : row) {
                state = state * 1664525u + 1013904223u;
                sample = uint8_t(state >> 24);
            }
        ImageDirectory image = sampleImage(width, height, channels, 8, 1);
        image.addEntry(65537, entryShort, 1, 100);
        save("jpg", "noise.jpg", image, rows);
        EXPECT_GT(folder.read("noise.jpg").size(), size_t(width * height * channels));
        std::vector<Bytes> got = rowsOf(*open("jpg", "noise.jpg"));
        ASSERT_EQ(got.size(), rows.size());
        for (Bytes& row : got) {
            ASSERT_EQ(row.size(), size_t(width * 3));
            if (channels == 1)
                for (size_t x = 0; x < size_t(width); ++x) row[x] = row[x * 3];
            row.resize(size_t(width * channels));
        }
        EXPECT_LE(largestDifference(got, rows), 8);
    }
}

// A caller's progress object: the shares reported, and a cancel once they
// reach `cancelAt`.
class ReportedProgress : public hssdk::Progress {
public:
    float cancelAt = 2.0f;
    float value = 0.0f;
    int reports = 0;
    bool cancelled = false;

    void begin() override {}
    void end() override {}
    void cancel() override { cancelled = true; }
    void setText(const char*) override {}
    const char* getText() override { return ""; }
    float getProgress() override { return value; }
    void setProgress(float fraction) override { value = fraction; }
    void addProgress(float fraction) override {
        value += fraction;
        ++reports;
        if (value >= cancelAt) cancelled = true;
    }
    bool isCancelled() override { return cancelled; }
    bool isCancelable() override { return true; }
};

// Handed a progress object, the read decodes a JPEG there (the editor's
// load does so): the file's bytes are reported as the decoder takes them,
// 90% of the task in all, and a cancel stops the decoder at its next read
// of them, or ends the read at once when it has read them all, the read
// returning without a failure. Rows asked for after the stopped read
// decode the file then, as without a progress object.
TEST_F(FormatTest, AJpegReadWithAProgressObjectReportsItsDecodeAndStopsOnCancel) {
    constexpr int width = 640, height = 480;
    std::vector<Bytes> rows(size_t(height), Bytes(size_t(width * 3)));
    uint32_t state = 11;
    for (Bytes& row : rows)
        for (uint8_t& sample : row) {
            state = state * 1664525u + 1013904223u;
            sample = uint8_t(state >> 24);
        }
    ImageDirectory image = sampleImage(width, height, 3, 8, 1);
    image.addEntry(65537, entryShort, 1, 95);
    save("jpg", "noise.jpg", image, rows);
    ASSERT_GT(folder.read("noise.jpg").size(), size_t(200000));
    const std::vector<Bytes> want = rowsOf(*open("jpg", "noise.jpg"));

    auto readWith = [&](ReportedProgress& progress) {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format("jpg"));
        proxy->open(folder.file("noise.jpg").c_str(), "r");
        EXPECT_NE(proxy->fileServices->check(proxy->file), 0) << formatMessage;
        proxy->read(&progress);
        return proxy;
    };
    ReportedProgress whole;
    SharedRef<ImageFileProxy> decoded = readWith(whole);
    EXPECT_NEAR(whole.value, 0.9f, 0.001f);
    EXPECT_GE(whole.reports, 50);
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(rowsOf(*decoded), want);

    // Cancelled while it reads, and once it has read the whole file (its
    // last pass, which the read leaves to end on its own).
    for (float cancelAt : {0.2f, 0.9f - 1e-4f}) {
        SCOPED_TRACE(cancelAt);
        ReportedProgress stopped;
        stopped.cancelAt = cancelAt;
        SharedRef<ImageFileProxy> cancelled = readWith(stopped);
        EXPECT_TRUE(stopped.cancelled);
        // Within a report (the decoder's reads between two) of the cancel.
        EXPECT_LT(stopped.value, cancelAt + 0.9f / 100);
        EXPECT_EQ(rowsOf(*cancelled), want);
    }
}

// A picture that was a JPEG, decoded and saved again at its quality, comes
// back as it was decoded: its planes are whole numbers on the grid of its
// quantisation, and the save must not move them off it (the fractions of
// its rounded RGB samples, coded as they are, changed a fifth of them).
TEST_F(FormatTest, JpegDecodedAndSavedAgainAtItsQualityKeepsItsSamples) {
    const int width = 320, height = 240;
    std::vector<Bytes> rows = smoothRows(width, height, 15, 11);
    uint32_t state = 3;
    for (Bytes& row : rows)
        for (uint8_t& sample : row) {
            state = state * 1664525u + 1013904223u;
            sample = uint8_t(std::clamp(int(sample) + int(state >> 28) - 8, 0, 255));
        }
    ImageDirectory image = sampleImage(width, height, 3, 8, 1);
    image.addEntry(65537, entryShort, 1, 100);
    save("jpg", "first.jpg", image, rows);
    const std::vector<Bytes> decoded = rowsOf(*open("jpg", "first.jpg"));
    save("jpg", "again.jpg", image, decoded);
    const std::vector<Bytes> again = rowsOf(*open("jpg", "again.jpg"));
    ASSERT_EQ(again.size(), decoded.size());
    size_t kept = 0, all = 0;
    for (size_t r = 0; r < again.size(); ++r) {
        ASSERT_EQ(again[r].size(), decoded[r].size());
        for (size_t i = 0; i < again[r].size(); ++i, ++all) kept += again[r][i] == decoded[r][i];
    }
    EXPECT_GE(double(kept), 0.9 * double(all)) << kept << " of " << all << " samples kept";
}

// A large picture is coded in bands of MCU rows, on threads, as restart
// intervals: every band must come back in its place, each colour near its
// own (a smooth picture loses little).
TEST_F(FormatTest, LargeJpegsComeBackInPlaceFromTheirRestartIntervals) {
    const int width = 2400, height = 1800;
    const std::vector<Bytes> rows = smoothRows(width, height, 150, 110);
    ImageDirectory image = sampleImage(width, height, 3, 8, 1);
    image.addEntry(65537, entryShort, 1, 90);
    save("jpg", "large.jpg", image, rows);
    EXPECT_NE(folder.read("large.jpg").find("\xff\xdd"), std::string::npos) << "no restart interval";
    EXPECT_LE(largestDifference(rowsOf(*open("jpg", "large.jpg")), rows), 8);
}

TEST_F(FormatTest, JpegPngAndBmpReadTheFilesOfImageMagick) {
    struct Case {
        const char* file;
        int channels, bits;
        int tolerance; // largest difference allowed, for the lossy JPEG
    };
    const Case cases[] = {
        {"imagemagick_grey8.png", 1, 8, 0},  {"imagemagick_grey16.png", 1, 16, 0},
        {"imagemagick_rgb8.png", 3, 8, 0},   {"imagemagick_rgb16.png", 3, 16, 0},
        {"imagemagick_rgba8.png", 4, 8, 0},  {"imagemagick_rgba16.png", 4, 16, 0},
        {"imagemagick_rgb8.bmp", 3, 8, 0},   {"imagemagick_rle8.bmp", 3, 8, 0},
        {"imagemagick_rgb8.jpg", 3, 8, 40},
        {"imagemagick_grey8.jpg", 1, 8, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = c.file;
        const std::string extension = name.substr(name.rfind('.') + 1);
        copyData(name, "data." + extension);
        SharedRef<ImageFileProxy> proxy = open(extension.c_str(), "data." + extension);
        ImageDirectory image = proxy->getDirectory("image");
        EXPECT_EQ(image.find(256).getInt(0), 23);
        EXPECT_EQ(image.find(257).getInt(0), 13);
        EXPECT_EQ(image.find(258).getCount(), uint64_t(c.channels));
        EXPECT_EQ(image.find(258).getInt(0), c.bits);
        const std::vector<Bytes> got = rowsOf(*proxy), want = integerRows(23, 13, c.channels, c.bits);
        if (c.tolerance == 0) {
            EXPECT_EQ(got, want);
        } else {
            EXPECT_LE(largestDifference(got, want), c.tolerance);
        }
    }
}

// A JPEG file whose frame and scans name every component by one id, as
// some writers make them: each id of the frame header and of every scan
// header set to `id`, the entropy-coded data passed over.
std::string withOneComponentId(std::string file, char id) {
    size_t at = 2;
    while (at + 4 <= file.size()) {
        while (at < file.size() && file[at] != '\xff') ++at;
        while (at < file.size() && file[at] == '\xff') ++at;
        if (at + 3 > file.size()) break;
        const uint8_t code = uint8_t(file[at++]);
        if (code == 0xd9) break;
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7)) continue;
        const size_t length = size_t(uint8_t(file[at])) << 8 | uint8_t(file[at + 1]), payload = at + 2;
        at += length;
        if (code == 0xc0 || code == 0xc1 || code == 0xc2) {
            for (int c = 0; c < uint8_t(file[payload + 5]); ++c) file[payload + 6 + 3 * size_t(c)] = id;
        } else if (code == 0xda) {
            for (int c = 0; c < uint8_t(file[payload]); ++c) file[payload + 1 + 2 * size_t(c)] = id;
            // The data run to the next marker other than a restart or a
            // stuffed zero.
            while (at + 1 < file.size() &&
                   !(file[at] == '\xff' && file[at + 1] != 0 && (uint8_t(file[at + 1]) < 0xd0 || uint8_t(file[at + 1]) > 0xd7)))
                ++at;
        }
    }
    return file;
}

// Frames whose components share one id (1, 1, 1 or 0, 0, 0) read as libjpeg
// reads them, a scan's repeated id naming the frame's components in turn:
// sample for sample as the file they were made from, baseline and
// progressive (its DC scans of all components, its AC scans of the first,
// all a shared id can name).
TEST_F(FormatTest, JpegFramesWhoseComponentsShareOneIdReadAsTheirOriginals) {
    for (const char* original : {"imagemagick_rgb8.jpg", "jpegtran_rgb8_dc_and_luma_progressive.jpg"}) {
        copyData(original, "original.jpg");
        const std::vector<Bytes> want = rowsOf(*open("jpg", "original.jpg"));
        for (char id : {'\x01', '\x00'}) {
            SCOPED_TRACE(std::string(original) + ", every component " + std::to_string(int(id)));
            folder.write("shared.jpg", withOneComponentId(folder.read("original.jpg"), id));
            ASSERT_NE(folder.read("shared.jpg"), folder.read("original.jpg"));
            std::vector<Bytes> got;
            try {
                got = rowsOf(*open("jpg", "shared.jpg"));
            } catch (const ImageIoException& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            EXPECT_EQ(got, want);
        }
    }
}

// The samples of a PGM, PPM or PAM file of 8 bits (djpeg's decodings, and
// libjpeg's CMYK), after its header.
Bytes netpbmSamples(const std::string& file) {
    size_t at = 0;
    if (file.rfind("P7", 0) == 0) {
        at = file.find("ENDHDR\n");
        return at == std::string::npos ? Bytes() : Bytes(file.begin() + std::ptrdiff_t(at + 7), file.end());
    }
    for (int fields = 0; fields < 4 && at < file.size(); ++fields) {
        while (at < file.size() && std::isspace(uint8_t(file[at]))) ++at;
        while (at < file.size() && !std::isspace(uint8_t(file[at]))) ++at;
    }
    return Bytes(file.begin() + std::ptrdiff_t(std::min(at + 1, file.size())), file.end());
}

// The colours of JPEG files libjpeg wrote with every component count,
// marker and ids a reader must settle (native/jpeg_ids.cpp): each reads as
// djpeg decodes it, the colour space taken from JFIF's or Adobe's marker
// before the ids, as libjpeg takes it (one shared id names the components
// in turn; 1,34,35 is YCbCr to libjpeg). Four components come as RGB of
// their inks, which Adobe's files store inverted. The files of
// components named alike but for their markers, sequential and
// progressive, must all be within a few levels of djpeg's samples: a
// colour space taken otherwise is some 5 to 12 dB from them.
TEST_F(FormatTest, JpegColoursFollowTheirMarkersAsLibjpegReadsThem) {
    const char* files[] = {
        "jpeg_ids_1_jfif_1", "jpeg_ids_1_none_0_progressive",
        "jpeg_ids_3_jfif_123", "jpeg_ids_3_jfif_111", "jpeg_ids_3_jfif_rgb", "jpeg_ids_3_jfif_1_34_35",
        "jpeg_ids_3_jfif_rgb_progressive",
        "jpeg_ids_3_adobe0_123", "jpeg_ids_3_adobe0_111", "jpeg_ids_3_adobe0_rgb", "jpeg_ids_3_adobe0_1_34_35",
        "jpeg_ids_3_adobe0_123_progressive",
        "jpeg_ids_3_adobe1_123", "jpeg_ids_3_adobe1_111", "jpeg_ids_3_adobe1_rgb", "jpeg_ids_3_adobe1_1_34_35",
        "jpeg_ids_3_none_123", "jpeg_ids_3_none_111", "jpeg_ids_3_none_rgb", "jpeg_ids_3_none_1_34_35",
        "jpeg_ids_4_adobe0_1234", "jpeg_ids_4_adobe0_1111", "jpeg_ids_4_adobe0_cmyk",
        "jpeg_ids_4_adobe0_1234_progressive",
        "jpeg_ids_4_adobe2_1234", "jpeg_ids_4_adobe2_1111", "jpeg_ids_4_adobe2_cmyk",
        "jpeg_ids_4_adobe2_cmyk_progressive",
        "jpeg_ids_4_none_1234", "jpeg_ids_4_none_1111", "jpeg_ids_4_none_cmyk",
    };
    std::string table;
    for (const std::string name : files) {
        SCOPED_TRACE(name);
        const int components = name[9] - '0';
        const std::string reference = name + (components == 1 ? ".djpeg.pgm" : components == 3 ? ".djpeg.ppm" : ".djpeg.pam");
        copyData(name + ".jpg", "ids.jpg");
        copyData(reference, "reference");
        Bytes want = netpbmSamples(folder.read("reference"));
        if (components == 4) {
            const bool inverted = name.find("adobe") != std::string::npos;
            Bytes rgb;
            for (size_t p = 0; p + 4 <= want.size(); p += 4) {
                const int k = inverted ? 255 - want[p + 3] : want[p + 3];
                for (size_t c = 0; c < 3; ++c) {
                    const int ink = inverted ? 255 - want[p + c] : want[p + c];
                    rgb.push_back(uint8_t(std::lround((255 - ink) * (255 - k) / 255.0)));
                }
            }
            want = rgb;
        }
        Bytes got;
        try {
            for (const Bytes& row : rowsOf(*open("jpg", "ids.jpg"))) got.insert(got.end(), row.begin(), row.end());
        } catch (const ImageIoException& e) {
            table += name + ": " + e.what() + "\n";
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_EQ(got.size(), want.size());
        double squares = 0;
        for (size_t i = 0; i < got.size(); ++i) squares += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
        const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(got.size()) / squares);
        table += name + ": " + std::to_string(psnr) + " dB\n";
        EXPECT_GE(psnr, 40.0);
    }
    if (HasFailure()) std::printf("%s", table.c_str());
}

// The lines the plug-in prints to the application's log, through a
// stand-in of the application's service table.
std::string printed;
const AppServices appStandIn = [] {
    AppServices table{};
    table.print = [](const char* text) { printed += text; };
    return table;
}();

// A JPEG whole but for its end-of-image marker reads as the whole file does
// (its last scan decoded within the file: sequential, restarts, progressive
// refinements), and the log says the marker is missing; a file cut inside
// its scans, after a scan short of its progression's end, or arithmetic-
// coded (whose end no decoder can tell), stays refused. A BMP whose last
// row lacks only its padding reads.
TEST_F(FormatTest, FilesWholeButForTheirEndRead) {
    NamingService::instance()->add("hssdk::App", const_cast<AppServices*>(&appStandIn));
    ImageIoTest::registry.updateServices();
    struct Case {
        const char* file;
        size_t cut;        // bytes taken off the end
        bool reads;
    };
    const Case cases[] = {
        {"imagemagick_rgb8.jpg", 2, true},
        {"cjpeg_flat_grey_restarts.jpg", 2, true},
        {"cjpeg_flat_progressive.jpg", 2, true},
        {"jpeg_ids_3_jfif_rgb_progressive.jpg", 2, true},
        {"jpeg_ids_4_adobe2_cmyk_progressive.jpg", 2, true},
        {"imagemagick_rgb8.bmp", 3, true},
        {"imagemagick_rgb8.jpg", 40, false},
        {"jpeg_ids_3_jfif_rgb_progressive.jpg", 20, false},
        {"cjpeg_flat_arithmetic.jpg", 2, false},
        {"imagemagick_rgb8.bmp", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " less " + std::to_string(c.cut) + " bytes");
        const std::string extension = std::string(c.file).substr(std::string(c.file).rfind('.') + 1);
        copyData(c.file, "whole." + extension);
        const std::string whole = folder.read("whole." + extension);
        ASSERT_GT(whole.size(), c.cut);
        folder.write("short." + extension, whole.substr(0, whole.size() - c.cut));
        printed.clear();
        if (!c.reads) {
            const std::string message = readFailure(extension.c_str(), whole.substr(0, whole.size() - c.cut));
            EXPECT_NE(message.find(extension == "jpg" ? "cut short" : "too few"), std::string::npos) << message;
            continue;
        }
        try {
            EXPECT_EQ(rowsOf(*open(extension.c_str(), "short." + extension)),
                      rowsOf(*open(extension.c_str(), "whole." + extension)));
        } catch (const ImageIoException& e) {
            ADD_FAILURE() << e.what();
        }
        if (extension != "jpg") continue;
        const std::string warning = "jpeg : warning : '" + folder.file("short.jpg") + "' ends without its end-of-image marker";
        EXPECT_NE(printed.find(warning), std::string::npos) << printed;
        // Read with a progress object, as the editor's load reads it: the
        // decode runs on a thread of its own and says the same.
        printed.clear();
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format("jpg"));
        proxy->open(folder.file("short.jpg").c_str(), "r");
        ReportedProgress progress;
        proxy->read(&progress);
        EXPECT_NE(printed.find(warning), std::string::npos) << printed;
    }
    // Cut before its last scan: every scan there whole, the progression
    // short of its end.
    copyData("jpeg_ids_3_jfif_rgb_progressive.jpg", "scans.jpg");
    const std::string scans = folder.read("scans.jpg");
    const std::string message = readFailure("jpg", scans.substr(0, scans.rfind("\xff\xda")));
    EXPECT_NE(message.find("cut short"), std::string::npos) << message;
    NamingService::instance()->remove("hssdk::App");
}

TEST_F(FormatTest, BrokenJpegPngAndBmpFilesFailWithAClearText) {
    copyData("imagemagick_rgb8.png", "good.png");
    const std::string png = folder.read("good.png");
    struct Case {
        const char* name;
        const char* extension;
        std::string bytes;
        const char* area;
        const char* fault; // the text after the file name
    };
    const Case cases[] = {
        {"empty", "png", "", "png : '", "' is not a picture this format can read"},
        {"noise", "jpg", std::string(64, 'x'), "jpeg : '", "': not a JPEG file"},
        {"a PNG named .bmp", "bmp", png, "bmp : '", "' holds another format than its name says"},
        {"a PNG cut short", "png", png.substr(0, png.size() / 2), "png : '", "' is not a picture this format can read ("},
        {"a PNG header only", "png", png.substr(0, 33), "png : '", "' is not a picture this format can read ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = readFailure(c.extension, c.bytes);
        EXPECT_EQ(message.rfind(c.area, 0), 0u) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
}

// Flat pictures of 201 x 153 that cjpeg coded at the fewest bits a block
// their scans allow, which the check of a JPEG's scans must let through:
// one sequential scan of 4:2:0 units with optimised tables (2 bits a
// block), cjpeg's progressive script (its first DC scan a bit a block),
// DC scans of one component each with successive approximation
// (-scans), and grey with a restart marker after every block (-restart
// 1B); grey in the 100 scans cjpeg's scripts may hold at most, every
// coefficient in scans of its own; and arithmetic-coded files, sequential
// and progressive (-arithmetic), which are small pictures their files
// plausibly hold. Then flat pictures of 2048 x 2048 in jpegtran's richest
// scripts, which pass over the picture 65 to 100 times in their tens of
// kilobytes: grey with every AC coefficient in a scan of its own and the
// DC refined (65 scans), the same refined bit by bit (100 scans), and
// 4:2:0 colour with every luma coefficient in a scan of its own and
// refined (100 scans).
TEST_F(FormatTest, JpegFilesAtTheFewestBitsTheirScansAllowRead) {
    struct Case {
        const char* file;
        std::vector<int> colour;
        int width = 201, height = 153;
    };
    const Case cases[] = {
        {"cjpeg_flat_420.jpg", {200, 120, 40}},
        {"cjpeg_flat_progressive.jpg", {200, 120, 40}},
        {"cjpeg_flat_dc_scans.jpg", {200, 120, 40}},
        {"cjpeg_flat_grey_restarts.jpg", {90}},
        {"cjpeg_flat_grey_100_scans.jpg", {90}},
        {"cjpeg_flat_arithmetic.jpg", {200, 120, 40}},
        {"cjpeg_flat_arithmetic_progressive.jpg", {200, 120, 40}},
        {"cjpeg_flat_grey_arithmetic.jpg", {90}},
        {"jpegtran_flat_grey_65_scans.jpg", {90}, 2048, 2048},
        {"jpegtran_flat_grey_100_scans.jpg", {90}, 2048, 2048},
        {"jpegtran_flat_420_100_scans.jpg", {200, 120, 40}, 2048, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        copyData(c.file, "flat.jpg");
        SharedRef<ImageFileProxy> proxy = open("jpg", "flat.jpg");
        ImageDirectory image = proxy->getDirectory("image");
        EXPECT_EQ(image.find(258).getCount(), c.colour.size());
        ASSERT_EQ(image.find(256).getInt(0), c.width);
        ASSERT_EQ(image.find(257).getInt(0), c.height);
        Bytes row;
        for (int x = 0; x < c.width; ++x) row.insert(row.end(), c.colour.begin(), c.colour.end());
        EXPECT_LE(largestDifference(rowsOf(*proxy), std::vector<Bytes>(size_t(c.height), row)), 3);
    }
}

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Wine's Imaging Component decodes a whole JPEG or PNG as soon as it is
// given the file, and faults in its colour conversion once the picture's
// bytes pass 4 GiB. Headers that declare more picture than the file can
// hold (or, for BMP's runs, could plausibly hold), or than the component
// can decode, are refused at the check, from the file's own header; a large
// picture the file can hold costs nothing until its first row.
TEST_F(FormatTest, HeadersOfPicturesThatCannotBeHeldAreRefusedAtTheCheck) {
    copyData("imagemagick_rgb8.jpg", "good.jpg");
    // 37838 x 37838 colour pixels: 3 x width x height passes 2^32 by a few
    // bytes, and 17 MiB of picture data are enough for every block at 2
    // bits.
    std::string large = folder.read("good.jpg");
    for (size_t at = 2; at + 9 < large.size(); at += 2 + (size_t(uint8_t(large[at + 2])) << 8 | uint8_t(large[at + 3]))) {
        if (uint8_t(large[at + 1]) != 0xc0 && uint8_t(large[at + 1]) != 0xc2) continue;
        large[at + 5] = large[at + 7] = char(37838 >> 8);
        large[at + 6] = large[at + 8] = char(37838 & 0xff);
        break;
    }
    large.insert(large.size() - 2, std::string(17 << 20, '\0'));
    struct Case {
        const char* name;
        const char* extension;
        std::string bytes;
        const char* fault; // the text after the file name
    };
    copyData("hostile_65000x65000.jpg", "jpeg.jpg");
    copyData("hostile_30000x30000.png", "png.png");
    copyData("hostile_20000x20000_rle8.bmp", "rle8.bmp");
    const Case cases[] = {
        {"65000 x 65000 JPEG of 1 KB", "jpg", folder.read("jpeg.jpg"),
         "': the file holds too little data for 65000 x 65000 pixels"},
        {"37838 x 37838 JPEG", "jpg", large, "' is 37838 x 37838 pixels: too large to decode"},
        {"30000 x 30000 PNG of 339 bytes", "png", folder.read("png.png"),
         "': the file holds too little data for 30000 x 30000 pixels"},
        {"20000 x 20000 run-length BMP of 1 KB", "bmp", folder.read("rle8.bmp"),
         "': 20000 x 20000 pixels are 1144 MiB of samples, more than 1000 times the file's 1080 bytes: not a "
         "picture the file could plausibly hold"},
        {"16384 x 16384 BMP of 1 KB", "bmp",
         textOf(hostile::bmpFile(16384, 16384, 24, 0, 0, std::vector<uint8_t>(1000, 0x5a))),
         "': the file holds 1000 bytes of rows, too few for the 805306368 of 16384 x 16384 pixels of 24 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string stage;
        const std::string message = readFailure(c.extension, c.bytes, &stage);
        EXPECT_EQ(stage, "check");
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }

    // An 8192 x 8192 run-length BMP of 1 KB, 192 MiB of RGB, is read at
    // once, and its rows come one by one: black, no code reaching them.
    folder.write("large.bmp", textOf(hostile::bmpFile(8192, 8192, 8, 1, 256, {0, 1})));
    SharedRef<ImageFileProxy> proxy = open("bmp", "large.bmp");
    ImageDirectory image = proxy->getDirectory("image");
    EXPECT_EQ(image.find(256).getInt(0), 8192);
    EXPECT_EQ(image.find(257).getInt(0), 8192);
    EXPECT_EQ(image.find(258).getCount(), 3u);
    Bytes row(8192 * 3, 1);
    proxy->readLines(row.data(), 8191);
    EXPECT_EQ(row, Bytes(8192 * 3, 0));
}

// A PNG of stored (uncompressed) Deflate data: width x height pixels of
// zeros in rows of filter 0, with the chunks given (PLTE, tRNS; type and
// data) before its picture data.
std::string pngFile(int width, int height, int depth, int colourType,
                    const std::vector<std::pair<std::string, std::string>>& chunks) {
    auto big = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto chunk = [&](const std::string& type, const std::string& data) {
        uint32_t crc = 0xffffffffu;
        for (unsigned char b : type + data) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
        }
        return big(uint32_t(data.size())) + type + data + big(~crc);
    };
    const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const size_t rowBytes = (size_t(width) * size_t(channels[colourType] * depth) + 7) / 8;
    std::string raw;
    for (int y = 0; y < height; ++y) raw += '\0' + std::string(rowBytes, '\0');
    uint32_t a = 1, b = 0; // Adler-32
    for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    const uint16_t length = uint16_t(raw.size()), inverse = uint16_t(~length);
    const std::string deflated = std::string("\x78\x01\x01", 3) + char(length) + char(length >> 8) + char(inverse) +
                                 char(inverse >> 8) + raw + big(b << 16 | a);
    std::string file = "\x89PNG\r\n\x1a\n" + chunk("IHDR", big(uint32_t(width)) + big(uint32_t(height)) + char(depth) +
                                                               char(colourType) + std::string(3, '\0'));
    for (const auto& [type, data] : chunks) file += chunk(type, data);
    return file + chunk("IDAT", deflated) + chunk("IEND", "");
}

// The rows of every colour type and depth come in the layout the header
// foretells, which the reader reports before any pixel is decoded: with a
// transparent colour (tRNS) as RGBA, palettes by their colours.
TEST_F(FormatTest, PngRowsComeInTheLayoutTheirHeaderForetells) {
    const std::string greys("\0\0\0\xff\xff\xff", 6), colours("\0\0\0\xff\0\0", 6), none;
    const std::string grey("\0\1", 2), rgb("\0\1\0\1\0\1", 6); // the transparent colour
    struct Case {
        int colourType, depth;
        std::string palette, transparency; // PLTE and tRNS data; no chunk when empty
        int channels, bits;
    };
    const Case cases[] = {
        {0, 1, none, none, 1, 8},      {0, 4, none, none, 1, 8},       {0, 8, none, none, 1, 8},
        {0, 16, none, none, 1, 16},    {0, 2, none, grey, 4, 8},     {0, 8, none, grey, 4, 8},
        {0, 16, none, grey, 4, 16},  {2, 8, none, none, 3, 8},       {2, 16, none, none, 3, 16},
        {2, 8, none, rgb, 4, 8},                            {2, 16, none, rgb, 4, 16},
        {3, 1, greys, none, 1, 8},     {3, 4, colours, none, 3, 8},    {3, 8, greys, "\x80", 4, 8},
        {3, 2, colours, "\xff\xff", 3, 8},                             {4, 8, none, none, 4, 8},
        {4, 16, none, none, 4, 16},    {6, 8, none, none, 4, 8},       {6, 16, none, none, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("colour type " + std::to_string(c.colourType) + ", " + std::to_string(c.depth) + " bits" +
                     (c.transparency.empty() ? "" : ", tRNS"));
        std::vector<std::pair<std::string, std::string>> chunks;
        if (!c.palette.empty()) chunks.emplace_back("PLTE", c.palette);
        if (!c.transparency.empty()) chunks.emplace_back("tRNS", c.transparency);
        folder.write("layout.png", pngFile(5, 3, c.depth, c.colourType, chunks));
        SharedRef<ImageFileProxy> proxy = open("png", "layout.png");
        ImageDirectory image = proxy->getDirectory("image");
        EXPECT_EQ(image.find(258).getCount(), uint64_t(c.channels));
        EXPECT_EQ(image.find(258).getInt(0), c.bits);
        EXPECT_EQ(failureOf([&] { rowsOf(*proxy); }), "");
    }
}

// The camera's EXIF data of a sample of goexif (a Debian package), whose
// file holds only the segments before the picture data: its APP1 segment
// is set into a JPEG that has pixels.
TEST_F(FormatTest, JpegReportsTheExifDataOfItsApp1Segment) {
    copyData("goexif_2008-06-06-13-29-29.jpg", "camera.jpg");
    const std::string camera = folder.read("camera.jpg");
    ASSERT_EQ(camera.substr(0, 4), "\xff\xd8\xff\xe1");
    const size_t app1 = 2 + 2 + ((size_t(uint8_t(camera[4])) << 8) | uint8_t(camera[5]));
    copyData("imagemagick_rgb8.jpg", "pixels.jpg");
    const std::string pixels = folder.read("pixels.jpg");
    folder.write("shot.jpg", pixels.substr(0, 2) + camera.substr(2, app1 - 2) + pixels.substr(2));

    SharedRef<ImageFileProxy> proxy = open("jpg", "shot.jpg");
    ImageDirectory exif = proxy->getDirectory("exif");
    ASSERT_NE(exif.handle, nullptr);
    EXPECT_DOUBLE_EQ(exif.find(33434).getDouble(0), 1.0 / 320); // ExposureTime
    EXPECT_DOUBLE_EQ(exif.find(33437).getDouble(0), 3.5);       // FNumber
    EXPECT_EQ(exif.find(34855).getInt(0), 80);                  // ISO
    ImageDirectory image = proxy->getDirectory("image");
    EXPECT_EQ(image.find(274).getInt(0), 6); // reported, not applied:
    EXPECT_EQ(image.find(256).getInt(0), 23);
    EXPECT_EQ(image.find(257).getInt(0), 13);
    EXPECT_FALSE(image.find(271).getString(0).empty()); // Make
    EXPECT_LE(largestDifference(rowsOf(*proxy), integerRows(23, 13, 3, 8)), 40);

    // goexif's broken samples: a loop of directories loads with what could
    // be read; a tag whose values lie past the end loses the EXIF data but
    // not the picture, whose data that file lacks.
    copyData("goexif_infinite_loop_exif.jpg", "loop.jpg");
    EXPECT_EQ(open("jpg", "loop.jpg")->getDirectory("image").find(256).getInt(0), 8);
    copyData("goexif_huge_tag_exif.jpg", "huge.jpg");
    const std::string huge = failureOf([&] { open("jpg", "huge.jpg"); });
    EXPECT_EQ(huge.rfind("jpeg : ", 0), 0u) << huge;
    // The sample alone has no picture data.
    const std::string none = failureOf([&] { open("jpg", "camera.jpg"); });
    EXPECT_NE(none.find("': a segment runs past the end of the file"), std::string::npos) << none;
}

// What a save writes as EXIF data comes back from the file.
TEST_F(FormatTest, JpegSavesThePictureTagsAndTheExifAndGpsDirectories) {
    ImageDirectory image = sampleImage(23, 13, 3, 8, 1);
    image.addEntry(274, entryShort, 1, 8);
    image.addEntry(271, entryAscii, 1, "Helioscribe");
    image.addEntry(65537, entryShort, 1, 90);
    ImageDirectory exif, gps;
    exif.addEntry(33434, entryRational, 1, 1.0 / 320);
    exif.addEntry(33437, entryRational, 1, 3.5);
    exif.addEntry(34855, entryShort, 1, 80);
    gps.addEntry(1, entryAscii, 1, "N");
    gps.addEntry(2, entryRational, 3, 48.0, 51.0, 24.5);
    save("jpg", "tagged.jpg", image, integerRows(23, 13, 3, 8), {{"exif", &exif}, {"gps", &gps}});

    SharedRef<ImageFileProxy> proxy = open("jpg", "tagged.jpg");
    ImageDirectory back = proxy->getDirectory("image");
    EXPECT_EQ(back.find(274).getInt(0), 8);
    EXPECT_EQ(back.find(271).getString(0), "Helioscribe");
    EXPECT_FALSE(back.contains(65537)); // a setting, not a tag of the file
    ImageDirectory exifBack = proxy->getDirectory("exif"), gpsBack = proxy->getDirectory("gps");
    ASSERT_NE(exifBack.handle, nullptr);
    ASSERT_NE(gpsBack.handle, nullptr);
    EXPECT_NEAR(exifBack.find(33434).getDouble(0), 1.0 / 320, 1e-9);
    EXPECT_NEAR(exifBack.find(33437).getDouble(0), 3.5, 1e-9);
    EXPECT_EQ(exifBack.find(34855).getInt(0), 80);
    EXPECT_EQ(gpsBack.find(1).getString(0), "N");
    EXPECT_NEAR(gpsBack.find(2).getDouble(2), 24.5, 1e-9);

    // Without tags or directories the file has no EXIF block, and the same
    // picture.
    ImageDirectory plain = sampleImage(23, 13, 3, 8, 1);
    plain.addEntry(65537, entryShort, 1, 90);
    save("jpg", "plain.jpg", plain, integerRows(23, 13, 3, 8));
    EXPECT_EQ(folder.read("plain.jpg").find("Exif"), std::string::npos);
    SharedRef<ImageFileProxy> plainProxy = open("jpg", "plain.jpg");
    EXPECT_EQ(plainProxy->getDirectory("exif").handle, nullptr);
    EXPECT_EQ(rowsOf(*plainProxy), rowsOf(*proxy));
}

// --- The save every format of the whole-picture frame shares -------------------------

TEST_F(FormatTest, ASaveReplacesAnExistingFileOnlyWhenComplete) {
    const std::string old = "old contents";
    const std::vector<Bytes> rows = floatRows(2, 2, 3);
    struct Case {
        const char* name;
        std::function<void(ImageFileProxy&)> save;
        const char* closeFailure; // null: close succeeds
    };
    const Case cases[] = {
        {"four channels, which the format refuses",
         [&](ImageFileProxy& p) {
             p.fileServices->setDirectory(p.file, "image", floatImage(2, 2, 4).handle);
             EXPECT_EQ(failureOf([&] { p.write(nullptr); }), "hdr : can store 1 or 3 channels, not 4");
         },
         nullptr},
        {"never written", [](ImageFileProxy&) {}, nullptr},
        {"a row missing",
         [&](ImageFileProxy& p) {
             p.fileServices->setDirectory(p.file, "image", floatImage(2, 2, 3).handle);
             p.write(nullptr);
             p.writeLines(rows[1].data(), 1);
             p.writeLines(rows[1].data(), 1);
             EXPECT_EQ(failureOf([&] { p.writeLines(rows[1].data(), 2); }), "hdr : row 2 out of range (height 2)");
         },
         "was not saved: 1 rows were not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("keep.hdr", old);
        {
            SharedRef<ImageFileProxy> proxy = createImageFileProxy(format("hdr"));
            proxy->open(folder.file("keep.hdr").c_str(), "w");
            c.save(*proxy);
            formatMessage.clear();
            EXPECT_EQ(proxy->fileServices->close(proxy->file) != 0, c.closeFailure == nullptr);
            if (c.closeFailure) {
                EXPECT_NE(formatMessage.find(c.closeFailure), std::string::npos) << formatMessage;
            }
        }
        EXPECT_EQ(folder.read("keep.hdr"), old);
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(hs::utf8ToWide(folder.file("~~helio~*~keep.hdr*")).c_str(), &found);
        EXPECT_EQ(search, INVALID_HANDLE_VALUE);
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
    }
    // Complete, it takes the old file's place.
    save("hdr", "keep.hdr", floatImage(2, 2, 3), rows);
    EXPECT_EQ(folder.read("keep.hdr").substr(0, 11), "#?RADIANCE\n");

    // A relative name means the folder current at open, not at close.
    TempFolder elsewhere;
    struct Restore {
        wchar_t current[MAX_PATH * 2] = {};
        ~Restore() { SetCurrentDirectoryW(current); }
    } restore;
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH * 2, restore.current), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(hs::utf8ToWide(folder.path()).c_str()));
    {
        SharedRef<ImageFileProxy> proxy = createImageFileProxy(format("hdr"));
        proxy->open("relative.hdr", "w");
        ASSERT_TRUE(SetCurrentDirectoryW(hs::utf8ToWide(elsewhere.path()).c_str()));
        proxy->fileServices->setDirectory(proxy->file, "image", floatImage(2, 2, 3).handle);
        proxy->write(nullptr);
        for (int32_t r = 0; r < 2; ++r) proxy->writeLines(rows[size_t(r)].data(), r);
        EXPECT_EQ(proxy->fileServices->close(proxy->file), 1) << formatMessage;
    }
    EXPECT_EQ(folder.read("relative.hdr").substr(0, 11), "#?RADIANCE\n");
    EXPECT_EQ(GetFileAttributesW(hs::utf8ToWide(elsewhere.file("relative.hdr")).c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace

// The writers keep zlib streams and memory from save to save, never in
// objects a thread destroys when it ends: a thread that saved ends at once
// also after the plug-in was unloaded under it (such a thread's end waited
// forever on the unloaded module).
TEST_F(FormatTest, AThreadThatSavedEndsAfterThePlugInWasUnloaded) {
    struct Stage {
        decltype(this) test;
        HANDLE saved, go;
    } stage{this, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, [](void* data) -> DWORD {
        Stage& s = *static_cast<Stage*>(data);
        // OpenEXR ZIPS of floats and TIFF Deflate of noisy 16-bit samples,
        // small enough to be coded on this thread; the directories go before
        // the plug-in does.
        {
            ImageDirectory exr = floatImage(64, 40, 3);
            exr.addEntry(259, entryShort, 1, 32950);
            s.test->save("exr", "zips.exr", exr, floatRows(64, 40, 3));
            ImageDirectory tiff = sampleImage(64, 40, 3, 16, 1);
            tiff.addEntry(259, entryShort, 1, 8);
            tiff.addEntry(317, entryShort, 1, 2);
            std::vector<Bytes> rows;
            uint32_t seed = 5;
            for (int r = 0; r < 40; ++r) {
                std::vector<uint16_t> samples;
                for (int i = 0; i < 64 * 3; ++i) samples.push_back(uint16_t((seed = seed * 1664525u + 1013904223u) >> 16));
                rows.push_back(bytesOf(samples));
            }
            s.test->save("tif", "noise.tif", tiff, rows);
        }
        SetEvent(s.saved);
        WaitForSingleObject(s.go, INFINITE);
        return 0;
    }, &stage, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(stage.saved, 30000), WAIT_OBJECT_0);
    ImageIoTest::registry.unloadAll();
    EXPECT_EQ(GetModuleHandleW(hs::utf8ToWide(folder.file("hsimageio.dll")).c_str()), nullptr);
    SetEvent(stage.go);
    const DWORD ended = WaitForSingleObject(thread, 20000);
    EXPECT_EQ(ended, WAIT_OBJECT_0);
    if (ended != WAIT_OBJECT_0) TerminateThread(thread, 1);
    CloseHandle(thread);
    CloseHandle(stage.saved);
    CloseHandle(stage.go);
}
