#pragma once
// The viewing scene (scene 1) headless with the scripted AR kit installed, the reference service
// on a loopback port behind it. Markers are reported with meta entries given as JSON.
//
//   TEST_F(ViewingFixture, Something) {
//       StartViewing();
//       Recognize("uid-1", R"({"t":[{"user_id":"7","url":"http://m/a.mp4","scaleX":1,"scaleY":0.5625}]})");
//       EXPECT_EQ(ButtonCaptions("uid-1"), ...);
//   }
#include <memory>
#include <string>
#include <vector>

#include "platform/ar/ScriptedKit.h"
#include "tests/pages/PagesFixture.h"
#include "viewing/ImageTargetController.h"

namespace kelvo::test {

class ViewingFixture : public PagesFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the client in scene 1 and lets it run its first frames.
    void StartViewing(const std::string& camera = "");
    // The recognizer reports one target with this meta JSON (Base64-encoded here); the frames
    // until its load completion has run follow.
    void Recognize(const std::string& uid, const std::string& metaJson, float scale = 1);
    static TargetPtr MakeTarget(const std::string& uid, const std::string& metaJson, float scale = 1);
    ScriptedKit& Kit() { return *kit; }

    Element* TargetObject(const std::string& uid);
    viewing::ImageTargetController* Controller(const std::string& uid);
    // The marker's users panel in the side menu.
    Element* UsersPanel(const std::string& uid);
    // "user_3: a.mp4 b.mp4 | user_5: c.mp4": the author groups with their buttons' captions.
    std::string PanelOutline(const std::string& uid);
    // Every log line so far, one a line, for failure messages.
    std::string LogText() const;
    // The account file as a sign-in would leave it, for an account ID and balance.
    void WriteAccount(const std::string& id, const std::string& balance);

    std::shared_ptr<ScriptedKit> kit = std::make_shared<ScriptedKit>();
};

}  // namespace kelvo::test
