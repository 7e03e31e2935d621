// The balance page: the top-up calculator, the web top-up link, the store controls switch, and
// store purchases with their credit, which the store keeps pending until the service answered.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "account/AccountFiles.h"
#include "pages/PayKelvo.h"
#include "platform/os/Files.h"
#include "platform/os/Links.h"
#include "platform/os/ScriptedAnswers.h"
#include "shell/SceneInScene.h"
#include "tests/pages/FormPagesFixture.h"

namespace kelvo::test {
namespace {

// Tests the balance page with the client running against the service, in two fixtures. TopUpTest
// covers the calculator, the link that a web top-up opens, and the switch for the store controls.
// StorePurchaseTest builds on it and follows a purchase from the store's scripted answer through
// ProcessPurchase and the credit request to the confirmation; until the service has answered, the
// purchase stays in a file on disk. What counts as proof is the balance at the service, the
// pending file, the confirmed list and the log, so a test lets frames run before it states that
// something did not happen.
constexpr const char* balance = "Canvas/Pages/Balance/TopUp";
constexpr long long demoBalance = 861;
// The credit for one "money_149": a purchase takes the balance from 861 to 1010, and two take it
// to 1159.
constexpr long long storeCredit = 149;

// Keeps the expected link in one place, so the web top-up tests differ just in the values they put
// into it.
class TopUpTest : public FormPagesFixture {
protected:
    // Reads the account file at the time of the call, so it needs a signed-in account; without one
    // there is no value to take the ID from.
    std::string DemoId() { return account::AccountFiles().SignedInAccount().value().ID; }
    std::string LastLink() { return Links::Opened().empty() ? std::string() : Links::Opened().back(); }
    std::string TopUpLink(const std::string& id, const std::string& pay, const std::string& summ,
                          const std::string& uid) {
        // The values go in as they are given, so a caller passes them already percent-encoded. The
        // order of the fields matters, as the links are compared as whole strings.
        return ServiceUrl() + "/api/api.php?api=api&public_key=0123456789abcdef0123456789abcdef!!&user_id=" + id +
               "&pay=" + pay + "&summ=" + summ + "&uid=" + uid;
    }
};

TEST_F(TopUpTest, CalculatorConvertsRoublesToUnitsRoundingHalvesToEven) {
    StartSignedIn();
    OpenPage("Balance");
    struct Case {
        const char* typed;
        const char* units;  // what the units line shows afterwards
    };
    // One unit costs 65.5 roubles. 163.75 gives 2.5 and becomes 2, while 229.25 gives 3.5 and
    // becomes 4, as halves go to the even neighbour. The rows run in order on one page, and the
    // last two depend on the result before them.
    const Case cases[] = {
        {"1000", "15"},  {"0", "0"},       {"163.75", "2"}, {"229.25", "4"},
        {"32.75", "0"},  {"98.25", "2"},   {"65.5", "1"},
        // In 32-bit floats the quotient is 4580152.5, a half (4580152.67 in 64 bits).
        {"300000000", "4580152"},
        // Not a number: the units line keeps what it showed.
        {"12 руб", "4580152"}, {"", "4580152"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ComponentAt<InputField>(std::string(balance) + "/Amount").Type(c.typed);
        ASSERT_TRUE(Line("tap Canvas/Pages/Balance/TopUp/Convert"));
        // The roubles line repeats the typed text even when it is not a number; just the units
        // line waits for a valid one.
        EXPECT_EQ(TextAt(std::string(balance) + "/Rub"), c.typed);
        EXPECT_EQ(TextAt(std::string(balance) + "/Kelvo"), c.units);
    }
}

TEST_F(TopUpTest, WebTopUpSendsTheTypedAmountPercentEncodedAndAnEmptyUid) {
    StartSignedIn();
    OpenPage("Balance");
    struct Case {
        const char* pay;
        const char* typed;
        const char* summ;  // as the link carries it
    };
    // The second text would add another "summ" field to the link if its "&" and "=" were not
    // encoded.
    const Case cases[] = {
        {"Card", "500", "500"},
        {"Wallet", "5 &summ=1", "5%20%26summ%3D1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ComponentAt<InputField>(std::string(balance) + "/Amount").Type(c.typed);
        ASSERT_TRUE(Line(std::string("tap Canvas/Pages/Balance/TopUp/WebPay/") + c.pay));
        // The button decides the payment code: Card gives "AC" and Wallet gives "PC". The
        // comparison through std::string compares the texts and not the pointers.
        EXPECT_EQ(LastLink(), TopUpLink(DemoId(), c.pay == std::string("Card") ? "AC" : "PC", c.summ, ""));
        EXPECT_EQ(FieldText(std::string(balance) + "/Amount"), c.typed);
    }
    // The service's top-up page takes the first link.
    httplib::Client page(ServiceUrl());
    // The client object already holds the origin, so it is cut off the link and the path with its
    // fields is requested. The first link opened is the one for 500 by card.
    auto shown = page.Get(Links::Opened().front().substr(ServiceUrl().size()));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_NE(shown->body.find("500"), std::string::npos);
}

// With a uid handed over, the amount is fixed at 149 whatever is typed, and the uid goes into the
// link.
TEST_F(TopUpTest, HandedOverUidPaysTheMarkerPriceInEveryLaterTopUp) {
    StartSignedIn();
    // Set before the page opens, so that the page can take it over. The blank, "&" and "=" in it
    // must arrive encoded in the link.
    SceneInScene::uid = "a1b2 c3&uid=x";
    OpenPage("Balance");
    // The second round shows that the first top-up did not use the uid up: 7000 is replaced by 149
    // as well.
    for (const char* typed : {"500", "7000"}) {
        SCOPED_TRACE(typed);
        ComponentAt<InputField>(std::string(balance) + "/Amount").Type(typed);
        ASSERT_TRUE(Line("tap Canvas/Pages/Balance/TopUp/WebPay/Card"));
        EXPECT_EQ(LastLink(), TopUpLink(DemoId(), "AC", "149", "a1b2%20c3%26uid%3Dx"));
        EXPECT_EQ(FieldText(std::string(balance) + "/Amount"), "149");
        // The component keeps the uid as it was handed over; the encoding is applied to the link
        // alone.
        EXPECT_EQ(ComponentAt<PayKelvo>(std::string(balance) + "/WebPay").uid, "a1b2 c3&uid=x");
    }
    EXPECT_EQ(SceneInScene::uid, "a1b2 c3&uid=x");
}

// Without an account there is no ID to put into the link, so no link is opened, and the typed
// amount stays in the field.
TEST_F(TopUpTest, WebTopUpWithoutAReadableAccountOpensNothing) {
    StartClient(2);
    SettleScene();
    OpenPage("Balance");
    ComponentAt<InputField>(std::string(balance) + "/Amount").Type("500");
    ASSERT_TRUE(Line("tap Canvas/Pages/Balance/TopUp/WebPay/Card"));
    EXPECT_TRUE(Links::Opened().empty());
    // An account file that is not JSON ends the step when it is read.
    WriteAccountFile("<html>\n");
    // Now a file exists but cannot be parsed, so the tap gets further than the one before and
    // still must open nothing.
    ASSERT_TRUE(Line("tap Canvas/Pages/Balance/TopUp/WebPay/Card"));
    EXPECT_TRUE(Links::Opened().empty());
    EXPECT_EQ(FieldText(std::string(balance) + "/Amount"), "500");
}

TEST_F(TopUpTest, EnableSwitchHidesTheStoreControlsOnlyOnExactlyOne) {
    ScriptedService scripted;
    struct Case {
        ScriptedService::Reply reply;
        bool storeBefore;  // the controls' state before the page starts
        bool storeAfter;
    };
    // In the rows with status 200 the state before is the opposite of the one expected, so the
    // page has to act on the answer. In the rows with status 500 the state must stay as it was:
    // hidden controls are not shown, and shown ones are not hidden.
    const Case cases[] = {
        {{"1"}, true, false},  {{"0"}, false, true},      {{""}, false, true},
        {{"true"}, false, true}, {{"1\n"}, false, true}, {{"1", 500}, false, false},
        {{"0", 500}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.reply.body + "\" status " + std::to_string(c.reply.status));
        scripted.Answer("enable", c.reply);
        StartClient(2);
        SettleScene();
        // Switched over after the start has settled, so the scripted server gets the requests of
        // the page and not those of the start.
        UseScripted(scripted);
        ClearLog();
        // The server lives through all rows and its count keeps growing, so each row compares with
        // the count it began with.
        const int asked = scripted.Count("enable");
        // Set before the page opens, because opening it sends the question; set later, it could
        // overwrite the effect of the answer.
        Find(std::string(balance) + "/Store")->SetActive(c.storeBefore);
        OpenPage("Balance");
        // The server counts the request before it answers. The wait for no request in flight
        // covers the way back, and the two frames after it let the page apply the answer.
        ASSERT_TRUE(RunUntil([&] { return scripted.Count("enable") == asked + 1; }));
        ASSERT_TRUE(RunUntil([] { return Http().InFlight() == 0; }));
        GetEngine().RunFrames(2);
        EXPECT_EQ(Find(std::string(balance) + "/Store")->ActiveSelf(), c.storeAfter);
        EXPECT_EQ(SendFailures(), c.reply.status == 200 ? 0u : 1u);
    }
}

// Store purchases. The store client of the run is the persistent "InAppManager".
class StorePurchaseTest : public TopUpTest {
protected:
    // The store gets ready over several frames, and a purchase before that is turned down as not
    // initialized.
    bool StoreReady() {
        return RunUntil([] { return IAP::InAppManager::IsInitialized(); });
    }
    // The store's answer is queued before the purchase asks for it. The manager is called
    // directly, so this works on any page and also while signed out.
    void Buy(const std::string& product = "money_149") {
        ASSERT_TRUE(Line("answer purchase complete"));
        ASSERT_TRUE(Line("call InAppManager InAppManager.BuyProductID " + product));
    }
    // Transaction IDs in the store's pending file.
    std::vector<std::string> PendingOnDisk() {
        std::vector<std::string> ids;
        // No file means that nothing is pending, so a test can ask before the first purchase.
        auto text = Files::ReadText(DataFolder() / LocalStore::PendingFileName());
        if (!text) return ids;
        for (const auto& entry : nlohmann::json::parse(*text)) ids.push_back(entry.at("transaction"));
        return ids;
    }
    // What a sign-in does for the store: the account file written, then a scene load.
    void SignInAsDemo() {
        WriteSignedIn(demoLogin);
        // The scene load is the point at which waiting purchases are credited; writing the account
        // file alone would not start it.
        GetEngine().LoadScene(2);
        SettleScene();
    }
    std::size_t Logged(const std::string& line) { return CountLog(line, LogLevel::Log); }
};

// Follows a purchase made with the page's own button to its end: credited at the service,
// confirmed to the store, and the menu scene loaded again on the balance page.
TEST_F(StorePurchaseTest, PurchaseIsCreditedConfirmedAndOpensTheBalancePage) {
    StartSignedIn();
    ASSERT_TRUE(StoreReady());
    EXPECT_EQ(Logged("OnInitialized: Completed!"), 1u);
    OpenPage("Balance");
    ASSERT_TRUE(ActiveAt(std::string(balance) + "/Store/Buy"));
    ASSERT_TRUE(Line("answer purchase complete"));
    // The reference turns empty once its element is destroyed, which marks the moment the old
    // scene is replaced by the reload.
    Ref<Element> before = Find("Canvas");
    ASSERT_TRUE(Line("tap Canvas/Pages/Balance/TopUp/Store/Buy"));
    EXPECT_EQ(Logged("Purchasing product asychronously: 'money_149'"), 1u);
    ASSERT_TRUE(RunUntil([&] { return !before; }));
    SettleScene();
    EXPECT_EQ(Logged("ProcessPurchase: PASS. Product: 'money_149'"), 1u);
    EXPECT_EQ(Balance(demoLogin), demoBalance + storeCredit);
    EXPECT_EQ(SceneInScene::pageName, "balans");
    EXPECT_EQ(GetEngine().ActiveScene().BuildIndex(), 2);
    EXPECT_TRUE(ActiveAt(balance));
    EXPECT_EQ(LocalStore::Confirmed().size(), 1u);
    EXPECT_TRUE(PendingOnDisk().empty());
    EXPECT_EQ(SendFailures(), 0u);
}

TEST_F(StorePurchaseTest, PurchasesWhileSignedOutWaitAndAreCreditedAtSignIn) {
    StartClient(2);
    SettleScene();
    ASSERT_TRUE(StoreReady());
    Buy();
    Buy();
    // Both purchases have been handed to the client by now. Without an account it cannot credit
    // them, so the store must go on holding them.
    ASSERT_TRUE(RunUntil([&] { return Logged("ProcessPurchase: PASS. Product: 'money_149'") == 2; }));
    // Time for a credit or a confirmation to happen by mistake before the checks that there was
    // none.
    GetEngine().RunFrames(30);
    EXPECT_EQ(PendingOnDisk().size(), 2u);
    EXPECT_TRUE(LocalStore::Confirmed().empty());
    EXPECT_EQ(SceneInScene::pageName, "");

    SignInAsDemo();
    ASSERT_TRUE(RunUntil([&] { return LocalStore::Confirmed().size() == 2; }));
    // Two credits of 149 on top of 861 make 1159, so neither purchase was lost or counted twice.
    EXPECT_EQ(Balance(demoLogin), demoBalance + 2 * storeCredit);
    EXPECT_TRUE(PendingOnDisk().empty());
    EXPECT_EQ(SceneInScene::pageName, "balans");
}

TEST_F(StorePurchaseTest, FailedCreditKeepsThePurchasePendingUntilAnAnswerComes) {
    // An account the service does not know: the credit request fails with an error status.
    WriteAccountFile("{\"ID\":\"999999\",\"ERROR_MESSAGE\":\"0\"}\n");
    StartClient(2);
    SettleScene();
    ASSERT_TRUE(StoreReady());
    // The requests of the start go out for the same unknown account, so they are let finish and
    // the log is cleared before the purchase. The one failure counted below is then that of the
    // credit.
    ASSERT_TRUE(RunUntil([] { return Http().InFlight() == 0; }));
    ClearLog();
    Buy();
    ASSERT_TRUE(RunUntil([&] { return SendFailures() == 1; }));
    // Frames for a second attempt to show itself; the purchase is meant to wait for the next
    // sign-in and not to be repeated at once.
    GetEngine().RunFrames(30);
    EXPECT_EQ(CountLog("Error on sending the score: HTTP/1.1 404 Not Found", LogLevel::Error), 1u);
    EXPECT_EQ(PendingOnDisk().size(), 1u);
    EXPECT_TRUE(LocalStore::Confirmed().empty());
    EXPECT_EQ(SceneInScene::pageName, "");
    EXPECT_EQ(Balance(demoLogin), demoBalance);

    // Credited to the account signed in next.
    SignInAsDemo();
    ASSERT_TRUE(RunUntil([&] { return LocalStore::Confirmed().size() == 1; }));
    EXPECT_EQ(Balance(demoLogin), demoBalance + storeCredit);
    EXPECT_TRUE(PendingOnDisk().empty());
    // Still the one failure from before: the credit after the sign-in went through at the first
    // attempt.
    EXPECT_EQ(SendFailures(), 1u);
}

// With the service gone the credit request gets no answer at all, and the client has to stay on
// the page and keep the purchase.
TEST_F(StorePurchaseTest, TransportFailureLeavesThePageAndThePurchasePending) {
    StartSignedIn();
    ASSERT_TRUE(StoreReady());
    Element& page = OpenPage("Balance");
    // The page's own requests end first: the one failure to see is the purchase's.
    ASSERT_TRUE(RunUntil([] { return Http().InFlight() == 0; }));
    StopService();
    Buy();
    ASSERT_TRUE(RunUntil([&] { return SendFailures() == 1; }));
    GetEngine().RunFrames(30);
    EXPECT_EQ(SendFailures(), 1u);
    // Compares the address of the element, so a scene loaded again in the meantime would fail here
    // even if it looked the same.
    EXPECT_EQ(Find("Canvas/Pages/Balance"), &page);
    EXPECT_TRUE(page.ActiveSelf());
    EXPECT_EQ(PendingOnDisk().size(), 1u);
    EXPECT_EQ(SceneInScene::pageName, "");
}

TEST_F(StorePurchaseTest, PendingPurchaseSurvivesARestartAndIsCreditedAtStart) {
    StartClient(2);
    SettleScene();
    ASSERT_TRUE(StoreReady());
    Buy();
    // Waits for the entry on disk, since the file is what carries the purchase over into the next
    // run.
    ASSERT_TRUE(RunUntil([&] { return PendingOnDisk().size() == 1; }));
    const auto transaction = PendingOnDisk().front();

    // A new run of the app, signed in this time.
    NewStoreRun({});
    WriteSignedIn(demoLogin);
    // Starts in another scene than the menu; the credit alone must bring the client to the balance
    // page in scene 2.
    StartClient(1);
    ASSERT_TRUE(RunUntil([&] { return LocalStore::Confirmed().size() == 1; }));
    // The same transaction as before the restart, so the purchase was taken up again and not made
    // anew.
    EXPECT_EQ(LocalStore::Confirmed().front(), transaction);
    EXPECT_EQ(Balance(demoLogin), demoBalance + storeCredit);
    EXPECT_TRUE(PendingOnDisk().empty());
    SettleScene();
    EXPECT_EQ(GetEngine().ActiveScene().BuildIndex(), 2);
    EXPECT_EQ(SceneInScene::pageName, "balans");
}

TEST_F(StorePurchaseTest, OtherProductsAreFinishedAtOnceAndCreditNothing) {
    StartSignedIn();
    ASSERT_TRUE(StoreReady());
    // Built by hand and passed straight to ProcessPurchase, so the store plays no part and the
    // return value can be checked directly.
    Product gift;
    gift.definition.id = "gift_10";
    gift.storeSpecificId = "gift_10";
    gift.availableToPurchase = true;
    gift.transactionId = "t-gift";
    // Complete lets the store finish the purchase at once. A "money_149" is kept pending instead,
    // because its credit has to be answered first.
    EXPECT_EQ(IAP::InAppManager::ProcessPurchase(gift), PurchaseProcessingResult::Complete);
    EXPECT_EQ(Logged("ProcessPurchase: PASS. Product: 'gift_10'"), 1u);
    GetEngine().RunFrames(30);
    EXPECT_EQ(Balance(demoLogin), demoBalance);
    EXPECT_EQ(SceneInScene::pageName, "");
}

// Takes the store through a failed start, a product that is unavailable or unknown, and a purchase
// declined or cancelled. Each leaves its log lines and changes neither the balance nor the page.
TEST_F(StorePurchaseTest, StoreFailuresWriteOnlyTheirLogLines) {
    struct Case {
        LocalStore::Settings store;
        const char* purchase;  // the store's answer to the purchase
        const char* product;
        std::vector<std::string> lines;
    };
    // In the last row the store named "AppleAppStore" knows the product as "app_money_149", and
    // the failure line shows that name. Restoring is refused there too, because it goes by the
    // platform and not by the name of the store.
    const Case cases[] = {
        {{"LocalStore", InitializationFailureReason::PurchasingUnavailable, {}},
         "complete",
         "money_149",
         {"OnInitializeFailed InitializationFailureReason:PurchasingUnavailable", "BuyProductID FAIL. Not initialized.",
          "RestorePurchases FAIL. Not initialized."}},
        {{"LocalStore", std::nullopt, {"money_149"}},
         "complete",
         "money_149",
         {"BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase",
          "RestorePurchases FAIL. Not supported on this platform. Current = LinuxPlayer"}},
        {{}, "complete", "money_150",
         {"BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase"}},
        {{}, "fail", "money_149",
         {"Purchasing product asychronously: 'money_149'",
          "OnPurchaseFailed: FAIL. Product: 'money_149', PurchaseFailureReason: PaymentDeclined"}},
        {{"AppleAppStore", std::nullopt, {}},
         "cancel",
         "money_149",
         {"OnPurchaseFailed: FAIL. Product: 'app_money_149', PurchaseFailureReason: UserCancelled",
          "RestorePurchases FAIL. Not supported on this platform. Current = LinuxPlayer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        NewStoreRun(c.store);
        // Cleared before the start and not after it, because the line about the failed
        // initialization is written while the client starts.
        ClearLog();
        StartSignedIn();
        // A fixed number of frames instead of StoreReady, which would not succeed in the first
        // row, where the store cannot be initialized.
        GetEngine().RunFrames(5);
        ScriptedAnswers::Push("purchase", c.purchase);
        ASSERT_TRUE(Line(std::string("call InAppManager InAppManager.BuyProductID ") + c.product));
        ASSERT_TRUE(Line("call InAppManager InAppManager.RestorePurchases"));
        GetEngine().RunFrames(30);
        for (const auto& line : c.lines) EXPECT_EQ(Logged(line), 1u) << line;
        EXPECT_EQ(Logged("ProcessPurchase: PASS. Product: 'money_149'"), 0u);
        EXPECT_EQ(Balance(demoLogin), demoBalance);
        EXPECT_EQ(SceneInScene::pageName, "");
        // A purchase turned down before it reaches the store leaves its queued answer unused, and
        // the next row would then receive it.
        ScriptedAnswers::Clear();
    }
}

}  // namespace
}  // namespace kelvo::test
