// The objects made for a recognised marker's shown entries: author groups and content buttons
// in its users panel, and the player or model placeholder of the primary entry.
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "shell/RightMenuSlider.h"
#include "viewing/CloudRecognizeBehaviourNew.h"
#include "viewing/PlayerControls.h"
#include "viewing/PlayerLayout.h"
#include "viewing/VideoCache.h"

namespace kelvo::viewing {

namespace {
// Does nothing on a null element or one without a Text component, so callers can pass the result
// of Find unchecked.
void SetText(Element* element, const std::string& value) {
    if (!element) return;
    if (auto* text = element->GetComponent<Text>()) text->text = value;
}
}  // namespace

// On failure walk.group stays as it was, so buttons made afterwards still go into the group before
// it.
Element* CloudRecognizeBehaviourNew::MakeAuthorGroup(Walk& walk, const account::MetaJson& entry) {
    if (!walk.usersPanel) return nullptr;
    Element* group = Engine::Current()->Instantiate("DopMetkiUser", walk.usersPanel);
    if (!group) return nullptr;
    // A user id of "17" names the group "user_17"; an entry without one gives "user_0".
    group->name = "user_" + (entry.user_id.empty() ? std::string("0") : entry.user_id);
    group->localScale = {1, 1, 1};
    walk.group = group;
    return group;
}

// Needs walk.group to be set, normally by MakeAuthorGroup just before, and returns null without
// it. The new button also joins the right menu slider's targets when there is a slider.
Element* CloudRecognizeBehaviourNew::MakeContentButton(Walk& walk, const std::string& buttonName, const std::string& caption) {
    if (!walk.group) return nullptr;
    Element* button = Engine::Current()->Instantiate("ButtonVideoUser", walk.group);
    if (!button) return nullptr;
    button->name = buttonName;
    button->localScale = {1, 1, 1};
    SetText(button->Find("Name"), caption);
    if (rightMenu)
        if (auto* slider = rightMenu->GetComponent<RightMenuSlider>()) slider->goTargets.emplace_back(button);
    return button;
}

// Has to run before SpawnFurther for the same marker: it leaves the primary name, the group, the
// author id and, for a video, the player that the further entries build on.
void CloudRecognizeBehaviourNew::SpawnPrimary(SpawnContext& context, Walk& walk, const account::MetaJson& entry) {
    context.videoName = std::string(LastSegment(entry.url));
    walk.primaryName = SplitName(context.videoName);

    Element* group = MakeAuthorGroup(walk, entry);
    Element* button = MakeContentButton(walk, walk.primaryName.base, context.videoName);
    if (group) {
        Element* authorText = group->Find("UserText/Text");
        Ref<Text> text(authorText ? authorText->GetComponent<Text>() : nullptr);
        if (entry.user_id.empty()) SetText(authorText, "no name");
        else StartRoutine(POST(entry.user_id, text));
    }
    walk.authorId = entry.user_id;

    Engine& engine = *Engine::Current();
    // A model package ends here: context.quad is not set and the button made above gets no player
    // data.
    if (walk.primaryName.extension == "zip") {
        engine.Instantiate("OneTime", walk.targetObject);
        if (context.targetController) context.targetController->obj = "zip";
        // The entry gives no depth, so scaleX serves for z as well: scales 2 and 3 become {2, 3,
        // 2}.
        StartRoutine(Load(walk.primaryName.base + "." + walk.primaryName.extension, Ref<Element>(walk.targetObject),
                          {entry.positionX, entry.positionY, 0}, {entry.scaleX, entry.scaleY, entry.scaleX}, {-90, 0, 0}));
        return;
    }
    Element* player = engine.Instantiate(PlayerTemplateFor(entry.scaleX, entry.scaleY), walk.targetObject);
    context.quad = Ref<Element>(player);
    if (button) FillDataTargetInput(*button, entry, player, context.videoName);
}

void CloudRecognizeBehaviourNew::SpawnFurther(SpawnContext& context, Walk& walk, const account::MetaJson& entry) {
    const std::string fileName = std::string(LastSegment(entry.url));
    // Only the preceding entry's author is compared, so authors in the order A, A, B, A get three
    // groups, the last being a second one for A.
    if (entry.user_id != walk.authorId || !walk.group) {
        if (Element* group = MakeAuthorGroup(walk, entry)) {
            Element* authorText = group->Find("UserText/Text");
            StartRoutine(POST(entry.user_id, Ref<Text>(authorText ? authorText->GetComponent<Text>() : nullptr)));
        }
    }
    // The button is named after the primary entry; only its caption carries this entry's own file
    // name.
    Element* button = MakeContentButton(walk, walk.primaryName.base, fileName);
    if (button)
        if (Element* picture = button->Find("BGImage/Video"))
            if (auto* image = picture->GetComponent<RawImage>()) image->texture = nullptr;
    walk.authorId = entry.user_id;
    // Further entries have no player of their own: their buttons are handed the primary's player.
    // A zip primary made none, hence the check.
    if (button && walk.primaryName.extension != "zip") FillDataTargetInput(*button, entry, context.quad.Get(), fileName);
}

}  // namespace kelvo::viewing
