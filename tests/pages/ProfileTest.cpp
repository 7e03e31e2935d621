// The profile page: choosing a photo, saving the profile, and the account re-read that writes
// the account file only when it answers before the page reloads 2 s later.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "pages/EditProfile.h"
#include "platform/media/ImageCodec.h"
#include "platform/os/Files.h"
#include "platform/os/GalleryPicker.h"
#include "shell/SceneInScene.h"
#include "tests/pages/FormPagesFixture.h"

namespace kelvo::test {
namespace {

constexpr const char* profile = "Canvas/Pages/Profile";
constexpr const char* savingText = "Сохраняем данные...";  // the pop-up's design text
constexpr const char* savedText = "Данные успешно изменены!";
constexpr const char* refusedText = "Не удалось изменить данные, попробуйте еще раз!";
// The unit for time tolerances: 3 * frame is 0.05 s.
constexpr double frame = 1.0 / 60.0;

// Helpers for the page under test. They look components up anew on each call, which matters
// because a save reloads the scene: a reference taken before the reload must not be used after it.
class ProfileTest : public FormPagesFixture {
protected:
    void OpenProfile() { OpenPage("Profile"); }
    std::string At(const std::string& child) { return std::string(profile) + "/" + child; }
    EditProfile& Editor() { return ComponentAt<EditProfile>(profile); }
    RawImage& Photo() { return ComponentAt<RawImage>(At("Photo")); }
    bool PopupShown() { return ActiveAt(At("Otv")); }
    std::string PopupText() { return TextAt(At("Otv/Panel/Text")); }

    void Type(const std::string& fam, const std::string& name, const std::string& otch, const std::string& phone,
              const std::string& mail) {
        ComponentAt<InputField>(At("Fam")).Type(fam);
        ComponentAt<InputField>(At("Name")).Type(name);
        ComponentAt<InputField>(At("Otch")).Type(otch);
        ComponentAt<InputField>(At("Phone")).Type(phone);
        ComponentAt<InputField>(At("Mail")).Type(mail);
    }
    // A PNG file of the given size in the data folder.
    std::string PngFile(const std::string& name, int width, int height) {
        const auto path = DataFolder() / name;
        // EXPECT_TRUE is used because ASSERT_TRUE needs a function that returns void.
        EXPECT_TRUE(Files::WriteAtomic(path, EncodePng(Picture(width, height, {200, 40, 40, 255}))));
        return path.string();
    }
    // The demo account as the service has it now.
    nlohmann::json DemoRecord() {
        // Post goes directly to the service address, so this shows what the service stored,
        // whatever the client displays. An answer that is not JSON makes parse throw.
        return nlohmann::json::parse(Post({{"user_id", AccountId(demoLogin)}, {"api", "userPereLogin"}}));
    }
    // Runs frames until the scene has been loaded again; false when it is not within `seconds`.
    bool SceneReloaded(double seconds = 5) {
        // The reference turns empty when its element is destroyed, so losing the old Canvas is the
        // sign of a reload. The page name would not do, since it can be the same before and after.
        Ref<Element> canvas = Find("Canvas");
        const double until = GetEngine().GetClock().Time() + seconds;
        // The limit is in the engine's clock time, not real time. A Canvas that still exists after
        // this wait means that the limit ran out.
        RunUntil([&] { return !canvas || GetEngine().GetClock().Time() >= until; });
        if (canvas) return false;
        SettleScene();
        return true;
    }
};

TEST_F(ProfileTest, ChosenPhotoIsShownWithItsProportionsAndRemembered) {
    StartSignedIn();
    OpenProfile();
    // Kept to show that a cancelled choice leaves the original picture in place.
    const TexturePtr design = Photo().texture;

    // Cancelling changes nothing.
    ASSERT_TRUE(Line("answer gallery cancel"));
    ASSERT_TRUE(Line("tap Canvas/Pages/Profile/ChoosePhoto"));
    ASSERT_FALSE(GalleryPicker::Requests().empty());
    EXPECT_EQ(GalleryPicker::Requests().back().title, "Select a PNG image");
    EXPECT_EQ(GalleryPicker::Requests().back().contentType, "image/png");
    EXPECT_EQ(Editor().path, "");
    EXPECT_EQ(Photo().texture, design);

    struct Case {
        int width, height;
        float scaleX;
    };
    // The expected x scale is width / height with y fixed at 1: 80 / 40 = 2 and 40 / 80 = 0.5. The
    // second round also shows that a new choice replaces the earlier one.
    for (const Case c : {Case{80, 40, 2.0f}, Case{40, 80, 0.5f}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto file = PngFile("photo-" + std::to_string(c.width) + ".png", c.width, c.height);
        ASSERT_TRUE(Line("answer gallery " + file));
        ASSERT_TRUE(Line("tap Canvas/Pages/Profile/ChoosePhoto"));
        // The page keeps a private copy of the chosen file.
        EXPECT_NE(Editor().path, file);
        EXPECT_EQ(Files::ReadBytes(Editor().path), Files::ReadBytes(file));
        ASSERT_TRUE(Photo().texture);
        EXPECT_EQ(Photo().texture->width, c.width);
        EXPECT_FLOAT_EQ(Photo().GetElement().localScale.x, c.scaleX);
        EXPECT_FLOAT_EQ(Photo().GetElement().localScale.y, 1);
    }
}

TEST_F(ProfileTest, SaveSendsTheProfileRereadsItAndReopensTheProfilePage) {
    StartSignedIn();
    OpenProfile();
    const auto file = PngFile("me.png", 30, 40);
    ASSERT_TRUE(Line("answer gallery " + file));
    ASSERT_TRUE(Line("tap Canvas/Pages/Profile/ChoosePhoto"));
    Type("Петрова", "Анна", "Сергеевна", "+7 900 111-22-33", "anna@kelvo.test");

    ASSERT_TRUE(Line("tap Canvas/Pages/Profile/Save"));
    // These checks run straight after the tap, with no frame wait between, so the pop-up has to
    // open with the save itself and not with the answer.
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(PopupText(), savingText);
    ASSERT_TRUE(RunUntil([&] { return PopupText() == savedText; }));
    // The 2 s until the reload are measured from the moment the success text is seen.
    const double saved = GetEngine().GetClock().Time();

    // The re-read answers long before the reload: the file holds its answer as received.
    const auto record = DemoRecord();
    // The record names the fields differently from the form: what was typed into Fam comes back as
    // LAST_NAME, and Otch as SECOND_NAME.
    EXPECT_EQ(record["LAST_NAME"], "Петрова");
    EXPECT_EQ(record["SECOND_NAME"], "Сергеевна");
    EXPECT_EQ(record["PERSONAL_PHONE"], "+7 900 111-22-33");
    EXPECT_EQ(record["EMAIL"], "anna@kelvo.test");
    ASSERT_TRUE(RunUntil([&] { return AccountFileText().find("Петрова") != std::string::npos; }));
    // The file is the answer text plus one newline, compared as text so that reformatted JSON
    // would fail too.
    EXPECT_EQ(AccountFileText(), Post({{"user_id", AccountId(demoLogin)}, {"api", "userPereLogin"}}) + "\n");

    // The photo went as it was chosen.
    httplib::Client media(ServiceUrl());
    // The record holds the photo's full address. Cutting off the service URL leaves the path,
    // which is what a client already bound to that host takes.
    auto photo = media.Get(record["PERSONAL_PHOTO"].get<std::string>().substr(ServiceUrl().size()));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->body, Files::ReadText(file).value());

    ASSERT_TRUE(SceneReloaded());
    // SceneReloaded runs at least two more frames after it sees the reload, so the tolerance is
    // three frames: 1.95 to 2.05 s passes.
    EXPECT_NEAR(GetEngine().GetClock().Time() - saved, 2, 3 * frame);
    EXPECT_EQ(SceneInScene::pageName, "profile");
    EXPECT_TRUE(ActiveAt(profile));
    EXPECT_EQ(FieldText(At("Fam")), "Петрова");
    // This is the new scene's editor. The earlier choice is not carried over, so another save from
    // here would keep the stored photo.
    EXPECT_EQ(Editor().path, "");
    EXPECT_EQ(SendFailures(), 0u);
}

// No photo chosen since the page loaded: the save goes with an empty "file2" part, which the
// service takes as "keep the current photo".
TEST_F(ProfileTest, SaveWithoutAChosenPhotoKeepsTheCurrentPhoto) {
    StartSignedIn();
    OpenProfile();
    const auto photoBefore = DemoRecord()["PERSONAL_PHOTO"];
    Type("Иванов", "Иван", "Иванович", "+7 900", "demo@kelvo.test");
    ASSERT_TRUE(Line("tap Canvas/Pages/Profile/Save"));
    ASSERT_TRUE(RunUntil([&] { return PopupText() == savedText; }));
    EXPECT_EQ(DemoRecord()["LAST_NAME"], "Иванов");
    EXPECT_EQ(DemoRecord()["PERSONAL_PHOTO"], photoBefore);
}

// Runs several refusals on one open page. A refusal hides the pop-up after 2 s but does not
// reload, so the typed values must still be there, and no re-read may follow.
TEST_F(ProfileTest, AnyAnswerButOkIsARefusalForTwoSeconds) {
    ScriptedService scripted;
    StartSignedIn();
    UseScripted(scripted);
    OpenProfile();
    const std::string accountFile = AccountFileText();
    // Only the exact text "ok" is success: other case, a trailing newline, an error message and an
    // empty body are all refused.
    const ScriptedService::Reply replies[] = {{"OK"}, {"ok\n"}, {"Некорректный E-mail"}, {""}};
    for (const auto& reply : replies) {
        SCOPED_TRACE("\"" + reply.body + "\"");
        scripted.Answer("editProfile", reply);
        Type("Петрова", "Анна", "", "", "anna");
        // From the second round on, the pop-up still holds the refusal text of the round before.
        // Without this reset, the wait below could end at once on that old text.
        ComponentAt<Text>(At("Otv/Panel/Text")).text = savingText;
        ASSERT_TRUE(Line("tap Canvas/Pages/Profile/Save"));
        ASSERT_TRUE(RunUntil([&] { return PopupText() == refusedText; }));
        const double refused = GetEngine().GetClock().Time();
        ASSERT_TRUE(RunUntil([&] { return !PopupShown(); }));
        // Two frames of tolerance, about 0.033 s, since the pop-up's end is noticed only between
        // frames.
        EXPECT_NEAR(GetEngine().GetClock().Time() - refused, 2, 2 * frame);
        EXPECT_EQ(FieldText(At("Fam")), "Петрова");
        EXPECT_EQ(FieldText(At("Mail")), "anna");
    }
    // The form as the service reads it: every field as typed and an empty photo part.
    const auto fields = scripted.LastFields("editProfile");
    EXPECT_EQ(fields.at("user_id"), AccountId(demoLogin));
    EXPECT_EQ(fields.at("fam"), "Петрова");
    EXPECT_EQ(fields.at("otch"), "");
    EXPECT_EQ(fields.at("file2"), "");
    // The re-read belongs to a successful save, so four refusals must leave its count at 0 and the
    // account file as it was.
    EXPECT_EQ(scripted.Count("userPereLogin"), 0);
    EXPECT_EQ(AccountFileText(), accountFile);
    EXPECT_EQ(SendFailures(), 0u);
}

TEST_F(ProfileTest, ChosenPhotoThatCannotBeReadAnyMoreIsRefusedWithoutSending) {
    ScriptedService scripted;
    scripted.Answer("editProfile", {"ok"});
    StartSignedIn();
    UseScripted(scripted);
    OpenProfile();
    const auto file = PngFile("gone.png", 20, 20);
    ASSERT_TRUE(Line("answer gallery " + file));
    ASSERT_TRUE(Line("tap Canvas/Pages/Profile/ChoosePhoto"));
    // This deletes the page's private copy, which the save would read; the file that was picked
    // still exists.
    ASSERT_TRUE(Files::Delete(Editor().path));
    ASSERT_TRUE(Line("tap Canvas/Pages/Profile/Save"));
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(PopupText(), refusedText);
    // One frame past the 2 s, so that the step which hides the pop-up has run.
    Advance(2 + frame);
    EXPECT_FALSE(PopupShown());
    // An "ok" was scripted, so a request sent by mistake would have succeeded; the zero count
    // shows that none left the client.
    EXPECT_EQ(scripted.Count("editProfile"), 0);
}

// Each case saves successfully and differs only in how the re-read is answered. The reload must
// come in all of them, while the file changes only in the first.
TEST_F(ProfileTest, RereadWritesTheAccountFileOnlyWhenAValidAnswerComesWithinTwoSeconds) {
    ScriptedService scripted;
    scripted.Answer("editProfile", {"ok"});
    StartSignedIn();
    UseScripted(scripted);
    const std::string signedIn = AccountFileText();
    const std::string reread =
        "{\"ID\":\"" + AccountId(demoLogin) + "\", \"LAST_NAME\":\"Петрова\", \"ERROR_MESSAGE\":\"0\"}";
    struct Case {
        const char* what;
        ScriptedService::Reply reply;
        bool written;
        std::size_t failureLines;  // "Error on sending the score: HTTP/1.1 503 Service Unavailable"
    };
    // In the second case the third value sets `held`, which keeps the answer back until Release.
    // Only the error status is expected to write a failure line; bad JSON and an error record
    // leave the file alone without one.
    const Case cases[] = {
        {"answered at once", {reread}, true, 0},
        {"answered after the reload", {reread, 200, true}, false, 0},
        {"not JSON", {"<html>Service Unavailable</html>"}, false, 0},
        {"an error record", {"{\"ID\":\"\",\"ERROR_MESSAGE\":\"1\"}"}, false, 0},
        {"error status", {reread, 503}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case overwrites the account file, so each round starts again from the
        // signed-in text. The log is cleared as well, because the failure lines are counted per
        // case.
        WriteAccountFile(signedIn);
        ClearLog();
        scripted.Answer("userPereLogin", c.reply);
        OpenProfile();
        ASSERT_TRUE(Line("tap Canvas/Pages/Profile/Save"));
        ASSERT_TRUE(RunUntil([&] { return PopupText() == savedText; }));
        ASSERT_TRUE(SceneReloaded());
        EXPECT_EQ(SceneInScene::pageName, "profile");
        EXPECT_EQ(AccountFileText(), c.written ? reread + "\n" : signedIn);
        // (The reloaded page's own requests find no scripted answers; only the re-read's count.)
        EXPECT_EQ(CountLog("Error on sending the score: HTTP/1.1 503 Service Unavailable", LogLevel::Error),
                  c.failureLines);
        if (c.reply.held) {
            // The step ended with the page: its late answer is not written.
            const int asked = scripted.Count("userPereLogin");
            scripted.Release("userPereLogin");
            scripted.Answer("userPereLogin", {"{}"});
            GetEngine().RunFrames(30);
            EXPECT_EQ(scripted.Count("userPereLogin"), asked);
            EXPECT_EQ(AccountFileText(), signedIn);
        }
    }
}

TEST_F(ProfileTest, TransportFailureKeepsThePopUpWithItsDesignText) {
    StartSignedIn();
    OpenProfile();
    const std::string accountFile = AccountFileText();
    // The service stops only after the page has opened, so the save is the request that fails.
    StopService();
    Type("Петрова", "Анна", "", "", "anna@kelvo.test");
    ASSERT_TRUE(Line("tap Canvas/Pages/Profile/Save"));
    ASSERT_TRUE(RunUntil([&] { return SendFailures() > 0; }));
    // Three seconds is longer than the 2 s after which a success reloads or a refusal hides the
    // pop-up, so either would have shown by now.
    EXPECT_FALSE(SceneReloaded(3));
    EXPECT_TRUE(PopupShown());
    EXPECT_EQ(PopupText(), savingText);
    // Exactly one failure after those extra seconds means that the save was not sent again.
    EXPECT_EQ(SendFailures(), 1u);
    EXPECT_EQ(AccountFileText(), accountFile);
}

}  // namespace
}  // namespace kelvo::test
