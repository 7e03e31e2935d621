#pragma once
// Scene elements: a name, a tag, an active flag, ordered children, components, a transform and a
// rectangle for interface layout.
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace kelvo {

class Component;
class Scene;
class World;

// Interface layout, as anchors within the parent's rectangle; see ScreenRect().
struct RectLayout {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};
    Vec2 pivot{0.5f, 0.5f};
    // Whether the element's own scale sizes its rectangle; not where the scale places the
    // rectangle elsewhere (an interface drawn in the 3D scene).
    bool scaled = true;
};

// A rectangle in screen pixels, origin at the bottom left.
struct ScreenRectangle {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

class Element : public std::enable_shared_from_this<Element> {
public:
    std::string name;
    std::string tag;
    Vec3 localPosition{};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};
    RectLayout rect;

    explicit Element(std::string elementName = {});
    ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    std::shared_ptr<Element> SharedFromThis() { return shared_from_this(); }

    // Activation.
    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool active);

    // Hierarchy.
    Element* Parent() const { return parent; }
    Scene* GetScene() const { return scene; }
    // The world of its scene; null outside any scene.
    World* GetWorld() const;
    std::size_t ChildCount() const { return children.size(); }
    Element* Child(std::size_t index) const;
    const std::vector<std::shared_ptr<Element>>& Children() const { return children; }
    // A direct child by name, or a "/"-separated path of names below this element.
    Element* Find(std::string_view path) const;
    Element& CreateChild(std::string childName);
    // Moves this element under a new parent (null: a root of its scene). With worldPositionStays
    // the world placement is kept by adjusting the local transform.
    void SetParent(Element* newParent, bool worldPositionStays = true);
    int SiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    // The "/"-separated path of names from the scene root.
    std::string Path() const;
    bool IsDescendantOf(const Element& ancestor) const;

    // Transform.
    Mat4 LocalMatrix() const { return Mat4::TRS(localPosition, localRotation, localScale); }
    Mat4 LocalToWorld() const;
    Vec3 Position() const;
    void SetPosition(Vec3 world);
    Quat Rotation() const;
    void SetRotation(Quat world);
    Vec3 LossyScale() const;
    Vec3 LocalEulerAngles() const { return localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vec3 degrees) { localRotation = Quat::Euler(degrees); }

    // Interface layout: the element's rectangle on the screen, from the anchors of its ancestors;
    // a root element covers the whole screen.
    ScreenRectangle ScreenRect() const;
    float RectWidth() const;
    float RectHeight() const;
    // Sets the rectangle's size along one axis, keeping the anchors (as a layout system would).
    void SetRectSize(float width, float height);

    // Components.
    const std::vector<std::shared_ptr<Component>>& Components() const { return components; }
    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    // Adds a component by its registered type name; null for an unknown name.
    Component* AddComponent(std::string_view typeName);
    template <class T>
    T* GetComponent() const;
    Component* GetComponent(std::string_view typeName) const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Destroys the element with its children and components at the end of the frame.
    void Destroy();
    bool IsDestroyPending() const { return destroyPending; }

private:
    friend class Scene;
    friend class Component;
    friend class World;
    friend class SceneBuilder;

    void AttachComponent(std::shared_ptr<Component> component);
    void SetSceneRecursive(Scene* newScene);
    void PropagateActivation(bool becameActive);
    // For an element that has no components or children yet.
    void SetActiveQuietly(bool active);
    void DestroyNow();
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    bool activeSelf = true;
    bool activeInHierarchy = true;  // kept up to date by SetActive and SetParent
    bool destroyPending = false;
    Element* parent = nullptr;
    Scene* scene = nullptr;
    std::vector<std::shared_ptr<Element>> children;
    std::vector<std::shared_ptr<Component>> components;
};

}  // namespace kelvo

#include "platform/core/Component.h"

namespace kelvo {

template <class T, class... Args>
T& Element::AddComponent(Args&&... args) {
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T& ref = *component;
    AttachComponent(std::move(component));
    return ref;
}

template <class T>
T* Element::GetComponent() const {
    for (const auto& c : components)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
void Element::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (!includeInactive && !activeSelf) return;
    for (const auto& c : components)
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    for (const auto& child : children) {
        child->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* Element::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> Element::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !ActiveInHierarchy()) return out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

}  // namespace kelvo
