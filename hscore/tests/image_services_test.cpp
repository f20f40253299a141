// The "hssdk::Image" and "hssdk::ImageLayer" tables as other deliverables
// use them: names, borrowed lookups and balanced references, through the
// tables and through the SDK clients.

#include <gtest/gtest.h>

#include "helioscribe/image/ImageBufferServices.h"
#include "helioscribe/image/ImageServices.h"
#include "helioscribe/system/CountedRef.h"
#include "helioscribe/system/NamingService.h"
#include "hssdk/Exceptions.h"
#include "hssdk/Image.h"
#include "hssdk/ImageBuffer.h"

using namespace helioscribe::image;
namespace sys = helioscribe::system;

namespace {

// Reads the count from the block behind the handle and adds no reference, so checking a count does
// not disturb it.
int32_t count(void* handle) { return sys::countedHandleCount(static_cast<sys::CountedRefBlock*>(handle)); }

// What the core plug-in's init does: the SDK copy bound to the registered
// tables, which the image and layer entries use to reach each other.
class ImageServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The image and layer getters have already run in the member initializers below, which
        // come before SetUp. The buffer getter still has to be called ahead of the lookups.
        imageBufferServices();
        sys::NamingService* names = sys::NamingService::instance();
        hssdk::imageServices = static_cast<const hssdk::ImageServices*>(names->lookup("hssdk::Image"));
        hssdk::imageLayerServices = static_cast<const hssdk::ImageLayerServices*>(names->lookup("hssdk::ImageLayer"));
        hssdk::imageBufferServices =
            static_cast<const hssdk::ImageBufferServices*>(names->lookup("hssdk::ImageBuffer"));
        ASSERT_EQ(hssdk::imageServices, &imageServices());
        ASSERT_EQ(hssdk::imageLayerServices, &imageLayerServices());
    }

    // The returned client holds the buffer's one reference, so the buffer counts in these tests
    // start at 1.
    static hssdk::ImageBuffer buffer(const char* name) { return hssdk::ImageBuffer(4, 4, 1, 8, 1, 1, name, nullptr, 0); }

    const hssdk::ImageServices& images = imageServices();
    const hssdk::ImageLayerServices& layers = imageLayerServices();
};

} // namespace

TEST_F(ImageServicesTest, LastReleaseOfAnImageReleasesItsLayers) {
    void* image = images.create();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(count(image), 0);
    EXPECT_EQ(images.getLayerCount(image), 0);
    EXPECT_EQ(images.addRef(image), image);

    hssdk::ImageBuffer pixels = buffer("pixels");
    {
        // The inner scope ends the client's hold on the layer, taking its count from 2 to 1 and
        // leaving the image as the sole holder.
        hssdk::ImageLayer layer("base");
        ASSERT_TRUE(layer.addBuffer(pixels));
        EXPECT_EQ(images.addLayer(image, layer.handle), 1);
        EXPECT_EQ(count(layer.handle), 2);
    }
    EXPECT_EQ(count(pixels.handle), 2) << "the image keeps the layer, the layer the buffer";
    // The release cascades: the image's last reference goes, then the layer's, and with it the
    // layer's reference to the buffer. Only the client's own reference to the buffer remains.
    images.release(image);
    EXPECT_EQ(count(pixels.handle), 1);

    EXPECT_EQ(images.addRef(nullptr), nullptr);
    images.release(nullptr);
    EXPECT_EQ(layers.addRef(nullptr), nullptr);
    layers.release(nullptr);
}

TEST_F(ImageServicesTest, LayerNamesAreUniqueAndLookupsBorrowed) {
    hssdk::Image image;
    // Two layers are left unnamed because the empty name counts as a name like any other, so the
    // second one collides with the first.
    hssdk::ImageLayer a("a"), b("b"), c("c"), unnamed, alsoUnnamed;
    EXPECT_EQ(unnamed.getName(), "");

    // The accepted entries fix the order that the lookups below rely on: a at 0, unnamed at 1, b
    // at 2 and c at 3.
    struct Case {
        void* layer;
        int32_t added;
    } cases[] = {
        {a.handle, 1},
        {a.handle, 0},           // the same layer again
        {nullptr, 0},            // no layer
        {unnamed.handle, 1},
        {alsoUnnamed.handle, 0}, // "" is taken
        {b.handle, 1},
        {c.handle, 1},
    };
    for (const Case& k : cases) {
        // Read afresh for each case because the first layer appears twice: it starts at 1 the
        // first time and at 2 the second.
        int32_t before = count(k.layer);
        EXPECT_EQ(images.addLayer(image.handle, k.layer), k.added);
        if (k.layer) {
            EXPECT_EQ(count(k.layer), before + k.added) << "a refused layer keeps its count";
        }
    }
    EXPECT_EQ(image.getLayerCount(), 4);
    EXPECT_EQ(count(alsoUnnamed.handle), 1);

    // Four layers make 0 to 3 the valid indices; the values just outside both ends return null
    // instead of failing.
    EXPECT_EQ(images.getLayer(image.handle, -1), nullptr);
    EXPECT_EQ(images.getLayer(image.handle, 4), nullptr);
    EXPECT_EQ(images.getLayer(image.handle, 2), b.handle);
    EXPECT_EQ(images.findLayer(image.handle, "c"), c.handle);
    EXPECT_EQ(images.findLayer(image.handle, "C"), nullptr) << "names are case-sensitive";
    // A null name is not taken as the empty one: the unnamed layer is in the image, yet this finds
    // nothing. Removal makes the same distinction below.
    EXPECT_EQ(images.findLayer(image.handle, nullptr), nullptr);
    EXPECT_EQ(count(b.handle), 2) << "lookups add no reference";

    EXPECT_EQ(images.removeLayer(image.handle, nullptr), 0);
    EXPECT_EQ(images.removeLayer(image.handle, "missing"), 0);
    EXPECT_EQ(images.removeLayer(image.handle, ""), 1);
    EXPECT_EQ(count(unnamed.handle), 1);
    EXPECT_EQ(images.getLayer(image.handle, 1), b.handle) << "later layers move up";
    EXPECT_EQ(images.getLayer(image.handle, 2), c.handle);
    // Moving from index 3 to index 2 must not touch the references, which are still the client's
    // and the image's.
    EXPECT_EQ(count(c.handle), 2);
}

TEST_F(ImageServicesTest, BufferNamesStayAlignedWithTheirBuffers) {
    hssdk::ImageLayer layer("layer");
    hssdk::ImageBuffer source = buffer("source"), second = buffer("second"), third = buffer("third"),
                       other = buffer("other");

    EXPECT_EQ(layers.addBuffer(layer.handle, source.handle, nullptr), 1) << "stored under the buffer's own name";
    EXPECT_EQ(layers.findBuffer(layer.handle, "source"), source.handle);
    EXPECT_EQ(layers.addBuffer(layer.handle, second.handle, "renamed"), 1);
    // Once a name is given, the buffer's own name no longer finds it.
    EXPECT_EQ(layers.findBuffer(layer.handle, "second"), nullptr);
    EXPECT_EQ(layers.addBuffer(layer.handle, third.handle, "source"), 0) << "the name is taken";
    EXPECT_EQ(count(third.handle), 1);
    EXPECT_EQ(layers.addBuffer(layer.handle, nullptr, "none"), 0);
    // Refused above under a taken name, the same buffer is accepted under its own. The entries are
    // now source at 0, renamed at 1 and third at 2, and the index checks below depend on that
    // order.
    EXPECT_EQ(layers.addBuffer(layer.handle, third.handle, nullptr), 1);
    EXPECT_EQ(layers.getBufferCount(layer.handle), 3);
    EXPECT_EQ(count(source.handle), 2);

    // Replacing a buffer swaps the references as well: the old one falls back to its client's
    // single reference and the new one rises to 2.
    EXPECT_EQ(layers.setBuffer(layer.handle, 0, other.handle), 1);
    EXPECT_EQ(count(source.handle), 1);
    EXPECT_EQ(count(other.handle), 2);
    EXPECT_EQ(layers.findBuffer(layer.handle, "source"), other.handle) << "the entry keeps its name";
    EXPECT_EQ(layers.setBuffer(layer.handle, 0, other.handle), 1);
    EXPECT_EQ(count(other.handle), 2) << "setting the held buffer again changes nothing";
    // Indices past the end or below zero are refused and do not extend the layer, and the refused
    // buffer keeps its count.
    EXPECT_EQ(layers.setBuffer(layer.handle, 5, source.handle), 0);
    EXPECT_EQ(layers.setBuffer(layer.handle, -1, source.handle), 0);
    EXPECT_EQ(count(source.handle), 1);

    // Null is a valid value here, unlike in addBuffer. It gives back the held buffer but leaves
    // the entry and its position in place.
    EXPECT_EQ(layers.setBuffer(layer.handle, 1, nullptr), 1);
    EXPECT_EQ(count(second.handle), 1);
    EXPECT_EQ(layers.getBuffer(layer.handle, 1), nullptr);
    // An emptied entry and a missing name both give null, so this result alone cannot tell them
    // apart.
    EXPECT_EQ(layers.findBuffer(layer.handle, "renamed"), nullptr);
    EXPECT_EQ(layers.getBufferCount(layer.handle), 3) << "an emptied entry stays";

    EXPECT_EQ(layers.removeBuffer(layer.handle, nullptr), 0);
    EXPECT_EQ(layers.removeBuffer(layer.handle, "missing"), 0);
    // Name and buffer must move up together. The slots go from other, null, third to null, third,
    // and the lookup of the third name below would give the wrong buffer if only one of the two
    // had shifted.
    EXPECT_EQ(layers.removeBuffer(layer.handle, "source"), 1);
    EXPECT_EQ(count(other.handle), 1);
    EXPECT_EQ(layers.getBufferCount(layer.handle), 2);
    EXPECT_EQ(layers.getBuffer(layer.handle, 0), nullptr) << "the former entry 1";
    EXPECT_EQ(layers.getBuffer(layer.handle, 1), third.handle);
    EXPECT_EQ(layers.findBuffer(layer.handle, "third"), third.handle);
    EXPECT_EQ(layers.getBuffer(layer.handle, 2), nullptr);
    EXPECT_EQ(layers.getBuffer(layer.handle, -1), nullptr);
}

TEST_F(ImageServicesTest, SharedLayersAndBuffersLiveWithTheirLastHolder) {
    hssdk::ImageBuffer pixels = buffer("pixels");
    // These are raw handles without a client object, so each reference taken here has to be
    // released by hand.
    void* layer = layers.create("shared");
    void* first = images.addRef(images.create());
    void* second = images.addRef(images.create());
    layers.addRef(layer);
    ASSERT_EQ(layers.addBuffer(layer, pixels.handle, nullptr), 1);
    ASSERT_EQ(images.addLayer(first, layer), 1);
    ASSERT_EQ(images.addLayer(second, layer), 1);
    // Gives back the test's own reference, taking the count from 3 to 2. From here on the layer
    // pointer is valid only while one of the two images holds the layer.
    layers.release(layer);
    EXPECT_EQ(count(layer), 2);

    images.release(first);
    EXPECT_EQ(count(layer), 1);
    EXPECT_STREQ(layers.getName(images.getLayer(second, 0)), "shared");
    EXPECT_EQ(count(pixels.handle), 2);
    images.release(second);
    // The layer is gone by now and its count can no longer be read, so its end is seen through the
    // buffer it held.
    EXPECT_EQ(count(pixels.handle), 1) << "the layer went with the second image";
}

TEST_F(ImageServicesTest, ClientsHoldOneReferenceEach) {
    hssdk::Image image;
    EXPECT_EQ(count(image.handle), 1);
    hssdk::ImageLayer layer("base");
    ASSERT_TRUE(image.addLayer(layer));
    // A different layer with the same name is refused. The temporary client then drops the only
    // reference to it at the end of the statement.
    EXPECT_FALSE(image.addLayer(hssdk::ImageLayer("base")));
    {
        hssdk::ImageLayer found = image.getLayer(0);
        EXPECT_EQ(found.handle, layer.handle);
        EXPECT_EQ(count(layer.handle), 3) << "the accessor's client takes its own reference";
        // The copy brings the count to 4. Assigning it to itself and then from a client of the
        // same layer must both leave it there.
        hssdk::ImageLayer copy = found;
        copy = copy;
        copy = found;
        EXPECT_EQ(count(layer.handle), 4);
        // A failed lookup gives an empty client instead of an error, so callers have to check the
        // handle.
        EXPECT_EQ(image.findLayer("none").handle, nullptr);
        EXPECT_EQ(image.getLayer(1).handle, nullptr);
    }
    EXPECT_EQ(count(layer.handle), 2);

    hssdk::ImageBuffer pixels = buffer("pixels");
    ASSERT_TRUE(layer.addBuffer(pixels, "named"));
    // The temporary client returned here is gone at the end of the statement, so it does not show
    // in the count checked below.
    EXPECT_EQ(layer.findBuffer("named").handle, pixels.handle);
    EXPECT_EQ(layer.getBufferCount(), 1);
    EXPECT_TRUE(layer.setBuffer(0, hssdk::ImageBuffer(nullptr)));
    EXPECT_EQ(count(pixels.handle), 1);
    // The entry was emptied above but kept its name, so removing it by that name still succeeds.
    EXPECT_TRUE(layer.removeBuffer("named"));

    hssdk::Image other;
    // This client held the only reference to the first image, so the assignment destroys that
    // image, and the layer's count falls from 2 to 1.
    image = other;
    EXPECT_EQ(count(other.handle), 2);
    EXPECT_EQ(count(layer.handle), 1) << "the first image went with the assignment";

    // Saved so that the pointer can be put back before the clients declared above are destroyed.
    const hssdk::ImageServices* bound = hssdk::imageServices;
    hssdk::imageServices = nullptr;
    EXPECT_EQ(hssdk::Image().handle, nullptr);  // made without the table: an empty client
    hssdk::imageServices = bound;
}
