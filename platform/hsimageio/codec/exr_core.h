#pragma once
// The OpenEXR core library as the reader and the writer use it: the sides it
// takes, its fault texts, and its blocks (exr_blocks.cpp), which a decoding
// job takes from a pool of its own.

#include "codec_error.h"

#include <openexr.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory_resource>
#include <mutex>
#include <string>
#include <thread>

namespace hsimageio::codec::exr {

constexpr int64_t sideLimit = std::numeric_limits<int32_t>::max();

inline CodecError fault(const std::string& text) { return CodecError("exr : " + text); }

// The core library reports each fault to a handler, on the thread whose
// call failed, before that call returns the code: each thread's first text
// is kept for that thread's exception. Chunks decoded side by side may fail
// at once, and each throws the text of its own fault, never another's or
// none.
struct Messages {
    std::mutex mutex;
    std::map<std::thread::id, std::string> first;

    void keep(const char* text) {
        if (!text || !*text) return;
        std::lock_guard<std::mutex> lock(mutex);
        first.try_emplace(std::this_thread::get_id(), text);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        first.erase(std::this_thread::get_id());
    }
    CodecError fault(exr_result_t code, const char* fallback) {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (auto kept = first.find(std::this_thread::get_id()); kept != first.end()) {
                text = std::move(kept->second);
                first.erase(kept);
            }
        }
        if (text.empty()) text = std::string(fallback) + ": " + exr_get_default_error_message(code);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return exr::fault(text);
    }
};

inline void keepMessage(exr_const_context_t context, exr_result_t, const char* text) {
    void* user = nullptr;
    if (exr_get_user_data(context, &user) == EXR_ERR_SUCCESS && user) static_cast<Messages*>(user)->keep(text);
}

// The core library's blocks. Decoding a PIZ chunk takes thousands of small
// blocks for its Huffman tables, which a heap shared by the threads
// decoding serialises: a job takes them from a pool of its own, used by one
// thread at a time, any other caller from the heap. Each block says where
// it came from.
void* allocateBlock(size_t bytes);
void freeBlock(void* block);

// Set once, before the first context.
void useOwnBlocks();

// Runs the calling thread's core-library allocations from the pool while
// it lives.
class PoolScope {
public:
    explicit PoolScope(std::pmr::memory_resource* pool);
    ~PoolScope();
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

private:
    std::pmr::memory_resource* before_;
};

} // namespace hsimageio::codec::exr
