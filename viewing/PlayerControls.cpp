#include "viewing/PlayerControls.h"

#include "platform/core/Log.h"
#include "platform/core/Registry.h"

namespace kelvo::viewing {

namespace {
// The one element a "quad" reference of a filled button names, whatever the path says.
class OneElement : public PathResolver {
public:
    explicit OneElement(Element* element) : element(element) {}
    Element* Resolve(std::string_view) const override { return element; }

private:
    Element* element;
};

void SetField(Component& component, std::string_view field, const Json& value, const PathResolver& resolver) {
    const FieldInfo* info = component.Type() ? component.Type()->FindField(field) : nullptr;
    if (!info || !info->read(component, value, resolver))
        Log::Warning(std::string(component.TypeName()) + "." + std::string(field) + " cannot be set");
}
}  // namespace

PlayPause2* PlayerControlsOf(const Element& player) {
    const Element* video = player.Find("Canvas/Video");
    return video ? video->GetComponent<PlayPause2>() : nullptr;
}

void PauseEveryPlayer(const Scene& scene) {
    for (PlayPause2* controls : scene.FindObjectsOfType<PlayPause2>(true)) controls->Pause();
}

void FillDataTargetInput(Element& button, const account::MetaJson& entry, Element* player, const std::string& fileName) {
    Component* input = button.GetComponent("DataTargetInput");
    if (!input) return;
    const OneElement resolver(player);
    SetField(*input, "quad", player ? Json("quad") : Json(nullptr), resolver);
    SetField(*input, "scaleX", entry.scaleX, resolver);
    SetField(*input, "scaleY", entry.scaleY, resolver);
    SetField(*input, "positionX", entry.positionX, resolver);
    SetField(*input, "positionY", entry.positionY, resolver);
    SetField(*input, "url", entry.url, resolver);
    SetField(*input, "nameTh", fileName, resolver);
    SetField(*input, "transparent", entry.transparent, resolver);
    SetField(*input, "buttonLink", entry.buttonLink, resolver);
    SetField(*input, "buttonText", entry.buttonText, resolver);
}

}  // namespace kelvo::viewing
