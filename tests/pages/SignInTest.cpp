// Start-up, sign-in, registration, sign-out and page opening, end to end: the client headless
// against the reference service.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "account/Records.h"
#include "account/Json.h"
#include "pages/KelvoAkkauntOneScene.h"
#include "platform/net/CookieJar.h"
#include "platform/os/CredentialStore.h"
#include "platform/os/Files.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "shell/SceneInScene.h"
#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

// Runs the client without a window by script lines that type, tap and call, and checks what each
// step leaves behind: shown pages, label texts, files in the data folder, log lines and requests
// that reached the service. Static fields of SceneInScene carry the page to open, an uid and the
// highlighted entry into the next scene, so a test sets them before it starts the client or loads
// a scene. Requests cross a real loopback connection: a test steps frames with RunUntil until an
// effect shows, and uses Drain where nothing should happen. A proxy between client and service is
// added where answers must differ or requests are counted.
constexpr const char* pages = "Canvas/Pages";
// Labels are compared with this for equality, so it has to equal the colour the client sets in
// every channel.
constexpr Color highlight{1, 0.5686275f, 0, 1};

// The helpers fold the state of the menu and of the pages into one string each, so a single
// comparison covers what must be hidden as well as what must be shown, and a failure prints the
// whole layout.
class SignInTest : public PagesFixture {
protected:
    // Starts the menu scene on the sign-in page.
    void StartOnSignInPage() {
        // Set before the start, because the scene reads the name while it starts; with an empty
        // name it would stay on its own layout, the Help page.
        SceneInScene::pageName = "autorize";
        StartClient(2);
    }
    // The quotes keep an empty text, or one with blanks in it, a single argument of the script
    // line.
    void TypeSignIn(const std::string& login, const std::string& password) {
        Line("type Canvas/Pages/Autorize/Login \"" + login + "\"");
        Line("type Canvas/Pages/Autorize/Password \"" + password + "\"");
    }
    // Runs frames long enough for any answer on the way to arrive.
    void Drain() { RunUntil([] { return false; }, 200); }

    // Four places in a fixed order, with "-" for a hidden element: "user - exit cabinet" is the
    // signed-in menu, "- sign - -" the signed-out one.
    std::string SignedInLayout() {
        return std::string(ActiveAt("Canvas/LeftMenu/User") ? "user" : "-") + (ActiveAt("Canvas/LeftMenu/SignIn") ? " sign" : " -") +
               (ActiveAt("Canvas/LeftMenu/Exit") ? " exit" : " -") + (ActiveAt("Canvas/LeftMenu/Cabinet") ? " cabinet" : " -");
    }

    // The names of the menu scene's pages that are shown.
    std::string ShownPages() {
        std::string shown;
        // The order here is the order of the names in the expected strings, with a parent before
        // its slides. A page left out of this list would go unnoticed when it is shown by mistake.
        for (const char* name : {"Help", "MyMarkers", "NewMarker", "Product", "Product/Markers", "Product/Present", "Product/Streng",
                                 "Profile", "Balance", "Referal", "Director", "Kont", "Autorize", "Registration"})
            if (ActiveAt(std::string(pages) + "/" + name)) shown += (shown.empty() ? "" : " ") + std::string(name);
        return shown;
    }
};

// Follows one sign-in through all its traces: the answer on disk, the saved login and password,
// the profile page, and then the balance refresh that rewrites the account file.
TEST_F(SignInTest, SignInWritesTheAnswerAsReceivedThenTheLoginThenOpensTheProfile) {
    // The service's own answer has the serializer's layout; a spaced copy of it shows which
    // write the account file holds.
    const std::string real = Post({{"login", demoLogin}, {"password", demoPassword}, {"api", "userLogin"}});
    // Parsed so that the ID need not be written into the test; the same record later becomes the
    // expected content of the rewritten file.
    auto record = account::FromJson<account::QueryJson>(real);
    ASSERT_TRUE(record);
    // The balance of 5 differs from the 861 the service holds, so the later refresh has to change
    // the file in value as well as in layout.
    const std::string spaced = "{ \"ERROR_MESSAGE\": \"0\", \"ID\": \"" + record->ID + "\", \"LOGIN\": \"" + demoLogin +
                               "\", \"NAME\": \"Анна\", \"LAST_NAME\": \"Демо\", \"ACTIVE\": \"Y\", \"EMAIL\": \"" + demoLogin +
                               "\", \"UF_BALANS\": \"5\" }";
    // Reshape and not Answer: the service still handles the sign-in and its session cookie reaches
    // the client, while the body is replaced.
    UseProxy().Reshape("userLogin", spaced);
    StartOnSignInPage();
    TypeSignIn(demoLogin, demoPassword);
    Line("tap Canvas/Pages/Autorize/SignIn");
    // Waits just until the file appears. The checks that follow therefore also require the login,
    // the password and the page name to be in place by then, before the next scene is settled.
    ASSERT_TRUE(RunUntil([&] { return AccountFileExists(); }));
    // The client adds one line break to the text and changes nothing else, so the extra blanks of
    // the answer must still be there.
    EXPECT_EQ(AccountFileText(), spaced + "\n");
    EXPECT_EQ(Files::ReadText(DataFolder() / "akklogin.akk").value_or(""), std::string(demoLogin) + "\n");
    EXPECT_EQ(Credentials().Load("password").value_or(""), demoPassword);
    EXPECT_EQ(SceneInScene::pageName, "profile");

    // The menu scene's stored-balance refresh then rewrites it in the serializer's form.
    SettleScene();
    ASSERT_TRUE(RunUntil([&] { return AccountFileText() != spaced + "\n"; }));
    // The expected record is the service's answer with the refreshed balance, and with those
    // fields emptied that the spaced copy left out: the refresh rewrites what the client had read
    // and does not fetch the rest.
    record->UF_BALANS = "861";
    record->PASSWORD.clear();
    record->PERSONAL_PHOTO.clear();
    record->SECOND_NAME.clear();
    record->PERSONAL_PHONE.clear();
    EXPECT_EQ(AccountFileText(), account::ToJson(*record) + "\n");
    EXPECT_EQ(ShownPages(), "Profile");
    EXPECT_EQ(SignedInLayout(), "user - exit cabinet");
    // Last name first, then the name; the blank at the end stays although nothing follows it.
    EXPECT_EQ(TextAt("Canvas/LeftMenu/User/Fio"), "Демо Анна ");
    EXPECT_EQ(TextAt("Canvas/LeftMenu/User/Status"), "Активен");
    EXPECT_EQ(Get<RawImage>("Canvas/LeftMenu/User/Status/Light")->color, Color(0, 1, 0, 1));
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Profile/Fam")->text, "Демо");
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Profile/Mail")->text, demoLogin);
}

// Goes through the ways a sign-in can be turned down. The service refuses the first three cases,
// and the client drops the two with an empty field without a request or a message.
TEST_F(SignInTest, WrongPasswordBlockedAccountAndEmptyFields) {
    struct Case {
        std::string login, password, message;
        int requests;
    };
    const Case cases[] = {
        {demoLogin, "wrong-password", "Неверный Логин или Пароль", 1},
        {"nobody@kelvo.test", demoPassword, "Неверный Логин или Пароль", 1},
        {blockedLogin, demoPassword, "Ошибка авторизации", 1},  // a success answer without an ID
        {demoLogin, "", "", 0},
        {"", demoPassword, "", 0},
    };
    ServiceProxy& proxy = UseProxy();
    StartOnSignInPage();
    // A running total, because the proxy's count goes on over the whole test: after the five cases
    // it stands at 1, 2, 3, 3 and 3.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login + " / " + c.password);
        ClearLog();
        // The cases with an empty field expect no message; without this the text of the blocked
        // account would still stand there.
        Get<Text>("Canvas/Pages/Autorize/Error")->text.clear();
        TypeSignIn(c.login, c.password);
        Line("tap Canvas/Pages/Autorize/SignIn");
        sent += c.requests;
        // The proxy counts a request on arrival, before its answer has gone back, so Drain has to
        // follow before the message is read. For an empty field the condition holds at once.
        ASSERT_TRUE(RunUntil([&] { return proxy.Count("userLogin") == sent; }));
        Drain();
        EXPECT_EQ(TextAt("Canvas/Pages/Autorize/Error"), c.message);
        // The wrong-password text goes to the log as well as to the form. The log is cleared for
        // each case, so one line is the full count.
        EXPECT_EQ(CountLog("Неверный Логин или Пароль", LogLevel::Log), c.message == "Неверный Логин или Пароль" ? 1u : 0u);
        EXPECT_FALSE(AccountFileExists());
        EXPECT_FALSE(Files::Exists(DataFolder() / "akklogin.akk"));
        // A successful sign-in would load the menu scene again to open the profile; no load may be
        // waiting here.
        EXPECT_FALSE(GetEngine().IsSceneLoadPending());
        EXPECT_EQ(ShownPages(), "Autorize");
    }
}

// Covers two failures at different stages: an answer with status 200 that fails when it is parsed,
// and an error status that is reported before any parsing.
TEST_F(SignInTest, TransportFailureAndAnswerThatIsNotJsonLeaveTheForm) {
    ServiceProxy& proxy = UseProxy();
    StartOnSignInPage();
    // A text left from before shows that neither failure writes to the error line or clears it.
    Get<Text>("Canvas/Pages/Autorize/Error")->text = "прежнее";
    TypeSignIn(demoLogin, demoPassword);

    proxy.Answer("userLogin", "<html>not json</html>");
    Line("tap Canvas/Pages/Autorize/SignIn");
    ASSERT_TRUE(RunUntil([&] { return proxy.Count("userLogin") == 1; }));
    Drain();
    // Compared by its beginning, so whatever the client adds after these words does not matter.
    EXPECT_EQ(CountLogStartingWith("userLogin: the answer is not an account record", LogLevel::Error), 1u);

    // Replaces the scripted answer for the requests that follow. Nothing is typed again: the
    // second request can go out because the first failure left the form filled.
    proxy.Answer("userLogin", "busy", 503);
    Line("tap Canvas/Pages/Autorize/SignIn");
    ASSERT_TRUE(RunUntil([&] { return proxy.Count("userLogin") == 2; }));
    Drain();
    // The log was not cleared in between, so one line in total also says that the answer with
    // status 200 was not reported as a failed sending. The next check fixes the wording.
    EXPECT_EQ(CountLogStartingWith("Error on sending the score: ", LogLevel::Error), 1u);
    EXPECT_EQ(CountLog("Error on sending the score: HTTP/1.1 503 Service Unavailable", LogLevel::Error), 1u);

    EXPECT_EQ(TextAt("Canvas/Pages/Autorize/Error"), "прежнее");
    EXPECT_FALSE(AccountFileExists());
    EXPECT_FALSE(GetEngine().IsSceneLoadPending());
    EXPECT_EQ(ShownPages(), "Autorize");
}

// Takes one form through local refusals, a refusal by the service and a success. The texts stay in
// the fields between attempts, so each step types just what changes.
TEST_F(SignInTest, RegistrationNeedsAnAddressAndMoreThanSixCharactersThenSignsIn) {
    ServiceProxy& proxy = UseProxy();
    SceneInScene::pageName = "registration";
    StartClient(2);
    Line("type Canvas/Pages/Registration/Name Ирина");
    Line("type Canvas/Pages/Registration/LastName Новая");
    struct Case {
        std::string email, password, message;
    };
    // A failing e-mail check stops the registration with its own message; nothing is sent.
    const Case refused[] = {
        {"", "long-enough", "Введите E-mail"},
        {"not an address", "long-enough", "Не корректно введен E-mail"},
        {"Ирина <new@kelvo.test>", "long-enough", "Не корректно введен E-mail"},
        {"new@kelvo.test", "", "Введите Пароль, более 6-х символов"},
        {"new@kelvo.test", "sixsix", "Введите Пароль, более 6-х символов"},
        {"new@kelvo.test", "секрет", "Введите Пароль, более 6-х символов"},  // six characters, twelve bytes
    };
    // The message is read straight after the tap with no frames in between, since these checks are
    // made in the client and wait for no answer.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.email + " / " + c.password);
        Line("type Canvas/Pages/Registration/Email \"" + c.email + "\"");
        Line("type Canvas/Pages/Registration/Password \"" + c.password + "\"");
        Line("tap Canvas/Pages/Registration/Register");
        EXPECT_EQ(TextAt("Canvas/Pages/Registration/Error"), c.message);
    }
    // Gives a request sent by mistake time to arrive; the zero below then covers all six refused
    // attempts.
    Drain();
    EXPECT_EQ(proxy.Count("userRegistration"), 0);

    // Refused by the service: its answer as it came.
    Line("type Canvas/Pages/Registration/Email demo@kelvo.test");
    // One character over the limit, so the client lets it through and the refusal has to come from
    // the service, which already knows this address.
    Line("type Canvas/Pages/Registration/Password seven77");
    Line("tap Canvas/Pages/Registration/Register");
    ASSERT_TRUE(RunUntil([&] { return TextAt("Canvas/Pages/Registration/Error") == "Пользователь с таким E-mail уже зарегистрирован"; }));
    EXPECT_FALSE(AccountFileExists());

    // Seven characters pass; "OK" signs the new user in with what was typed.
    Line("type Canvas/Pages/Registration/Email new@kelvo.test");
    // The password is not typed again: "seven77" is still in its field after the refusal, as the
    // check of the sign-in request below confirms.
    Line("tap Canvas/Pages/Registration/Register");
    ASSERT_TRUE(RunUntil([&] { return TextAt("Canvas/Pages/Registration/Error") == "Вы успешно зарегистрированы!"; }));
    EXPECT_EQ(CountLog("OK", LogLevel::Log), 1u);
    // The form has one address field, and its text is sent both as the login and as the mail.
    EXPECT_EQ(proxy.LastField("userRegistration", "login"), "new@kelvo.test");
    EXPECT_EQ(proxy.LastField("userRegistration", "mail"), "new@kelvo.test");
    EXPECT_EQ(proxy.LastField("userRegistration", "name"), "Ирина");
    EXPECT_EQ(proxy.LastField("userRegistration", "lastName"), "Новая");
    // No tap on the sign-in button comes before this: the client sends the sign-in by itself after
    // the "OK".
    ASSERT_TRUE(RunUntil([&] { return AccountFileExists(); }));
    EXPECT_EQ(proxy.LastField("userLogin", "login"), "new@kelvo.test");
    EXPECT_EQ(proxy.LastField("userLogin", "password"), "seven77");
    SettleScene();
    EXPECT_EQ(ShownPages(), "Profile");
    EXPECT_EQ(TextAt("Canvas/LeftMenu/User/Mail"), "new@kelvo.test");
    EXPECT_EQ(TextAt("Canvas/LeftMenu/User/Fio"), "Новая Ирина ");
    // The balance comes with a request of its own after the page is shown, hence the separate
    // wait; a new account starts at 0.
    ASSERT_TRUE(RunUntil([&] { return TextAt("Canvas/LeftMenu/User/Balance") == "0 Р"; }));
}

// Sign-out here deletes the account file and ends the session but keeps the saved login and
// password, which fill the form when the scene loads again.
TEST_F(SignInTest, SignOutInTheMenuSceneReopensTheMarkerSlidesWithThePrefilledForm) {
    WriteSignedIn(demoLogin);
    // What an earlier sign-in left: the login with blanks around it, the password with one inside.
    ASSERT_TRUE(Files::WriteAtomic(DataFolder() / "akklogin.akk", " demo@kelvo.test\r\n"));
    // With a tab inside and a blank at the end, the form must still show "kelvo-demo": blanks are
    // removed from the middle of the text too, not just from its ends.
    Credentials().Save("password", "kelvo-\tdemo ");
    SceneInScene::pageName = "profile";
    // Put there to show that the sign-out replaces the page name but leaves a handed-over uid
    // alone.
    SceneInScene::uid = "pending-uid";
    StartClient(2);
    EXPECT_EQ(SignedInLayout(), "user - exit cabinet");
    Line("call Canvas/LeftMenu RightMenuSlider.Open");
    Line("frames 2");
    // This one object sees the cookie before the sign-out, its removal and the new one, so it must
    // read the state the client shares and not a copy made here.
    const CookieJar jar;
    EXPECT_TRUE(jar.HeaderFor(ServiceUrl()).starts_with("kelvo_session="));
    Line("tap Canvas/LeftMenu/Exit");
    SettleScene();
    EXPECT_FALSE(AccountFileExists());
    EXPECT_EQ(jar.HeaderFor(ServiceUrl()), "") << "the session ends with the sign-out";
    // The sign-out itself chooses this page, and the reload then opens it: the markers slide
    // together with the one after it.
    EXPECT_EQ(SceneInScene::pageName, "marker");
    EXPECT_EQ(SceneInScene::uid, "pending-uid");
    EXPECT_EQ(GetEngine().ActiveScene().BuildIndex(), 2);
    EXPECT_EQ(ShownPages(), "Product Product/Markers Product/Present");
    EXPECT_EQ(SignedInLayout(), "- sign - -");
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Autorize/Login")->text, demoLogin);
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Autorize/Password")->text, demoPassword);
    EXPECT_TRUE(Files::Exists(DataFolder() / "akklogin.akk"));

    // The prefilled form signs in again at a tap, and the service's new session is kept.
    Line("call Canvas KelvoAkkaunt.AutorizePage");
    // Nothing is typed before this tap, so the sign-in succeeds just with the cleaned texts from
    // the saved login and password.
    Line("tap Canvas/Pages/Autorize/SignIn");
    ASSERT_TRUE(RunUntil([&] { return AccountFileExists(); }));
    EXPECT_TRUE(jar.HeaderFor(ServiceUrl()).starts_with("kelvo_session="));
}

// Outside the menu scene a sign-out stays where it is: the same scene loads again, and the page
// name is emptied so that no page is carried along.
TEST_F(SignInTest, SignOutElsewhereReloadsThatSceneSignedOut) {
    WriteSignedIn(demoLogin);
    SceneInScene::pageName = "balans";
    StartClient(1);
    // Waits for the balance so that its answer is no longer on the way when the sign-out comes;
    // the next test takes the opposite order.
    ASSERT_TRUE(RunUntil([&] { return TextAt("Canvas/LeftMenu/User/Balance") == "861 Р"; }));
    EXPECT_EQ(SignedInLayout(), "user - exit cabinet");
    Line("call Canvas KelvoAkkaunt.Exit");
    SettleScene();
    EXPECT_FALSE(AccountFileExists());
    EXPECT_EQ(SceneInScene::pageName, "");
    EXPECT_EQ(GetEngine().ActiveScene().BuildIndex(), 1);
    EXPECT_EQ(SignedInLayout(), "- sign - -");
}

// The balance refresh writes the account file, so an answer handed over after the sign-out could
// bring the deleted file back and with it the signed-in state.
TEST_F(SignInTest, SignOutWhileTheStoredBalanceIsOnItsWayStaysSignedOut) {
    WriteSignedIn(demoLogin);
    StartClient(1);  // the start has sent its requests
    // Sleeps in real time instead of running frames: the answers can arrive over the network,
    // while handing them to the scene takes a frame, and none runs here.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The answers are in; the sign-out comes before the frame that hands them over.
    Line("call Canvas KelvoAkkaunt.Exit");
    SettleScene();
    EXPECT_FALSE(AccountFileExists());
    EXPECT_EQ(SignedInLayout(), "- sign - -");
}

// Whether someone is signed in is decided by the account file. A saved login and password alone
// just fill the form.
TEST_F(SignInTest, StartWithSavedSignInButNoAccountFileIsSignedOutAndPrefilled) {
    ASSERT_TRUE(Files::WriteAtomic(DataFolder() / "akklogin.akk", "friend@kelvo.test\n"));
    Credentials().Save("password", "kelvo-demo");
    SceneInScene::pageName = "autorize";
    StartClient(2);
    EXPECT_EQ(SignedInLayout(), "- sign - -");
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Autorize/Login")->text, friendLogin);
    EXPECT_EQ(Get<InputField>("Canvas/Pages/Autorize/Password")->text, demoPassword);
    // Time for an account file to appear, in case the start had sent the saved login by itself.
    Drain();
    EXPECT_FALSE(AccountFileExists());
}

// A broken account file stops what depends on it, the account summary and its requests, and counts
// as signed out, while the chosen page still opens.
TEST_F(SignInTest, AccountFileThatIsNotJsonEndsOnlyItsOwnStep) {
    ServiceProxy& proxy = UseProxy();
    // The closing brace is missing, so the text begins like a record but does not parse.
    WriteAccountFile("{\"ID\": \"1\"\n");
    SceneInScene::pageName = "profile";
    StartClient(2);
    Drain();
    EXPECT_EQ(CountLogStartingWith("The account file cannot be read", LogLevel::Error), 1u);
    EXPECT_EQ(proxy.Count("userBalans"), 0);
    EXPECT_EQ(proxy.Count("getReal"), 0);
    EXPECT_EQ(SignedInLayout(), "- sign - -");
    EXPECT_EQ(ShownPages(), "Profile");  // the rest of the start goes on
}

// Walks through the page names in one client run, so each page opens after another one was shown
// and must also hide it.
TEST_F(SignInTest, PageNamesOpenTheirPages) {
    struct Case {
        std::string pageName;
        bool signedIn;
        std::string shown;
    };
    // The two "addtarget" rows differ in the account alone: with one the new marker page opens,
    // without one the sign-in page.
    const Case cases[] = {
        {"profile", true, "Profile"},
        {"balans", true, "Balance"},
        {"referal", true, "Referal"},
        {"director", true, "Director"},
        {"help", true, "Help"},
        {"myreal", true, "MyMarkers"},
        {"addtarget", true, "NewMarker"},
        {"addtarget", false, "Autorize"},
        {"marker", false, "Product Product/Markers Product/Present"},
        {"present", false, "Product Product/Present Product/Streng"},
        {"streng", false, "Product Product/Streng"},
        {"kont", false, "Kont"},
        {"registration", false, "Registration"},
        {"autorize", false, "Autorize"},
        // Any other name leaves the scene's own layout.
        {"", false, "Help"},
        {"unknown", true, "Help"},
    };
    StartClient(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageName + (c.signedIn ? " signed in" : " signed out"));
        // The account file is written or deleted before the scene loads, because the new scene
        // reads it while it starts.
        if (c.signedIn) WriteSignedIn(demoLogin);
        else Files::Delete(DataFolder() / "akkdata.akk");
        Line("call Canvas KelvoAkkaunt.MenuScene \"" + c.pageName + "\"");
        SettleScene();
        EXPECT_EQ(ShownPages(), c.shown);
        // Opening a page does not use the name up; it stays set even when no page answers to it.
        EXPECT_EQ(SceneInScene::pageName, c.pageName);
    }
}

// Whether an account is needed depends on the page and not on the method that opens it: GetPage 1
// and GetKabinet 1 lead to the sign-in page, while GetPage 2 and GetKabinet 3 open without an
// account.
TEST_F(SignInTest, PagesThatNeedAnAccountOpenTheSignInPageWithout) {
    StartClient(2);
    for (const char* op : {"GetPage 1", "GetKabinet 1"}) {
        SCOPED_TRACE(op);
        Line(std::string("call Canvas KelvoAkkaunt.") + op);
        EXPECT_EQ(ShownPages(), "Autorize");
    }
    Line("call Canvas KelvoAkkaunt.GetKont");
    EXPECT_EQ(ShownPages(), "Kont");
    // A product page is a slide: it shows with the next two; a cabinet page only with its own.
    Line("call Canvas KelvoAkkaunt.GetPage 2");
    EXPECT_EQ(ShownPages(), "Product Product/Markers Product/Present Product/Streng");
    Line("call Canvas KelvoAkkaunt.GetKabinet 3");
    EXPECT_EQ(ShownPages(), "Director");
    Line("call Canvas KelvoAkkaunt.RegistrationPage");
    EXPECT_EQ(ShownPages(), "Registration");
    Line("tap Canvas/Pages/Registration/ToSignIn");
    EXPECT_EQ(ShownPages(), "Autorize");
}

TEST_F(SignInTest, MenuHighlightFollowsTheChosenEntryAcrossScenes) {
    // The position in this list is the index kept in SceneInScene::textColor: "Present" is 3 and
    // "Contacts" is 5.
    const std::vector<std::string> entries{"MyMarkers", "NewMarker", "Markers", "Present", "Streng", "Contacts"};
    const auto colours = [&] {
        std::string out;
        for (const auto& e : entries) {
            // One character for each entry: H for highlighted, a dot for white, and a question
            // mark for any other colour, so that a wrong tint is not taken for white.
            const Color c = Get<Text>("Canvas/LeftMenu/" + e + "/Label")->color;
            out += c == highlight ? "H" : c == Color::White() ? "." : "?";
        }
        return out;
    };
    // Other scenes tint every entry white; a chosen entry hands its index to the menu scene.
    StartClient(1);
    EXPECT_EQ(colours(), "......");
    Line("call Canvas/LeftMenu RightMenuSlider.Open");
    Line("frames 2");
    Line("tap Canvas/LeftMenu/Present");
    SettleScene();
    // The index outlives the scene that set it, and the menu scene colours its label from it when
    // it starts.
    EXPECT_EQ(SceneInScene::textColor, 3);
    EXPECT_EQ(GetEngine().ActiveScene().BuildIndex(), 2);
    EXPECT_EQ(colours(), "...H..");
    EXPECT_EQ(ShownPages(), "Product Product/Present Product/Streng");

    // Takes the path of a label, finds its place among the entries and moves the highlight at
    // once, without loading a scene.
    Line("call Canvas KelvoAkkaunt.ColoringButton Canvas/LeftMenu/Contacts/Label");
    EXPECT_EQ(SceneInScene::textColor, 5);
    EXPECT_EQ(colours(), ".....H");

    // An index that is not an entry highlights nothing; the start goes on.
    SceneInScene::textColor = 40;
    SceneInScene::pageName = "kont";
    Line("call Canvas KelvoAkkaunt.MenuScene kont");
    SettleScene();
    EXPECT_EQ(colours(), "......");
    EXPECT_EQ(ShownPages(), "Kont");
}

// With no entry chosen yet the index points at the first one, "MyMarkers". The Help label belongs
// to the cabinet's sub-menu and stays white.
TEST_F(SignInTest, FirstEntryIntoTheMenuSceneHighlightsTheFirstEntry) {
    StartClient(2);
    EXPECT_EQ(Get<Text>("Canvas/LeftMenu/MyMarkers/Label")->color, highlight);
    EXPECT_EQ(Get<Text>("Canvas/LeftMenu/NewMarker/Label")->color, Color::White());
    EXPECT_EQ(Get<Text>("Canvas/LeftMenu/CabinetPages/Help/Label")->color, Color::White());
}

TEST_F(SignInTest, ContentAreaKeepsItsHeightBelowTheTopBar) {
    StartClient(2);
    GetEngine().RunFrames(2);
    // The canvas height of 1920 less the 84.34998 of the bar leaves about 1835.65. The comparison
    // allows for float rounding.
    EXPECT_FLOAT_EQ(Find(pages)->RectHeight(), 1920.0f - 84.34998f);
    EXPECT_FLOAT_EQ(Find(pages)->RectWidth(), 1080.0f);
}

// The sub-menu remembers that it was opened: it disappears while its entry is hidden and comes
// back with it, until a second tap closes it.
TEST_F(SignInTest, CabinetSubMenuStaysOpenOnlyWhileItsEntryIsShown) {
    WriteSignedIn(demoLogin);
    StartClient(2);
    EXPECT_FALSE(ActiveAt("Canvas/LeftMenu/CabinetPages"));
    Line("tap Canvas/LeftMenu/Cabinet");
    EXPECT_TRUE(ActiveAt("Canvas/LeftMenu/CabinetPages"));
    // Hidden directly and not by a tap, so the sub-menu can follow only when the next frame runs.
    Find("Canvas/LeftMenu/Cabinet")->SetActive(false);
    GetEngine().RunFrame();
    EXPECT_FALSE(ActiveAt("Canvas/LeftMenu/CabinetPages"));
    Find("Canvas/LeftMenu/Cabinet")->SetActive(true);
    GetEngine().RunFrame();
    EXPECT_TRUE(ActiveAt("Canvas/LeftMenu/CabinetPages"));
    Line("tap Canvas/LeftMenu/Cabinet");
    EXPECT_FALSE(ActiveAt("Canvas/LeftMenu/CabinetPages"));
}

// Builds a small scene by hand to run KelvoAkkauntOneScene with nothing but the elements it refers
// to, then follows it from the stored figures to the refreshed ones and through a sign-out.
TEST_F(SignInTest, OneSceneTwinShowsTheStoredBalanceThenRefreshesIt) {
    WriteSignedIn(demoLogin);  // the file says 861
    // The service now holds 300 while the file says 861, so the text on the label tells which of
    // the two it came from.
    SetBalance(demoLogin, 300);
    StartClient(1);
    // A scene with only the account summary and a menu entry.
    Element& root = GetEngine().ActiveScene().CreateRoot("Summary");
    const auto child = [&](const char* name) -> Element& { return root.CreateChild(name); };
    Element& user = child("User");
    Element& sign = child("SignIn");
    Element& entry = child("Entry");
    entry.AddComponent<Text>().color = highlight;
    Element& statusText = child("Status");
    // Placed as a child named "Light" below the status text, the same arrangement as in the menu's
    // own account summary.
    statusText.CreateChild("Light").AddComponent<RawImage>();
    // Starts opposite to the signed-in layout, with the sign-in form left visible, so both checks
    // below need the component to switch them.
    user.SetActive(false);
    auto& twin = root.AddComponent<KelvoAkkauntOneScene>();
    // The references are set before the first frame, in which the component starts and uses them.
    twin.userForm = Ref<Element>(&user);
    twin.signForm = Ref<Element>(&sign);
    twin.status = Ref<Text>(&statusText.AddComponent<Text>());
    twin.balans = Ref<Text>(&child("Balance").AddComponent<Text>());
    twin.mail = Ref<Text>(&child("Mail").AddComponent<Text>());
    twin.buttons = {Ref<Text>(entry.GetComponent<Text>())};
    // A single frame is enough for the stored values, which need no answer from the service.
    GetEngine().RunFrame();
    EXPECT_EQ(twin.balans->text, "861 Р");
    EXPECT_EQ(twin.mail->text, demoLogin);
    EXPECT_EQ(twin.status->text, "Активен");
    EXPECT_TRUE(user.ActiveSelf());
    EXPECT_FALSE(sign.ActiveSelf());
    EXPECT_EQ(entry.GetComponent<Text>()->color, Color::White());
    ASSERT_TRUE(RunUntil([&] { return twin.balans->text == "300 Р"; }));

    Line("call Summary KelvoAkkauntOneScene.Exit");
    SettleScene();
    EXPECT_FALSE(AccountFileExists());
    EXPECT_EQ(SceneInScene::pageName, "");
    EXPECT_EQ(GetEngine().ActiveScene().BuildIndex(), 1);
}

}  // namespace
}  // namespace kelvo::test
