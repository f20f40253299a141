#pragma once
// Message tables: every framework object that receives window messages
// derives from Dispatch. Each message-handling class owns one static
// EventSupport that maps a message (and for commands, notifications and a
// few private messages an id range and a code) to a Link, a static object
// that unpacks WPARAM and LPARAM for one kind of message and calls one member
// function of the class.
//
// A class's table is built once per process, on the first lookup through an
// object whose most-derived class it is: RegisterEvents registers the class's
// own Links and then calls its base's RegisterEvents on the same object, and
// AddLink always adds to the most-derived class's table. The first
// registration of a message or key wins, so a subclass's binding hides its
// base's. Tables are built under one process-wide critical section; once the
// built flag is set (release) lookups read without a lock (acquire).
//
// Class tokens replace run-time type casts between message-handling classes.
// Each class takes its token at static initialisation (TYX_DISPATCH_TOKEN),
// so no class ever has token 0 and CastTo(0) never matches.
//
// Links are function-local statics of the registering functions and are
// never destroyed; the tables do not own them.

#include "tyx/Tyx.h"

#include <cstdint>

namespace tyx {

class Control;
class Dialog;
class Dispatch;
class Document;
class Form;

using ClassToken = uintptr_t;

// The lookup key. A notification code that is negative as a 32-bit value is
// stored as its unsigned 32-bit value widened to 64 bits (-108 is
// 4294967188), when registering and when looking up alike.
struct TYX_API EventKey {
    UINT message;
    uint64_t firstId;
    uint64_t lastId;
    uint64_t code;

    EventKey(UINT message, uint64_t firstId, uint64_t lastId, int64_t code);
    // The stored form of a notification or command code.
    static uint64_t NormaliseCode(int64_t code);
    bool operator<(const EventKey& other) const;
};

// {1, the Link's result} when a Link ran; {0, 0} otherwise.
struct DispatchResult {
    int32_t handled;
    LRESULT result;
};

// One binding kind: knows how to unpack the message parameters and call one
// member function on the target. No virtual destructor: Links are static.
class TYX_API Link {
public:
    virtual LRESULT Call(Dispatch* target, WPARAM wParam, LPARAM lParam) = 0;
    // The target as the class that owns token, or null.
    static void* Cast(Dispatch* target, ClassToken token);

protected:
    Link() = default;
    ~Link() = default;
};

// Base of every Link kind bound to handlers of class C.
template <typename C>
class LinkT : public Link {
public:
    static C* Target(Dispatch* target) { return static_cast<C*>(Link::Cast(target, C::ClassToken())); }

protected:
    LinkT() = default;
    ~LinkT() = default;
};

// One class's message table (the maps live in the implementation).
class TYX_API EventSupport {
public:
    EventSupport();
    virtual ~EventSupport();
    EventSupport(const EventSupport&) = delete;
    EventSupport& operator=(const EventSupport&) = delete;

    struct Impl;
    Impl* impl;
};

class TYX_API Dispatch {
public:
    virtual ~Dispatch();

    // --- What message-handling classes override ---------------------------
    // Calls link->Call with this object.
    virtual LRESULT InvokeLink(Link* link, WPARAM wParam, LPARAM lParam);
    // Message lookup, then InvokeLink when a Link is found.
    virtual DispatchResult DispatchEvent(UINT message, WPARAM wParam, LPARAM lParam);
    // Registers the class's own Links, then calls the base's RegisterEvents.
    virtual void RegisterEvents() = 0;
    // The static table of the object's most-derived class.
    virtual EventSupport& GetEventSupport() = 0;
    // This object as the class that owns token, or null.
    virtual void* CastTo(ClassToken token) = 0;

    // --- Tables ----------------------------------------------------------
    // The next token of the process-wide counter (1, 2, 3, ...).
    static ClassToken NewClassToken();
    // Builds the table of the most-derived class once per process.
    void EnsureEvents();
    // message -> link in the message map; an existing entry is kept.
    void AddLink(UINT message, Link* link);
    // A key with firstId == lastId goes into the keyed map (an existing key
    // is kept); any other key is appended to the range list.
    void AddLink(const EventKey& key, Link* link);

    // Keyed lookup: the range list in registration order, then the keyed
    // map. Does not build the table.
    Link* FindLink(const EventKey& key);
    // Message lookup (builds the table first): WM_COMMAND, WM_NOTIFY,
    // WM_SYSCOMMAND and the private messages 0x7E02, 0x7E03 and 0x7FFF are
    // looked up by key, then every message by its number.
    Link* FindLink(UINT message, WPARAM wParam, LPARAM lParam);
    // Keyed lookup of {WM_COMMAND, id, id, code} after building the table.
    Link* FindCommandLink(UINT id, UINT code);

protected:
    Dispatch() = default;
};

// What opening or creating a document made: the frame and the document,
// both null when nothing was made. Its static members cast between
// message-handling classes by class token: the object as that class, or null
// (also for a null object).
struct TYX_API DispatchCast {
    Dispatch* frame = nullptr;
    Document* document = nullptr;

    static Dialog* ToDialog(Dispatch* object);
    static Form* ToForm(Dispatch* object);
    static Control* ToControl(Dispatch* object);

    // The object as T (a class with a token), or null.
    template <typename T>
    static T* To(Dispatch* object) {
        return object ? static_cast<T*>(object->CastTo(T::ClassToken())) : nullptr;
    }
};

} // namespace tyx

// Declares the members every message-handling class overrides, for class
// Class. The class defines its own RegisterEvents (take no token: it is
// given at static initialisation; add its Links; call the base's
// RegisterEvents) and CastTo (itself for its token, else the base's).
#define TYX_DISPATCH_CLASS(Class)                                     \
public:                                                               \
    static ::tyx::ClassToken ClassToken();                            \
    ::tyx::EventSupport& GetEventSupport() override;                  \
    void RegisterEvents() override;                                   \
    void* CastTo(::tyx::ClassToken token) override;                   \
                                                                      \
private:                                                              \
    static ::tyx::EventSupport eventSupport_;

// Defines the table and the token of Class; the token is taken during
// static initialisation, never lazily.
#define TYX_DISPATCH_TOKEN(Class)                                          \
    ::tyx::EventSupport Class::eventSupport_;                              \
    ::tyx::ClassToken Class::ClassToken() {                                \
        static const ::tyx::ClassToken token = ::tyx::Dispatch::NewClassToken(); \
        return token;                                                      \
    }                                                                      \
    ::tyx::EventSupport& Class::GetEventSupport() { return eventSupport_; } \
    [[maybe_unused]] static const ::tyx::ClassToken tyxEagerToken_##Class = Class::ClassToken();
