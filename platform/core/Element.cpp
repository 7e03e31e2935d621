#include "platform/core/Element.h"

#include <algorithm>

#include "platform/core/Registry.h"
#include "platform/core/Scene.h"
#include "platform/core/World.h"

namespace kelvo {

Element::Element(std::string elementName) : name(std::move(elementName)) {}

Element::~Element() = default;

void Element::SetActive(bool active) {
    if (activeSelf == active) return;
    bool wasActive = activeInHierarchy;
    activeSelf = active;
    // Under an inactive parent both the old and the new state are false, so only activeSelf
    // changes and no component is called.
    bool isActive = active && (!parent || parent->activeInHierarchy);
    if (wasActive != isActive) PropagateActivation(isActive);
}

void Element::SetActiveQuietly(bool active) {
    activeSelf = active;
    activeInHierarchy = active && (!parent || parent->activeInHierarchy);
}

void Element::PropagateActivation(bool becameActive) {
    // Children first when deactivating, parents first when activating, as components expect
    // their parents to be ready.
    // Index loops: a component's OnEnable or OnDisable may add components or children.
    activeInHierarchy = becameActive;
    if (!becameActive) {
        // Children with activeSelf false were already inactive and are skipped. The copied pointer
        // keeps a child alive if a callback removes it from the list.
        for (std::size_t i = 0; i < children.size(); ++i)
            if (auto child = children[i]; child->activeSelf) child->PropagateActivation(false);
        for (std::size_t i = 0; i < components.size(); ++i) {
            auto c = components[i];
            c->Deactivate();
            c->StopAllRoutines();
        }
    } else {
        for (std::size_t i = 0; i < components.size(); ++i) {
            auto c = components[i];
            c->ActivateIfReady();
        }
        for (std::size_t i = 0; i < children.size(); ++i)
            if (auto child = children[i]; child->activeSelf) child->PropagateActivation(true);
    }
}

Element* Element::Child(std::size_t index) const {
    return index < children.size() ? children[index].get() : nullptr;
}

// Goes down one name at a time, taking the first child that matches and not trying later siblings
// of the same name. Empty and "." parts are skipped, so "a//b" finds the same as "a/b", and an
// empty path returns this element.
Element* Element::Find(std::string_view path) const {
    const Element* current = this;
    while (!path.empty() && current) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const Element* next = nullptr;
        for (const auto& child : current->children)
            if (child->name == part) {
                next = child.get();
                break;
            }
        current = next;
    }
    return const_cast<Element*>(current);
}

Element& Element::CreateChild(std::string childName) {
    auto child = std::make_shared<Element>(std::move(childName));
    child->parent = this;
    child->activeInHierarchy = activeInHierarchy;
    child->scene = scene;
    children.push_back(child);
    return *child;
}

World* Element::GetWorld() const { return scene ? scene->GetWorld() : nullptr; }

void Element::SetSceneRecursive(Scene* newScene) {
    scene = newScene;
    // Components made outside any scene start and update once they join one.
    if (World* world = GetWorld())
        for (auto& c : components)
            if (c->trackedBy != world) world->Track(c);
    for (auto& child : children) child->SetSceneRecursive(newScene);
}

void Element::SetParent(Element* newParent, bool worldPositionStays) {
    // Moving an element below itself would close a loop, and the walks up the parents would never
    // end.
    if (newParent == parent || newParent == this || (newParent && newParent->IsDescendantOf(*this))) return;
    Element* holder = newParent;
    if (!holder) {
        if (!scene) return;
        holder = &scene->Root();
    }
    if (holder == parent) return;
    // Taken while the old parent is still in place, because LocalToWorld follows the parent
    // pointer.
    Mat4 world = LocalToWorld();
    bool wasActive = activeInHierarchy;

    // Erasing from the old parent's list may drop the last other owner, so this pointer keeps the
    // element alive until the new parent holds it.
    auto self = shared_from_this();
    if (parent) std::erase(parent->children, self);
    parent = holder;
    holder->children.push_back(self);
    if (holder->scene != scene) SetSceneRecursive(holder->scene);

    if (worldPositionStays) {
        // Solves "parent times local equals the old world matrix" for the local part. A holder
        // without a parent has the identity transform, so no inverse is needed there.
        Mat4 local = holder->parent ? holder->LocalToWorld().Inverse() * world : world;
        localPosition = local.Translation();
        localRotation = local.Rotation();
        localScale = local.LossyScale();
    }
    bool isActive = activeSelf && holder->activeInHierarchy;
    if (wasActive != isActive) PropagateActivation(isActive);
}

int Element::SiblingIndex() const {
    if (!parent) return 0;
    const auto& siblings = parent->children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Element::SetSiblingIndex(std::size_t index) {
    if (!parent) return;
    auto& siblings = parent->children;
    auto self = shared_from_this();
    std::erase(siblings, self);
    // The index counts the siblings without this element: of three children, index 9 is cut to 2,
    // which puts it last.
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), self);
}

// Collects the elements upwards and joins their names in reverse. The parentless holder is left
// out, so a root's path is just its own name.
std::string Element::Path() const {
    std::vector<const Element*> chain;
    for (const Element* e = this; e && e->parent; e = e->parent) chain.push_back(e);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += (*it)->name;
    }
    return path;
}

bool Element::IsDescendantOf(const Element& ancestor) const {
    for (const Element* e = parent; e; e = e->parent)
        if (e == &ancestor) return true;
    return false;
}

Mat4 Element::LocalToWorld() const {
    // The scene's holder element carries no transform of its own.
    if (!parent) return Mat4::Identity();
    return parent->LocalToWorld() * LocalMatrix();
}

Vec3 Element::Position() const { return LocalToWorld().Translation(); }

void Element::SetPosition(Vec3 world) {
    localPosition = parent ? parent->LocalToWorld().Inverse().MultiplyPoint(world) : world;
}

Quat Element::Rotation() const {
    Quat q = localRotation;
    for (const Element* e = parent; e && e->parent; e = e->parent) q = e->localRotation * q;
    return q;
}

void Element::SetRotation(Quat world) {
    Quat parentWorld = parent ? parent->Rotation() : Quat{};
    localRotation = parentWorld.Inverse() * world;
}

Vec3 Element::LossyScale() const { return LocalToWorld().LossyScale(); }

ScreenRectangle Element::ScreenRect() const {
    if (!parent || !parent->parent) {
        const World* world = GetWorld();
        float w = world ? static_cast<float>(world->GetScreen().width) : 0;
        float h = world ? static_cast<float>(world->GetScreen().height) : 0;
        return {0, 0, w, h};
    }
    ScreenRectangle p = parent->ScreenRect();
    float minX = p.x + p.width * rect.anchorMin.x, maxX = p.x + p.width * rect.anchorMax.x;
    float minY = p.y + p.height * rect.anchorMin.y, maxY = p.y + p.height * rect.anchorMax.y;
    float width = (maxX - minX) + rect.sizeDelta.x;
    float height = (maxY - minY) + rect.sizeDelta.y;
    float pivotX = minX + (maxX - minX) * rect.pivot.x + rect.anchoredPosition.x;
    float pivotY = minY + (maxY - minY) * rect.pivot.y + rect.anchoredPosition.y;
    if (rect.scaled) {
        width *= localScale.x;
        height *= localScale.y;
    }
    return {pivotX - width * rect.pivot.x, pivotY - height * rect.pivot.y, width, height};
}

// Unlike ScreenRect, this leaves out localScale below the root, so SetRectSize can solve the same
// formula for sizeDelta.
float Element::RectWidth() const {
    if (!parent || !parent->parent) return ScreenRect().width;
    return parent->RectWidth() * (rect.anchorMax.x - rect.anchorMin.x) + rect.sizeDelta.x;
}

float Element::RectHeight() const {
    if (!parent || !parent->parent) return ScreenRect().height;
    return parent->RectHeight() * (rect.anchorMax.y - rect.anchorMin.y) + rect.sizeDelta.y;
}

void Element::SetRectSize(float width, float height) {
    float parentW = parent && parent->parent ? parent->RectWidth() : ScreenRect().width;
    float parentH = parent && parent->parent ? parent->RectHeight() : ScreenRect().height;
    // With a parent 1000 wide and anchors 0.25 and 0.75, asking for 600 stores 600 - 500 = 100.
    rect.sizeDelta.x = width - parentW * (rect.anchorMax.x - rect.anchorMin.x);
    rect.sizeDelta.y = height - parentH * (rect.anchorMax.y - rect.anchorMin.y);
}

void Element::AttachComponent(std::shared_ptr<Component> component) {
    component->element = this;
    if (!component->type) component->type = Registry::Find(std::type_index(typeid(*component)));
    components.push_back(component);
    if (World* world = GetWorld()) world->Track(component);
    component->ActivateIfReady();
}

Component* Element::AddComponent(std::string_view typeName) {
    const TypeInfo* info = Registry::Find(typeName);
    if (!info || !info->create) return nullptr;
    auto component = info->create();
    component->type = info;
    Component* raw = component.get();
    AttachComponent(std::move(component));
    return raw;
}

Component* Element::GetComponent(std::string_view typeName) const {
    for (const auto& c : components)
        if (c->TypeName() == typeName) return c.get();
    return nullptr;
}

void Element::Destroy() {
    if (destroyPending) return;
    destroyPending = true;
    // Without a world there is no end of frame to wait for, so the element is destroyed at once.
    if (World* world = GetWorld()) world->QueueDestroy(shared_from_this());
    else DestroyNow();
}

void Element::DestroyNow() {
    auto keepAlive = shared_from_this();
    // Both loops run over copies, because each child erases itself from this element's list as it
    // is destroyed. Children go before this element's own components.
    for (auto& child : std::vector<std::shared_ptr<Element>>(children)) child->DestroyNow();
    for (auto& c : std::vector<std::shared_ptr<Component>>(components)) c->DestroyNow();
    components.clear();
    children.clear();
    if (parent) std::erase(parent->children, keepAlive);
    parent = nullptr;
}

}  // namespace kelvo
