// Saved document states: pixels through a scratch TIFF file and back,
// the directory the file gets, progress steps, cancels, names and the
// files' lives, and the failures.

#include "DocumentFixture.h"

#include "document/BackupAction.h"
#include "document/DocState.h"

#include "helioscribe/system/Environment.h"
#include "hssdk/File.h"

#include <algorithm>

using namespace doctest;

namespace {

class BackupTest : public DocumentTest {};

TEST_F(BackupTest, PixelsComeBackIdenticalInOneLayerOneBufferSource) {
    // The fields are width, height, channels, bits, sample format and photometric. Sample format 3
    // is TIFF's floating point. The heights include some past the 128 rows of a strip: 129 leaves
    // a last strip of one row, and 300 makes strips of 128, 128 and 44.
    const ImageLayout layouts[] = {
        {37, 5, 1, 8, 1, 1},   {16, 300, 3, 8, 1, 2}, {9, 140, 4, 8, 1, 2}, {21, 3, 2, 16, 1, 1},
        {13, 129, 3, 16, 1, 2}, {11, 7, 1, 32, 3, 1}, {8, 33, 3, 32, 3, 2}, {5, 6, 4, 32, 3, 2},
    };
    for (const ImageLayout& l : layouts) {
        SCOPED_TRACE(std::to_string(l.bits) + " bits, " + std::to_string(l.channels) + " channels, " +
                     std::to_string(l.height) + " rows");
        const hssdk::ImageDocState state = makeState(l);
        // The bytes must be copied before run(), since run() leaves the state without an image to
        // compare with.
        const std::vector<unsigned char> before = pixelBytes(docstate::image(state));
        BackupAction backup(state, "name", true, nullptr);
        backup.run();
        // After writing, the state holds no image any more; the pixels exist only in the scratch
        // file until restore() builds a new image from it.
        EXPECT_EQ(docstate::image(state).handle, nullptr);
        ASSERT_TRUE(hssdk::File::exists(backup.fileName));

        backup.restore(nullptr);
        const hssdk::Image image = docstate::image(state);
        ASSERT_EQ(image.getLayerCount(), 1);
        const hssdk::ImageLayer layer = image.getLayer(0);
        ASSERT_EQ(layer.getBufferCount(), 1);
        // The buffer has to be found by the name "source" and be the layer's only one, so the
        // lookup and the index must give the same handle.
        EXPECT_EQ(layer.findBuffer("source").handle, layer.getBuffer(0).handle);
        EXPECT_EQ(pixelBytes(image), before);
        // A second restore reads the same file again.
        backup.restore(nullptr);
        EXPECT_EQ(pixelBytes(docstate::image(state)), before);
    }
}

// Rows go between the file and the buffer's memory a band at a time, so
// buffers whose rows are apart (padding, spill-file tiles) must come back
// as they were, row for row, and restores into spill files too.
TEST_F(BackupTest, PaddedAndSpilledBuffersComeBackIdentical) {
    const hssdk::ImageBufferServices& s = *hssdk::imageBufferServices;
    // The pixels without any padding, row after row.
    const auto packed = [&](const hssdk::ImageBuffer& buffer) {
        // The final 0 asks for no gap between rows, which makes results comparable whatever the
        // row distance inside the buffer. The size is computed in size_t to keep the product out
        // of 32-bit arithmetic.
        const int32_t w = s.getWidth(buffer.handle), h = s.getHeight(buffer.handle);
        std::vector<unsigned char> bytes(size_t(w) * s.getBytesPerPixel(buffer.handle) * size_t(h));
        s.read(buffer.handle, 0, 0, w, h, bytes.data(), 0);
        return bytes;
    };
    const struct {
        const char* what;
        ImageLayout layout;
        uint64_t padding;  // row padding of a buffer over the test's memory, else a buffer of its own
        // True runs the whole case with a memory limit of 0, so that both the source and the
        // restored buffer land in spill files.
        bool spilled;
    } cases[] = {
        {"rows 7 bytes apart, 3 bands", {16, 300, 3, 8, 1, 2}, 7, false},
        {"float rows 12 bytes apart", {9, 130, 4, 32, 3, 2}, 12, false},
        {"spill file, one tile across", {16, 300, 3, 16, 1, 2}, 0, true},
        {"spill file, bands across two tiles", {600, 300, 1, 8, 1, 1}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Created before makeState, so that the limit is in force when the source buffer is
        // allocated and still when restore() allocates. The destructor also runs when an ASSERT
        // leaves the test early, which keeps the limit from reaching later tests.
        struct SpillOnly {
            explicit SpillOnly(bool on) : on(on) {
                if (on) helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=0");
            }
            ~SpillOnly() {
                if (on) helioscribe::system::putEnvironment("HELIO_MAX_BUFFER_MEM_USAGE=");
            }
            bool on;
        } spill(c.spilled);
        const ImageLayout& l = c.layout;
        const hssdk::ImageDocState state = makeState(l);
        const std::vector<unsigned char> before = packed(docstate::firstBuffer(docstate::image(state)));
        // Declared outside the block below because the padded buffer lies over this memory and is
        // still used after the block ends.
        std::vector<unsigned char> memory;
        if (c.padding) {
            // The same pixels in rows with a marked gap after each.
            const size_t rowBytes = before.size() / size_t(l.height);
            // In the first case a row has 16 * 3 = 48 bytes and the next one starts 55 bytes on.
            // Gap bytes taken for pixels would show up as 0xEE in the comparisons below.
            memory.assign((rowBytes + c.padding) * size_t(l.height), 0xEE);
            for (int32_t y = 0; y < l.height; ++y)
                std::copy_n(before.begin() + ptrdiff_t(y * rowBytes), rowBytes,
                            memory.begin() + ptrdiff_t(y * (rowBytes + c.padding)));
            const hssdk::ImageBuffer padded(l.width, l.height, l.channels, l.bits, l.sampleFormat, l.photometric,
                                            "pixels", memory.data(), c.padding);
            ASSERT_NE(padded.handle, nullptr);
            hssdk::ImageLayer layer;
            layer.addBuffer(padded);
            hssdk::Image image;
            image.addLayer(layer);
            docstate::setImage(state, image);
        }
        const hssdk::ImageBuffer source = docstate::firstBuffer(docstate::image(state));
        // Makes sure the case tests what it names. If the limit had no effect, a spill case would
        // run on ordinary memory and pass without proving anything.
        ASSERT_STREQ(s.getTypeName(source.handle), c.spilled ? "memmapped" : "standard");
        // The source must already read back equal here, so that a difference after the restore can
        // only come from the backup.
        ASSERT_EQ(packed(source), before);

        BackupAction backup(state, "", false, nullptr);
        backup.run();
        backup.restore(nullptr);
        const hssdk::ImageBuffer restored = docstate::firstBuffer(docstate::image(state));
        ASSERT_NE(restored.handle, nullptr);
        // The kind of the restored buffer follows the limit in force at the restore. A padded
        // source comes back as an ordinary buffer.
        EXPECT_STREQ(s.getTypeName(restored.handle), c.spilled ? "memmapped" : "standard");
        EXPECT_EQ(packed(restored), before);
    }
}

// The numbers are TIFF tags: 256 width, 257 height, 258 bits per sample, 259 compression, 262
// photometric, 274 orientation, 277 samples per pixel, 278 rows per strip, 282 horizontal
// resolution, 339 sample format.
TEST_F(BackupTest, TheFileHoldsTheTabledEntriesOnly) {
    const struct {
        const char* what;
        int32_t height;
        bool photometric;
        // The height, but 128 at most: 100 rows make one strip of 100, and 300 rows use strips of
        // 128.
        int32_t rowsPerStrip;
    } cases[] = {
        {"100 rows", 100, true, 100},
        {"300 rows", 300, true, 128},
        {"no photometric entry", 2, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const hssdk::ImageDocState state = makeState({4, c.height, 3, 16, 1, 2});
        hssdk::ImageDirectory directory = docstate::directory(state);
        // The edits go through the directory obtained from the state, so the backup made below
        // sees them.
        if (!c.photometric) directory.remove(262);
        directory.addEntry(259, hssdk::entryShort, 1, 5);  // the user's file was LZW
        BackupAction backup(state, "", false, nullptr);
        backup.run();
        backup.restore(nullptr);
        // After a restore the state's directory is the file's.
        const hssdk::ImageDirectory file = docstate::directory(state);
        EXPECT_EQ(values(file, 256), std::vector<int32_t>{4});
        EXPECT_EQ(values(file, 257), std::vector<int32_t>{c.height});
        // Bits and sample format carry one value per channel, hence three for this layout.
        EXPECT_EQ(values(file, 258), (std::vector<int32_t>{16, 16, 16}));
        EXPECT_EQ(values(file, 339), (std::vector<int32_t>{1, 1, 1}));
        EXPECT_EQ(values(file, 277), std::vector<int32_t>{3});
        EXPECT_EQ(values(file, 278), std::vector<int32_t>{c.rowsPerStrip});
        EXPECT_EQ(values(file, 274), std::vector<int32_t>{1});
        EXPECT_EQ(values(file, 282), std::vector<int32_t>{});
        // Without the entry in the state, the case only requires that writing and restoring work;
        // what the file then says about 262 is left open.
        if (c.photometric) {
            EXPECT_EQ(values(file, 262), std::vector<int32_t>{2});
        }
        // The state's compression never reaches the scratch file.
        EXPECT_TRUE(values(file, 259).empty() || values(file, 259) == std::vector<int32_t>{1});
    }
}

// The amounts need not add up to 1: 300 rows written give three steps of 0.5, and 100 rows
// restored give four of a third. Short images report a single full step.
TEST_F(BackupTest, ProgressStepsOfWritingAndRestoring) {
    const struct {
        const char* what;
        int32_t height;
        bool restore;
        std::vector<float> steps;
    } cases[] = {
        {"write 100 rows", 100, false, {1.0f}},
        {"write 300 rows", 300, false, {0.5f, 0.5f, 0.5f}},
        {"restore 20 rows", 20, true, {1.0f}},
        {"restore 100 rows", 100, true, {1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingProgress progress;
        const hssdk::ImageDocState state = makeState({3, c.height, 1, 8, 1, 1});
        // Writing reports to the progress given to the constructor, restoring to the one given to
        // restore(). The restore cases pass null here so that only the restore's steps are
        // recorded.
        BackupAction backup(state, "", false, c.restore ? nullptr : &progress);
        backup.run();
        if (c.restore) backup.restore(&progress);
        // The floats are compared exactly, so a step has to be the same single division as in the
        // table, not a difference of running sums.
        EXPECT_EQ(progress.added, c.steps);
    }
}

TEST_F(BackupTest, ACancelledWriteStopsAtTheNextRowDropsTheImageAndKeepsTheFile) {
    const hssdk::ImageDocState state = makeState({8, 300, 3, 8, 1, 2});
    RecordingProgress progress;
    // Kept outside the block so that the file can still be looked for after the backup is
    // destroyed.
    std::string name;
    {
        BackupAction backup(state, "", false, &progress);
        name = backup.fileName;
        // Marked at row 0's step (from another thread in the editor).
        progress.onAdd = [&] { backup.cancelled = true; };
        backup.run();
        // A full write of 300 rows would report three steps. The cancelled one returns after the
        // first without throwing.
        EXPECT_EQ(progress.added.size(), 1u);
        EXPECT_EQ(docstate::image(state).handle, nullptr);
        EXPECT_TRUE(hssdk::File::exists(name));
        // The incomplete file cannot be read back.
        EXPECT_THROW(backup.restore(nullptr), hssdk::ImageIoException);
    }
    // The destructor removes the file, also when writing was cut short.
    EXPECT_FALSE(hssdk::File::exists(name));
}

TEST_F(BackupTest, ACancelledRestoreChangesNothing) {
    const hssdk::ImageDocState state = makeState({8, 100, 3, 8, 1, 2});
    BackupAction backup(state, "", false, nullptr);
    backup.run();
    // Taken after run(), so that the handle comparison at the end shows whether the restore
    // exchanged the directory, as a completed one does.
    const hssdk::ImageDirectory directory = docstate::directory(state);
    RecordingProgress progress;
    // A restore is cancelled through its progress object, whereas the write above was cancelled
    // through the backup's own flag.
    progress.onAdd = [&] { progress.cancelled = true; };
    backup.restore(&progress);
    // One of the four steps that 100 rows would give. The state is still without an image
    // afterwards, as run() left it.
    EXPECT_EQ(progress.added.size(), 1u);
    EXPECT_EQ(docstate::image(state).handle, nullptr);
    EXPECT_EQ(docstate::directory(state).handle, directory.handle);
}

// Two documents' backups, and two backups named before either is written,
// never share a file, and the files lie in the temporary folder.
TEST_F(BackupTest, BackupFilesAreExclusiveInTheTemporaryFolder) {
    const hssdk::ImageDocState state = makeState({4, 4, 1, 8, 1, 1});
    // Held by pointer so that each backup, and with it its file, can be ended on its own. The
    // constructor already creates the file: two exist below before any run().
    auto first = std::make_unique<BackupAction>(state, "", false, nullptr);
    auto second = std::make_unique<BackupAction>(state, "", false, nullptr);
    EXPECT_NE(first->fileName, second->fileName);
    EXPECT_EQ(first->fileName, temp->file("~~helio~b_action~1"));
    EXPECT_EQ(second->fileName, temp->file("~~helio~b_action~2"));
    EXPECT_EQ(scratchFiles().size(), 2u);

    first->run();
    first.reset();
    EXPECT_FALSE(hssdk::File::exists(temp->file("~~helio~b_action~1")));
    // The second backup was never run, yet its file must survive the end of the first.
    EXPECT_TRUE(hssdk::File::exists(second->fileName));
    BackupAction third(state, "", false, nullptr);
    // The lowest free number is taken again: 1 became free with the first backup, while 2 is still
    // in use.
    EXPECT_EQ(third.fileName, temp->file("~~helio~b_action~1"));
    second.reset();
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{"~~helio~b_action~1"});
}

TEST_F(BackupTest, FailuresThrowTheirTexts) {
    const hssdk::ImageBufferServices* bound = hssdk::imageBufferServices;
    // A copy of the real table in which only create fails, so reading and all other buffer calls
    // keep working.
    hssdk::ImageBufferServices noBuffers = *bound;
    noBuffers.create = [](int32_t, int32_t, uint64_t, uint64_t, uint64_t, uint64_t, const char*, void*,
                          uint64_t) -> void* { return nullptr; };
    const struct {
        const char* what;
        // Brings about one failure, by altering the state's directory or by the order of calls,
        // and is expected to leave by an exception.
        std::function<void(BackupAction&, const hssdk::ImageDocState&)> step;
        const char* text;
    } cases[] = {
        {"no rows",
         [](BackupAction& b, const hssdk::ImageDocState& s) {
             hssdk::ImageDirectory d = docstate::directory(s);
             d.remove(257);
             d.addEntry(257, hssdk::entryShort, 1, 0);
             b.run();
         },
         "backup error: image without pixels"},
        {"directory wider than the buffer",
         [](BackupAction& b, const hssdk::ImageDocState& s) {
             // The directory claims 40 columns while the buffer has 4, so reading the first rows
             // from the buffer fails.
             hssdk::ImageDirectory d = docstate::directory(s);
             d.remove(256);
             d.addEntry(256, hssdk::entryShort, 1, 40);
             b.run();
         },
         "backup execute error: reading from image buffer: pixels"},
        {"restore before any write",
         [](BackupAction& b, const hssdk::ImageDocState&) { b.restore(nullptr); },
         "backup undo error: the state was not written"},
        {"no buffer for the restore",
         [&](BackupAction& b, const hssdk::ImageDocState&) {
             // The write has to succeed with the real table first; otherwise the case would end in
             // the "not written" error instead of the failed allocation.
             b.run();
             hssdk::imageBufferServices = &noBuffers;
             b.restore(nullptr);
         },
         "Undo action: Insufficient memory!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const hssdk::ImageDocState state = makeState({4, 4, 3, 8, 1, 2});
        BackupAction backup(state, "", false, nullptr);
        try {
            c.step(backup, state);
            // Reached only if the step returned normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const hssdk::ImageIoException& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // Put back after each case: makeState needs a working create, and noBuffers is a local
        // that ends with this test while the global pointer lives on.
        hssdk::imageBufferServices = bound;
    }
}

} // namespace
