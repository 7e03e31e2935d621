/*
 * Hangs a scene's elements under one holder element, through which path lookups, tag searches and
 * destruction all go.
 */
#include "platform/core/Scene.h"

namespace kelvo {

Scene::Scene(std::string sceneName, int buildIndex, World* sceneWorld)
    : name(std::move(sceneName)), index(buildIndex), world(sceneWorld), root(std::make_shared<Element>()) {
    root->scene = this;
}

Scene::~Scene() { DestroyAll(); }

Element* Scene::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    return root->Find(path);
}

Element* Scene::FindWithTag(std::string_view tag) const {
    Element* found = nullptr;
    ForEachElement([&](Element& e) {
        // The walk cannot stop early, so the null test keeps the first match in tree order.
        if (!found && e.tag == tag && e.ActiveInHierarchy()) found = &e;
    });
    return found;
}

std::vector<Element*> Scene::FindAllWithTag(std::string_view tag) const {
    std::vector<Element*> found;
    ForEachElement([&](Element& e) {
        if (e.tag == tag && e.ActiveInHierarchy()) found.push_back(&e);
    });
    return found;
}

void Scene::DestroyAll() {
    // The copied list keeps each root alive and the loop valid while DestroyNow changes the
    // children.
    for (auto& r : std::vector<std::shared_ptr<Element>>(root->Children())) r->DestroyNow();
}

}  // namespace kelvo
