// The request form, the letter to the director and the one-field poster, driven through the
// menu scene's contacts and director pages.
#include <array>
#include <vector>

#include "pages/PostQuery.h"
#include "tests/pages/FormPagesFixture.h"

namespace kelvo::test {
namespace {

// Types into the two mail forms, taps their buttons and judges the outcome by the notices shown,
// the field tints, the failure lines in the log and, with a scripted service, the fields received.
// Tests start the menu scene first and then, where they need it, redirect or stop the service, so
// the scene's start is still answered by the reference service. Waiting is done by running engine
// frames, and durations are read from the engine's clock. The poster test is the exception: it
// adds its own component to the canvas and points that at the scripted service directly.
constexpr const char* kont = "Canvas/Pages/Kont";
constexpr const char* director = "Canvas/Pages/Director";
constexpr const char* subject = "Заявка на расчет стоимости";  // the subject of the "Order" button
// The time tolerances below are multiples of this step, about 16.7 ms.
constexpr double frame = 1.0 / 60.0;

const Color red{1, 0, 0, 1};

class ContactFormTest : public FormPagesFixture {
protected:
    // SettleScene comes before OpenPage because OpenPage looks the page up in the scene and throws
    // when it is not there.
    void OpenContacts() {
        StartClient(2);
        SettleScene();
        OpenPage("Kont");
    }
    // Writes all three fields, empty strings included. The case tables rely on this replacing what
    // the previous case left: a case with an empty name follows one with "Иван" and must blink.
    void FillRequest(const std::string& fio, const std::string& tel, const std::string& mail) {
        ComponentAt<InputField>(std::string(kont) + "/Fio").Type(fio);
        ComponentAt<InputField>(std::string(kont) + "/Tel").Type(tel);
        ComponentAt<InputField>(std::string(kont) + "/Mail").Type(mail);
    }
    bool NoticeShown(const std::string& name) { return ActiveAt(std::string(kont) + "/" + name); }
    double Now() { return GetEngine().GetClock().Time(); }
};

// Each field's tints from the tap on, as (seconds after the tap, colour) at every change.
using Tints = std::vector<std::pair<double, Color>>;

TEST_F(ContactFormTest, MissingOrInvalidFieldsBlinkTogetherAndNothingIsSent) {
    ScriptedService scripted;
    // "sn" is the success answer, so a request sent by mistake would bring up Popup as well as
    // raise the count checked at the end.
    scripted.Answer("sendMail", {"sn"});
    OpenContacts();
    UseScripted(scripted);

    struct Case {
        const char* fio;
        const char* tel;
        const char* mail;
        // The index is shared with the fields array and with before and seen, so the order must
        // stay the same in all of them.
        std::array<bool, 3> blinks;  // Fio, Tel, Mail
    };
    // An empty phone, a display name around the address, a blank before the address, an empty
    // name, and all three wrong at once. The last case shows that checking does not stop at the
    // first bad field.
    const Case cases[] = {
        {"Иван", "", "ivan@kelvo.test", {false, true, false}},
        {"Иван", "+7 900 000-00-00", "Иван <ivan@kelvo.test>", {false, false, true}},
        {"Иван", "+7 900 000-00-00", " ivan@kelvo.test", {false, false, true}},
        {"", "+7 900 000-00-00", "ivan@kelvo.test", {true, false, false}},
        {"", "", "", {true, true, true}},
    };
    const std::array<std::string, 3> fields{std::string(kont) + "/Fio", std::string(kont) + "/Tel",
                                            std::string(kont) + "/Mail"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fio) + " | " + c.tel + " | " + c.mail);
        FillRequest(c.fio, c.tel, c.mail);
        // Taken after typing and before the tap, so a field that passes is compared with its own
        // tint and not with an assumed white.
        std::array<Color, 3> before{};
        for (std::size_t f = 0; f < 3; ++f) before[f] = Tint(fields[f]);
        ASSERT_TRUE(Line("tap Canvas/Pages/Kont/Order"));
        const double tapped = Now();
        std::array<Tints, 3> seen;
        // The tint right after the tap is entry 0, which makes back() valid in the loop below and
        // proves that red comes without delay.
        for (std::size_t f = 0; f < 3; ++f) seen[f].push_back({0, Tint(fields[f])});
        // Three seconds cover the last change at 2.5 s and leave half a second in which an
        // unwanted seventh change would be recorded. They also let the blinking end before the
        // next case reads its starting tints.
        while (Now() < tapped + 3) {
            GetEngine().RunFrame();
            // Just the changes are kept, so about 180 frames shrink to six entries for a blinking
            // field and one for a quiet field.
            for (std::size_t f = 0; f < 3; ++f)
                if (!(Tint(fields[f]) == seen[f].back().second)) seen[f].push_back({Now() - tapped, Tint(fields[f])});
        }
        for (std::size_t f = 0; f < 3; ++f) {
            SCOPED_TRACE(fields[f]);
            if (!c.blinks[f]) {
                ASSERT_EQ(seen[f].size(), 1u);
                EXPECT_EQ(seen[f][0].second, before[f]);
                continue;
            }
            // Red at once, then white, red, white, red, white every 0.5 s: white from 2.5 s on.
            ASSERT_EQ(seen[f].size(), 6u);
            // Even entries are red and odd ones white: k = 3 must be white at 1.5 s. Half a frame
            // of tolerance ties a change to the frame nearest its due time.
            for (std::size_t k = 0; k < 6; ++k) {
                EXPECT_NEAR(seen[f][k].first, 0.5 * static_cast<double>(k), frame / 2) << k;
                EXPECT_EQ(seen[f][k].second, k % 2 == 0 ? red : Color::White()) << k;
            }
        }
        EXPECT_FALSE(NoticeShown("Popup"));
        EXPECT_FALSE(NoticeShown("Error"));
    }
    EXPECT_EQ(scripted.Count("sendMail"), 0);
}

TEST_F(ContactFormTest, RequestGoesToSupportWithTheButtonsSubjectAndShowsTheSentNotice) {
    OpenContacts();
    FillRequest("Иван Петров", "+7 900 000-00-00", "ivan@kelvo.test");
    ASSERT_TRUE(Line("tap Canvas/Pages/Kont/Order"));
    // The answer comes over HTTP, so the notice appears some frames after the tap and has to be
    // waited for.
    ASSERT_TRUE(RunUntil([&] { return NoticeShown("Popup"); }));
    const double shown = Now();
    EXPECT_FALSE(NoticeShown("Error"));
    ASSERT_TRUE(RunUntil([&] { return !NoticeShown("Popup"); }));
    // Both the showing and the hiding are noticed at frame ends, hence a tolerance of two frames
    // around the 2 s.
    EXPECT_NEAR(Now() - shown, 2, 2 * frame);
    // The fields are not cleared.
    EXPECT_EQ(FieldText(std::string(kont) + "/Fio"), "Иван Петров");
    EXPECT_EQ(FieldText(std::string(kont) + "/Mail"), "ivan@kelvo.test");
    EXPECT_EQ(SendFailures(), 0u);
}

TEST_F(ContactFormTest, RequestSendsTheComposedMessage) {
    ScriptedService scripted;
    scripted.Answer("sendMail", {"sn"});
    OpenContacts();
    UseScripted(scripted);
    FillRequest("Иван", "+7 900", "ivan@kelvo.test");
    ASSERT_TRUE(Line("tap Canvas/Pages/Kont/Order"));
    ASSERT_TRUE(RunUntil([&] { return NoticeShown("Popup"); }));
    // Read after the notice has appeared, because by then the request has reached the service and
    // been answered.
    const auto fields = scripted.LastFields("sendMail");
    EXPECT_EQ(fields.at("mailto"), "support@kelvo.test");
    EXPECT_EQ(fields.at("caption"), subject);
    // Name, mail and phone, one to a line with no newline at the end. The short "+7 900" is sent
    // too, so the form does not demand a full phone number.
    EXPECT_EQ(fields.at("message"), "от: Иван\nmail: ivan@kelvo.test\nтелефон: +7 900");
}

TEST_F(ContactFormTest, AnyAnswerButSnOrAFailedRequestShowsTheErrorNotice) {
    ScriptedService scripted;
    OpenContacts();
    UseScripted(scripted);
    // The answer must equal "sn" exactly: other case, a trailing newline, a leading blank and an
    // empty body all fail. The last reply has the right body but status 500, which fails as well.
    const ScriptedService::Reply replies[] = {{"SN"}, {"sn\n"}, {" sn"}, {""}, {"sn", 500}};
    for (const auto& reply : replies) {
        SCOPED_TRACE("\"" + reply.body + "\" status " + std::to_string(reply.status));
        // SendFailures counts over the whole log, so the line of an earlier reply must not remain.
        ClearLog();
        scripted.Answer("sendMail", reply);
        FillRequest("Иван", "+7 900", "ivan@kelvo.test");
        ASSERT_TRUE(Line("tap Canvas/Pages/Kont/Callback"));
        ASSERT_TRUE(RunUntil([&] { return NoticeShown("Error"); }));
        EXPECT_FALSE(NoticeShown("Popup"));
        // A wrong body with status 200 is an answer, not a transport failure, and leaves no
        // failure line.
        EXPECT_EQ(SendFailures(), reply.status == 200 ? 0u : 1u);
        // One frame past the 2 s hides the notice. If it were still up, the next reply's wait for
        // Error would end at once on the old one.
        Advance(2 + frame);
        EXPECT_FALSE(NoticeShown("Error"));
    }
}

TEST_F(ContactFormTest, TransportFailureShowsTheErrorNoticeWithTheOneLogLine) {
    OpenContacts();
    // Stopped after the page is open, so the scene has started normally and the letter is what
    // meets the dead service.
    StopService();
    FillRequest("Иван", "+7 900", "ivan@kelvo.test");
    ASSERT_TRUE(Line("tap Canvas/Pages/Kont/Order"));
    ASSERT_TRUE(RunUntil([&] { return NoticeShown("Error"); }));
    EXPECT_FALSE(NoticeShown("Popup"));
    EXPECT_EQ(SendFailures(), 1u);
    EXPECT_EQ(FieldText(std::string(kont) + "/Fio"), "Иван");
}

class DirectorLetterTest : public ContactFormTest {
protected:
    void OpenDirector() {
        StartClient(2);
        SettleScene();
        OpenPage("Director");
    }
    void Write(const std::string& name, const std::string& email, const std::string& message) {
        ComponentAt<InputField>(std::string(director) + "/Name").Type(name);
        ComponentAt<InputField>(std::string(director) + "/Email").Type(email);
        ComponentAt<InputField>(std::string(director) + "/Message").Type(message);
    }
    // One pop-up serves success and refusal alike; its Text child tells them apart.
    bool PopupShown() { return ActiveAt(std::string(director) + "/Otv"); }
};

TEST_F(DirectorLetterTest, OutcomeShowsForTwoSecondsAndTheFieldsStay) {
    OpenDirector();
    struct Case {
        const char* name;
        const char* email;
        const char* message;
        const char* outcome;
    };
    // Empty fields are sent all the same; the service refuses the letter without a sender address.
    const Case cases[] = {
        {"Иван", "ivan@kelvo.test", "Добрый день!", "Письмо успешно отправлено!"},
        {"", "", "", "Не удалось отправить письмо, попробуйте еще раз!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        Write(c.name, c.email, c.message);
        ASSERT_TRUE(Line("tap Canvas/Pages/Director/Send"));
        ASSERT_TRUE(RunUntil([&] { return PopupShown(); }));
        const double shown = Now();
        EXPECT_EQ(TextAt(std::string(director) + "/Otv/Text"), c.outcome);
        // Waiting for the pop-up to close also readies the next case, whose wait for it to open
        // would otherwise pass on this one.
        ASSERT_TRUE(RunUntil([&] { return !PopupShown(); }));
        EXPECT_NEAR(Now() - shown, 2, 2 * frame);
        EXPECT_EQ(FieldText(std::string(director) + "/Message"), c.message);
    }
    // The refused letter counts as an answered request, so neither case writes a failure line.
    EXPECT_EQ(SendFailures(), 0u);
}

TEST_F(DirectorLetterTest, TransportFailureWritesOnlyTheLogLine) {
    OpenDirector();
    StopService();
    Write("Иван", "ivan@kelvo.test", "Добрый день!");
    ASSERT_TRUE(Line("tap Canvas/Pages/Director/Send"));
    ASSERT_TRUE(RunUntil([&] { return SendFailures() == 1; }));
    // Gives a late pop-up or a second log line half a second to turn up before both are ruled out.
    Advance(0.5);
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(SendFailures(), 1u);
}

TEST_F(ContactFormTest, PosterReportsTheAnswerInTheLogOnly) {
    ScriptedService scripted;
    StartClient(2);
    SettleScene();
    auto* poster = dynamic_cast<PostQuery*>(Find("Canvas")->AddComponent("PostQuery"));
    ASSERT_TRUE(poster);
    // The poster has an address of its own, so it is set here instead of through UseScripted.
    poster->url = scripted.Url() + "/poll.php";
    poster->api = "api";
    struct Case {
        ScriptedService::Reply reply;
        const char* outcome;
    };
    // The match is exact: "response" is correct, while the same word with a newline is reported as
    // some other answer. A failed status is reported by its status line.
    const Case cases[] = {
        {{"response"}, "Server responded correctly"},
        {{"response\n"}, "Server responded : response\n"},
        {{"busy", 503}, "Server does not respond : HTTP/1.1 503 Service Unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        ClearLog();
        scripted.Answer("vote", c.reply);
        ASSERT_TRUE(Line("call Canvas PostQuery.Send vote"));
        ASSERT_TRUE(RunUntil([&] { return CountLog(c.outcome, LogLevel::Log) == 1; }));
        // Guards the index below, since size() is unsigned and subtracting 2 from a smaller size
        // would wrap around. The line before the outcome must be the raw body, even for the 503.
        ASSERT_GE(LogLines().size(), 2u);
        EXPECT_EQ(LogLines()[LogLines().size() - 2].message, c.reply.body);
        EXPECT_EQ(SendFailures(), 0u);
    }
    EXPECT_EQ(scripted.Count("vote"), 3);
}

}  // namespace
}  // namespace kelvo::test
