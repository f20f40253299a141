// Resource containers and registries: attribute positions across a type's
// ancestry with their warnings read back verbatim, the factory walk up the
// parent types, and which registry and container supply a resource.

#include "tyx/Resources.h"

#include "TraceFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace tyx;
using tyx::testing::tracesOf;

namespace {

// The types alone, without resources.
struct TypesOnly : TyxResourceContainer {
    // Both lookups find nothing, because the tests that use this container ask only about types
    // and attributes.
    ResourceTemplate* FindTemplate(const char*, const char*) override { return nullptr; }
    ResourceTemplate* FindTemplate(const char*, unsigned) override { return nullptr; }
};

// Base (1): a, b. Derived (2, parent Base): c, a. Other (3): a.
struct Types {
    // The container has to stay the first member: members are initialised in declaration order,
    // and the three pointers below are filled by calls on it. For the same reason base precedes
    // derived.
    TypesOnly container;
    TyxResourceType* base = container.AddType(1, "Base", nullptr);
    TyxResourceType* derived = container.AddType(2, "Derived", base);
    TyxResourceType* other = container.AddType(3, "Other", nullptr);
    Types() {
        // Positions count from the root type down, so the order of these calls fixes them: Base's
        // a is 0 and b is 1, then Derived's c is 2 and its own a is 3.
        base->AddAttribute(kKindString, "a");
        base->AddAttribute(kKindLong, "b");
        derived->AddAttribute(kKindLong, "c");
        derived->AddAttribute(kKindShort, "a");
        other->AddAttribute(kKindLong, "a");
    }
};

} // namespace

TEST(TyxResourceContainer, AttributesAndTypesWithTheirWarnings) {
    Types t;
    TyxResourceContainer& c = t.container;
    // Every call is reduced to an int64_t so that indexes, kinds and pointers fit one table; a
    // pointer becomes 1 when set and 0 when null. The traces are compared as a whole, so their
    // number and order count, and an empty list demands silence.
    struct Case {
        const char* what;
        std::function<int64_t()> call;
        int64_t expected;
        std::vector<std::string> traces;
    } cases[] = {
        {"own attribute after the inherited ones", [&] { return c.GetAttributeIndex("Derived", "c"); }, 2, {}},
        {"the type's own a hides the parent's", [&] { return c.GetAttributeIndex("Derived", "a"); }, 3, {}},
        {"inherited b", [&] { return c.GetAttributeIndex(2, "b"); }, 1, {}},
        {"scoped to the parent", [&] { return c.GetAttributeIndex("Derived", "Base::a"); }, 0, {}},
        {"one colon", [&] { return c.GetAttributeIndex("Derived", "Base:a"); }, -1,
         {"TyxResourceContainer : warning : Base:a is not an attribute of Derived\n"}},
        {"nothing after the colons", [&] { return c.GetAttributeIndex("Derived", "Base::"); }, -1,
         {"TyxResourceContainer : warning : Base:: is not an attribute of Derived\n"}},
        {"scope that is no ancestor", [&] { return c.GetAttributeIndex("Derived", "Other::a"); }, -1,
         {"TyxResourceType : warning : a is not an attribute  of Derived\n"}},
        {"unknown attribute", [&] { return c.GetAttributeIndex("Derived", "zz"); }, -1,
         {"TyxResourceType : warning : zz is not an attribute  of Derived\n"}},
        {"unknown type", [&] { return c.GetAttributeIndex("Nope", "a"); }, -1,
         {"TyxResourceContainer : warning : Nope is an unknown type name\n"}},
        {"attribute count across the ancestry", [&] { return t.derived->GetAttributeCount(); }, 4, {}},
        {"kind at an inherited position", [&] { return c.GetAttributeKind(2, 0); }, kKindString, {}},
        {"position -1", [&] { return int64_t(t.derived->GetAttributeAt(-1) != nullptr); }, 0, {}},
        {"position at the count", [&] { return int64_t(t.derived->GetAttributeAt(4) != nullptr); }, 0,
         {"TyxResourceType : warning : can't find an attribute at pos_ition 4\n"}},
        {"type id of an unknown name", [&] { return c.GetTypeId("Nope"); }, 0,
         {"TyxResourceContainer : warning : Nope is an unknown type name\n",
          "TyxResourceContainer : warning : Nope is an unknown type name\n"}},
        {"type name of an unknown id", [&] { return int64_t(c.GetTypeName(99) != nullptr); }, 0,
         {"TyxResourceContainer : warning : 99 is an unknown type\n",
          "TyxResourceContainer : warning : 99 is an unknown type\n"}},
        {"root type has no parent", [&] { return int64_t(c.GetParentTypeName("Base") != nullptr); }, 0,
         {"TyxResourceContainer : warning : Base has no parent type\n"}},
        {"built-in kind has no parent", [&] { return int64_t(c.GetParentTypeName("string") != nullptr); }, 0,
         {"TyxResourceContainer : warning : string has no parent type\n"}},
        {"built-in kinds are types", [&] { return c.GetTypeId("short"); }, kKindShort, {}},
    };
    for (const Case& k : cases) {
        int64_t result = 0;
        // tracesOf returns the traces, so the call's own result leaves the lambda through the
        // captured variable.
        std::vector<std::string> traces = tracesOf([&] { result = k.call(); });
        EXPECT_EQ(result, k.expected) << k.what;
        // Position -1 stays silent while position 4 warns. As -1 is also what a failed
        // GetAttributeIndex returns, passing it on gives null without a second warning.
        EXPECT_EQ(traces, k.traces) << k.what;
    }
    EXPECT_STREQ(c.GetParentTypeName("Derived"), "Base");
    // Ids and names have to be unique separately: id 2 is refused although "Again" is new, and on
    // the next line "Base" is refused although id 9 is free. Null reports the refusal.
    EXPECT_EQ(c.AddType(2, "Again", nullptr), nullptr);
    EXPECT_EQ(c.AddType(9, "Base", nullptr), nullptr);
}

namespace {

// A container of one kind holding resources of type "T" (and of "Derived",
// built by the factory of its parent "Base"), each answering with a label.
class LabelTemplate : public ResourceTemplate {
public:
    LabelTemplate(std::string type, std::string label) : type_(std::move(type)), label_(std::move(label)) {}
    const char* GetTypeName() const override { return type_.c_str(); }
    // The pointer leads into label_, so it is valid only while this template exists. LabelFactory
    // copies the text for that reason.
    const void* GetData() const override { return label_.c_str(); }

private:
    std::string type_, label_;
};

class LabelContainer : public TyxResourceContainer {
public:
    LabelContainer(std::string kind, std::string label) : kind_(std::move(kind)), label_(std::move(label)) {
        AddType(1, "Base", nullptr);
        // FindType(1) supplies the parent, so "Base" has to be added before this line.
        AddType(2, "Derived", FindType(1));
        AddType(3, "T", nullptr);
    }
    // The kind is what ties a container to the factory registry that answers with the same string.
    const char* GetKind() const override { return kind_.c_str(); }
    // The type name is not checked: "x" is found for any type, even one the container doesn't
    // know. When creating "Other" fails below, it is therefore not because this lookup came back
    // empty.
    ResourceTemplate* FindTemplate(const char* typeName, const char* name) override {
        return std::string(name) == "x" ? new LabelTemplate(typeName, label_) : nullptr;
    }
    // The number is turned into decimal text, 5 into "5", which can never equal "x"; every lookup
    // by number gives null here.
    ResourceTemplate* FindTemplate(const char* typeName, unsigned number) override {
        return FindTemplate(typeName, std::to_string(number).c_str());
    }

private:
    std::string kind_, label_;
};

class LabelFactory : public ResourceFactory {
public:
    explicit LabelFactory(std::string type, std::string prefix = "") : type_(std::move(type)), prefix_(std::move(prefix)) {}
    // The product is a new std::string handed over as void*, so whoever receives it must cast it
    // back to exactly that type. It holds a copy of the label with the prefix in front, which
    // tells the tests which factory and which container took part.
    void* Create(const ResourceSource&, ResourceTemplate* found, void*) const override {
        return new std::string(prefix_ + static_cast<const char*>(found->GetData()));
    }
    const char* GetTypeName() const override { return type_.c_str(); }

private:
    std::string type_, prefix_;
};

class LabelFactories : public ResourceFactoryRegistry {
public:
    explicit LabelFactories(std::string kind) : kind_(std::move(kind)) {
        // Only "T" and "Base" get a factory. "Derived" is left without one so that the search has
        // to go on to its parent type.
        Add(new LabelFactory("T"));
        Add(new LabelFactory("Base", "base:"));
    }
    const char* GetKind() const override { return kind_.c_str(); }

private:
    std::string kind_;
};

// Takes ownership of the created object; the cast holds because LabelFactory is the only factory
// these tests register. "(null)" keeps a failed creation apart from an empty string.
std::string created(const ResourceRegistry& registry, const char* type, const char* name) {
    std::unique_ptr<std::string> made(static_cast<std::string*>(registry.Create(type, name, nullptr)));
    return made ? *made : "(null)";
}

} // namespace

TEST(ResourceRegistry, FirstFactoryRegistryThenFirstContainerOfItsKind) {
    // Registries and containers are declared before the ResourceRegistry, so they outlive it.
    LabelFactories a("A"), b("B");
    LabelContainer b1("B", "b1"), a1("A", "a1"), a2("A", "a2");
    ResourceRegistry registry;
    registry.AddFactoryRegistry(&a);
    registry.AddFactoryRegistry(&b);
    // b1 is added before the containers of kind "A", yet "a1" is expected below: the order of the
    // factory registries decides first, and the order of containers counts only within one kind.
    registry.AddContainer(&b1);
    registry.AddContainer(&a1);
    registry.AddContainer(&a2);
    EXPECT_EQ(created(registry, "T", "x"), "a1");
    EXPECT_EQ(created(registry, "T", "y"), "(null)");
    EXPECT_EQ(registry.Create("T", 5u, nullptr), nullptr);
    EXPECT_EQ(registry.FindFactoryRegistry("B"), &b);
    EXPECT_EQ(registry.FindFactoryRegistry("C"), nullptr);

    EXPECT_TRUE(registry.RemoveContainer(&a1));
    // With a1 gone the next container of the same kind steps in, before kind "B" gets a turn.
    EXPECT_EQ(created(registry, "T", "x"), "a2");
    EXPECT_TRUE(registry.RemoveContainer(&a2));  // kind "A" dropped
    EXPECT_FALSE(registry.RemoveContainer(&a2));
    // The factory registry a is still registered, but no container of its kind is left, so the
    // search moves on to b.
    EXPECT_EQ(created(registry, "T", "x"), "b1");
    EXPECT_TRUE(registry.AddContainer(&a2));  // a new list for "A"
    // a never lost its place ahead of b, so kind "A" takes precedence again as soon as it has a
    // container.
    EXPECT_EQ(created(registry, "T", "x"), "a2");

    EXPECT_TRUE(registry.RemoveFactoryRegistry(&a));
    EXPECT_FALSE(registry.RemoveFactoryRegistry(&a));
    // a2 is still registered but has no factories of its kind any more. A resource needs both
    // halves, so b1 supplies it.
    EXPECT_EQ(created(registry, "T", "x"), "b1");
}

TEST(ResourceFactoryRegistry, AddRemoveAndTheWalkUpTheParentTypes) {
    LabelFactories factories("A");
    LabelContainer container("A", "made");
    ResourceRegistry registry;
    registry.AddFactoryRegistry(&factories);
    registry.AddContainer(&container);

    // No factory for "Derived": its parent's builds it.
    EXPECT_EQ(created(registry, "Derived", "x"), "base:made");
    // "Other" has neither a factory nor a type entry that could name a parent, so the walk ends
    // with one warning and a null result.
    std::vector<std::string> traces = tracesOf([&] { EXPECT_EQ(created(registry, "Other", "x"), "(null)"); });
    EXPECT_EQ(traces, std::vector<std::string>{"TyxResourceContainer : warning : Other is an unknown type name\n"});

    EXPECT_FALSE(factories.Add(new LabelFactory("T", "second:")));  // the first stays
    // "made" without the prefix "second:" shows that the refused factory did not replace the
    // first.
    EXPECT_EQ(created(registry, "T", "x"), "made");
    EXPECT_FALSE(factories.Add(nullptr));
    EXPECT_TRUE(factories.Remove("Base"));
    EXPECT_FALSE(factories.Remove("Base"));
    // The container still finds "x", but no type from "Derived" up to its root has a factory now.
    EXPECT_EQ(created(registry, "Derived", "x"), "(null)");
}
