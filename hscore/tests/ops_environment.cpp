/*
 * Prepares the process for the image-operation tests and gives them buffers to work on. A global
 * GoogleTest environment links the service tables, publishes a property store and registers the
 * pixel converters before the first test, then withdraws the store after the last. The helpers
 * move samples between a buffer and a float vector through bytes laid out like the buffer's own
 * samples, so a test can treat 8-bit, 16-bit and float buffers alike.
 */
#include "ops_environment.h"

#include "helioscribe/core/AppServices.h"
#include "helioscribe/core/CoreServiceTables.h"
#include "helioscribe/core/PropertiesServices.h"
#include "helioscribe/image/PixelConverters.h"
#include "helioscribe/plugin/HostNamingServices.h"
#include "hssdk/App.h"
#include "hssdk/Properties.h"
#include "hssdk/ServiceBinding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace helioscribe::image::test {

namespace {

using PS = core::PropertiesServices;

// Null until SetUp has run, so setCpuCount must not be called from static initialisers.
void* systemProperties = nullptr;

class OpsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        core::linkCoreServiceTables();
        plugin::registerNamingServices();
        hssdk::namingServices = plugin::namingServicesTable();
        hssdk::appServices = reinterpret_cast<const hssdk::AppServices*>(core::appServiceTable);
        hssdk::propertiesServices = reinterpret_cast<const hssdk::PropertiesServices*>(core::propertiesServiceTable);
        // The handle has to exist before it is published under its name and before setCpuCount
        // writes to it.
        systemProperties = PS::addRef(core::createPropertyHandle(core::KeyRule::anyPair));
        hssdk::namingServices->add("hssdk::SystemProperties", core::propertiesServiceTable, systemProperties);
        setCpuCount(4);
        registerPixelConverters();
    }
    void TearDown() override {
        // The name goes first, so that it does not lead to a handle already released.
        hssdk::namingServices->remove("hssdk::SystemProperties");
        PS::release(systemProperties);
    }
};

::testing::Environment* const opsEnvironment = ::testing::AddGlobalTestEnvironment(new OpsEnvironment);

template <typename T> void toFloats(const std::vector<uint8_t>& bytes, std::vector<float>& values) {
    values.resize(bytes.size() / sizeof(T));
    for (size_t i = 0; i < values.size(); ++i) {
        T v;
        std::memcpy(&v, bytes.data() + i * sizeof(T), sizeof(T));
        values[i] = float(v);
    }
}

// The cast drops the fraction, so 2.9 is stored as 2 in an integer buffer; values must lie within
// the range of T, as a float outside it has no defined conversion.
template <typename T> void fromFloats(const std::vector<float>& values, std::vector<uint8_t>& bytes) {
    bytes.resize(values.size() * sizeof(T));
    for (size_t i = 0; i < values.size(); ++i) {
        T v = T(values[i]);
        std::memcpy(bytes.data() + i * sizeof(T), &v, sizeof(T));
    }
}

} // namespace

void setCpuCount(int32_t count) { PS::setInt(systemProperties, "cpu.count", count); }

BufferPtr makeBuffer(int32_t width, int32_t height, uint64_t channels, uint64_t bits) {
    const uint64_t format = bits == 32 ? 3 : 1;
    const uint64_t photometric = channels >= 3 ? 2 : 1;
    return BufferPtr(allocateImageBuffer(width, height, channels, bits, format, photometric, "test", nullptr, 0));
}

std::vector<float> samples(ImageBuffer& buffer) {
    std::vector<uint8_t> bytes(size_t(buffer.getWidth()) * buffer.getHeight() * buffer.getBytesPerPixel());
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_TRUE(buffer.read(0, 0, buffer.getWidth(), buffer.getHeight(), bytes.data(), 0));
    std::vector<float> values;
    switch (buffer.getBitsPerSample()) {
    case 8: toFloats<uint8_t>(bytes, values); break;
    case 16: toFloats<uint16_t>(bytes, values); break;
    default: toFloats<float>(bytes, values); break;
    }
    return values;
}

void setSamples(ImageBuffer& buffer, const std::vector<float>& values) {
    std::vector<uint8_t> bytes;
    switch (buffer.getBitsPerSample()) {
    case 8: fromFloats<uint8_t>(values, bytes); break;
    case 16: fromFloats<uint16_t>(values, bytes); break;
    default: fromFloats<float>(values, bytes); break;
    }
    ASSERT_TRUE(buffer.write(0, 0, buffer.getWidth(), buffer.getHeight(), bytes.data(), 0));
}

} // namespace helioscribe::image::test
