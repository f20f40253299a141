// The SDK's GDI and device-context clients against stand-in tables: one
// reference per client whatever entry gave the handle, and what the
// clients pass on or keep to themselves.

#include "hssdk/gui/Dc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Runs the clients against tables whose entries count references, log calls or return fixed
// handles. The fixture binds the three tables before each test and unbinds them afterwards, so a
// client has to live and die inside the test body. Constructing or copying a client counts its
// handle up and destroying it counts down, so references holds the balance per handle. Handles are
// plain numbers that the tables never dereference.
std::map<void*, int> references;
std::string calls;

void* handleOf(uintptr_t value) { return reinterpret_cast<void*>(value); }

const hssdk::GdiObjectServices objects = {
    [](void* h) { ++references[h]; },
    [](void* h) { --references[h]; },
    [](void* h) -> void* { return h; },
};

hssdk::FontServices makeFonts() {
    hssdk::FontServices table{};
    table.create = [](const char* face, int32_t, int32_t size, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t underline) -> void* {
        calls += std::string("font ") + face + " " + std::to_string(size) + " " + std::to_string(underline) + " ";
        return handleOf(0x30);
    };
    return table;
}
const hssdk::FontServices fonts = makeFonts();

hssdk::DcServices makeDcs() {
    hssdk::DcServices table{};
    // Handed out without counting, so a reference on 0x40 or 0x50 can only come from a client.
    table.getBrush = [](void*) -> void* { return handleOf(0x40); };
    table.getCharPositions = [](void*, const char* text, int32_t* positions) {
        calls += std::string("positions ") + text + " ";
        // Fills only the first entry; the others keep whatever the client put there before the
        // call.
        positions[0] = 5;
        return true;
    };
    table.getBackgroundBrush = [](void*) -> void* { return handleOf(0x50); };
    return table;
}
const hssdk::DcServices dcs = makeDcs();

struct GdiClients : ::testing::Test {
    void SetUp() override {
        references.clear();
        calls.clear();
        hssdk::gdiObjectServices = &objects;
        hssdk::fontServices = &fonts;
        hssdk::dcServices = &dcs;
    }
    void TearDown() override {
        hssdk::gdiObjectServices = nullptr;
        hssdk::fontServices = nullptr;
        hssdk::dcServices = nullptr;
    }
};

TEST_F(GdiClients, EveryClientHoldsOneReferenceWhateverGaveTheHandle) {
    {
        hssdk::Dc dc(handleOf(0x10));
        hssdk::Brush selected(dc);
        hssdk::Brush background = dc.getBackgroundBrush();
        hssdk::Brush copy = selected;
        EXPECT_EQ(references[handleOf(0x10)], 1);
        EXPECT_EQ(references[handleOf(0x40)], 2);
        EXPECT_EQ(references[handleOf(0x50)], 1);
        // Assignment gives back the old brush and takes the new one: 0x40 drops from 2 to 1, 0x50
        // rises from 1 to 2.
        copy = background;
        EXPECT_EQ(references[handleOf(0x40)], 1);
        EXPECT_EQ(references[handleOf(0x50)], 2);
    }
    for (const auto& [handle, count] : references) EXPECT_EQ(count, 0) << handle;
}

TEST_F(GdiClients, CharPositionsOfAnEmptyTextAndFontsFromARecord) {
    hssdk::Dc dc(handleOf(0x10));
    // The 9 is a marker: a refused call has to leave the caller's vector as it was.
    std::vector<int32_t> positions{9};
    EXPECT_FALSE(dc.getCharPositions("", positions));
    EXPECT_FALSE(dc.getCharPositions(nullptr, positions));
    EXPECT_EQ(calls, "") << "the host is not asked";
    EXPECT_EQ(positions, (std::vector<int32_t>{9}));
    // Sized by the text's bytes, new entries 0.
    EXPECT_TRUE(dc.getCharPositions("a\xc3\xa9", positions));
    EXPECT_EQ(positions, (std::vector<int32_t>{5, 0, 0}));

    hssdk::FontInfo info{};
    info.size = 11;
    info.underline = 7;
    std::strcpy(info.faceName, "Tahoma");
    // Drops the positions entry logged above, so the next check sees the font call alone.
    calls.clear();
    hssdk::Font font(info);
    // The underline value 7 reaches the table as 1, while face and size pass unchanged.
    EXPECT_EQ(calls, "font Tahoma 11 1 ");
    EXPECT_EQ(references[handleOf(0x30)], 1);
}

} // namespace
