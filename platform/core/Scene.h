#pragma once
// A scene: the root elements of one loaded scene file (or the persistent scene whose elements
// survive scene loads). Lookups by path, by tag and by component type cover the scene.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Element.h"
#include "platform/core/World.h"

namespace kelvo {

class Scene {
public:
    // A scene of an engine runs in its world; one without (tests) has nothing started or updated.
    explicit Scene(std::string sceneName, int buildIndex = -1, World* sceneWorld = nullptr);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name; }
    int BuildIndex() const { return index; }
    World* GetWorld() const { return world; }

    // Roots are the children of an unnamed holder element, which never appears in paths.
    Element& Root() { return *root; }
    const std::vector<std::shared_ptr<Element>>& Roots() const { return root->Children(); }
    Element& CreateRoot(std::string rootName) { return root->CreateChild(std::move(rootName)); }

    // "Canvas/Menu/Login": a path of names from a root.
    Element* Find(std::string_view path) const;
    // Active elements only, in tree order.
    Element* FindWithTag(std::string_view tag) const;
    std::vector<Element*> FindAllWithTag(std::string_view tag) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        return root->GetComponentsInChildren<T>(includeInactive);
    }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        return root->GetComponentInChildren<T>(includeInactive);
    }

    // Every element in tree order (depth first), the holder excluded.
    template <class F>
    void ForEachElement(F&& visit) const {
        for (const auto& r : Roots()) Visit(*r, visit);
    }

    void DestroyAll();

private:
    template <class F>
    static void Visit(Element& e, F& visit) {
        visit(e);
        for (std::size_t i = 0; i < e.ChildCount(); ++i) Visit(*e.Child(i), visit);
    }

    std::string name;
    int index;
    World* world;
    std::shared_ptr<Element> root;
};

}  // namespace kelvo
