/*
 * Drives the service's marker actions over HTTP: uploading with and without payment, listing,
 * paying and deleting. Each test makes its own accounts, compares the exact text of the replies,
 * and then reads back the marker list, balance, operations or media files to see what really
 * changed. A payment costs 149 throughout, and a marker's target_term is "1" while it is unpaid
 * and "" once it is paid. The last two tests send payments at the same time and check that
 * replies, balance and debits agree.
 */
#include "tests/service/ServiceFixture.h"

#include "apps/kelvo-service/Records.h"

#include <atomic>
#include <thread>

namespace kelvo::service::test {
namespace {

TEST_F(ServiceTest, SavedMarkerIsListedUnpaidWithItsMediaAndUid) {
    const auto id = NewAccount("lev@example.com");
    EXPECT_EQ(Post({{"user_id", id}, {"api", "getReal"}}).body, "[]");
    const auto [markerId, uid] = AddMarker(id);

    const auto list = Markers(id);
    ASSERT_EQ(list.size(), 1u);
    const auto& marker = list[0];
    EXPECT_EQ(marker["id"], markerId);
    EXPECT_EQ(marker["target_term"], "1");
    EXPECT_EQ(marker["date_active_to"], "");
    const auto origin = server->ListenUrl();
    // The list gives full addresses; cutting off the server's origin leaves the path that Get
    // takes.
    EXPECT_EQ(Get(marker["foto_prev"].get<std::string>().substr(origin.size())).body, jpegBytes);
    EXPECT_EQ(Get(marker["video_prev"].get<std::string>().substr(origin.size())).body, mp4Bytes);
    EXPECT_EQ(uid.size(), 36u);

    // The recognition record of the marker: Base64 of {"t":[entry]}.
    const auto targets = nlohmann::json::parse(Get("/api/targets").body);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0]["uid"], uid);
    const auto meta = targets[0]["meta"].get<std::string>();
    // The expected meta is built by Records from the scale and position that the marker added
    // above has to carry. Comparing the encoded text means that key order and number format count
    // too, not just the values.
    Marker stored;
    stored.accountId = std::stoll(id);
    stored.scaleX = 1.0;
    stored.scaleY = 0.5625;
    stored.positionX = 0.25;
    stored.positionY = -0.1;
    stored.video = marker["video_prev_name"];
    EXPECT_EQ(meta, Records(origin).MarkerMeta(stored));
}

TEST_F(ServiceTest, AddTargetAnswersItsCodes) {
    const auto id = NewAccount("mila@example.com");
    // The cases share one account and run in order, so markersAfter is a running total. It stays
    // at 1 through the four requests answered "1", which store nothing, then goes to 2 and 3,
    // because an unusable photo or video gets its own code but the marker is still saved.
    struct Case {
        const char* what;
        httplib::MultipartFormDataItems form;
        std::string answer;
        std::size_t markersAfter;
    };
    const Case cases[] = {
        {"saved", MarkerForm("addTarget", Meta(id)), bom + "ok", 1},
        {"meta not JSON", MarkerForm("addTarget", "{not json"), bom + "1", 1},
        {"unknown owner", MarkerForm("addTarget", Meta("424242")), bom + "1", 1},
        {"zero scale", MarkerForm("addTarget", R"({"user_id":")" + id + R"(","scaleX":0,"scaleY":1,"positionX":0,"positionY":0})"), bom + "1", 1},
        {"no video", {{"meta", Meta(id), "", ""}, {"api", "addTarget", "", ""}, {"file2", jpegBytes, "img.jpg", "image/jpg"}}, bom + "1", 1},
        {"photo not an image", MarkerForm("addTarget", Meta(id), "GIF89a....", mp4Bytes), bom + "2", 2},
        {"video not MP4", MarkerForm("addTarget", Meta(id), jpegBytes, "RIFF....AVI "), bom + "3", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PostMultipart(c.form).body, c.answer) << c.what;
        EXPECT_EQ(Markers(id).size(), c.markersAfter) << c.what;
    }
    // Refused requests leave no files behind; the three saved markers have two each.
    EXPECT_EQ(MediaFileCount(), 6u);
    // Only the fully usable marker is put up for recognition.
    EXPECT_EQ(nlohmann::json::parse(Get("/api/targets").body).size(), 1u);
}

TEST_F(ServiceTest, AddTargetAndPayPaysWhenTheBalanceAllowsAndOtherwiseAnswersTheUid) {
    const auto id = NewAccount("nina@example.com");
    TopUp(id, 200);

    EXPECT_EQ(PostMultipart(MarkerForm("addTargetAndPay", Meta(id))).body, bom + "0");
    // 200 - 149 = 51, which is too little for the second upload below; that one is saved unpaid
    // and answered with its uid instead of "0".
    EXPECT_EQ(Balance(id), 51);
    auto list = Markers(id);
    EXPECT_EQ(list[0]["target_term"], "");
    EXPECT_NE(list[0]["date_active_to"], "");

    const auto unpaid = PostMultipart(MarkerForm("addTargetAndPay", Meta(id))).body;
    ASSERT_EQ(unpaid.substr(0, 3), bom);
    const auto uid = unpaid.substr(3);
    list = Markers(id);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["target_term"], "1");
    EXPECT_EQ(Post({{"user_id", id}, {"tid", list[1]["id"]}, {"api", "GetUID"}}).body, uid);
    EXPECT_EQ(Balance(id), 51);
}

TEST_F(ServiceTest, PayTargetsChargesOnceAndRefusesWithALongerAnswer) {
    const auto id = NewAccount("oleg@example.com");
    const auto other = NewAccount("pavel@example.com");
    const auto [markerId, uid] = AddMarker(id);
    const auto [otherMarkerId, otherUid] = AddMarker(other);
    // Pays from the first account, whoever owns the marker that tid names.
    auto pay = [&](const std::string& tid) { return Post({{"api", "PayTargets"}, {"tid", tid}, {"user_id", id}}).body; };

    EXPECT_EQ(pay(uid), "insufficient balance");
    TopUp(id, 300);
    EXPECT_EQ(pay(otherUid), "unknown marker");  // someone else's marker is not paid from this balance
    EXPECT_EQ(pay("no-such-uid"), "unknown marker");
    EXPECT_EQ(pay(uid), "1");
    EXPECT_EQ(pay(uid), "1");  // already paid: still paid, not charged again
    // 300 - 149 = 151: two answers of "1" for this marker, but one debit.
    EXPECT_EQ(Balance(id), 151);
    EXPECT_EQ(Markers(id)[0]["target_term"], "");
    EXPECT_EQ(Markers(other)[0]["target_term"], "1");

    // Oldest first: the top-up, then the debit, whose ostatok is the balance left after it.
    const auto operations = Operations(id);
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_EQ(operations[0]["color"], "9");
    EXPECT_EQ(operations[1]["color"], "1");
    EXPECT_EQ(operations[1]["summ"], "149");
    EXPECT_EQ(operations[1]["ostatok"], "151");
}

TEST_F(ServiceTest, DeleteTargetsRemovesOnlyTheCallersOwnMarkers) {
    const auto id = NewAccount("raisa@example.com");
    const auto other = NewAccount("semen@example.com");
    const auto first = AddMarker(id).first;
    const auto second = AddMarker(id).first;
    const auto third = AddMarker(id).first;
    const auto foreign = AddMarker(other).first;
    const auto foreignPhoto = Markers(other)[0]["foto_prev"].get<std::string>().substr(server->ListenUrl().size());

    // The answer counts what was removed, so another account's marker gives 0 rather than an
    // error.
    EXPECT_EQ(Post({{"user_id", id}, {"api", "DeleteTargets"}, {"tid", foreign}}).body, "deleted 0");
    EXPECT_EQ(Markers(other).size(), 1u);
    EXPECT_EQ(Get(foreignPhoto).status, 200);

    // The foreign id stands between two of the caller's own, so this also shows that skipping it
    // doesn't stop the rest of the list.
    EXPECT_EQ(Post({{"user_id", id}, {"api", "DeleteTargets"}, {"tid", first + "," + foreign + "," + third}}).body,
              "deleted 2");
    const auto left = Markers(id);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], second);
    EXPECT_EQ(Markers(other).size(), 1u);
    EXPECT_EQ(MediaFileCount(), 4u);  // two markers left, two files each
}

TEST_F(ServiceTest, ConcurrentPaymentsNeverSpendTheSameRoublesTwice) {
    constexpr int markers = 12;
    constexpr int affordable = 5;
    const auto id = NewAccount("taras@example.com");
    std::vector<Fields> payments;
    for (int i = 0; i < markers; ++i) payments.push_back({{"api", "PayTargets"}, {"tid", AddMarker(id).second}, {"user_id", id}});
    // 149 * 5 + 100 = 845: five payments leave 100, too little for a sixth, so seven of the twelve
    // have to be refused.
    TopUp(id, 149 * affordable + 100);

    int paid = 0, refused = 0;
    for (const Reply& reply : PostAtOnce(payments)) {
        paid += reply.body == "1";
        refused += reply.body == "insufficient balance";
    }
    EXPECT_EQ(paid, affordable);
    EXPECT_EQ(refused, markers - affordable);
    EXPECT_EQ(Balance(id), 100);
    // The replies could add up while the stored data doesn't, so debits and paid markers are
    // counted on their own.
    int debits = 0, paidMarkers = 0;
    for (const auto& operation : Operations(id)) debits += operation["color"] == "1";
    for (const auto& marker : Markers(id)) paidMarkers += marker["target_term"] == "";
    EXPECT_EQ(debits, affordable);
    EXPECT_EQ(paidMarkers, affordable);
}

TEST_F(ServiceTest, ConcurrentPaymentsForOneMarkerDebitItOnce) {
    constexpr int rounds = 5;
    constexpr int payers = 16;
    const auto id = NewAccount("ulyana@example.com");
    // Enough for all 80 payments, 149 * 16 * 5 = 11920, so a marker charged twice would show in
    // the balance instead of being refused for lack of money.
    TopUp(id, 149 * payers * rounds);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const long long before = Balance(id);
        // AddMarker runs once per round and the vector is filled with copies of that one request,
        // so all 16 payers name the same marker.
        const std::vector<Fields> payments(payers, {{"api", "PayTargets"}, {"tid", AddMarker(id).second}, {"user_id", id}});
        // The payer that is charged and those that find the marker already paid get the same
        // answer; only the balance below tells one debit from several.
        for (const Reply& reply : PostAtOnce(payments)) EXPECT_EQ(reply.body, "1");
        EXPECT_EQ(Balance(id), before - 149);
    }
    int debits = 0;
    for (const auto& operation : Operations(id)) {
        if (operation["color"] != "1") continue;
        ++debits;
        EXPECT_EQ(operation["summ"], "149");
    }
    EXPECT_EQ(debits, rounds);
}

}  // namespace
}  // namespace kelvo::service::test
