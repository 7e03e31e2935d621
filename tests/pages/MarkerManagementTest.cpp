// Marker management end to end: the list items' pay button and label, paying from the list and
// from the viewing screen's pay control, deleting one marker and a selection.
#include <string>
#include <vector>

#include "authoring/EditMyReal.h"
#include "authoring/PayTarget.h"
#include "platform/net/Http.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "shell/SceneInScene.h"
#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

// Drives the marker list and the viewing screen's pay control by taps, and follows a tap from the
// balance request through the payment or deletion to the pop-up, the scene reload or the balance
// page. The static fields of SceneInScene carry the page name and the waiting marker's UID across
// scene loads, so tests read them after a change of scene. A proxy in front of the service counts
// requests and can replace answers; it is set up before the client starts. Outcomes that must not
// happen are checked after running on for a while.
constexpr const char* list = "Canvas/Pages/MyMarkers/List";
constexpr const char* popup = "Canvas/Pages/MyMarkers/Popup";
constexpr const char* status = "Canvas/Pages/MyMarkers/Popup/Status";
constexpr const char* paidText = "Маркер оплачен и виден всем пользователям.";
constexpr const char* notPaidText = "Не удалось оплатить маркер";

class MarkerManagementTest : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        demoId = AccountId(demoLogin);
        WriteSignedIn(demoLogin);  // the service answers the demo account's session only
        // The demo account's second marker is not paid for yet.
        unpaidUid = Post({{"user_id", demoId}, {"tid", "2"}, {"api", "GetUID"}});
        // Later tests compare sent and handed-over UIDs with this one. An empty value would make
        // it look the same as a marker without a UID.
        ASSERT_FALSE(unpaidUid.empty());
    }

    // The condition is never true, so this runs to its limit of 200. It gives unwanted requests
    // time to appear before a test asserts that there were none.
    void Drain() { RunUntil([] { return false; }, 200); }

    std::vector<Element*> Rows() {
        std::vector<Element*> rows;
        // A missing list gives no rows. Children waiting to be destroyed are still in the parent's
        // list and are left out. The pointers do not own the rows, so they are fetched again after
        // a scene reload.
        if (Element* p = Find(list))
            for (const auto& child : p->Children())
                if (!child->IsDestroyPending()) rows.push_back(child.get());
        return rows;
    }
    // The row of a marker ID, once its target UID has come (or at once when waitForUid is off).
    Element* Row(const std::string& id, bool waitForUid = true) {
        // Searches anew on each poll, since the rows may not be there at first. A non-empty toggle
        // means that the target UID has arrived.
        Element* found = nullptr;
        RunUntil([&] {
            for (Element* row : Rows()) {
                auto* edit = row->GetComponent<EditMyReal>();
                if (edit->id == id && (!waitForUid || !edit->toggle.empty())) found = row;
            }
            return found != nullptr;
        });
        // ASSERT cannot be used in a function that returns a value, so a missing row is reported
        // here and null is returned.
        EXPECT_TRUE(found) << "no row for marker " << id;
        GetEngine().RunFrame();  // the row has started
        return found;
    }
    // Rows share their template's name, so a row's control is tapped where it is on the screen.
    void Tap(Element* row, const std::string& child) {
        Element* control = row->Find(child);
        // The control must be active along with its parents, so a button in a closed panel fails
        // here. ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(control && control->ActiveInHierarchy()) << child;
        const ScreenRectangle r = control->ScreenRect();
        // Aims at the middle of the control: with x = 100 and width = 40 the tap lands at x = 120.
        Line("tap " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2));
    }
    // Empty once the scene it was taken in has been replaced.
    Ref<Element> SceneMark() { return Ref<Element>(Find("Canvas")); }
    // The balance is set at the service before the account file is written, and pageName before
    // the scene starts, because the start opens the page it names.
    void OpenMarkers(long long balance) {
        SetBalance(demoLogin, balance);
        WriteSignedIn(demoLogin);
        SceneInScene::pageName = "myreal";
        StartClient(2);
    }
    void Reopen(long long balance) {
        // An answer of the last scene still on its way would rewrite the account file afterwards.
        RunUntil([] { return Http().InFlight() == 0; });
        SetBalance(demoLogin, balance);
        WriteSignedIn(demoLogin);
        // Goes through the app's own page change instead of starting the client again. The proxy's
        // counts run on, which is why tests compare them with an earlier value.
        Line("call Canvas KelvoAkkaunt.MenuScene myreal");
        SettleScene();
    }

    std::string demoId, unpaidUid;
};

TEST_F(MarkerManagementTest, ItemsShowThePayButtonOrThePaidLabelByTheStoredBalance) {
    struct Case {
        long long balance;
        std::string label;
    };
    OpenMarkers(861);
    // 123 is the smallest balance that offers payment from the balance, and 122 is just below it.
    // Going on to 0 shows the label changing back.
    for (const Case& c : {Case{122, "Оплатить 123 руб"}, Case{123, "Оплатить 123 руб с баланса"}, Case{0, "Оплатить 123 руб"}}) {
        SCOPED_TRACE(c.balance);
        Reopen(c.balance);
        // The button and the label depend on the stored balance and not on the target UID, so
        // there is no need to wait for it.
        Element* unpaid = Row("2", false);
        ASSERT_TRUE(unpaid);
        EXPECT_TRUE(unpaid->Find("Buy")->ActiveSelf());
        EXPECT_FALSE(unpaid->Find("Paid")->ActiveSelf());
        EXPECT_EQ(unpaid->Find("Buy/Label")->GetComponent<Text>()->text, c.label);
        Element* paid = Row("1", false);
        EXPECT_FALSE(paid->Find("Buy")->ActiveSelf());
        EXPECT_TRUE(paid->Find("Paid")->ActiveSelf());
    }
    // The detail panel opens and closes.
    Element* row = Row("2", false);
    Tap(row, "More");
    EXPECT_TRUE(row->Find("Details")->ActiveInHierarchy());
    Tap(row, "More");
    EXPECT_FALSE(row->Find("Details")->ActiveInHierarchy());
}

TEST_F(MarkerManagementTest, PayFromTheListByTheServiceBalance) {
    ServiceProxy& proxy = UseProxy();
    OpenMarkers(122);
    // Below 123: to the balance page with the marker waiting for payment.
    Tap(Row("2"), "Buy");
    SettleScene();
    ASSERT_TRUE(RunUntil([&] { return ActiveAt("Canvas/Pages/Balance"); }));
    EXPECT_EQ(SceneInScene::pageName, "balans");
    EXPECT_EQ(SceneInScene::uid, unpaidUid);
    EXPECT_EQ(proxy.Count("PayTargets"), 0);

    // 123 pays from the balance; the service charges more and refuses.
    Reopen(123);
    // 123 passes the list's own threshold, but the service charges 149. The payment is therefore
    // sent and refused, which the count of one confirms.
    Tap(Row("2"), "Buy");
    ASSERT_TRUE(RunUntil([&] { return TextAt(status) == notPaidText; }));
    EXPECT_EQ(proxy.Count("PayTargets"), 1);
    EXPECT_EQ(proxy.LastField("PayTargets", "tid"), unpaidUid);
    EXPECT_EQ(proxy.LastField("PayTargets", "user_id"), demoId);
    EXPECT_TRUE(ActiveAt(popup));
    const Ref<Element> mark = SceneMark();
    Advance(2.05);
    EXPECT_FALSE(ActiveAt(popup));
    // A refused payment closes the pop-up after 2 s but does not reload the scene, so the mark
    // taken before is still alive.
    EXPECT_TRUE(mark);

    // Enough for the service: paid, and the list is shown again with fresh data.
    Reopen(861);
    // Set after Reopen, which itself names a page. Finding it unchanged at the end shows that the
    // reload after a payment leaves pageName alone.
    SceneInScene::pageName = "kept";
    Tap(Row("2"), "Buy");
    ASSERT_TRUE(RunUntil([&] { return TextAt(status) == paidText; }));
    EXPECT_TRUE(ActiveAt(popup));
    const Ref<Element> before = SceneMark();
    // 1.9 s and then 0.15 s bracket the 2 s delay: the old scene must still stand after the first
    // step and be gone after the second.
    Advance(1.9);
    EXPECT_TRUE(before);
    Advance(0.15);
    SettleScene();
    EXPECT_FALSE(before);
    EXPECT_EQ(SceneInScene::pageName, "kept");
    EXPECT_EQ(Balance(demoLogin), 861 - 149);
    EXPECT_EQ(SceneInScene::uid, unpaidUid);  // the hand-over record keeps it
}

TEST_F(MarkerManagementTest, PayAnswersOtherThanOneCharacterFail) {
    struct Case {
        std::string answer;
        int status;
        bool paid;
        std::string shown;  // the pop-up's text, "" when it is not touched
    };
    // Success is an answer one character long, whatever the character. "ж" takes two bytes in
    // UTF-8, so the length is counted in characters, while "ok" and "10" are too long and the
    // empty answer too short.
    const Case cases[] = {
        {"ok", 200, false, notPaidText},
        {"10", 200, false, notPaidText},
        {"", 200, false, notPaidText},
        {"x", 200, true, paidText},
        {"ж", 200, true, paidText},
        {"1", 500, false, ""},  // a transport failure: the log line only
    };
    ServiceProxy& proxy = UseProxy();
    OpenMarkers(861);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer + " " + std::to_string(c.status));
        // The proxy answers in the service's place, so the marker stays unpaid even after a "paid"
        // case and its pay button is there for the next one.
        proxy.Answer("PayTargets", c.answer, c.status);
        Reopen(861);
        ClearLog();
        // Emptied so that text left in the pop-up cannot pass for this case's result; still empty
        // afterwards means that it was not touched.
        Get<Text>(status)->text.clear();
        const int before = proxy.Count("PayTargets");
        Tap(Row("2"), "Buy");
        ASSERT_TRUE(RunUntil([&] { return proxy.Count("PayTargets") == before + 1; }));
        // The result is ignored on purpose, as the text stays empty in the transport failure case
        // and the wait then runs to its limit.
        RunUntil([&] { return !TextAt(status).empty(); }, 100);
        EXPECT_EQ(TextAt(status), c.shown);
        EXPECT_EQ(ActiveAt(popup), !c.shown.empty());
        EXPECT_EQ(CountLogStartingWith("Error on sending the score: ", LogLevel::Error), c.status == 500 ? 1u : 0u);
        const Ref<Element> mark = SceneMark();
        Advance(2.05);
        SettleScene();
        // An empty mark means that the scene was replaced, which must happen for the paid answers
        // and no others.
        EXPECT_EQ(!mark, c.paid);
    }
}

TEST_F(MarkerManagementTest, PayBeforeTheTargetUidHasComeSendsNothing) {
    ServiceProxy& proxy = UseProxy();
    proxy.Answer("GetUID", "gone", 404);
    // A value that must be gone at the end: opening the balance page without a UID has to
    // overwrite it with an empty one.
    SceneInScene::uid = "earlier";
    OpenMarkers(861);
    // Two markers, so two failed UID requests. Waiting for both makes sure that row 2 will get no
    // UID later on.
    ASSERT_TRUE(RunUntil([&] { return CountLogStartingWith("Error on sending the score: ", LogLevel::Error) == 2; }));
    Element* row = Row("2", false);
    EXPECT_EQ(row->GetComponent<EditMyReal>()->toggle, "");
    Tap(row, "Buy");
    ASSERT_TRUE(RunUntil([&] { return proxy.Count("userBalans") >= 6; }));
    Drain();
    EXPECT_EQ(proxy.Count("PayTargets"), 0);
    EXPECT_FALSE(ActiveAt(popup));
    // Below 123 the balance page opens without a pending marker.
    Reopen(100);
    Tap(Row("2", false), "Buy");
    SettleScene();
    ASSERT_TRUE(RunUntil([&] { return ActiveAt("Canvas/Pages/Balance"); }));
    EXPECT_EQ(SceneInScene::uid, "");
}

TEST_F(MarkerManagementTest, BalanceFailureOrNotANumberEndsThePayment) {
    ServiceProxy& proxy = UseProxy();
    OpenMarkers(861);
    Drain();  // the scene start's own balance requests
    for (const auto& [answer, status] : std::vector<std::pair<std::string, int>>{{"много", 200}, {"", 502}}) {
        SCOPED_TRACE(answer);
        // Waits for the target UID, so that a missing UID cannot be the reason why no payment is
        // sent.
        Element* row = Row("2");
        proxy.Answer("userBalans", answer, status);
        const int before = proxy.Count("userBalans");
        Tap(row, "Buy");
        ASSERT_TRUE(RunUntil([&] { return proxy.Count("userBalans") == before + 1; }));
        const Ref<Element> mark = SceneMark();
        Drain();
        EXPECT_EQ(proxy.Count("PayTargets"), 0);
        EXPECT_FALSE(ActiveAt(popup));
        EXPECT_TRUE(mark);
        EXPECT_TRUE(ActiveAt("Canvas/Pages/MyMarkers"));
    }
}

TEST_F(MarkerManagementTest, DeleteOneMarkerReopensTheList) {
    ServiceProxy& proxy = UseProxy();
    OpenMarkers(861);
    // Deleting sends the marker ID, here "2", whereas paying sends the target UID, so the row is
    // usable before its UID has come.
    Element* row = Row("2", false);
    // The delete button lies in the detail panel, and Tap refuses it until the panel is open.
    Tap(row, "More");
    Tap(row, "Details/Delete");
    // The progress text is there as soon as the tap returns; the service's answer then replaces it
    // in the same pop-up.
    EXPECT_EQ(TextAt(status), "Удаление маркера");
    EXPECT_TRUE(ActiveAt(popup));
    ASSERT_TRUE(RunUntil([&] { return TextAt(status) == "маркер успешно удалён"; }));
    EXPECT_TRUE(ActiveAt(status));
    EXPECT_EQ(proxy.LastField("DeleteTargets", "tid"), "2");
    EXPECT_EQ(proxy.LastField("DeleteTargets", "user_id"), demoId);
    Advance(2.05);
    SettleScene();
    EXPECT_EQ(SceneInScene::pageName, "myreal");
    EXPECT_TRUE(ActiveAt("Canvas/Pages/MyMarkers"));
    // The reloaded list fills when its answer arrives, so the row count is waited for.
    ASSERT_TRUE(RunUntil([&] { return Rows().size() == 1; }));
    EXPECT_EQ(Rows()[0]->GetComponent<EditMyReal>()->id, "1");
}

TEST_F(MarkerManagementTest, DeleteTheSelection) {
    ServiceProxy& proxy = UseProxy();
    OpenMarkers(861);
    // Called for its wait alone: the list must be filled before a tap with nothing selected means
    // anything.
    Row("2", false);
    // Nothing selected: nothing to send.
    Line("tap Canvas/Pages/MyMarkers/DeleteSelected");
    Drain();
    EXPECT_EQ(proxy.Count("DeleteTargets"), 0);
    EXPECT_FALSE(ActiveAt(popup));

    // A row's selection control is named after its marker ID, so the ID doubles as the child's
    // name.
    for (Element* row : Rows()) Tap(row, row->GetComponent<EditMyReal>()->id);
    Line("tap Canvas/Pages/MyMarkers/DeleteSelected");
    EXPECT_TRUE(ActiveAt(popup));
    ASSERT_TRUE(RunUntil([&] { return TextAt(status) == "маркер успешно удалён"; }));
    // The selected IDs travel in one request, joined by a comma with no blank.
    EXPECT_EQ(proxy.LastField("DeleteTargets", "tid"), "1,2");
    Advance(2.05);
    SettleScene();
    ASSERT_TRUE(RunUntil([&] { return ActiveAt("Canvas/Pages/MyMarkers/Empty"); }));
    EXPECT_TRUE(Rows().empty());
}

TEST_F(MarkerManagementTest, OneSelectedMarkerIsSentAlone) {
    ServiceProxy& proxy = UseProxy();
    OpenMarkers(861);
    Tap(Row("1", false), "1");
    Line("tap Canvas/Pages/MyMarkers/DeleteSelected");
    ASSERT_TRUE(RunUntil([&] { return proxy.Count("DeleteTargets") == 1; }));
    EXPECT_EQ(proxy.LastField("DeleteTargets", "tid"), "1");
}

TEST_F(MarkerManagementTest, DeleteTransportFailureShowsTheConnectionMessage) {
    ServiceProxy& proxy = UseProxy();
    proxy.Answer("DeleteTargets", "", 500);
    OpenMarkers(861);
    Element* row = Row("2", false);
    Tap(row, "More");
    Tap(row, "Details/Delete");
    ASSERT_TRUE(RunUntil([&] { return TextAt(status) == "ошибка соединения, попробуйте еще раз"; }));
    EXPECT_EQ(CountLog("Error on sending the score: HTTP/1.1 500 Internal Server Error", LogLevel::Error), 1u);
    EXPECT_TRUE(ActiveAt(status));
    const Ref<Element> mark = SceneMark();
    Advance(2.05);
    EXPECT_FALSE(ActiveAt(popup));
    EXPECT_TRUE(mark);
    // Both rows remain, as a failed deletion neither reloads the scene nor removes the row.
    EXPECT_EQ(Rows().size(), 2u);
}

class ViewingPayTest : public MarkerManagementTest {
protected:
    // As the recognition component leaves the pay control for an unpaid marker of the
    // signed-in account, with its button shown by the target controller.
    void ShowPayControl(const std::string& uid, const std::string& userId) {
        Line("set Canvas/Pay PayTarget.uid \"" + uid + "\"");
        Line("set Canvas/Pay PayTarget.user_id \"" + userId + "\"");
        // The tap needs an active button, and here the test switches it on in place of the target
        // controller.
        Find("Canvas/Pay/Button")->SetActive(true);
    }
};

TEST_F(ViewingPayTest, BelowOneFortyNineOpensTheBalancePageWithTheMarker) {
    // One below the 149 that this screen asks for; the list's threshold is 123.
    SetBalance(demoLogin, 148);
    WriteSignedIn(demoLogin);
    StartClient(1);
    ShowPayControl(unpaidUid, demoId);
    Line("tap Canvas/Pay/Button");
    EXPECT_FALSE(ActiveAt("Canvas/Pay/Button"));
    // Either sign will do, because the load may still be pending or already be finished when the
    // condition is looked at.
    ASSERT_TRUE(RunUntil([&] { return GetEngine().IsSceneLoadPending() || GetEngine().ActiveScene().BuildIndex() == 2; }));
    SettleScene();
    EXPECT_EQ(GetEngine().ActiveScene().BuildIndex(), 2);
    EXPECT_EQ(SceneInScene::pageName, "balans");
    EXPECT_EQ(SceneInScene::uid, unpaidUid);
    EXPECT_TRUE(ActiveAt("Canvas/Pages/Balance"));
}

TEST_F(ViewingPayTest, OneFortyNinePaysAndReloadsTheViewingScreen) {
    ServiceProxy& proxy = UseProxy();
    SetBalance(demoLogin, 149);
    WriteSignedIn(demoLogin);
    StartClient(1);
    ShowPayControl(unpaidUid, demoId);
    Line("tap Canvas/Pay/Button");
    ASSERT_TRUE(RunUntil([&] { return ActiveAt("Canvas/Pay/Popup"); }));
    EXPECT_EQ(proxy.LastField("PayTargets", "tid"), unpaidUid);
    EXPECT_EQ(proxy.LastField("PayTargets", "user_id"), demoId);
    // Exactly the price is enough: 149 - 149 = 0. The proxy passes this payment on, so the service
    // really charges it.
    EXPECT_EQ(Balance(demoLogin), 0);
    const Ref<Element> before = SceneMark();
    Advance(1.9);
    EXPECT_TRUE(before);
    Advance(0.15);
    SettleScene();
    EXPECT_FALSE(before);
    EXPECT_EQ(GetEngine().ActiveScene().BuildIndex(), 1);
    // The button's scene, index 1, has been loaded afresh, and the pop-up starts hidden in it.
    EXPECT_FALSE(ActiveAt("Canvas/Pay/Popup"));
}

TEST_F(ViewingPayTest, NothingMoreHappensWithoutUidOrOnFailure) {
    struct Case {
        std::string uid;
        bool withUser;
        std::string payAnswer;
        int payStatus;
        int balanceStatus;
        int payRequests;
        std::size_t logLines;
    };
    // The balance is asked for in all five cases, even without a marker UID. A payment follows
    // where both UID and user are set and the balance answer succeeds, and a log line where a
    // request fails.
    const Case cases[] = {
        {"", true, "1", 200, 200, 0, 0},      // a public marker's UID
        {"uid", false, "1", 200, 200, 0, 1},  // no account: the service refuses the balance
        {"uid", true, "ok", 200, 200, 1, 0},  // not paid: nothing shown
        {"uid", true, "1", 500, 200, 1, 1},   // transport failure of the payment
        {"uid", true, "1", 200, 503, 0, 1},   // transport failure of the balance
    };
    ServiceProxy& proxy = UseProxy();
    WriteSignedIn(demoLogin);
    StartClient(1);
    Drain();  // the scene start's own balance requests
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid + (c.withUser ? " user " : " - ") + c.payAnswer + " " + std::to_string(c.payStatus) + " " +
                     std::to_string(c.balanceStatus));
        proxy.Answer("PayTargets", c.payAnswer, c.payStatus);
        // PassOn lifts a replaced balance answer, so a case does not depend on what the one before
        // it set.
        if (c.balanceStatus != 200) proxy.Answer("userBalans", "", c.balanceStatus);
        else proxy.PassOn("userBalans");
        ClearLog();
        const Ref<Element> mark = SceneMark();
        const int pays = proxy.Count("PayTargets"), balances = proxy.Count("userBalans");
        // "uid" in the table stands for the real UID, which is known only at run time; an empty
        // entry is passed as it is.
        ShowPayControl(c.uid == "uid" ? unpaidUid : c.uid, c.withUser ? demoId : "");
        Line("tap Canvas/Pay/Button");
        ASSERT_TRUE(RunUntil([&] { return proxy.Count("userBalans") == balances + 1; }));
        Drain();
        EXPECT_EQ(proxy.Count("PayTargets") - pays, c.payRequests);
        EXPECT_EQ(CountLogStartingWith("Error on sending the score: ", LogLevel::Error), c.logLines);
        EXPECT_FALSE(ActiveAt("Canvas/Pay/Button"));
        EXPECT_FALSE(ActiveAt("Canvas/Pay/Popup"));
        EXPECT_TRUE(mark);
        // No case leads to another page, so the name is still empty.
        EXPECT_EQ(SceneInScene::pageName, "");
    }
}

}  // namespace
}  // namespace kelvo::test
