/*
 * Sets up the scripted AR kit around the pages fixture, reports markers to the running client and
 * reads back the scene and the side menu. A test calls StartViewing before Recognize, since the
 * reports are handled in the engine's frames. The lookups give null for a marker, controller or
 * panel that is not there, so tests can check for absence too.
 */
#include "tests/viewing/ViewingFixture.h"

#include "apps/kelvo-service/Records.h"
#include "platform/core/Base64.h"
#include "platform/ui/Graphic.h"

namespace kelvo::test {

void ViewingFixture::SetUp() {
    PagesFixture::SetUp();
    ArKit::Install(kit);
}

void ViewingFixture::TearDown() {
    PagesFixture::TearDown();
    // The kit is installed globally, so it is withdrawn last, after the base teardown that may
    // still use it.
    ArKit::Install(nullptr);
}

void ViewingFixture::StartViewing(const std::string& camera) {
    StartClient(1, camera);
    GetEngine().RunFrames(2);
}

TargetPtr ViewingFixture::MakeTarget(const std::string& uid, const std::string& metaJson, float scale) {
    // The meta JSON travels as Base64 text; the picture list stays empty, so uid and meta are what
    // tells targets apart.
    return std::make_shared<Target>(TargetInfo{uid, EncodeBase64(metaJson), "name-" + uid, scale},
                                    std::vector<std::shared_ptr<const Picture>>{}, nullptr);
}

void ViewingFixture::Recognize(const std::string& uid, const std::string& metaJson, float scale) {
    kit->Recognize({MakeTarget(uid, metaJson, scale)});
    // The report comes in the next frame; the tracker's load completion in the one after.
    GetEngine().RunFrames(2);
}

Element* ViewingFixture::TargetObject(const std::string& uid) {
    for (const auto& root : GetEngine().ActiveScene().Roots())
        if (root->name == uid) return root.get();
    return nullptr;
}

viewing::ImageTargetController* ViewingFixture::Controller(const std::string& uid) {
    Element* target = TargetObject(uid);
    return target ? target->GetComponent<viewing::ImageTargetController>() : nullptr;
}

Element* ViewingFixture::UsersPanel(const std::string& uid) {
    Element* menu = Find("Canvas/RightMenu/Targets");
    if (!menu) return nullptr;
    for (const auto& child : menu->Children())
        if (child->name == uid) return child.get();
    return nullptr;
}

// A missing panel gives "no panel", a panel without groups an empty string, and a button without a
// caption "?". The UserText child is skipped because it is not one of the buttons.
std::string ViewingFixture::PanelOutline(const std::string& uid) {
    Element* panel = UsersPanel(uid);
    if (!panel) return "no panel";
    std::string outline;
    for (const auto& group : panel->Children()) {
        if (!outline.empty()) outline += " | ";
        outline += group->name + ":";
        for (const auto& button : group->Children()) {
            if (button->name == "UserText") continue;
            Element* name = button->Find("Name");
            auto* text = name ? name->GetComponent<Text>() : nullptr;
            outline += " " + (text ? text->text : "?");
        }
    }
    return outline;
}

std::string ViewingFixture::LogText() const {
    std::string all;
    for (const auto& line : LogLines()) all += line.message + "\n";
    return all;
}

void ViewingFixture::WriteAccount(const std::string& id, const std::string& balance) {
    // Both values go into the JSON unescaped, so they must contain no quotes or backslashes; the
    // balance is stored as a string.
    WriteAccountFile(R"({"ID":")" + id + R"(","LOGIN":"viewer@kelvo.test","UF_BALANS":")" + balance + "\"}\n");
}

}  // namespace kelvo::test
