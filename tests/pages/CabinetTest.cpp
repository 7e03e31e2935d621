// The cabinet end to end: balance displays and their refreshes, the stored balance, the marker
// rows with their target UIDs, the operation and referral tables, the referral link, the top-up
// calculator and the contact shortcuts.
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "account/Answers.h"
#include "account/Json.h"
#include "account/Records.h"
#include "authoring/EditMyReal.h"
#include "authoring/OperationWithTargets.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Clipboard.h"
#include "platform/os/Links.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "shell/SceneInScene.h"
#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

// Full element paths from the canvas down. The list, operations and payments elements are read
// through Rows, which takes their children as the table rows. The empty element is the invitation
// shown in place of marker rows.
constexpr const char* list = "Canvas/Pages/MyMarkers/List";
constexpr const char* empty = "Canvas/Pages/MyMarkers/Empty";
constexpr const char* operations = "Canvas/Pages/Balance/History/Operations";
constexpr const char* heading = "Canvas/Pages/Balance/History/Heading";
constexpr const char* payments = "Canvas/Pages/Referal/Payments";
constexpr const char* sideBalance = "Canvas/LeftMenu/User/Balance";
constexpr const char* topBalance = "Canvas/TopBar/Balance";
constexpr const char* pageBalance = "Canvas/Pages/Balance/TopUp/Balance";
constexpr const char* payCaption = "Canvas/Pages/NewMarker/SaveAndPay/Label";
constexpr Color green{0, 1, 0, 1};
constexpr Color red{1, 0, 0, 1};

// The span only borrows the string's bytes. Passing a Post result straight in works because the
// temporary lives until the end of the full expression, so the parse must happen in that same
// expression.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Shared helpers for the tests below. Whatever the client meets at its start, the session, the
// account file and the proxy, is set up before Open or StartClient. Reopen then loads the scene
// again in the running client, which makes it send its requests anew.
class CabinetTest : public PagesFixture {
protected:
    // The predicate never holds, so RunUntil uses up its whole limit. Tests call this before
    // checking that something did not happen, to give late answers time to arrive.
    void Drain() { RunUntil([] { return false; }, 200); }

    // Children already marked for destruction are skipped, since they stay in the tree until they
    // are removed. A missing parent gives an empty vector, just like a parent without rows. The
    // pointers are borrowed from the tree and must not be kept across a Reopen.
    std::vector<Element*> Rows(const std::string& parent) {
        std::vector<Element*> rows;
        if (Element* p = Find(parent))
            for (const auto& child : p->Children())
                if (!child->IsDestroyPending()) rows.push_back(child.get());
        return rows;
    }
    // A missing cell, or one without a Text, reads as "(none)". That keeps it apart from a cell
    // that exists and is empty, so an expectation of "" also proves that the cell is there.
    static std::string CellText(Element& row, const std::string& cell) {
        Element* e = row.Find(cell);
        Text* t = e ? e->GetComponent<Text>() : nullptr;
        return t ? t->text : "(none)";
    }
    // The page name is static state read across scenes, so it is set before the client starts.
    void Open(const std::string& pageName) {
        SceneInScene::pageName = pageName;
        StartClient(2);
    }
    // Goes through the menu's own command in the running client, unlike Open, and returns only
    // after the scene has settled. Frames have run by then, so answers may already have been
    // applied.
    void Reopen(const std::string& pageName) {
        Line("call Canvas KelvoAkkaunt.MenuScene " + pageName);
        SettleScene();
    }
    // Signs in at the service directly and parses the answer. A refused sign-in is reported with
    // EXPECT, because ASSERT cannot be used in a function that returns a value; the caller then
    // goes on with an empty record.
    account::QueryJson DemoRecord() {
        auto record = account::ReadAccount(Post({{"login", demoLogin}, {"password", demoPassword}, {"api", "userLogin"}}));
        EXPECT_TRUE(record);
        return record ? *record : account::QueryJson{};
    }
};

TEST_F(CabinetTest, MarkerRowsCarryTheirRecordsAndTargetUids) {
    WriteSignedIn(demoLogin);
    const std::string id = AccountId(demoLogin);
    // The expected values come from the service itself, through the same parser, so the test does
    // not repeat the demo data.
    const auto markers = account::ReadMarkerList(Bytes(Post({{"user_id", id}, {"api", "getReal"}})));
    ASSERT_TRUE(markers);
    ASSERT_EQ(markers->arres.size(), 2u);
    Open("myreal");
    // Two rows are not enough to go on: each row's target UID comes from a GetUID request of its
    // own and may arrive after the row exists.
    ASSERT_TRUE(RunUntil([&] {
        const auto rows = Rows(list);
        if (rows.size() != 2) return false;
        for (Element* row : rows)
            if (row->GetComponent<EditMyReal>()->toggle.empty()) return false;
        return true;
    }));
    EXPECT_FALSE(ActiveAt(empty));
    const auto rows = Rows(list);
    auto* deleter = Get<OperationWithTargets>("Canvas/Pages/MyMarkers");
    // The size is asserted because the loop indexes toggles by row number.
    ASSERT_EQ(deleter->toggles.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row i is compared with record i, so this also checks that rows keep the order of the
        // answer.
        const account::ArRes& m = markers->arres[i];
        SCOPED_TRACE(m.id);
        Element& row = *rows[i];
        auto* edit = row.GetComponent<EditMyReal>();
        EXPECT_EQ(edit->id, m.id);
        // Asks the service again for the same marker, so the row must hold the UID of its own tid
        // and not that of a neighbour.
        EXPECT_EQ(edit->toggle, Post({{"user_id", id}, {"tid", m.id}, {"api", "GetUID"}}));
        // A target_term of "1" gives buy == false, which shows the Buy element below; any other
        // value gives true and shows Paid instead.
        EXPECT_EQ(edit->buy, m.target_term != "1");
        EXPECT_EQ(edit->loadPanel.Get(), Find("Canvas/Pages/MyMarkers/Popup"));
        EXPECT_EQ(edit->succsessText.Get(), Find("Canvas/Pages/MyMarkers/Popup/Status"));
        EXPECT_EQ(edit->sliderAdd.Get(), Get<Slider>("Canvas/Pages/MyMarkers/Popup/Progress"));
        EXPECT_EQ(CellText(row, "CreateDate"), m.date_active_from);
        EXPECT_EQ(CellText(row, "ExpDate"), m.date_active_to);
        EXPECT_EQ(row.localScale, Vec3(1, 1, 1));
        // Paid: the paid label; not paid: the pay button.
        EXPECT_EQ(row.Find("Buy")->ActiveSelf(), !edit->buy);
        EXPECT_EQ(row.Find("Paid")->ActiveSelf(), edit->buy);
        // The selection toggle is named by its marker, for the selection deleter.
        ASSERT_TRUE(row.Find(m.id));
        EXPECT_EQ(deleter->toggles[i].Get(), row.Find(m.id)->GetComponent<Toggle>());

        // The row's player plays its marker's video from the service into the row's surface.
        auto* player = row.Find("video/Screen")->GetComponent<VideoPlayer>();
        EXPECT_EQ(player->url, m.video_prev);
        ASSERT_TRUE(player->targetTexture);
        // Being prepared does not prove that a picture has reached the texture. The wait therefore
        // also needs the revision to pass 1 before a pixel is read.
        ASSERT_TRUE(RunUntil([&] { return player->IsPrepared() && player->targetTexture->revision > 1; }));
        EXPECT_TRUE(player->IsPlaying());
        EXPECT_TRUE(player->isLooping);
        // The alpha byte of the pixel at column 50, row 50: (50 * 100 + 50) * 4 + 3 = 20203, with
        // 100 pixels to a row and four bytes to a pixel. A value of 255 means that it is opaque.
        EXPECT_EQ(player->targetTexture->pixels[(50 * 100 + 50) * 4 + 3], 255);
        EXPECT_EQ(player->targetTexture->width, 100);
        EXPECT_EQ(player->targetTexture->height, 100);
        EXPECT_EQ(player->targetTexture->depthBits, 0);
        EXPECT_EQ(player->targetTexture->wrap, TextureWrap::Clamp);
        EXPECT_EQ(player->targetTexture->filter, TextureFilter::Bilinear);
        EXPECT_EQ(row.Find("video/Screen")->GetComponent<RawImage>()->texture, player->targetTexture);

        auto* photo = row.Find("img/Photo")->GetComponent<RawImage>();
        // The photo arrives by a download separate from the list and the video, so it needs its
        // own wait before the texture is dereferenced.
        ASSERT_TRUE(RunUntil([&] { return photo->texture != nullptr; }));
        EXPECT_EQ(photo->texture->width, 320);
        // The horizontal scale carries the picture's aspect ratio, here 320 / 240, about 1.33.
        EXPECT_FLOAT_EQ(row.Find("img/Photo")->localScale.x, 320.0f / 240.0f);
    }
    // Rows lie one below the other.
    GetEngine().RunFrame();
    // Screen y grows upwards, so y + height is the top edge of the second row and y the bottom
    // edge of the first. The extra 1 allows for rows that touch or are rounded.
    EXPECT_LT(rows[1]->ScreenRect().y + rows[1]->ScreenRect().height, rows[0]->ScreenRect().y + 1);
}

TEST_F(CabinetTest, MarkerListAnswersWithoutMarkers) {
    struct Case {
        std::string answer;
        bool invitation;
    };
    // The first two answers are taken as no markers by their length alone, which is why even "xy"
    // shows the invitation. With the byte order mark in front, "[]" is longer than two bytes and
    // has to be parsed to get the same result.
    const Case cases[] = {
        {"[]", true},                                // exactly two bytes
        {"xy", true},                                // any two bytes
        {std::string(account::bom) + "[]", true},   // a list that reads as no records
        {std::string(account::bom) + "[{\"id\":", false},  // not JSON: the step ends
        {"\xEF\xBB\xBFnot json", false},
    };
    ServiceProxy& proxy = UseProxy();
    WriteSignedIn(demoLogin);
    Open("myreal");
    // The first opening gets the real answer and shows both rows, so the empty lists below come
    // from the set answers and not from a page that never fills.
    ASSERT_TRUE(RunUntil([&] { return Rows(list).size() == 2; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        proxy.Answer("getReal", c.answer);
        // Taken before the scene is reopened, so the wait below is for the new scene's own request
        // and not for an earlier one.
        const int before = proxy.Count("getReal");
        ClearLog();
        Reopen("myreal");
        ASSERT_TRUE(RunUntil([&] { return proxy.Count("getReal") == before + 1; }));
        // The count shows that the request has reached the proxy, not that the client has dealt
        // with the answer.
        Drain();
        EXPECT_EQ(ActiveAt(empty), c.invitation);
        EXPECT_TRUE(Rows(list).empty());
        // Both kinds of answer leave the list without rows. Only the error line and the missing
        // invitation tell an unreadable answer from an empty one.
        EXPECT_EQ(CountLogStartingWith("getReal: the answer is not a marker list", LogLevel::Error), c.invitation ? 0u : 1u);
    }
    // A real account without markers.
    proxy.PassOn("getReal");
    Post({{"name", "Пустой"}, {"lastName", "Счёт"}, {"login", "empty@kelvo.test"}, {"mail", "empty@kelvo.test"},
          {"password", demoPassword}, {"api", "userRegistration"}});
    WriteSignedIn("empty@kelvo.test");
    Reopen("myreal");
    ASSERT_TRUE(RunUntil([&] { return ActiveAt(empty); }));
    EXPECT_TRUE(Rows(list).empty());
}

TEST_F(CabinetTest, OperationRowsAreTintedByTheirCode) {
    WriteSignedIn(demoLogin);
    Open("balans");
    Line("tap Canvas/Pages/Balance/HistoryButton");
    ASSERT_TRUE(RunUntil([&] { return Rows(operations).size() == 3; }));
    EXPECT_TRUE(ActiveAt(operations));
    EXPECT_TRUE(ActiveAt(heading));
    EXPECT_FLOAT_EQ(Find(operations)->RectHeight(), 800);
    const auto rows = Rows(operations);
    EXPECT_EQ(CellText(*rows[0], "Number/Text"), "1");
    EXPECT_EQ(CellText(*rows[0], "Operation/Text"), "Пополнение баланса");
    EXPECT_EQ(CellText(*rows[0], "Summ/Text"), "1000");
    EXPECT_EQ(CellText(*rows[0], "Coment/Text"), "демо");
    EXPECT_EQ(CellText(*rows[0], "Ostatok/Text"), "1000");
    EXPECT_EQ(CellText(*rows[2], "Operation/Text"), "Реферальное начисление");
    // This remainder is also the balance that the demo account starts with in the tests below.
    EXPECT_EQ(CellText(*rows[2], "Ostatok/Text"), "861");
}

TEST_F(CabinetTest, OperationCodesAndEmptyTables) {
    ServiceProxy& proxy = UseProxy();
    // Just the exact texts "8", "9" and "10" are green. The last case, " 9" with a leading space,
    // is red, so the code is compared as text and not as a number; an empty code is red too.
    const std::vector<std::pair<std::string, Color>> codes{{"8", green}, {"9", green}, {"10", green},
                                                           {"7", red},   {"11", red},  {"", red}, {" 9", red}};
    // The records leave out the sum, the comment and the remainder on purpose, to show what a row
    // does with members that are absent.
    std::string answer = "[";
    for (std::size_t i = 0; i < codes.size(); ++i)
        answer += std::string(i ? "," : "") + "{\"number\":\"" + std::to_string(i) + "\",\"operation\":\"оп\",\"color\":\"" +
                  codes[i].first + "\",\"date\":\"01.01.2026\"}";
    proxy.Answer("listOperation", answer + "]");
    WriteSignedIn(demoLogin);
    Open("balans");
    ASSERT_TRUE(RunUntil([&] { return Rows(operations).size() == codes.size(); }));
    const auto rows = Rows(operations);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE("\"" + codes[i].first + "\"");
        EXPECT_EQ(rows[i]->Find("Operation/Text")->GetComponent<Text>()->color, codes[i].second);
        EXPECT_EQ(CellText(*rows[i], "Number/Text"), std::to_string(i));
        EXPECT_EQ(CellText(*rows[i], "Summ/Text"), "");  // missing members stay empty
    }

    // No operations hides the table and its heading; no referral payments leaves that table as
    // it was.
    proxy.Answer("listOperation", "[]");
    proxy.Answer("refListOperation", "[]");
    // Both are shown once the new scene is in place and before its first frame, so its requests
    // cannot have been answered yet.
    ASSERT_TRUE(Line("call Canvas KelvoAkkaunt.MenuScene referal"));
    ASSERT_TRUE(RunUntil([&] { return !GetEngine().IsSceneLoadPending(); }));
    // Switched on by hand, so that finding them off afterwards proves that the empty answer hid
    // them, rather than that they started hidden.
    Find(operations)->SetActive(true);
    Find(heading)->SetActive(true);
    ASSERT_TRUE(RunUntil([&] { return !Find(operations)->ActiveSelf(); }));
    EXPECT_FALSE(Find(heading)->ActiveSelf());
    EXPECT_TRUE(Rows(operations).empty());
    Drain();
    // Nothing switched this table on, so an empty referral answer must neither show it nor change
    // its height.
    EXPECT_FALSE(Find(payments)->ActiveSelf());
    EXPECT_TRUE(Rows(payments).empty());
    EXPECT_FLOAT_EQ(Find(payments)->RectHeight(), 900);
}

TEST_F(CabinetTest, ReferralLinkCopiesWithANoticeForTwoSeconds) {
    WriteSignedIn(demoLogin);
    const std::string link = Post({{"user_id", AccountId(demoLogin)}, {"api", "reflink"}});
    ASSERT_FALSE(link.empty());
    Open("referal");
    // The link and the payments come from separate requests and may arrive in either order, so
    // both are awaited.
    ASSERT_TRUE(RunUntil([&] { return TextAt("Canvas/Pages/Referal/Link") == link && Rows(payments).size() == 1; }));
    EXPECT_TRUE(ActiveAt(payments));
    EXPECT_FLOAT_EQ(Find(payments)->RectHeight(), 900);
    Element& row = *Rows(payments)[0];
    EXPECT_EQ(CellText(row, "RefLogin/Text"), friendLogin);
    EXPECT_EQ(CellText(row, "Summ/Text"), "10");
    EXPECT_FALSE(CellText(row, "Date/Text").empty());
    EXPECT_EQ(row.localScale, Vec3(1, 1, 1));

    // Emptied first, so that text left from earlier cannot pass for a copy.
    Clipboard::Clear();
    Line("tap Canvas/Pages/Referal/Copy");
    EXPECT_EQ(Clipboard::Text(), link);
    EXPECT_TRUE(ActiveAt("Canvas/Pages/Referal/Copied"));
    // The two steps lie on either side of the limit: at 1.9 s the notice is still up, and at 1.9 +
    // 0.2 = 2.1 s it is gone.
    Advance(1.9);
    EXPECT_TRUE(ActiveAt("Canvas/Pages/Referal/Copied"));
    Advance(0.2);
    EXPECT_FALSE(ActiveAt("Canvas/Pages/Referal/Copied"));
}

TEST_F(CabinetTest, AccountWithoutReferralPaymentsKeepsTheTableHidden) {
    WriteSignedIn(friendLogin);
    Open("referal");
    // A link on the page shows that the service is answering this account; the drain then leaves
    // time for the payment list as well.
    ASSERT_TRUE(RunUntil([&] { return !TextAt("Canvas/Pages/Referal/Link").empty(); }));
    Drain();
    EXPECT_FALSE(ActiveAt(payments));
    EXPECT_TRUE(Rows(payments).empty());
}

TEST_F(CabinetTest, BalanceDisplaysAndThePayCaption) {
    struct Case {
        long long balance;
        std::string caption;
    };
    WriteSignedIn(demoLogin);
    StartClient(2);
    // The caption turns on the price of 149: a balance of 148 is one short and keeps the plain
    // caption, while 149 exactly covers it and adds the words about paying from the balance.
    for (const Case& c : {Case{148, "Оплатить\n149 руб"}, Case{149, "Оплатить\n149 руб с баланса"}, Case{0, "Оплатить\n149 руб"},
                          Case{100000, "Оплатить\n149 руб с баланса"}}) {
        SCOPED_TRACE(c.balance);
        SetBalance(demoLogin, c.balance);
        Reopen("balans");
        const std::string shown = std::to_string(c.balance) + " Р";
        // The displays are filled by separate requests, so all four texts must match at once
        // before the next case changes the balance.
        ASSERT_TRUE(RunUntil([&] {
            return TextAt(sideBalance) == shown && TextAt(topBalance) == shown && TextAt(pageBalance) == shown &&
                   TextAt(payCaption) == c.caption;
        }));
    }
}

TEST_F(CabinetTest, BalanceThatIsNotANumberIsShownAndLeavesTheCaption) {
    ServiceProxy& proxy = UseProxy();
    // The display shows the answer as it came, with the currency sign added, while the caption
    // needs a whole number to compare with the price.
    proxy.Answer("userBalans", "12a");
    WriteSignedIn(demoLogin);
    Open("balans");
    ASSERT_TRUE(RunUntil([&] { return TextAt(sideBalance) == "12a Р" && TextAt(pageBalance) == "12a Р"; }));
    Drain();
    EXPECT_EQ(TextAt(payCaption), "Оплатить\n149 руб");  // the design's caption
    // A lower bound, because the periodic refresh also asks for the balance while the test is
    // running.
    EXPECT_GE(CountLogStartingWith("userBalans: the balance is not a whole number", LogLevel::Error), 3u);
}

TEST_F(CabinetTest, BalanceRefreshesFirstAfterAHundredthThenEveryMinute) {
    ServiceProxy& proxy = UseProxy();
    WriteSignedIn(demoLogin);
    StartClient(2);
    Clock& clock = GetEngine().GetClock();
    // The start sends three displays and the stored balance; the first periodic refresh follows
    // on the first frame after 0.01 s. The clock stands while the requests travel.
    const auto countWithoutFrames = [&](int expected) {
        for (int i = 0; i < 5000 && proxy.Count("userBalans") < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return proxy.Count("userBalans");
    };
    EXPECT_EQ(countWithoutFrames(4), 4);
    // Exactly one frame. The bounds below show that it carried the clock past 0.01 s but not far
    // beyond, so the fifth request belongs to the first periodic refresh.
    GetEngine().RunFrame();
    EXPECT_GE(clock.Time(), 0.01);
    EXPECT_LT(clock.Time(), 0.05);
    EXPECT_EQ(countWithoutFrames(5), 5);
    ASSERT_TRUE(RunUntil([&] { return TextAt(sideBalance) == "861 Р" && TextAt(payCaption) == "Оплатить\n149 руб с баланса"; }));

    // Changes the balance at the service only; the client learns of it at its next refresh.
    SetBalance(demoLogin, 100);
    // Stops half a second short of the next refresh, which is due no earlier than 0.01 + 60 =
    // 60.01 s.
    Advance(59.5 - clock.Time());
    // Anything sent before now has its answer by the next frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    GetEngine().RunFrame();
    EXPECT_EQ(proxy.Count("userBalans"), 5);
    EXPECT_EQ(TextAt(sideBalance), "861 Р");
    ASSERT_TRUE(RunUntil([&] { return TextAt(sideBalance) == "100 Р"; }));
    EXPECT_GE(clock.Time(), 60.01);
    EXPECT_EQ(proxy.Count("userBalans"), 6);
    // Only the side menu's display is refreshed; the button caption is not touched.
    EXPECT_EQ(TextAt(topBalance), "861 Р");
    EXPECT_EQ(TextAt(payCaption), "Оплатить\n149 руб с баланса");

    // A failed refresh is tried again a minute later.
    StopService();
    ClearLog();
    // Each refresh falls on the first frame after it is due, so the third comes a little after
    // 120.01 s; 120.2 leaves room for that lag.
    Advance(120.2 - clock.Time());
    // The proxy still counts the request although the service behind it is stopped. The error line
    // comes later, hence the second wait.
    ASSERT_TRUE(RunUntil([&] { return proxy.Count("userBalans") == 7; }));
    ASSERT_TRUE(RunUntil([&] { return CountLogStartingWith("Error on sending the score: ", LogLevel::Error) == 1; }));
    // A failed refresh leaves the last known balance on display.
    EXPECT_EQ(TextAt(sideBalance), "100 Р");
}

TEST_F(CabinetTest, StartRewritesTheAccountFileWithTheCurrentBalance) {
    account::QueryJson record = DemoRecord();
    record.UF_BALANS = "1";
    WriteSignedIn(demoLogin);  // the session; the account file is replaced below
    // The spaces are deliberate: the file's balance is stale and its layout differs from what
    // ToJson writes, so a rewrite can be recognised.
    WriteAccountFile("{ \"ID\": \"" + record.ID + "\", \"UF_BALANS\": \"1\", \"ACTIVE\": \"Y\" }\n");
    StartClient(1);  // any scene with the account controller
    // Searches for the form without a space after the colon, which the text written above does not
    // contain even for its old balance.
    ASSERT_TRUE(RunUntil([&] { return AccountFileText().find("\"UF_BALANS\":\"861\"") != std::string::npos; }));
    // Built from the three members of the file alone. The match shows that the rewrite keeps ID
    // and ACTIVE, replaces the balance and takes nothing else from the service.
    account::QueryJson expected;
    expected.ID = record.ID;
    expected.ACTIVE = "Y";
    expected.UF_BALANS = "861";
    EXPECT_EQ(AccountFileText(), account::ToJson(expected) + "\n");
}

TEST_F(CabinetTest, AccountFileWithoutAnIdIsSignedOutButItsBalanceIsStillAskedFor) {
    ServiceProxy& proxy = UseProxy();
    WriteAccountFile("{\"ID\":\"\",\"UF_BALANS\":\"7\"}\n");
    Open("myreal");
    ASSERT_TRUE(RunUntil([&] { return proxy.Count("userBalans") == 1; }));
    EXPECT_EQ(proxy.LastField("userBalans", "user_id"), "");
    // 61 s passes both the first refresh at 0.01 s and the next at about 60 s, so a count that
    // stays at 1 shows that neither is sent without an ID.
    Advance(61);
    Drain();
    EXPECT_EQ(proxy.Count("userBalans"), 1);
    EXPECT_EQ(proxy.Count("getReal"), 0);
    EXPECT_EQ(CountLogStartingWith("Error on sending the score: ", LogLevel::Error), 1u);  // the service refuses it
    EXPECT_TRUE(ActiveAt("Canvas/LeftMenu/SignIn"));
    EXPECT_FALSE(ActiveAt("Canvas/LeftMenu/User"));
    // The refused request must leave the file byte for byte as it was, with its old balance of 7.
    EXPECT_EQ(AccountFileText(), "{\"ID\":\"\",\"UF_BALANS\":\"7\"}\n");
}

TEST_F(CabinetTest, TransportFailuresWriteOneLineEachAndLeaveTheScreen) {
    WriteSignedIn(demoLogin);
    // Kept for comparison at the end: with no answer to the balance request, the file must not be
    // rewritten.
    const std::string file = AccountFileText();
    StopService();
    Open("myreal");
    // Three displays, the stored balance, four lists and the first periodic refresh.
    ASSERT_TRUE(RunUntil([&] { return CountLogStartingWith("Error on sending the score: ", LogLevel::Error) == 9; }));
    // The wait ends as soon as the ninth line appears; draining and counting again shows that no
    // request is repeated shortly after.
    Drain();
    EXPECT_EQ(CountLogStartingWith("Error on sending the score: ", LogLevel::Error), 9u);
    EXPECT_EQ(CountLog("Error on sending the score: Couldn't connect to server", LogLevel::Error), 9u);
    for (const char* path : {sideBalance, topBalance, "Canvas/Pages/Referal/Link"}) EXPECT_EQ(TextAt(path), "") << path;
    EXPECT_EQ(TextAt(pageBalance), "0 Р");  // the page's design
    EXPECT_EQ(TextAt(payCaption), "Оплатить\n149 руб");
    EXPECT_TRUE(Rows(list).empty());
    // A failed request is not an empty list, so the invitation stays hidden, unlike after the
    // answer "[]".
    EXPECT_FALSE(Find(empty)->ActiveSelf());
    EXPECT_FALSE(Find(operations)->ActiveSelf());
    EXPECT_FALSE(Find(payments)->ActiveSelf());
    EXPECT_EQ(AccountFileText(), file);
    // The account summary comes from the file.
    EXPECT_EQ(TextAt("Canvas/LeftMenu/User/Mail"), demoLogin);
}

TEST_F(CabinetTest, ListAnswersThatAreNotJsonEndTheirSteps) {
    ServiceProxy& proxy = UseProxy();
    // Two ways of not being JSON: a page of markup, and an array cut off in the middle of a
    // record. Each ends its own list with one error line and leaves the other to run.
    proxy.Answer("listOperation", "<html>503</html>");
    proxy.Answer("refListOperation", "[{\"date\":");
    WriteSignedIn(demoLogin);
    Open("balans");
    ASSERT_TRUE(RunUntil([&] {
        return CountLogStartingWith("listOperation: the answer is not an operation list", LogLevel::Error) == 1 &&
               CountLogStartingWith("refListOperation: the answer is not a referral payment list", LogLevel::Error) == 1;
    }));
    Drain();
    EXPECT_TRUE(Rows(operations).empty());
    EXPECT_TRUE(Rows(payments).empty());
    EXPECT_FALSE(Find(operations)->ActiveSelf());
    EXPECT_FALSE(Find(heading)->ActiveSelf());
    EXPECT_FALSE(Find(payments)->ActiveSelf());
}

TEST_F(CabinetTest, ProfilePhotoIsLoadedUnlessItIsTheBareServiceAddress) {
    WriteSignedIn(demoLogin);
    const auto markers =
        account::ReadMarkerList(Bytes(Post({{"user_id", AccountId(demoLogin)}, {"api", "getReal"}})));
    ASSERT_TRUE(markers);
    account::QueryJson record = DemoRecord();
    struct Case {
        std::string url;
        bool loaded;
    };
    StartClient(2);
    Drain();  // the start's stored-balance refresh writes the file too
    // Only a full address leads to a download. The bare service address and the empty one count as
    // no photo, and the last case is a real request that the service answers with 404.
    for (const Case& c : {Case{markers->arres[0].foto_prev, true}, Case{ServiceUrl(), false}, Case{"", false},
                          Case{ServiceUrl() + "/media/missing.jpg", false}}) {
        SCOPED_TRACE(c.url);
        record.PERSONAL_PHOTO = c.url;
        // A value the service will not return, so the scene's own rewrite to 861 can be recognised
        // at the end of the case.
        record.UF_BALANS = "0";
        WriteAccountFile(account::ToJson(record) + "\n");
        ClearLog();
        Reopen("profile");
        auto* photo = Get<RawImage>("Canvas/Pages/Profile/Photo");
        auto* side = Get<RawImage>("Canvas/LeftMenu/User/Photo");
        // Each case waits for its own sign: both textures when the photo loads, two 404 lines when
        // it is missing (one for the page, one for the side menu), and a plain drain when nothing
        // should happen. The lambda runs only if the assertion fails, and adds the log to the
        // message.
        if (c.loaded) ASSERT_TRUE(RunUntil([&] { return photo->texture && side->texture; })) << [&] {
            std::string all;
            for (const auto& l : LogLines()) all += l.message + "\n";
            return all;
        }();
        else if (c.url.ends_with("missing.jpg")) ASSERT_TRUE(RunUntil([&] { return CountLog("HTTP/1.1 404 Not Found", LogLevel::Log) == 2; }));
        else Drain();
        EXPECT_EQ(photo->texture != nullptr, c.loaded);
        EXPECT_EQ(side->texture != nullptr, c.loaded);
        // Without a picture the element keeps its scale of 1; with one it is widened to 320 / 240.
        EXPECT_FLOAT_EQ(Find("Canvas/Pages/Profile/Photo")->localScale.x, c.loaded ? 320.0f / 240.0f : 1.0f);
        EXPECT_EQ(CountLog("HTTP/1.1 404 Not Found", LogLevel::Log), c.url.ends_with("missing.jpg") ? 2u : 0u);
        // The scene's stored-balance refresh has written the file before the next case does.
        ASSERT_TRUE(RunUntil([&] { return AccountFileText().find("\"UF_BALANS\":\"861\"") != std::string::npos; }));
    }
}

TEST_F(CabinetTest, TopUpCalculator) {
    struct Case {
        std::string amount, operation, argument, amountAfter, rub, kelvo;
    };
    // A step is 1000 and the result never falls below 0, so 500 minus a step gives 0; an empty
    // field counts as 0. The conversion divides by 65.5 and rounds halves to the even neighbour:
    // 163.75 gives 2.5 and so 2, while 229.25 gives 3.5 and so 4.
    const Case cases[] = {
        {"", "PlusMinusBalans", "+", "1000", "", "0"},
        {"", "PlusMinusBalans", "-", "0", "", "0"},
        {"500", "PlusMinusBalans", "-", "0", "", "0"},
        {"1000", "PlusMinusBalans", "-", "0", "", "0"},
        {"2500", "PlusMinusBalans", "-", "1500", "", "0"},
        {"2500", "PlusMinusBalans", "+", "3500", "", "0"},
        {"12.5", "PlusMinusBalans", "+", "12.5", "", "0"},  // not a whole number: left as it was
        {"abc", "PlusMinusBalans", "-", "abc", "", "0"},
        {"100", "PlusMinusBalans", "*", "100", "", "0"},
        {"1000", "ChangeBalans", "", "1000", "1000", "15"},  // 15.27
        {"0", "ChangeBalans", "", "0", "0", "0"},
        {"163.75", "ChangeBalans", "", "163.75", "163.75", "2"},  // 2.5: to the even neighbour
        {"229.25", "ChangeBalans", "", "229.25", "229.25", "4"},  // 3.5
        {"98.25", "ChangeBalans", "", "98.25", "98.25", "2"},     // 1.5
        {"сто", "ChangeBalans", "", "сто", "сто", "0"},           // not a number: the echo only
    };
    WriteSignedIn(demoLogin);
    Open("balans");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation + " " + c.argument + " on \"" + c.amount + "\"");
        // All three fields are set again for each case. PlusMinusBalans must leave the two results
        // alone, which shows only if they start from known values.
        Get<InputField>("Canvas/Pages/Balance/TopUp/Amount")->SetText(c.amount);
        Get<Text>("Canvas/Pages/Balance/TopUp/Rub")->text = "";
        Get<Text>("Canvas/Pages/Balance/TopUp/Kelvo")->text = "0";
        // ChangeBalans takes no argument, so the separating space is left out as well.
        Line("call Canvas KelvoAkkaunt." + c.operation + (c.argument.empty() ? "" : " " + c.argument));
        EXPECT_EQ(Get<InputField>("Canvas/Pages/Balance/TopUp/Amount")->text, c.amountAfter);
        EXPECT_EQ(TextAt("Canvas/Pages/Balance/TopUp/Rub"), c.rub);
        EXPECT_EQ(TextAt("Canvas/Pages/Balance/TopUp/Kelvo"), c.kelvo);
    }
}

TEST_F(CabinetTest, ContactShortcutsHandTheLinksToTheSystem) {
    // No session is written first, so the shortcuts are tried without signing in.
    Open("help");
    Line("tap Canvas/Pages/Help/CallUs");
    // Each expectation follows its own tap directly, so the link it names is the one that tap
    // handed over.
    Line("expect-link tel:+78000000000");
    Line("tap Canvas/Pages/Help/WriteUs");
    Line("expect-link mailto:support@kelvo.test");
}

}  // namespace
}  // namespace kelvo::test
