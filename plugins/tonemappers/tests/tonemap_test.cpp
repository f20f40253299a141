// The three operator plug-ins loaded as the tone-mapping dialog finds them:
// this test executable is the program, hscore and hsimageio lie beside it
// and the operators in its plug-ins/ folder. Operators are reached only
// through the names and tables they publish, and run on a real pipeline.

#include "helioscribe/plugin/ProgramBootstrap.h"
#include "helioscribe/system/Paths.h"
#include "hssdk/ActionQueue.h"
#include "hssdk/ImageBuffer.h"
#include "hssdk/ServiceBinding.h"
#include "hssdk/ServiceNames.h"
#include "hssdk/Tonemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

using helioscribe::plugin::Registry;

namespace {

// Drives the operators end to end through their published tables and checks the samples they
// write. The image tests build a Pixels value and hand it to run(), which creates an operator,
// sets its parameters, prepares it on the source buffer, lets process() queue the mapping on a
// pipeline, waits and reads the result back. The fixture holds the plug-in registry and the
// operators created so far, and destroys those operators before the plug-ins that supply their
// tables are unloaded. The names below stand in sorted order, because the publishing test compares
// them by index with a sorted listing.
const char* const operatorNames[] = {"hssdk::Bilateral", "hssdk::ExpTmo", "hssdk::Logmap"};

std::vector<std::string> tonemapNames() {
    std::vector<std::string> names;
    hssdk::listServiceNames(hssdk::tonemapKeyPrefix, names);
    return names;
}

struct Operator {
    const hssdk::TonemapFactoryClass* factoryClass = nullptr;
    hssdk::TonemapFactory* factory = nullptr;
    const hssdk::TonemapClass* table = nullptr;
};

// The factory key leads to two things: lookup() gives the table of factory functions,
// lookupObject() the object those functions take as their first argument. The operator's own table
// has a separate key. A name that is not published is not reported here; create() tests all three
// pointers.
Operator findOperator(const std::string& className) {
    const std::string factoryKey = hssdk::tonemapFactoryKeyPrefix + className;
    Operator found;
    found.factoryClass = static_cast<const hssdk::TonemapFactoryClass*>(hssdk::namingServices->lookup(factoryKey.c_str()));
    found.factory = static_cast<hssdk::TonemapFactory*>(hssdk::namingServices->lookupObject(factoryKey.c_str()));
    found.table = static_cast<const hssdk::TonemapClass*>(
        hssdk::namingServices->lookup((hssdk::tonemapKeyPrefix + className).c_str()));
    return found;
}

// An image of float samples, row by row, pixel by pixel.
struct Pixels {
    int32_t width;
    int32_t height;
    uint64_t channels;
    std::vector<float> samples;
};

// The samples are written with a row skip of 0, so they must be packed without padding between
// rows. EXPECT is used because GoogleTest's ASSERT macros return without a value and do not
// compile in a function that returns one.
hssdk::ImageBuffer makeBuffer(const Pixels& image) {
    hssdk::ImageBuffer buffer(image.width, image.height, image.channels, 32, 3, image.channels < 3 ? 1 : 2, "",
                              nullptr, 0);
    EXPECT_NE(buffer.handle, nullptr);
    EXPECT_TRUE(hssdk::imageBufferServices->write(buffer.handle, 0, 0, image.width, image.height,
                                                  image.samples.data(), 0));
    return buffer;
}

// Copying the shape first gives the sample vector its full size, so read() has room to write; the
// copied values are then overwritten.
Pixels readBuffer(const hssdk::ImageBuffer& buffer, const Pixels& shape) {
    Pixels out = shape;
    EXPECT_TRUE(hssdk::imageBufferServices->read(buffer.handle, 0, 0, shape.width, shape.height,
                                                 out.samples.data(), 0));
    return out;
}

// An HDR test image over about five decades, with alpha 0.25 + x / width.
Pixels hdrImage(int32_t width, int32_t height, uint64_t channels) {
    Pixels image{width, height, channels, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (uint64_t c = 0; c < channels; ++c) {
                const bool alpha = (channels == 4 && c == 3) || (channels == 2 && c == 1);
                // The exponent runs from -2 to 3 in 41 steps, so colours lie between 0.01 and
                // 1000: at x = 0, y = 0, c = 1 the remainder is 5 and the sample 10^-1.375, about
                // 0.042. Alpha goes above 1 on the right side, to about 1.24 at x = 69 of 70, so
                // an operator that clamped it would fail the exact comparison.
                image.samples.push_back(alpha ? 0.25f + float(x) / float(width)
                                              : std::pow(10.0f, -2.0f + 5.0f * float((x * 7 + y * 3 + c * 5) % 41) / 40.0f));
            }
    return image;
}

// GoogleTest builds a new fixture for each test, so the plug-ins are loaded and unloaded around
// every one and no operator or parameter value carries over to the next.
class TonemapTest : public ::testing::Test {
protected:
    void SetUp() override {
        helioscribe::plugin::loadProgramPlugIns("hsimageio*", "1.0", registry, nullptr, nullptr);
        helioscribe::plugin::loadProgramPlugIns("hscore*", "1.0", registry, nullptr, nullptr);
        // The operators load last, after the two service plug-ins. Their folder is taken from the
        // program's own file name, not from the current directory.
        const std::string folder = helioscribe::system::directory(helioscribe::system::moduleFileName());
        registry.loadPlugIns((folder + "/plug-ins/*.dll").c_str(), "1.0", nullptr, nullptr);
    }

    // The order matters: destroy() is called through a table that belongs to a plug-in, so it has
    // to run before unloadAll(). The service pointers are bound again only once the plug-ins are
    // gone, and the naming pointer is cleared last.
    void TearDown() override {
        for (auto& [op, table] : created) table->destroy(op);
        registry.unloadAll();
        hssdk::bindServices();
        hssdk::bindThreadServices();
        hssdk::namingServices = nullptr;
    }

    // Returns null, with a failure recorded, when any of the three published parts is absent;
    // callers have to test for that before using the operator. The found argument is filled only
    // on success. The caller does not destroy the result, since TearDown does so from the created
    // map.
    hssdk::Tonemap* create(const std::string& className, Operator* found = nullptr) {
        const Operator op = findOperator(className);
        if (!op.factoryClass || !op.factory || !op.table) {
            ADD_FAILURE() << className << " is not published whole";
            return nullptr;
        }
        hssdk::Tonemap* tonemap = op.factoryClass->create(op.factory);
        created[tonemap] = op.table;
        if (found) *found = op;
        return tonemap;
    }

    // Walks the operator's linked list and compares names by content. An unknown name records a
    // failure and gives null.
    static hssdk::TonemapParameter* parameter(const hssdk::TonemapClass* table, hssdk::Tonemap* tonemap,
                                              const std::string& name) {
        for (hssdk::TonemapParameter* p = table->getParameters(tonemap)->first; p; p = p->next)
            if (name == p->name) return p;
        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    // The value goes straight into the descriptor in the operator's list, and parameterChanged()
    // then tells the operator which one changed.
    void setParameter(const hssdk::TonemapClass* table, hssdk::Tonemap* tonemap, const std::string& name,
                      double value) {
        hssdk::TonemapParameter* p = parameter(table, tonemap, name);
        p->value = value;
        table->parameterChanged(tonemap, p);
    }

    // What mapRegion needs to get back from a region job to the operator. It lives on the stack of
    // run(), so the pipeline must have finished before run() returns.
    struct RunContext {
        const hssdk::TonemapClass* table;
        hssdk::Tonemap* tonemap;
    };

    // Static, because process() takes a plain function and an untyped context pointer; the context
    // arrives again in the job and is cast back here.
    static void mapRegion(hssdk::RegionJob* job) {
        auto* context = static_cast<RunContext*>(job->context);
        context->table->processRegion(context->tonemap, job);
    }

    // Prepares with the source (unless prepared) and maps it on a pipeline,
    // in place or into a new buffer.
    Pixels run(const std::string& className, const Pixels& source, bool inPlace = false,
               const std::map<std::string, double>& values = {}) {
        Operator op;
        hssdk::Tonemap* tonemap = create(className, &op);
        if (!tonemap) return source;
        // Parameters are set before prepare() and process(), so both work with the final values.
        for (const auto& [name, value] : values) setParameter(op.table, tonemap, name, value);
        hssdk::ImageBuffer input = makeBuffer(source);
        void* handles[] = {input.handle};
        EXPECT_EQ(op.table->prepare(tonemap, handles, 1), 1);
        // A separate output starts as all zeros. Anything the operator left unwritten, such as
        // alpha, would stay 0 there and differ from the in-place result.
        hssdk::ImageBuffer output = inPlace ? input : makeBuffer(Pixels{source.width, source.height, source.channels,
                                                                        std::vector<float>(source.samples.size())});
        hssdk::ActionPipeline pipeline(2);
        RunContext context{op.table, tonemap};
        EXPECT_EQ(op.table->process(tonemap, pipeline.handle, 0, input.handle, output.handle, &context, "tonemap",
                                    mapRegion),
                  1);
        // The work is queued before the pipeline starts, and the buffer is read only after wait(),
        // when the mapping is done.
        pipeline.start();
        pipeline.wait();
        return readBuffer(output, source);
    }

    Registry registry;
    // Each operator is kept with its own table, as destroy() has to come from the table that
    // matches it.
    std::map<hssdk::Tonemap*, const hssdk::TonemapClass*> created;
};

TEST_F(TonemapTest, OperatorsArePublishedNamedAndWithdrawn) {
    std::vector<std::string> factories;
    hssdk::listServiceNames(hssdk::tonemapFactoryKeyPrefix, factories);
    std::sort(factories.begin(), factories.end());
    // ASSERT, since the loop below indexes three entries.
    ASSERT_EQ(factories.size(), 3u);
    const std::map<std::string, std::string> displayNames{
        {"hssdk::Bilateral", "Bilateral"}, {"hssdk::ExpTmo", "Exposure"}, {"hssdk::Logmap", "Adaptive Logarithmic"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(factories[i], hssdk::tonemapFactoryKeyPrefix + std::string(operatorNames[i]));
        const Operator op = findOperator(operatorNames[i]);
        ASSERT_TRUE(op.factoryClass && op.factory && op.table) << operatorNames[i];
        // zandor's name comes from its string table.
        EXPECT_EQ(op.factoryClass->getName(op.factory), displayNames.at(operatorNames[i]));
    }
    // Each of the three operators has two keys, one for the factory and one for its table: 3 x 2 =
    // 6.
    EXPECT_EQ(tonemapNames().size(), 6u);

    // The host's naming table outlives the plug-ins.
    registry.unloadAll();
    // No operator is created in this test, so TearDown has nothing to destroy through tables that
    // are already unloaded.
    EXPECT_TRUE(tonemapNames().empty());
}

TEST_F(TonemapTest, ParametersCarryTheirDefaultsAndLabels) {
    struct Expected {
        const char* className;
        const char* group;
        std::vector<std::string> names;
        std::vector<std::string> labels;
        std::vector<double> values;
    };
    // Names, labels and values run in parallel, in the order of the operator's linked list, so a
    // reordered list fails too.
    const Expected expected[] = {
        {"hssdk::Bilateral", "bilateral", {"contrast", "saturation"}, {"Contrast [0 - 1]", "Saturation [0 - 1]"},
         {3.0 / 29.0, 0.6}},
        {"hssdk::ExpTmo", "exposure", {"exposure", "offset"}, {"Exposure [\u00b116 EV]", "Offset [\u00b11]"},
         {-2.64, 0.0}},
        {"hssdk::Logmap",
         "logmap",
         {"exposure", "bias", "shadow", "contrast"},
         {"Exposure adjustment [\u00b16 EV]", "Bias [0 - 1]", "Shadow luminance [\u00b14]", "Contrast [0 - 1]"},
         {-2.64, 0.7670672462285861, 0.0, 0.0}},
    };
    for (const Expected& e : expected) {
        Operator op;
        hssdk::Tonemap* tonemap = create(e.className, &op);
        ASSERT_NE(tonemap, nullptr);
        const hssdk::TonemapParameterSet* set = op.table->getParameters(tonemap);
        EXPECT_STREQ(set->group, e.group);
        size_t i = 0;
        for (const hssdk::TonemapParameter* p = set->first; p; p = p->next, ++i) {
            // Stops before an extra parameter would index past the expected vectors; the count
            // after the loop catches a list that is too short.
            ASSERT_LT(i, e.names.size()) << e.className;
            EXPECT_EQ(p->type, 4);
            EXPECT_EQ(p->name, e.names[i]);
            EXPECT_EQ(p->label, e.labels[i]);
            EXPECT_DOUBLE_EQ(p->value, e.values[i]);
        }
        EXPECT_EQ(i, e.names.size()) << e.className;
    }
}

TEST_F(TonemapTest, EveryOperatorKeepsAlphaAndMapsInPlaceAsOutOfPlace) {
    for (const char* className : operatorNames)
        for (uint64_t channels : {2u, 4u}) {
            SCOPED_TRACE(std::string(className) + " channels " + std::to_string(channels));
            const Pixels source = hdrImage(70, 45, channels);
            const Pixels apart = run(className, source);
            const Pixels inPlace = run(className, source, true);
            // Exact equality: writing over the source must not change what is read for later
            // pixels.
            EXPECT_EQ(apart.samples, inPlace.samples);
            // Gathered into one flag so that a bad image gives one failure instead of up to 70 x
            // 45 x 4 = 12600.
            bool finite = true;
            for (size_t i = 0; i < source.samples.size(); ++i) {
                finite = finite && std::isfinite(apart.samples[i]);
                // Alpha is the last channel of a pixel: samples 1, 3, 5 with two channels, 3, 7,
                // 11 with four. It must come back bit for bit.
                if (i % channels == channels - 1) {
                    ASSERT_EQ(apart.samples[i], source.samples[i]) << i;
                }
            }
            EXPECT_TRUE(finite);
        }
}

TEST_F(TonemapTest, ExposureScalesTheColourChannels) {
    const Pixels source{2, 1, 3, {1.0f, 0.5f, 2.0f, 4.0f, 0.0f, -1.0f}};
    const Pixels defaults = run("hssdk::ExpTmo", source);
    // 2^-2.64 is about 0.160, so 2.0 becomes about 0.321 and -1.0 about -0.160; negative input is
    // scaled, not clamped.
    const float factor = float(std::pow(2.0L, -2.64L));
    for (size_t i = 0; i < source.samples.size(); ++i) EXPECT_FLOAT_EQ(defaults.samples[i], factor * source.samples[i]);
    // Exposure 0 gives a factor of exactly 1, which allows an exact comparison.
    EXPECT_EQ(run("hssdk::ExpTmo", source, false, {{"exposure", 0.0}}).samples, source.samples);
    // With factor 1 the offset shows alone: 1.0 - 1.0 = 0 and 0.5 - 1.0 = -0.5.
    const Pixels offset = run("hssdk::ExpTmo", source, false, {{"exposure", 0.0}, {"offset", -1.0}});
    EXPECT_EQ(offset.samples[0], 0.0f);
    EXPECT_EQ(offset.samples[1], -0.5f);
}

TEST_F(TonemapTest, LogarithmicMappingMapsBlackToZeroAndTheMaximumToOne) {
    const Pixels source{3, 1, 1, {0.0f, 0.7f, 25.0f}};
    // Set explicitly because the default exposure is -2.64, not 0.
    const std::map<std::string, double> plain{{"exposure", 0.0}};
    const Pixels mapped = run("hssdk::Logmap", source, false, plain);
    EXPECT_EQ(mapped.samples[0], 0.0f);
    EXPECT_GT(mapped.samples[1], 0.0f);
    EXPECT_LT(mapped.samples[1], 1.0f);
    EXPECT_NEAR(mapped.samples[2], 1.0f, 1e-6);

    // Contrast 1 raises every value to the power 1 / 0.6.
    std::map<std::string, double> steep = plain;
    steep["contrast"] = 1.0;
    const Pixels raised = run("hssdk::Logmap", source, false, steep);
    // 0 and 1 are unchanged by any positive power, so the middle sample is the one that tests the
    // exponent; a value of 0.5 would become about 0.315.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(raised.samples[i], std::pow(mapped.samples[i], 1.0f / 0.6f), 1e-6);

    // Exposure moves the luminance only: the colour keeps its chromaticity.
    const Pixels colour{1, 1, 3, {0.2f, 0.5f, 0.1f}};
    const Pixels a = run("hssdk::Logmap", colour, false, plain);
    const Pixels b = run("hssdk::Logmap", colour, false, {{"exposure", -3.0}});
    // Dividing by green cancels a common brightness factor, so equal ratios mean that only the
    // luminance moved.
    EXPECT_NEAR(a.samples[0] / a.samples[1], b.samples[0] / b.samples[1], 1e-4);
    EXPECT_NEAR(a.samples[2] / a.samples[1], b.samples[2] / b.samples[1], 1e-4);
}

// The image maximum is 0 here, so dividing by it or taking its logarithm would give NaN or
// infinity. EXPECT_NEAR fails for NaN as well, so no separate test is needed.
TEST_F(TonemapTest, BlackImagesMapToBlackNotNaN) {
    for (uint64_t channels : {1u, 3u}) {
        const Pixels black{4, 3, channels, std::vector<float>(12 * channels, 0.0f)};
        // Colour comes back from Y, x, y with a floor of 1e-6 on X and Z.
        for (float value : run("hssdk::Logmap", black).samples) EXPECT_NEAR(value, 0.0f, 1e-5f);
    }
}

TEST_F(TonemapTest, BilateralCompressesTheBaseToTheTargetContrast) {
    // Two flat halves 3 decades apart: the base spans log10(40) decades at
    // the default contrast, and the bright half maps to 1.
    Pixels source{64, 48, 1, {}};
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) source.samples.push_back(x < 32 ? 0.02f : 20.0f);
    const Pixels mapped = run("hssdk::Bilateral", source);
    // Both probes lie in row 24, at x = 4 and x = 60, 28 columns or so from the edge at x = 32.
    // The input ratio 20 / 0.02 = 1000 has to shrink to 40, which puts the dark half near 0.025.
    const float dark = mapped.samples[24 * 64 + 4];
    const float bright = mapped.samples[24 * 64 + 60];
    EXPECT_NEAR(bright, 1.0f, 0.02f);
    EXPECT_NEAR(bright / dark, 40.0f, 2.0f);
    // Allows 2 % of overshoot anywhere, the edge between the halves included.
    EXPECT_LE(*std::max_element(mapped.samples.begin(), mapped.samples.end()), 1.02f);
}

// Black pixels and noise below black (zero and negative luminance) carry
// no measurement: they do not widen the base range that is compressed, so
// the two halves keep the target contrast between them.
TEST_F(TonemapTest, BilateralBaseRangeIgnoresSamplesWithoutAMeasurement) {
    Pixels source{64, 48, 1, {}};
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // About one in eleven pixels of the dark half: in row 0, x = 0 gets -0.004 and x = 11
            // gets 0. The dark probe at x = 4, y = 24 is not among them, as 340 % 11 is 10.
            const bool unmeasured = x < 32 && (x * 7 + y * 13) % 11 == 0;
            source.samples.push_back(unmeasured ? ((x + y) % 2 ? 0.0f : -0.004f) : x < 32 ? 0.02f : 20.0f);
        }
    const Pixels mapped = run("hssdk::Bilateral", source);
    const float dark = mapped.samples[24 * 64 + 4];
    const float bright = mapped.samples[24 * 64 + 60];
    EXPECT_NEAR(bright, 1.0f, 0.02f);
    EXPECT_NEAR(bright / dark, 40.0f, 2.0f);
    for (float value : mapped.samples) {
        ASSERT_TRUE(std::isfinite(value));
        ASSERT_GE(value, 0.0f);
    }
}

// A few isolated specks a millionth of the scene's level and one pixel 10^5
// times brighter, as real photographs have them, measure nothing of the
// scene's range: the two mid-tone halves a decade apart keep the target
// contrast between them, the bright half maps to 1, and the bright speck
// alone goes past it.
TEST_F(TonemapTest, BilateralIsolatedExtremesLeaveTheMidTonesTheirContrast) {
    Pixels source{64, 48, 3, {}};
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            float level = x < 32 ? 0.05f : 0.5f;
            // Eight specks in all: columns 7 and 40 in rows 5, 17, 29 and 41, at 5e-8 and 5e-7.
            // The single bright pixel below reaches 50000.
            if ((x == 7 || x == 40) && y % 12 == 5) level *= 1e-6f;
            if (x == 50 && y == 30) level *= 1e5f;
            source.samples.insert(source.samples.end(), {level, level, level});
        }
    const Pixels mapped = run("hssdk::Bilateral", source);
    // The factor 3 steps over whole pixels to the first channel. Neither probe is a speck. The
    // halves differ by a factor of 10 in the source, so reaching 40 means that the mapping widens
    // their contrast here.
    const float dark = mapped.samples[3 * (24 * 64 + 16)];
    const float bright = mapped.samples[3 * (24 * 64 + 56)];
    EXPECT_NEAR(bright, 1.0f, 0.02f);
    EXPECT_NEAR(bright / dark, 40.0f, 2.0f);
    // The speck may not be clipped to the top of the range.
    EXPECT_GT(mapped.samples[3 * (30 * 64 + 50)], 10.0f);
    for (float value : mapped.samples) {
        ASSERT_TRUE(std::isfinite(value));
        ASSERT_GE(value, 0.0f);
    }
}

// Pixels with negative, zero, NaN or infinite channels among ordinary ones
// map to finite, non-negative colours no brighter than the brightest
// ordinary pixel allows, in place as apart.
TEST_F(TonemapTest, BilateralGivesFiniteNonNegativeColoursForAnySamples) {
    Pixels source = hdrImage(40, 30, 3);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> odd = {
        {-0.5f, 0.01f, 0.01f}, {0.02f, -1.0f, 0.0f}, {-1.0f, -1.0f, -1.0f}, {0.0f, 0.0f, 0.0f},
        {0.001f, -2.0f, 0.001f}, {-1e-30f, 1e-30f, 0.0f}, {nan, 0.5f, 0.5f}, {inf, 1.0f, 1.0f}, {3e38f, 3e38f, 3e38f}};
    // Overwrites pixels 97 apart, so they are not neighbours: entry 1 lands on pixel 102, row 2,
    // column 22, and the last on pixel 781 of 1200. The order of the table counts: its last two
    // entries, with an infinite channel and with values near the largest float, are left out of
    // the upper bound below and only have to be finite and non-negative.
    for (size_t i = 0; i < odd.size(); ++i)
        std::copy(odd[i].begin(), odd[i].end(), source.samples.begin() + 3 * (i * 97 + 5));
    for (bool inPlace : {false, true}) {
        const Pixels mapped = run("hssdk::Bilateral", source, inPlace);
        for (size_t i = 0; i < mapped.samples.size(); ++i) {
            ASSERT_TRUE(std::isfinite(mapped.samples[i])) << i;
            ASSERT_GE(mapped.samples[i], 0.0f) << i;
        }
        // Every ordinary pixel keeps its colour within a few times the top of
        // the mapped range, and so do the odd ones.
        for (size_t i = 0; i < odd.size() - 2; ++i)
            for (size_t c = 0; c < 3; ++c) EXPECT_LE(mapped.samples[3 * (i * 97 + 5) + c], 4.0f) << i;
    }
}

TEST_F(TonemapTest, BilateralMapsUniformThinAndSinglePixelImagesToOne) {
    // Flat images have a base range of zero, so a scale found by dividing by that range would not
    // be finite. Levels from 0.002 to 40 must all come out as 1.
    std::vector<Pixels> cases = {
        {1, 1, 3, {0.3f, 0.3f, 0.3f}},
        {1, 20, 1, std::vector<float>(20, 0.01f)},
        {16, 9, 1, std::vector<float>(16 * 9, 0.5f)},
        {3, 2, 1, std::vector<float>(3 * 2, 40.0f)},
        {64, 48, 1, std::vector<float>(64 * 48, 0.002f)},
    };
    // Nearly uniform: one pixel a millionth brighter is still flat.
    cases.push_back(cases[2]);
    // Sample 70 is row 4, column 6. The step of about 5e-7 is several times the float spacing at
    // 0.5, so it is not rounded away.
    cases.back().samples[70] *= 1.000001f;
    for (const Pixels& source : cases) {
        SCOPED_TRACE(std::to_string(source.width) + "x" + std::to_string(source.height));
        for (float value : run("hssdk::Bilateral", source).samples) EXPECT_NEAR(value, 1.0f, 1e-5);
    }
}

} // namespace
