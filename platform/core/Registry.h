/*
 * Turns typed member pointers into type-erased functions that work on a plain Component.
 * Registry::Add creates a TypeInfo, lets the caller fill it through a TypeBuilder, and hands it to
 * Insert, after which it is reached as const through Find. Field values pass through the
 * FieldCodec chosen by the member's type, and operation arguments through ParseArgument. Both
 * report bad input by their result, false or an empty optional, and leave the component as it was.
 */
#pragma once
// The component type table. Each component type registers its name, its fields and its
// operations once; scene files, templates, buttons and the automation driver reach components
// only through this table.
//
//   Registry::Add<SlidePage>("SlidePage", [](TypeBuilder<SlidePage>& t) {
//       t.Field("pages", &SlidePage::pages);
//       t.Operation("SwipeLeft", &SlidePage::SwipeLeft);
//   });
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Element.h"

namespace kelvo {

using Json = nlohmann::json;

// Turns a path from a scene or template file into an element: a "/"-separated path of names
// from the file's root (a template's own root is "" or ".").
class PathResolver {
public:
    virtual ~PathResolver() = default;
    // A null result means there is no such element; the Ref codec then refuses the value.
    virtual Element* Resolve(std::string_view path) const = 0;
};

// Reading and writing one field type as JSON. A value of the wrong JSON type is refused (the
// field keeps its value) and reported by the loader.
template <class T, class = void>
struct FieldCodec;

// Covers numbers, bool and enums. An enum travels as its integer value, so a JSON 1.0 is refused
// for an enum but accepted for a number.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
    static bool Read(const Json& j, T& out, const PathResolver&) {
        // bool counts as arithmetic too, so it must be picked out first; otherwise the number
        // check below would refuse true and false.
        if constexpr (std::is_same_v<T, bool>) {
            if (!j.is_boolean()) return false;
            out = j.get<bool>();
        } else if constexpr (std::is_enum_v<T>) {
            if (!j.is_number_integer()) return false;
            out = static_cast<T>(j.get<int>());
        } else {
            if (!j.is_number()) return false;
            // The conversion follows T, so 2.7 read into an int field becomes 2.
            out = j.get<T>();
        }
        return true;
    }
    static Json Write(const T& v) {
        if constexpr (std::is_enum_v<T>) return static_cast<int>(v);
        else return v;
    }
};

template <>
struct FieldCodec<std::string> {
    static bool Read(const Json& j, std::string& out, const PathResolver&) {
        if (!j.is_string()) return false;
        out = j.get<std::string>();
        return true;
    }
    static Json Write(const std::string& v) { return v; }
};

// Shared reader for types made of N floats. The array must have exactly N entries.
template <class V, int N>
struct FloatTupleCodec {
    static bool Read(const Json& j, V& out, const PathResolver&) {
        if (!j.is_array() || j.size() != N) return false;
        // Values are collected here first, so a bad entry late in the array, as in [1, 2, "x"],
        // leaves out untouched.
        float values[N];
        for (int i = 0; i < N; ++i) {
            if (!j[static_cast<std::size_t>(i)].is_number()) return false;
            values[i] = j[static_cast<std::size_t>(i)].get<float>();
        }
        if constexpr (N == 2) out = V{values[0], values[1]};
        else if constexpr (N == 3) out = V{values[0], values[1], values[2]};
        else out = V{values[0], values[1], values[2], values[3]};
        return true;
    }
};
template <>
struct FieldCodec<Vec2> : FloatTupleCodec<Vec2, 2> {
    static Json Write(const Vec2& v) { return Json::array({v.x, v.y}); }
};
template <>
struct FieldCodec<Vec3> : FloatTupleCodec<Vec3, 3> {
    static Json Write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct FieldCodec<Vec4> : FloatTupleCodec<Vec4, 4> {
    static Json Write(const Vec4& v) { return Json::array({v.x, v.y, v.z, v.w}); }
};
template <>
struct FieldCodec<Color> {
    static bool Read(const Json& j, Color& out, const PathResolver& r) {
        // Three numbers mean an opaque colour: [1, 0, 0] reads as (1, 0, 0, 1). Write gives four,
        // which take the path below.
        if (j.is_array() && j.size() == 3) {
            Vec3 v;
            if (!FieldCodec<Vec3>::Read(j, v, r)) return false;
            out = {v.x, v.y, v.z, 1};
            return true;
        }
        Vec4 v;
        if (!FieldCodec<Vec4>::Read(j, v, r)) return false;
        out = {v.x, v.y, v.z, v.w};
        return true;
    }
    static Json Write(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }
};

// A reference field holds the path of its target; a component reference takes the first
// component of its type on that element.
template <class T>
struct FieldCodec<Ref<T>> {
    static bool Read(const Json& j, Ref<T>& out, const PathResolver& r) {
        // Null is the way to say "no target" and counts as success, unlike a path that leads
        // nowhere, which is refused and keeps the old reference.
        if (j.is_null()) {
            out.Reset();
            return true;
        }
        if (!j.is_string()) return false;
        Element* e = r.Resolve(j.get<std::string>());
        if (!e) return false;
        if constexpr (std::is_same_v<T, Element>) {
            out = Ref<Element>(e);
        } else {
            // The path names only the element; the component type comes from the field itself. An
            // element without such a component is refused.
            T* c = e->GetComponent<T>();
            if (!c) return false;
            out = Ref<T>(c);
        }
        return true;
    }
    static Json Write(const Ref<T>& ref) {
        // A reference whose target has been destroyed tests false here and is written as null,
        // which Read accepts.
        if (!ref) return nullptr;
        if constexpr (std::is_same_v<T, Element>) return ref->Path();
        else return ref->GetElement().Path();
    }
};

// Elements go through their own codec, so vectors of references or of other vectors work as well.
template <class T>
struct FieldCodec<std::vector<T>> {
    static bool Read(const Json& j, std::vector<T>& out, const PathResolver& r) {
        if (!j.is_array()) return false;
        // Filled on the side and moved in at the end: one refused element refuses the whole array
        // and out keeps its old contents. An empty array gives an empty vector.
        std::vector<T> values(j.size());
        for (std::size_t i = 0; i < j.size(); ++i)
            if (!FieldCodec<T>::Read(j[i], values[i], r)) return false;
        out = std::move(values);
        return true;
    }
    static Json Write(const std::vector<T>& v) {
        Json a = Json::array();
        for (const auto& item : v) a.push_back(FieldCodec<T>::Write(item));
        return a;
    }
};

struct FieldInfo {
    std::string name;
    bool isReference = false;  // resolved after every element and component exists
    // The component must really be of the registered type, since the functions made by TypeBuilder
    // cast to it without a check. False means the value was refused.
    std::function<bool(Component&, const Json&, const PathResolver&)> read;
    std::function<Json(const Component&)> write;
};

struct OperationInfo {
    std::string name;
    // Runs the operation with its argument as text ("" when it takes none); false when the
    // argument does not parse.
    std::function<bool(Component&, std::string_view argument)> run;
};

class TypeInfo {
public:
    std::string name;
    // std::type_index has no default constructor, so it needs a starting value; Add replaces it
    // with the real type.
    std::type_index type = typeid(void);
    // Stays empty for a type without a default constructor, so test it before calling; calling an
    // empty std::function throws.
    std::function<std::shared_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* FindField(std::string_view fieldName) const;
    const OperationInfo* FindOperation(std::string_view operationName) const;
};

namespace detail {
// Tells whether a field holds references, directly or in a vector. Field copies the answer into
// isReference, which marks the fields that have to wait for their targets.
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsRef<std::vector<Ref<T>>> : std::true_type {};

// Converts the text of an operation's argument. A string is taken as it is, a bool accepts only
// the four spellings below, and other types go through std::from_chars.
template <class A>
std::optional<A> ParseArgument(std::string_view text) {
    if constexpr (std::is_same_v<A, std::string>) {
        return std::string(text);
    } else if constexpr (std::is_same_v<A, bool>) {
        if (text == "true" || text == "1") return true;
        if (text == "false" || text == "0") return false;
        return std::nullopt;
    } else {
        A value{};
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be used up: "12" gives 12, while "12px", " 12" and an empty text are
        // refused, as is a number out of range for A.
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    // Keeps only a reference, so the TypeInfo must outlive the builder; Add guarantees this by
    // using the builder before it moves the info on.
    explicit TypeBuilder(TypeInfo& typeInfo) : info(typeInfo) {}

    // `Owner` is T or one of its bases, so inherited fields register on the derived type.
    template <class F, class Owner>
    TypeBuilder& Field(std::string name, F Owner::*member) {
        static_assert(std::is_base_of_v<Owner, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.isReference = detail::IsRef<F>::value;
        // Only the member pointer is captured; the component is passed at each call, so one
        // FieldInfo serves every instance of T.
        f.read = [member](Component& c, const Json& j, const PathResolver& r) {
            return FieldCodec<F>::Read(j, static_cast<T&>(c).*member, r);
        };
        f.write = [member](const Component& c) { return FieldCodec<F>::Write(static_cast<const T&>(c).*member); };
        info.fields.push_back(std::move(f));
        return *this;
    }

    // A field reached through a getter and a setter (for values with side effects).
    template <class F>
    TypeBuilder& Property(std::string name, F (T::*getter)() const, void (T::*setter)(F)) {
        FieldInfo f;
        f.name = std::move(name);
        f.read = [getter, setter](Component& c, const Json& j, const PathResolver& r) {
            // Starts from the current value and works on a copy. The setter runs only after a
            // successful read, so refused input causes no side effects.
            F value = (static_cast<T&>(c).*getter)();
            if (!FieldCodec<std::decay_t<F>>::Read(j, value, r)) return false;
            (static_cast<T&>(c).*setter)(value);
            return true;
        };
        f.write = [getter](const Component& c) { return FieldCodec<std::decay_t<F>>::Write((static_cast<const T&>(c).*getter)()); };
        info.fields.push_back(std::move(f));
        return *this;
    }

    // For methods without a parameter: argument text is ignored and the run counts as successful.
    template <class Owner>
    TypeBuilder& Operation(std::string name, void (Owner::*method)()) {
        static_assert(std::is_base_of_v<Owner, T>);
        info.operations.push_back({std::move(name), [method](Component& c, std::string_view) {
                                        (static_cast<T&>(c).*method)();
                                        return true;
                                    }});
        return *this;
    }

    // Chosen when the method takes one parameter. Decaying A lets a method that takes const
    // std::string& parse its argument as a std::string.
    template <class A, class Owner>
    TypeBuilder& Operation(std::string name, void (Owner::*method)(A)) {
        static_assert(std::is_base_of_v<Owner, T>);
        using Arg = std::decay_t<A>;
        info.operations.push_back({std::move(name), [method](Component& c, std::string_view text) {
                                        auto value = detail::ParseArgument<Arg>(text);
                                        // This asks whether parsing worked, not what the value is:
                                        // for a bool argument "false" gives an optional that holds
                                        // false, and the method still runs.
                                        if (!value) return false;
                                        (static_cast<T&>(c).*method)(*value);
                                        return true;
                                    }});
        return *this;
    }

private:
    TypeInfo& info;
};

// Entry point to the table, with static members only. Find returns null for a name or type that
// was not registered.
class Registry {
public:
    // Without a describe function the type is registered with no fields or operations, and can
    // still be found and created.
    template <class T>
    static void Add(std::string name, const std::function<void(TypeBuilder<T>&)>& describe = {}) {
        auto info = std::make_unique<TypeInfo>();
        info->name = std::move(name);
        info->type = typeid(T);
        // The compile-time test lets types without a default constructor register too, as
        // make_shared<T>() would not compile for them.
        if constexpr (std::is_default_constructible_v<T>) info->create = [] { return std::make_shared<T>(); };
        TypeBuilder<T> builder(*info);
        if (describe) describe(builder);
        // Handed over last, so a lookup from another thread sees only a finished TypeInfo. If the
        // name or type is already present, Insert drops this one.
        Insert(std::move(info));
    }

    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);

private:
    static void Insert(std::unique_ptr<TypeInfo> info);
};

}  // namespace kelvo
