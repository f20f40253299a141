#pragma once
// Resource lookup: every resource (string, dialog, menu, accelerators,
// bitmap, frame window, control) is found through three roles.
//
// - A ResourceContainer is a source of one kind: a module's Win32 resources
//   ("WIN") or a framework resource file ("TYX"). It knows its resource types
//   and their attributes and hands out one ResourceTemplate per lookup; the
//   template belongs to whoever asked for it.
// - A ResourceFactoryRegistry of the same kind turns a template into an
//   object, choosing the factory by type name and walking up the container's
//   parent types when there is none for the name asked for.
// - A ResourceRegistry joins them: its factory registries in the order
//   added and, per kind, its containers in the order added. The first
//   non-null result of (registry, container) wins and belongs to the caller.
//
// Registries own neither containers nor factory registries: their owners
// (Module, Application) remove or outlive them. Templates of a
// TyxResourceContainer point at its types: delete them first. Lookups never
// throw; unknown names, ids and positions are traced and answered with
// null, -1 or 0. GUI thread only; nothing locks.
//
// Creators: a factory that makes a window takes the creators handed in its
// context only when it returns an object (it deletes them then). When it
// returns null it destroys any window it made and leaves the creators with
// the caller of the lookup, who frees them once after the search; so a
// later container is never handed a freed creator.

#include "tyx/CountedRef.h"
#include "tyx/String.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tyx {

class ResourceFactoryRegistry;
class ResourceRegistry;
class Window;

class TYX_API ResourceTemplate {
public:
    virtual ~ResourceTemplate();
    virtual const char* GetTypeName() const = 0;
    virtual const void* GetData() const = 0;
};

class TYX_API ResourceContainer {
public:
    virtual ~ResourceContainer();
    virtual int GetTypeId(const char* typeName) = 0;
    virtual const char* GetTypeName(int typeId) = 0;
    virtual const char* GetParentTypeName(const char* typeName) = 0;
    virtual int GetAttributeIndex(int typeId, const char* attributeName) = 0;
    virtual int GetAttributeIndex(const char* typeName, const char* attributeName) = 0;
    virtual int GetAttributeKind(int typeId, int position) = 0;
    virtual const char* GetKind() const = 0;
    // A new template owned by the caller, or null.
    virtual ResourceTemplate* FindTemplate(const char* typeName, const char* resourceName) = 0;
    virtual ResourceTemplate* FindTemplate(const char* typeName, unsigned number) = 0;
};

// One attempt of a lookup: who asks, whose factory runs, where the template
// was found. Lives for one call.
struct ResourceSource {
    const ResourceRegistry* registry;
    ResourceFactoryRegistry* factories;
    ResourceContainer* container;
};

class TYX_API ResourceFactory {
public:
    virtual ~ResourceFactory();
    // The new object, owned by the caller, or null; template is never null.
    virtual void* Create(const ResourceSource& source, ResourceTemplate* resourceTemplate, void* context) const = 0;
    virtual const char* GetTypeName() const = 0;
};

class TYX_API ResourceFactoryRegistry {
public:
    ResourceFactoryRegistry();
    virtual ~ResourceFactoryRegistry();
    ResourceFactoryRegistry(const ResourceFactoryRegistry&) = delete;
    ResourceFactoryRegistry& operator=(const ResourceFactoryRegistry&) = delete;

    virtual const char* GetKind() const = 0;

    // Takes the factory; false (and the factory destroyed) when one of that
    // type name is registered already, or for null.
    bool Add(ResourceFactory* factory);
    // Removes the factory of exactly that type name.
    bool Remove(const char* typeName);
    // The factory registered for typeName or, walking up the container's
    // parent types, for its nearest ancestor; null when there is none.
    ResourceFactory* FindFactory(ResourceContainer* container, const char* typeName) const;
    // What FindFactory's factory makes of the template; null without a
    // template or factory.
    void* Create(const ResourceSource& source, ResourceTemplate* resourceTemplate, const char* typeName,
                 void* context);
    // The same over the source container's template of that name or number,
    // which is deleted afterwards.
    void* Create(const ResourceSource& source, const char* typeName, const char* resourceName, void* context);
    void* Create(const ResourceSource& source, const char* typeName, unsigned number, void* context);

private:
    std::map<String, CountedRef<ResourceFactory>> factories_;
};

class TYX_API ResourceRegistry {
public:
    ResourceRegistry();
    ~ResourceRegistry();
    ResourceRegistry(const ResourceRegistry&) = delete;
    ResourceRegistry& operator=(const ResourceRegistry&) = delete;

    bool AddFactoryRegistry(ResourceFactoryRegistry* registry);
    bool RemoveFactoryRegistry(ResourceFactoryRegistry* registry);
    // Appends to the list of the container's kind.
    bool AddContainer(ResourceContainer* container);
    // Removes the first occurrence; an emptied kind is dropped.
    bool RemoveContainer(ResourceContainer* container);
    ResourceFactoryRegistry* FindFactoryRegistry(const char* kind) const;

    // Every factory registry in order, every container of its kind in
    // order: the first non-null result, owned by the caller.
    void* Create(const char* typeName, const char* resourceName, void* context) const;
    void* Create(const char* typeName, unsigned number, void* context) const;

private:
    template <typename Key>
    void* CreateFrom(const char* typeName, Key key, void* context) const;

    std::vector<ResourceFactoryRegistry*> factoryRegistries_;
    std::map<String, std::vector<ResourceContainer*>> containers_;
};

// Makes the window a factory describes; the caller of the lookup decides its
// class. Creators are small and deleted with delete.
class TYX_API WindowCreator {
public:
    virtual ~WindowCreator();
    virtual Window* Create(const char* text, Window* client, int flag, DWORD style, DWORD exStyle, int x, int y,
                           int cx, int cy, HMENU menu, const void* dialogTemplate) = 0;
    virtual WindowCreator* Clone() const = 0;
};

// The creator of a "FrameWindow" lookup: it decides the class of the frame
// and keeps the frame's parent, which the frame factories read as well (as
// the parent of a client creator they make). The frames part of the library
// provides the creators of its frame classes (tyx/FrameCreator.h).
class FrameCreator : public WindowCreator {
public:
    explicit FrameCreator(Window* parent) : parent_(parent) {}
    Window* GetParent() const { return parent_; }

protected:
    Window* parent_;
};

// The context of a "FrameWindow" lookup: the frame's creator (which holds
// the frame's parent) and an optional creator of its client window.
struct FrameCreatorPair {
    FrameCreator* frameCreator;
    WindowCreator* clientCreator;
};

// --- The framework resource file's types and templates --------------------

// Attribute kinds besides the ids of nested record types.
enum ResourceKind : int32_t { kKindString = 200, kKindLong = 201, kKindShort = 202, kKindBinary = 203 };

struct ResourceAttribute {
    String name;
    int32_t kind;
};

// A record type: its own attributes after those of its ancestors. Attribute
// positions run across the ancestry, root first.
class TYX_API TyxResourceType {
public:
    TyxResourceType(int32_t id, const char* name, TyxResourceType* parent);

    void AddAttribute(int32_t kind, const char* name);
    int32_t GetId() const { return id_; }
    const char* GetName() const { return name_.CStr(); }
    TyxResourceType* GetParent() const { return parent_; }
    int GetAttributeCount() const;
    // Null for a negative position; traced and null beyond the count.
    const ResourceAttribute* GetAttributeAt(int position) const;
    int GetAttributeKind(int position) const;
    // The position of the nearest (most derived) attribute of that name,
    // searched from scope (null: this type) upwards; -1 and a trace when
    // there is none or scope is not this type or an ancestor.
    int IndexOf(const char* attributeName, const TyxResourceType* scope) const;

private:
    int OwnOffset() const;

    String name_;
    int32_t id_;
    TyxResourceType* parent_;
    std::vector<ResourceAttribute> attributes_;
    std::vector<TyxResourceType*> ancestors_;  // root first, parent last
};

struct ResourceBinary {
    int32_t size;
    char* data;  // null once detached
};

class TYX_API TyxResourceTemplate : public ResourceTemplate {
public:
    TyxResourceTemplate(const TyxResourceType* type, const char* name);
    ~TyxResourceTemplate() override;
    TyxResourceTemplate(const TyxResourceTemplate&) = delete;
    TyxResourceTemplate& operator=(const TyxResourceTemplate&) = delete;

    const char* GetTypeName() const override { return type_->GetName(); }
    const void* GetData() const override { return this; }
    const TyxResourceType* GetType() const { return type_; }
    const char* GetName() const { return name_.CStr(); }

    // Each takes ownership and records the list index as the next value.
    void AddValue(int32_t value) { values.push_back(value); }
    void AddString(char* text);
    void AddBinary(int32_t size, char* data);
    void AddNested(TyxResourceTemplate* nested);
    void AddChild(TyxResourceTemplate* child) { children.push_back(child); }

    const char* GetString(int position) const;
    const ResourceBinary* GetBinary(int position) const;
    // What the factories read, without a trace: the value of a long or
    // short attribute, the text of a string attribute; 0 or "" for a
    // position the record does not have or that holds another kind.
    int32_t ValueAt(int position) const;
    const char* TextAt(int position) const;
    const TyxResourceTemplate* GetNested(int position) const;
    // The template forgets the block of that position; who took it through
    // GetBinary owns it now.
    const ResourceBinary* DetachBinary(int position);

    std::vector<int32_t> values;  // by position: a value, or an index into the lists
    std::vector<TyxResourceTemplate*> children;

private:
    bool Holds(int position) const { return position >= 0 && size_t(position) < values.size(); }
    // Holds, and the type has the position.
    bool Typed(int position) const { return Holds(position) && position < type_->GetAttributeCount(); }

    const TyxResourceType* type_;
    String name_;
    std::vector<char*> strings_;
    std::vector<TyxResourceTemplate*> nested_;
    std::vector<ResourceBinary> binaries_;
};

// The types of a framework resource file, with the built-in kinds 200
// "string", 201 "long" and 202 "short".
class TYX_API TyxResourceContainer : public ResourceContainer {
public:
    TyxResourceContainer();
    ~TyxResourceContainer() override;

    TyxResourceType* GetTypeById(int id);
    TyxResourceType* GetTypeByName(const char* name);
    // Registers a new type under its id and name; null (and nothing
    // registered) when either is taken already.
    TyxResourceType* AddType(int32_t id, const char* name, TyxResourceType* parent);

    int GetTypeId(const char* typeName) override;
    const char* GetTypeName(int typeId) override;
    const char* GetParentTypeName(const char* typeName) override;
    int GetAttributeIndex(int typeId, const char* attributeName) override;
    int GetAttributeIndex(const char* typeName, const char* attributeName) override;
    // "scope::name" looks for name from the ancestor scope upwards.
    int GetAttributeIndex(TyxResourceType* type, const char* attributeName);
    int GetAttributeKind(int typeId, int position) override;
    const char* GetKind() const override { return "TYX"; }

protected:
    // The same lookups without a trace.
    TyxResourceType* FindType(int id) const;
    TyxResourceType* FindType(const char* name) const;

private:
    std::map<String, CountedRef<TyxResourceType>> typesByName_;
    std::map<int64_t, TyxResourceType*> typesById_;
};

} // namespace tyx
