#include "platform/core/Scene.h"

namespace kelvo {

Scene::Scene(std::string sceneName, int index, World* world)
    : name_(std::move(sceneName)), index_(index), world_(world), root_(std::make_shared<Element>()) {
    root_->scene_ = this;
}

Scene::~Scene() { DestroyAll(); }

Element* Scene::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    return root_->Find(path);
}

Element* Scene::FindWithTag(std::string_view tag) const {
    Element* found = nullptr;
    ForEachElement([&](Element& e) {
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
    for (auto& r : std::vector<std::shared_ptr<Element>>(root_->Children())) r->DestroyNow();
}

}  // namespace kelvo
