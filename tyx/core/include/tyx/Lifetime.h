#pragma once
// Lifetime: tells code that calls out from inside an object (a message
// loop, a handler that runs listeners or other windows' handlers) whether
// the object still exists when the call returns. The object holds a
// Lifetime as a member; the caller takes a LifeWatch before the call and
// asks it afterwards, touching the object only while it answers true. A
// copy of the object starts a lifetime of its own. GUI thread only.

#include <memory>

namespace tyx {

class LifeWatch {
public:
    // Watches nothing: never alive.
    LifeWatch() = default;
    explicit operator bool() const { return alive_ && *alive_; }

private:
    friend class Lifetime;
    explicit LifeWatch(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
    std::shared_ptr<const bool> alive_;
};

class Lifetime {
public:
    Lifetime() : alive_(std::make_shared<bool>(true)) {}
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() { End(); }

    LifeWatch Watch() const { return LifeWatch(alive_); }
    // Ends the lifetime early, for an owner whose destructor calls out
    // before its members go.
    void End() { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_;
};

} // namespace tyx
