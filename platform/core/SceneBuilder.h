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
// Fields that refer to elements or components hold paths, resolved once every element and
// component of the file exists; in a template they are relative to the template's root.
// Components awake only when the whole file is wired.
#include <string>
#include <vector>

#include "platform/core/Registry.h"

namespace kelvo {

class SceneBuilder {
public:
    // Builds a scene file's "elements" list under the scene's root. Problems with single
    // components or fields are logged as warnings naming the element path and do not stop the
    // build; a malformed element structure does (false, with `error` set, nothing kept).
    static bool BuildScene(const Json& elements, Element& sceneRoot, std::string& error);
    // Builds one template element under `parent`; null on a malformed structure.
    static Element* BuildTemplate(const Json& element, Element& parent, std::string& error);

private:
    struct Pending {
        Component* component;
        const Json* description;
    };
    static Element* BuildElement(const Json& j, Element& parent, std::vector<Pending>& pending, std::string& error);
    static void Wire(const std::vector<Pending>& pending, const PathResolver& resolver);
    static void Discard(Element& parent, std::size_t keep);
    static void ApplyFields(const std::vector<Pending>& pending, const PathResolver& resolver, bool references);
};

}  // namespace kelvo
