/*
 * Maps window messages to the handlers (links) of a class. The class's table is filled once, on
 * the first lookup, by RegisterEvents under a lock shared by all classes. DispatchEvent builds a
 * key from the message parameters, looks for a link with that id and code, falls back to a link
 * for the whole message, and calls what it found. A handled flag is returned beside the result,
 * because a handler may itself return 0.
 */
#include "tyx/Dispatch.h"

#include "tyx/CriticalSection.h"

#include <atomic>
#include <map>
#include <tuple>
#include <vector>

namespace tyx {

struct RangeEntry {
    EventKey key;
    Link* link;
};

struct EventSupport::Impl {
    std::atomic<bool> built{false};
    std::vector<RangeEntry> ranges;
    std::map<EventKey, Link*> keyed;
    std::map<UINT, Link*> messages;
};

namespace {

// One section for every class's table build.
CriticalSection& buildSection() {
    static CriticalSection section;
    return section;
}

// Created during static initialisation, before any second thread can look up.
[[maybe_unused]] CriticalSection& buildSectionAtLoad = buildSection();

std::atomic<ClassToken> lastToken{0};

// For these messages wParam is the id and the code is always 0, so links for them must be added
// with code 0 to be found.
bool isKeyedMessage(UINT message) {
    return message == WM_SYSCOMMAND || message == 0x7E02 || message == 0x7E03 || message == 0x7FFF;
}

} // namespace

EventKey::EventKey(UINT message, uint64_t firstId, uint64_t lastId, int64_t code)
    : message(message), firstId(firstId), lastId(lastId), code(NormaliseCode(code)) {}

// Gives a negative 32-bit code the form it has in NMHDR, an unsigned 32-bit field: -12 becomes
// 4294967284. A link registered with the signed constant and a message carrying the unsigned one
// then compare equal.
uint64_t EventKey::NormaliseCode(int64_t code) {
    if (code < 0 && code >= INT32_MIN) return uint64_t(uint32_t(int32_t(code)));
    return uint64_t(code);
}

bool EventKey::operator<(const EventKey& other) const {
    return std::tie(message, firstId, lastId, code) <
           std::tie(other.message, other.firstId, other.lastId, other.code);
}

void* Link::Cast(Dispatch* target, ClassToken token) { return target ? target->CastTo(token) : nullptr; }

EventSupport::EventSupport() : impl(new Impl) {}

EventSupport::~EventSupport() { delete impl; }

Dispatch::~Dispatch() = default;

LRESULT Dispatch::InvokeLink(Link* link, WPARAM wParam, LPARAM lParam) { return link->Call(this, wParam, lParam); }

DispatchResult Dispatch::DispatchEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    Link* link = FindLink(message, wParam, lParam);
    if (!link) return {0, 0};
    return {1, InvokeLink(link, wParam, lParam)};
}

// The counter starts at 0 and 1 is added to its old value, so the first token is 1.
ClassToken Dispatch::NewClassToken() { return lastToken.fetch_add(1) + 1; }

void Dispatch::EnsureEvents() {
    EventSupport::Impl& table = *GetEventSupport().impl;
    if (table.built.load(std::memory_order_acquire)) return;
    CriticalSectionLock lock(buildSection());
    // Another thread may have filled the table while this one waited for the lock; registering
    // again would append the ranges twice.
    if (table.built.load(std::memory_order_relaxed)) return;
    RegisterEvents();
    // Set last, with release order: a thread that sees true in the acquire load above also sees
    // the finished table and may read it without the lock.
    table.built.store(true, std::memory_order_release);
}

// emplace keeps an existing entry, so the first link added for a message wins.
void Dispatch::AddLink(UINT message, Link* link) { GetEventSupport().impl->messages.emplace(message, link); }

void Dispatch::AddLink(const EventKey& key, Link* link) {
    EventSupport::Impl& table = *GetEventSupport().impl;
    if (key.firstId == key.lastId)
        table.keyed.emplace(key, link);
    else
        table.ranges.push_back({key, link});
}

Link* Dispatch::FindLink(const EventKey& key) {
    const EventSupport::Impl& table = *GetEventSupport().impl;
    for (const RangeEntry& entry : table.ranges) {
        if (entry.key.message != key.message || entry.key.firstId > key.firstId || entry.key.lastId < key.firstId)
            break;
        if (entry.key.code == key.code) return entry.link;
    }
    auto found = table.keyed.find(key);
    return found != table.keyed.end() ? found->second : nullptr;
}

Link* Dispatch::FindLink(UINT message, WPARAM wParam, LPARAM lParam) {
    EnsureEvents();
    Link* link = nullptr;
    if (message == WM_COMMAND) {
        // The low word is the id and the high word the code: wParam 0x00010064 looks for id 100
        // with code 1.
        link = FindLink(EventKey(message, LOWORD(wParam), LOWORD(wParam), HIWORD(wParam)));
    } else if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // The cast through uint32_t keeps the code from being sign-extended, matching the
        // normalised keys.
        if (header) link = FindLink(EventKey(message, wParam, wParam, int64_t(uint32_t(header->code))));
    } else if (isKeyedMessage(message)) {
        link = FindLink(EventKey(message, wParam, wParam, 0));
    }
    if (link) return link;
    const EventSupport::Impl& table = *GetEventSupport().impl;
    auto found = table.messages.find(message);
    return found != table.messages.end() ? found->second : nullptr;
}

// Looks up the exact id and code only; unlike the message lookup it does not fall back to a link
// for all of WM_COMMAND.
Link* Dispatch::FindCommandLink(UINT id, UINT code) {
    EnsureEvents();
    return FindLink(EventKey(WM_COMMAND, id, id, code));
}

} // namespace tyx
