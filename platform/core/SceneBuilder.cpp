/*
 * Turns JSON into live elements in two stages. BuildElement recursively creates the tree and
 * queues each component in pending, then Wire fills the queued components' fields and only
 * afterwards lets them activate. A structural error sets error and returns null up through the
 * recursion to BuildScene or BuildTemplate, which discards what was added. The queue holds plain
 * pointers to components and to their JSON, so both must stay alive until Wire has finished with
 * them.
 */
#include "platform/core/SceneBuilder.h"

#include "platform/core/Log.h"

namespace kelvo {
namespace {

// The leading slash is tested first, so a component inside a template can still reach the scene:
// "/Canvas/Menu" looks up "Canvas/Menu" from the scene root. Outside a template an empty path
// gives null.
class FileResolver : public PathResolver {
public:
    FileResolver(Element& scene, Element* root) : sceneRoot(scene), templateRoot(root) {}
    Element* Resolve(std::string_view path) const override {
        if (!path.empty() && path.front() == '/') return sceneRoot.Find(path.substr(1));
        if (!templateRoot) return path.empty() ? nullptr : sceneRoot.Find(path);
        if (path.empty() || path == ".") return templateRoot;
        return templateRoot->Find(path);
    }

private:
    Element& sceneRoot;
    Element* templateRoot;
};

// Templates placing templates are bounded, so a template that places itself ends.
constexpr int maxTemplateDepth = 16;

// An element's own settings hold values, never paths.
class NoPaths : public PathResolver {
public:
    Element* Resolve(std::string_view) const override { return nullptr; }
};

// Reads into a temporary, so an absent key or a value the codec refuses leaves out as it was.
// Callers rely on this to keep defaults and, for a placed template, the template's own settings.
template <class V>
void ReadIf(const Json& j, const char* key, V& out) {
    static const NoPaths none;
    auto it = j.find(key);
    if (it == j.end()) return;
    V value;
    if (FieldCodec<V>::Read(*it, value, none)) out = value;
}

}  // namespace

SceneBuilder::SceneBuilder(Element& root, TemplateSource templateSource)
    : sceneRoot(root), templates(std::move(templateSource)) {}

// On failure, elements already created stay attached; the public callers remove them.
Element* SceneBuilder::BuildElement(const Json& j, Element& parent, Element* templateRoot, int depth) {
    if (!j.is_object()) {
        error = "an element is not a JSON object under \"" + parent.Path() + "\"";
        return nullptr;
    }
    auto nameIt = j.find("name");
    if (nameIt == j.end() || !nameIt->is_string()) {
        error = "an element without a name under \"" + parent.Path() + "\"";
        return nullptr;
    }
    if (auto t = j.find("template"); t != j.end()) {
        const Json* placed = t->is_string() && templates ? templates(t->get<std::string>()) : nullptr;
        // Depth grows by one per nested placement and not per child, so 16 nested placements pass
        // and the 17th, tested at depth 16, fails the build.
        if (!placed || depth >= maxTemplateDepth) {
            error = "no template " + t->dump() + " for \"" + parent.Path() + "/" + nameIt->get<std::string>() + "\"";
            return nullptr;
        }
        // Marks where this template's entries begin. Templates nested inside it have filled in
        // their own roots by the time the loop below runs, so it changes only entries still null.
        std::size_t before = pending.size();
        Element* root = BuildElement(*placed, parent, nullptr, depth + 1);
        if (!root) return nullptr;
        // The template's own paths start at its root, whatever the placing file calls it.
        for (std::size_t i = before; i < pending.size(); ++i)
            if (!pending[i].templateRoot) pending[i].templateRoot = root;
        root->name = nameIt->get<std::string>();
        ReadIf(j, "tag", root->tag);
        // Without a boolean "active" the flag from the template's own file stays.
        if (auto a = j.find("active"); a != j.end() && a->is_boolean()) root->SetActiveQuietly(a->get<bool>());
        ReadIf(j, "position", root->localPosition);
        ReadIf(j, "scale", root->localScale);
        if (auto r = j.find("rect"); r != j.end() && r->is_object()) {
            ReadIf(*r, "anchorMin", root->rect.anchorMin);
            ReadIf(*r, "anchorMax", root->rect.anchorMax);
            ReadIf(*r, "position", root->rect.anchoredPosition);
            ReadIf(*r, "size", root->rect.sizeDelta);
            ReadIf(*r, "pivot", root->rect.pivot);
        }
        return root;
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
            component->type = info;
            // Set before attaching, so that the component does not awake with its fields unread;
            // Wire clears it.
            component->holdActivation = true;
            if (auto en = cj.find("enabled"); en != cj.end() && en->is_boolean()) component->enabled = en->get<bool>();
            Component* raw = component.get();
            e.AttachComponent(std::move(component));
            pending.push_back({raw, &cj, templateRoot});
        }
    }
    if (auto children = j.find("children"); children != j.end()) {
        if (!children->is_array()) {
            error = "\"children\" is not a list at \"" + e.Path() + "\"";
            return nullptr;
        }
        for (const auto& cj : *children)
            if (!BuildElement(cj, e, templateRoot, depth)) return nullptr;
    }
    return &e;
}

// Runs once for plain values and once for references. Unknown keys are reported in the first run
// only, so each gives one warning.
void SceneBuilder::ApplyFields(bool references) {
    for (const auto& p : pending) {
        const TypeInfo& info = *p.component->Type();
        FileResolver resolver(sceneRoot, p.templateRoot);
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

bool SceneBuilder::BuildScene(const Json& elements) {
    if (!elements.is_array()) {
        error = "\"elements\" is not a list";
        return false;
    }
    // With one child already present and a third entry that fails, before is 1, and Discard
    // removes the two finished elements and any part of the third.
    std::size_t before = sceneRoot.ChildCount();
    for (const auto& j : elements)
        if (!BuildElement(j, sceneRoot, nullptr, 0)) {
            Discard(sceneRoot, before);
            return false;
        }
    Wire();
    return true;
}

Element* SceneBuilder::BuildTemplate(const Json& element, Element& parent) {
    std::size_t before = parent.ChildCount();
    std::size_t firstPending = pending.size();
    Element* root = BuildElement(element, parent, nullptr, 0);
    if (!root) {
        Discard(parent, before);
        return nullptr;
    }
    // The root is known only once BuildElement returns, so entries are given it here, before Wire
    // resolves their paths.
    for (std::size_t i = firstPending; i < pending.size(); ++i)
        if (!pending[i].templateRoot) pending[i].templateRoot = root;
    Wire();
    return root;
}

void SceneBuilder::Discard(Element& parent, std::size_t keep) {
    // Cleared first, because the entries point to components destroyed below.
    pending.clear();
    while (parent.ChildCount() > keep) parent.Child(parent.ChildCount() - 1)->DestroyNow();
}

void SceneBuilder::Wire() {
    ApplyFields(false);
    ApplyFields(true);
    // The queue is emptied before activation, so component code that builds through this same
    // builder adds to a fresh list and leaves the loop below alone.
    auto wired = std::move(pending);
    pending.clear();
    // Components activate in build order, an element's own before its children's.
    for (const auto& p : wired) {
        p.component->holdActivation = false;
        p.component->ActivateIfReady();
    }
}

}  // namespace kelvo
