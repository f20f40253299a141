/*
 * Turns resource templates into objects and describes the types behind them. ResourceRegistry
 * pairs each factory registry with the containers of the same kind and asks them in turn; a
 * container finds the template, and the factory for its type, or for the nearest parent type that
 * has one, builds the object. TyxResourceContainer keeps the type tree, in which a type's
 * attributes are numbered after those of its ancestors. TyxResourceTemplate stores one value per
 * attribute position and reads it back according to the kind its type gives for that position.
 */
#include "tyx/Resources.h"

#include "tyx/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tyx {

ResourceTemplate::~ResourceTemplate() = default;
ResourceContainer::~ResourceContainer() = default;
ResourceFactory::~ResourceFactory() = default;
WindowCreator::~WindowCreator() = default;

// --- Factory registries ---------------------------------------------------

ResourceFactoryRegistry::ResourceFactoryRegistry() = default;
ResourceFactoryRegistry::~ResourceFactoryRegistry() = default;

bool ResourceFactoryRegistry::Add(ResourceFactory* factory) {
    if (!factory) return false;
    CountedRef<ResourceFactory> held(factory);
    // Keyed by the factory's type name. A second factory for the same name is refused with false
    // and the first stays; to replace one, Remove it first.
    return factories_.emplace(String(factory->GetTypeName()), held).second;
}

bool ResourceFactoryRegistry::Remove(const char* typeName) { return factories_.erase(String(typeName)) > 0; }

// Climbs from the asked type to its parents until one has a factory. If "B" has parent "A" and
// only "A" is registered, the first round misses, the second returns A's factory. A null parent
// name ends the walk with null.
ResourceFactory* ResourceFactoryRegistry::FindFactory(ResourceContainer* container, const char* typeName) const {
    // A bound on the walk: a container whose parents form a loop ends here.
    for (int depth = 0; typeName && depth < 256; ++depth) {
        auto found = factories_.find(String(typeName));
        if (found != factories_.end()) return found->second.get();
        typeName = container->GetParentTypeName(typeName);
    }
    return nullptr;
}

void* ResourceFactoryRegistry::Create(const ResourceSource& source, ResourceTemplate* resourceTemplate,
                                      const char* typeName, void* context) {
    if (!resourceTemplate) return nullptr;
    ResourceFactory* factory = FindFactory(source.container, typeName);
    return factory ? factory->Create(source, resourceTemplate, context) : nullptr;
}

namespace {

template <typename Key>
void* createFromTemplate(ResourceFactoryRegistry& registry, const ResourceSource& source, const char* typeName,
                         Key key, void* context) {
    ResourceTemplate* found = source.container->FindTemplate(typeName, key);
    if (!found) return nullptr;
    // The template found belongs to this call. The guard deletes it on return and also when a
    // factory throws, so what a factory builds must not keep pointers into it.
    struct Deleter {
        ResourceTemplate* t;
        ~Deleter() { delete t; }
    } guard{found};
    return registry.Create(source, found, typeName, context);
}

} // namespace

void* ResourceFactoryRegistry::Create(const ResourceSource& source, const char* typeName, const char* resourceName,
                                      void* context) {
    return createFromTemplate(*this, source, typeName, resourceName, context);
}

void* ResourceFactoryRegistry::Create(const ResourceSource& source, const char* typeName, unsigned number,
                                      void* context) {
    return createFromTemplate(*this, source, typeName, number, context);
}

// --- The registry -------------------------------------------------------------

ResourceRegistry::ResourceRegistry() = default;
ResourceRegistry::~ResourceRegistry() = default;

bool ResourceRegistry::AddFactoryRegistry(ResourceFactoryRegistry* registry) {
    // Only the pointer is stored, so the registry must outlive its entry here. The order of adding
    // is the order of search.
    factoryRegistries_.push_back(registry);
    return true;
}

bool ResourceRegistry::RemoveFactoryRegistry(ResourceFactoryRegistry* registry) {
    auto found = std::find(factoryRegistries_.begin(), factoryRegistries_.end(), registry);
    if (found == factoryRegistries_.end()) return false;
    factoryRegistries_.erase(found);
    return true;
}

bool ResourceRegistry::AddContainer(ResourceContainer* container) {
    // Containers are grouped by kind, and within a kind the one added first is asked first. The
    // pointer is not owned.
    containers_[String(container->GetKind())].push_back(container);
    return true;
}

bool ResourceRegistry::RemoveContainer(ResourceContainer* container) {
    auto kind = containers_.find(String(container->GetKind()));
    if (kind == containers_.end()) return false;
    auto found = std::find(kind->second.begin(), kind->second.end(), container);
    if (found == kind->second.end()) return false;
    kind->second.erase(found);
    if (kind->second.empty()) containers_.erase(kind);
    return true;
}

ResourceFactoryRegistry* ResourceRegistry::FindFactoryRegistry(const char* kind) const {
    for (ResourceFactoryRegistry* registry : factoryRegistries_)
        if (std::strcmp(registry->GetKind(), kind) == 0) return registry;
    return nullptr;
}

// The first non-null result wins. A null, whether for a missing template, a missing factory or a
// factory that made nothing, only moves the search to the next container. All containers of one
// factory registry's kind are tried before the next registry gets its turn.
template <typename Key>
void* ResourceRegistry::CreateFrom(const char* typeName, Key key, void* context) const {
    for (ResourceFactoryRegistry* factories : factoryRegistries_) {
        auto kind = containers_.find(String(factories->GetKind()));
        if (kind == containers_.end()) continue;
        for (ResourceContainer* container : kind->second) {
            ResourceSource source{this, factories, container};
            if (void* made = factories->Create(source, typeName, key, context)) return made;
        }
    }
    return nullptr;
}

void* ResourceRegistry::Create(const char* typeName, const char* resourceName, void* context) const {
    return CreateFrom(typeName, resourceName, context);
}

void* ResourceRegistry::Create(const char* typeName, unsigned number, void* context) const {
    return CreateFrom(typeName, number, context);
}

// --- Types and templates of the framework resource file -------------------

TyxResourceType::TyxResourceType(int32_t id, const char* name, TyxResourceType* parent)
    : name_(name), id_(id), parent_(parent) {
    if (parent) {
        // Ordered from the root down to the direct parent: for C under B under A the list is A, B.
        // The list is copied once here, since a type's parent is fixed when it is made.
        ancestors_ = parent->ancestors_;
        ancestors_.push_back(parent);
    }
}

void TyxResourceType::AddAttribute(int32_t kind, const char* name) { attributes_.push_back({String(name), kind}); }

// The position of this type's first own attribute, counted afresh at each call. Adding an
// attribute to an ancestor later therefore shifts the positions of the types below it, so types
// should be complete before positions are stored.
int TyxResourceType::OwnOffset() const {
    int offset = 0;
    for (const TyxResourceType* ancestor : ancestors_) offset += int(ancestor->attributes_.size());
    return offset;
}

int TyxResourceType::GetAttributeCount() const { return OwnOffset() + int(attributes_.size()); }

// Positions run through the ancestors first. If A has 2 attributes and its child B has 3, position
// 3 on B leaves 3 - 2 = 1, which is B's second attribute; position 5 is past the end and gives
// null with a trace.
const ResourceAttribute* TyxResourceType::GetAttributeAt(int position) const {
    if (position < 0) return nullptr;
    int rest = position;
    for (const TyxResourceType* ancestor : ancestors_) {
        if (rest < int(ancestor->attributes_.size())) return &ancestor->attributes_[size_t(rest)];
        rest -= int(ancestor->attributes_.size());
    }
    if (rest < int(attributes_.size())) return &attributes_[size_t(rest)];
    trace("TyxResourceType : warning : can't find an attribute at pos_ition %d\n", position);
    return nullptr;
}

int TyxResourceType::GetAttributeKind(int position) const {
    const ResourceAttribute* attribute = GetAttributeAt(position);
    // 0 stands for "no such attribute", so callers can test the kind without a range check of
    // their own.
    return attribute ? attribute->kind : 0;
}

// Looks in the starting type first and then up through its parents, so an attribute hides one of
// the same name further up. A scope moves the start up to that type and must be this type or one
// of its ancestors. The result counts from the root, so it holds for this type even when an
// ancestor declares the attribute.
int TyxResourceType::IndexOf(const char* attributeName, const TyxResourceType* scope) const {
    const TyxResourceType* start = this;
    if (scope && scope != this) {
        if (std::find(ancestors_.begin(), ancestors_.end(), scope) == ancestors_.end()) {
            trace("TyxResourceType : warning : %s is not an attribute  of %s\n", attributeName, GetName());
            return -1;
        }
        start = scope;
    }
    for (const TyxResourceType* type = start; type; type = type->parent_) {
        for (size_t i = 0; i < type->attributes_.size(); ++i)
            if (std::strcmp(type->attributes_[i].name.CStr(), attributeName) == 0) return type->OwnOffset() + int(i);
    }
    trace("TyxResourceType : warning : %s is not an attribute  of %s\n", attributeName, start->GetName());
    return -1;
}

TyxResourceTemplate::TyxResourceTemplate(const TyxResourceType* type, const char* name)
    : type_(type), name_(name) {}

// The template owns what was added to it. Texts and binary data are freed with delete[], so they
// must come from new[]; nested templates and children must come from new.
TyxResourceTemplate::~TyxResourceTemplate() {
    for (char* text : strings_) delete[] text;
    for (ResourceBinary& binary : binaries_) delete[] binary.data;
    for (TyxResourceTemplate* nested : nested_) delete nested;
    for (TyxResourceTemplate* child : children) delete child;
}

// Stores the text's index, not the text, in values, which keeps one entry per attribute position.
// A long 7 followed by two strings gives values 7, 0, 1. The Add calls must therefore follow the
// order of the type's attributes.
void TyxResourceTemplate::AddString(char* text) {
    values.push_back(int32_t(strings_.size()));
    strings_.push_back(text);
}

void TyxResourceTemplate::AddBinary(int32_t size, char* data) {
    values.push_back(int32_t(binaries_.size()));
    binaries_.push_back({size, data});
}

void TyxResourceTemplate::AddNested(TyxResourceTemplate* nested) {
    values.push_back(int32_t(nested_.size()));
    nested_.push_back(nested);
}

const char* TyxResourceTemplate::GetString(int position) const {
    // The kind must be checked before the value is used: the same slot may hold a plain number or
    // an index into another list.
    if (!Holds(position) || type_->GetAttributeKind(position) != kKindString) return nullptr;
    return strings_[size_t(values[size_t(position)])];
}

const ResourceBinary* TyxResourceTemplate::GetBinary(int position) const {
    if (!Holds(position) || type_->GetAttributeKind(position) != kKindBinary) return nullptr;
    return &binaries_[size_t(values[size_t(position)])];
}

// Gives 0 for anything but a long or a short, so that an index into the string, binary or nested
// list is never handed out as a number.
int32_t TyxResourceTemplate::ValueAt(int position) const {
    if (!Typed(position)) return 0;
    int kind = type_->GetAttributeKind(position);
    return kind == kKindLong || kind == kKindShort ? values[size_t(position)] : 0;
}

// Never returns null: a wrong position or kind reads as an empty text.
const char* TyxResourceTemplate::TextAt(int position) const {
    const char* text = Typed(position) ? GetString(position) : nullptr;
    return text ? text : "";
}

const TyxResourceTemplate* TyxResourceTemplate::GetNested(int position) const {
    int kind = Holds(position) ? type_->GetAttributeKind(position) : 0;
    // Kinds outside the range from kKindString to kKindBinary are nested templates; 0 means the
    // position has no attribute.
    if (kind == 0 || (kind >= kKindString && kind <= kKindBinary)) return nullptr;
    return nested_[size_t(values[size_t(position)])];
}

const ResourceBinary* TyxResourceTemplate::DetachBinary(int position) {
    const ResourceBinary* binary = GetBinary(position);
    if (binary) binaries_[size_t(values[size_t(position)])].data = nullptr;
    return binary;
}

// The basic kinds are entered as types under their own kind numbers, so those ids and names are
// taken before a resource file adds its types.
TyxResourceContainer::TyxResourceContainer() {
    AddType(kKindString, "string", nullptr);
    AddType(kKindLong, "long", nullptr);
    AddType(kKindShort, "short", nullptr);
}

TyxResourceContainer::~TyxResourceContainer() = default;

TyxResourceType* TyxResourceContainer::AddType(int32_t id, const char* name, TyxResourceType* parent) {
    // Either a used id or a used name refuses the new type, which keeps the two maps describing
    // the same set of types.
    if (typesById_.count(id) || typesByName_.count(String(name))) return nullptr;
    CountedRef<TyxResourceType> type(new TyxResourceType(id, name, parent));
    typesByName_.emplace(String(name), type);
    // The name map holds the counted reference; the id map has only the bare pointer and relies on
    // that entry staying.
    typesById_.emplace(id, type.get());
    return type.get();
}

TyxResourceType* TyxResourceContainer::FindType(int id) const {
    auto found = typesById_.find(id);
    return found != typesById_.end() ? found->second : nullptr;
}

TyxResourceType* TyxResourceContainer::FindType(const char* name) const {
    auto found = typesByName_.find(String(name));
    return found != typesByName_.end() ? found->second.get() : nullptr;
}

// The Get lookups trace a miss, while the Find ones stay silent for callers that expect it.
TyxResourceType* TyxResourceContainer::GetTypeById(int id) {
    if (TyxResourceType* type = FindType(id)) return type;
    trace("TyxResourceContainer : warning : %d is an unknown type\n", id);
    return nullptr;
}

TyxResourceType* TyxResourceContainer::GetTypeByName(const char* name) {
    if (TyxResourceType* type = FindType(name)) return type;
    trace("TyxResourceContainer : warning : %s is an unknown type name\n", name ? name : "");
    return nullptr;
}

int TyxResourceContainer::GetTypeId(const char* typeName) {
    TyxResourceType* type = GetTypeByName(typeName);
    if (type) return type->GetId();
    trace("TyxResourceContainer : warning : %s is an unknown type name\n", typeName ? typeName : "");
    return 0;
}

const char* TyxResourceContainer::GetTypeName(int typeId) {
    TyxResourceType* type = GetTypeById(typeId);
    if (type) return type->GetName();
    trace("TyxResourceContainer : warning : %d is an unknown type\n", typeId);
    return nullptr;
}

// Supplies the steps for FindFactory's walk. Null ends it, both for an unknown type and for a
// root, and either case leaves a trace line.
const char* TyxResourceContainer::GetParentTypeName(const char* typeName) {
    TyxResourceType* type = GetTypeByName(typeName);
    if (!type) return nullptr;
    if (type->GetParent()) return type->GetParent()->GetName();
    trace("TyxResourceContainer : warning : %s has no parent type\n", typeName);
    return nullptr;
}

int TyxResourceContainer::GetAttributeIndex(int typeId, const char* attributeName) {
    TyxResourceType* type = GetTypeById(typeId);
    return type ? GetAttributeIndex(type, attributeName) : -1;
}

int TyxResourceContainer::GetAttributeIndex(const char* typeName, const char* attributeName) {
    TyxResourceType* type = GetTypeByName(typeName);
    return type ? GetAttributeIndex(type, attributeName) : -1;
}

// Takes a plain name or "Scope::name". For "Base::title" the scope is "Base" and the search starts
// in that type with "title". A single colon, nothing after the two colons or an unknown scope
// gives -1.
int TyxResourceContainer::GetAttributeIndex(TyxResourceType* type, const char* attributeName) {
    const char* colon = std::strchr(attributeName, ':');
    if (!colon) return type->IndexOf(attributeName, nullptr);
    if (colon[1] == ':' && colon[2] != 0) {
        String scopeName(attributeName, size_t(colon - attributeName));
        if (TyxResourceType* scope = FindType(scopeName.CStr())) return type->IndexOf(colon + 2, scope);
    }
    trace("TyxResourceContainer : warning : %s is not an attribute of %s\n", attributeName, type->GetName());
    return -1;
}

int TyxResourceContainer::GetAttributeKind(int typeId, int position) {
    TyxResourceType* type = FindType(typeId);
    return type ? type->GetAttributeKind(position) : 0;
}

} // namespace tyx
