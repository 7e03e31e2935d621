#include "platform/core/SceneBuilder.h"

#include "platform/core/Log.h"

namespace kelvo {
namespace {

class SubtreeResolver : public PathResolver {
public:
    explicit SubtreeResolver(Element& root) : root_(root) {}
    Element* Resolve(std::string_view path) const override {
        if (path.empty() || path == ".") return &root_;
        return root_.Find(path);
    }

private:
    Element& root_;
};

template <class V>
void ReadIf(const Json& j, const char* key, V& out) {
    static const SubtreeResolver* none = nullptr;
    auto it = j.find(key);
    if (it == j.end()) return;
    V value;
    if (FieldCodec<V>::Read(*it, value, *none)) out = value;
}

}  // namespace

Element* SceneBuilder::BuildElement(const Json& j, Element& parent, std::vector<Pending>& pending, std::string& error) {
    if (!j.is_object()) {
        error = "an element is not a JSON object under \"" + parent.Path() + "\"";
        return nullptr;
    }
    auto nameIt = j.find("name");
    if (nameIt == j.end() || !nameIt->is_string()) {
        error = "an element without a name under \"" + parent.Path() + "\"";
        return nullptr;
    }
    Element& e = parent.CreateChild(nameIt->get<std::string>());
    ReadIf(j, "tag", e.tag);
    bool active = true;
    ReadIf(j, "active", active);
    e.SetActiveQuietly(active);
    ReadIf(j, "position", e.localPosition);
    Vec3 euler;
    auto rot = j.find("rotation");
    if (rot != j.end()) {
        ReadIf(j, "rotation", euler);
        e.localRotation = Quat::Euler(euler);
    }
    ReadIf(j, "scale", e.localScale);
    if (auto r = j.find("rect"); r != j.end() && r->is_object()) {
        ReadIf(*r, "anchorMin", e.rect.anchorMin);
        ReadIf(*r, "anchorMax", e.rect.anchorMax);
        ReadIf(*r, "position", e.rect.anchoredPosition);
        ReadIf(*r, "size", e.rect.sizeDelta);
        ReadIf(*r, "pivot", e.rect.pivot);
    }

    if (auto comps = j.find("components"); comps != j.end()) {
        if (!comps->is_array()) {
            error = "\"components\" is not a list at \"" + e.Path() + "\"";
            return nullptr;
        }
        for (const auto& cj : *comps) {
            const TypeInfo* info = nullptr;
            if (cj.is_object() && cj.contains("type") && cj["type"].is_string())
                info = Registry::Find(cj["type"].get<std::string>());
            if (!info || !info->create) {
                Log::Warning("Unknown component " + (cj.is_object() && cj.contains("type") ? cj["type"].dump() : cj.dump()) +
                             " at \"" + e.Path() + "\"");
                continue;
            }
            auto component = info->create();
            component->type_ = info;
            component->holdActivation_ = true;
            if (auto en = cj.find("enabled"); en != cj.end() && en->is_boolean()) component->enabled_ = en->get<bool>();
            Component* raw = component.get();
            e.AttachComponent(std::move(component));
            pending.push_back({raw, &cj});
        }
    }
    if (auto children = j.find("children"); children != j.end()) {
        if (!children->is_array()) {
            error = "\"children\" is not a list at \"" + e.Path() + "\"";
            return nullptr;
        }
        for (const auto& cj : *children)
            if (!BuildElement(cj, e, pending, error)) return nullptr;
    }
    return &e;
}

void SceneBuilder::ApplyFields(const std::vector<Pending>& pending, const PathResolver& resolver, bool references) {
    for (const auto& p : pending) {
        const TypeInfo& info = *p.component->Type();
        for (const auto& [key, value] : p.description->items()) {
            if (key == "type" || key == "enabled") continue;
            const FieldInfo* field = info.FindField(key);
            if (!field) {
                if (!references)
                    Log::Warning("Unknown field \"" + key + "\" of " + info.name + " at \"" +
                                 p.component->GetElement().Path() + "\"");
                continue;
            }
            if (field->isReference != references) continue;
            if (!field->read(*p.component, value, resolver))
                Log::Warning("Field \"" + key + "\" of " + info.name + " at \"" + p.component->GetElement().Path() +
                             "\" cannot take " + value.dump());
        }
    }
}

bool SceneBuilder::BuildScene(const Json& elements, Element& sceneRoot, std::string& error) {
    if (!elements.is_array()) {
        error = "\"elements\" is not a list";
        return false;
    }
    std::vector<Pending> pending;
    std::size_t before = sceneRoot.ChildCount();
    for (const auto& j : elements)
        if (!BuildElement(j, sceneRoot, pending, error)) {
            Discard(sceneRoot, before);
            return false;
        }
    Wire(pending, SubtreeResolver(sceneRoot));
    return true;
}

Element* SceneBuilder::BuildTemplate(const Json& element, Element& parent, std::string& error) {
    std::vector<Pending> pending;
    std::size_t before = parent.ChildCount();
    Element* root = BuildElement(element, parent, pending, error);
    if (!root) {
        Discard(parent, before);
        return nullptr;
    }
    Wire(pending, SubtreeResolver(*root));
    return root;
}

void SceneBuilder::Discard(Element& parent, std::size_t keep) {
    while (parent.ChildCount() > keep) parent.Child(parent.ChildCount() - 1)->DestroyNow();
}

void SceneBuilder::Wire(const std::vector<Pending>& pending, const PathResolver& resolver) {
    ApplyFields(pending, resolver, false);
    ApplyFields(pending, resolver, true);
    for (const auto& p : pending) {
        p.component->holdActivation_ = false;
        p.component->ActivateIfReady();
    }
}

}  // namespace kelvo
