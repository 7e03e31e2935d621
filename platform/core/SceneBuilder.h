#pragma once
// Builds elements and their components from scene and template files (JSON):
//
//   { "name": "Canvas", "tag": "MainCanvas", "active": true,
//     "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//     "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "position": [0, 0],
//               "size": [0, 0], "pivot": [0.5, 0.5] },
//     "components": [ { "type": "Text", "enabled": true, "text": "Вход" } ],
//     "children": [ ... ] }
//
// A scene file is { "name": "...", "elements": [ ... ] }; a template file is one element.
// An element may be a template placed in the file: { "name": "Profile", "template": "ProfilePage" }
// builds the template there under that name (and with the tag, active flag, transform and rect
// the placing element gives).
// Fields that refer to elements or components hold paths. In a scene file they start at the
// scene's root; in a template at the template's own root ("" or "." is the root itself), and a
// path starting with "/" starts at the root of the scene the template is built into.
// Paths are resolved once every element and component of the file exists; components awake
// only when the whole file is wired.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Registry.h"

namespace kelvo {

class SceneBuilder {
public:
    // Finds a template's JSON by name; null when there is none.
    using TemplateSource = std::function<const Json*(std::string_view name)>;

    SceneBuilder(Element& root, TemplateSource templateSource);

    // Builds a scene file's "elements" list under the scene's root. Problems with single
    // components or fields are logged as warnings naming the element path and do not stop the
    // build; a malformed element structure does (false, with Error() set, nothing kept).
    bool BuildScene(const Json& elements);
    // Builds one template element under `parent`; null on a malformed structure.
    Element* BuildTemplate(const Json& element, Element& parent);
    const std::string& Error() const { return error; }

private:
    struct Pending {
        Component* component;
        const Json* description;
        Element* templateRoot;  // null: paths start at the scene root
    };
    Element* BuildElement(const Json& j, Element& parent, Element* templateRoot, int depth);
    void Wire();
    void ApplyFields(bool references);
    void Discard(Element& parent, std::size_t keep);

    Element& sceneRoot;
    TemplateSource templates;
    std::vector<Pending> pending;
    std::string error;
};

}  // namespace kelvo
