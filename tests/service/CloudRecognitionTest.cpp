// Cloud recognition over loopback: markers uploaded through the protocol are found in views of
// their photographs by signed requests, and their meta follows payment and deletion.
#include "tests/service/ServiceFixture.h"

#include "apps/kelvo-service/CloudRecognition.h"
#include "platform/ar/CloudDefaults.h"
#include "platform/ar/RequestSignature.h"
#include "platform/ar/TargetData.h"
#include "platform/ar/vision/ViewMaker.h"
#include "platform/core/Base64.h"
#include "platform/media/ImageCodec.h"
#include "tests/ar/FirstVersionTargetData.h"
#include "tests/ar/Photographs.h"

namespace kelvo::service::test {
namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string FileBytes(const std::string& name) {
    std::ifstream in(photographs::folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text that is not Base64 becomes an empty string; for a target's meta, the JSON parse in Found
// then throws and fails the test.
std::string Unbase64(const std::string& text) { return DecodeBase64(text).value_or(""); }

// A camera view of a photograph as the client sends it: JPEG of the grey picture.
std::string ViewJpeg(const std::string& photo, ViewSpec spec) {
    auto camera = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
    View view = MakeView(photographs::Grey(photo), photographs::Grey("fruits.jpg"), {640, 480}, camera, spec);
    Picture picture(view.grey.cols, view.grey.rows);
    for (int y = 0; y < view.grey.rows; ++y)
        for (int x = 0; x < view.grey.cols; ++x) {
            // Rows are copied in reverse order: with 480 rows, y = 0 reads row 479. Without this
            // the JPEG would hold the view upside down. The one grey value fills all three colour
            // channels.
            std::uint8_t v = view.grey.at<std::uint8_t>(view.grey.rows - 1 - y, x);
            picture.At(x, y) = {v, v, v, 255};
        }
    auto jpeg = EncodeJpeg(picture, 85);
    return {jpeg.begin(), jpeg.end()};
}

// Runs the service with a known key pair. Upload registers a marker and gives its target's uid,
// Recognize sends a signed picture, and Found turns the answer into uids and meta entries to
// compare.
class CloudRecognitionTest : public ServiceTest {
protected:
    void SetUp() override {
        // The base sets up first, then the pair is put into the settings, and Restart brings up a
        // service that uses it.
        ServiceTest::SetUp();
        settings.cloudKey = "test-key";
        settings.cloudSecret = "test-secret";
        Restart();
    }

    // The key is fixed and must equal `settings.cloudKey`; the secret and the signing time can be
    // varied, so that a test can send a request the service has to refuse.
    Reply Recognize(const std::string& body, const std::string& secret = "test-secret",
                    std::chrono::system_clock::time_point when = std::chrono::system_clock::now()) {
        auto h = SignRequest("POST", CloudRecognition::recognizePath, body, "test-key", secret, when);
        httplib::Headers headers{{"Authorization", h.authorization}, {dateHeader, h.date}, {digestHeader, h.contentSha256}};
        auto result = client->Post(CloudRecognition::recognizePath, headers, body, "image/jpeg");
        // When no HTTP answer came, the status is -1 and the body holds the client's error text,
        // so a failed status check prints the cause.
        if (!result) return {-1, httplib::to_string(result.error())};
        return {result->status, result->body};
    }

    // The targets found in a view, as (uid, decoded meta entries).
    std::vector<std::pair<std::string, nlohmann::json>> Found(const std::string& view) {
        const auto reply = Recognize(view);
        EXPECT_EQ(reply.status, 200) << reply.body;
        std::vector<std::pair<std::string, nlohmann::json>> out;
        // Parsing without exceptions gives a discarded value for malformed JSON; that is not an
        // object, so the list comes back empty after the failed check has been recorded.
        const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
        if (!answer.is_object()) return out;
        for (const auto& t : answer["targets"]) {
            std::string problem;
            const std::string data = Unbase64(t["data"]);
            EXPECT_TRUE(ReadTargetData({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}, problem)) << problem;
            // The meta is JSON inside Base64 inside the JSON answer. Its "t" array has one entry
            // per author's marker, so the size of `second` counts the markers that share the
            // target.
            out.emplace_back(t["uid"], nlohmann::json::parse(Unbase64(t["meta"]))["t"]);
        }
        return out;
    }

    // The answer is a three-byte byte-order mark followed by the uid, and the mark is cut off
    // here. An answer shorter than three bytes makes `substr` throw.
    std::string Upload(const std::string& id, const std::string& photo) {
        const auto answer = PostMultipart(MarkerForm("addTargetAndPay", Meta(id), FileBytes(photo))).body;
        EXPECT_EQ(answer.substr(0, 3), bom);
        return answer.substr(3);
    }
};

TEST_F(CloudRecognitionTest, UploadedMarkerIsRecognisedAndItsMetaFollowsPaymentAndDeletion) {
    const auto id = NewAccount("vera@example.com");
    const auto uid = Upload(id, "graf1.png");
    ASSERT_EQ(uid.size(), 36u) << uid;
    // One view serves every later step, so a changed answer comes from the service's state and not
    // from another picture.
    const auto grafView = ViewJpeg("graf1.png", {.tiltX = 30, .roll = 10, .width = 300});

    auto found = Found(grafView);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, uid);
    ASSERT_EQ(found[0].second.size(), 1u);
    EXPECT_EQ(found[0].second[0]["user_id"], id);
    // An unpaid marker carries the term "1"; after PayTargets the same field is empty.
    EXPECT_EQ(found[0].second[0]["target_term"], "1");
    EXPECT_EQ(found[0].second[0]["transparent"], false);
    EXPECT_TRUE(found[0].second[0]["url"].get<std::string>().starts_with(server->ListenUrl() + "/media/"));

    // The account is credited before PayTargets is called, since a new account has made no payment
    // in this test.
    TopUp(id, 200);
    EXPECT_EQ(Post({{"api", "PayTargets"}, {"tid", uid}, {"user_id", id}}).body, "1");
    found = Found(grafView);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].second[0]["target_term"], "");

    // The same picture from another author joins the target; another picture makes its own.
    const auto other = NewAccount("gleb@example.com");
    const auto joined = Upload(other, "graf1.png");
    const auto boxUid = Upload(other, "box.png");
    found = Found(grafView);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, uid);
    // Entries keep the order of upload, so the first author stays at index 0 with the paid term
    // and the second author is added at index 1, unpaid.
    ASSERT_EQ(found[0].second.size(), 2u);
    EXPECT_EQ(found[0].second[0]["user_id"], id) << "the first author's entry is unchanged";
    EXPECT_EQ(found[0].second[0]["target_term"], "");
    EXPECT_EQ(found[0].second[1]["user_id"], other);
    EXPECT_EQ(found[0].second[1]["target_term"], "1");
    found = Found(ViewJpeg("box.png", {.tiltY = 25, .width = 280}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, boxUid);

    EXPECT_TRUE(Found(ViewJpeg("leuvenA.jpg", {})).empty()) << "a picture nobody uploaded";

    // Deleting the marker whose photograph made the target removes the target.
    const auto markerId = Markers(id)[0]["id"].get<std::string>();
    // DeleteTargets is given the marker's id from the author's list, while PayTargets above was
    // given the target's uid.
    EXPECT_EQ(Post({{"user_id", id}, {"tid", markerId}, {"api", "DeleteTargets"}}).body, "deleted 1");
    // The target goes although the second author's marker had joined it: that upload made no
    // target of its own for this picture.
    EXPECT_TRUE(Found(grafView).empty());
    EXPECT_EQ(joined.size(), 36u);
}

// A target kept in an earlier version of the data lacks what its photograph gives now: the
// service makes it again when it starts, and keeps it as it is while the photograph is gone.
TEST_F(CloudRecognitionTest, TargetDataOfAnEarlierVersionIsMadeAgainFromThePhotograph) {
    const auto uid = Upload(NewAccount("vera@example.com"), "box.png");
    const auto file = dataDir / "targets" / (uid + ".kvtd");
    // Reads the file afresh at each call, because the service may rewrite it at a restart.
    auto readFile = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string problem;
    auto current = ReadTargetData(readFile(), problem);
    ASSERT_TRUE(current) << problem;
    // Built from the target's own current data, so the old file describes the same picture under
    // the same uid.
    const auto old = FirstVersionTargetData(*current);
    auto keepOld = [&] {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the restart that follows reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(old.data()),
                                                                      static_cast<std::streamsize>(old.size()));
    };
    const auto view = ViewJpeg("box.png", {.tiltY = 25, .width = 280});
    keepOld();
    Restart();
    auto remade = ReadTargetData(readFile(), problem);
    ASSERT_TRUE(remade) << problem;
    EXPECT_EQ(remade->version, targetDataVersion);
    // The version number alone would not show that the photograph was read again; filled angles
    // do.
    EXPECT_FALSE(remade->features.levels[0].angles.empty());
    auto found = Found(view);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, uid);

    // The first restart replaced the old file, so it is put back before the photograph is taken
    // away.
    keepOld();
    // The marker was uploaded as a PNG, so removing the PNG files from the media folder leaves the
    // service without its source picture.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir / "media"))
        if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
    Restart();
    EXPECT_EQ(ReadTargetData(readFile(), problem)->version, 1) << "nothing to make it again from";
    found = Found(view);
    ASSERT_EQ(found.size(), 1u) << "the earlier data still recognises it";
    EXPECT_EQ(found[0].first, uid);
}

TEST_F(CloudRecognitionTest, RefusesUnsignedStaleOrAlteredRequestsAndBodiesThatAreNotPictures) {
    const auto view = ViewJpeg("box.png", {});
    const auto now = std::chrono::system_clock::now();
    // Each case holds a function instead of a body, because some requests differ in their headers,
    // signature or time. The first five fail on the signature and expect 401; the last three are
    // signed correctly, so their 415, 422 and 413 come from the body itself.
    struct Case {
        const char* what;
        std::function<Reply()> send;
        int status;
    };
    const Case cases[] = {
        {"unsigned", [&] {
             auto r = client->Post(CloudRecognition::recognizePath, view, "image/jpeg");
             return Reply{r ? r->status : -1, r ? r->body : ""};
         }, 401},
        {"wrong secret", [&] { return Recognize(view, "guess"); }, 401},
        {"stale", [&] { return Recognize(view, "test-secret", now - std::chrono::minutes(16)); }, 401},
        {"from the future", [&] { return Recognize(view, "test-secret", now + std::chrono::minutes(16)); }, 401},
        {"body changed after signing", [&] {
             // The signature and digest are made for `view`, but one more byte is sent, so neither
             // matches the body that arrives.
             auto h = SignRequest("POST", CloudRecognition::recognizePath, view, "test-key", "test-secret", now);
             httplib::Headers headers{{"Authorization", h.authorization}, {dateHeader, h.date}, {digestHeader, h.contentSha256}};
             auto r = client->Post(CloudRecognition::recognizePath, headers, view + "x", "image/jpeg");
             return Reply{r ? r->status : -1, r ? r->body : ""};
         }, 401},
        {"not a picture", [&] { return Recognize("GIF89a, not ours"); }, 415},
        {"a JPEG mark on garbage", [&] { return Recognize(std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, 'x')); }, 422},
        {"too large", [&] { return Recognize(std::string(CloudRecognition::maxPictureBytes + 1, 'x')); }, 413},
    };
    for (const Case& c : cases) {
        const Reply r = c.send();
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        // Malformed JSON gives a discarded value here, for which `contains` is false, so a refusal
        // without a JSON body fails the check instead of throwing.
        EXPECT_TRUE(nlohmann::json::parse(r.body, nullptr, false).contains("error")) << c.what;
    }
    // Shows that the refusals above came from what each case changed, and that the service still
    // answers after them.
    EXPECT_EQ(Recognize(view).status, 200) << "the same request, signed and fresh";
}

TEST_F(CloudRecognitionTest, DemoServiceRecognisesItsMarkersWithTheDemoPair) {
    settings.demo = true;
    settings.cloudKey = demoCloudKey;
    settings.cloudSecret = demoCloudSecret;
    Restart();
    const auto view = ViewJpeg("graf1.png", {.tiltY = 20, .width = 360});
    // Signed here and not through Recognize, which signs with "test-key". Nothing is uploaded in
    // this test: the marker found is one the demo service brings itself.
    auto h = SignRequest("POST", CloudRecognition::recognizePath, view, demoCloudKey, demoCloudSecret,
                         std::chrono::system_clock::now());
    auto reply = client->Post(CloudRecognition::recognizePath,
                              {{"Authorization", h.authorization}, {dateHeader, h.date}, {digestHeader, h.contentSha256}},
                              view, "image/jpeg");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    const auto targets = nlohmann::json::parse(reply->body)["targets"];
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0]["name"], "Демо: оплаченный маркер");
}

TEST_F(CloudRecognitionTest, DemoKeyIsAcceptedOnlyByADemoService) {
    // Works on a copy, so the fixture's own settings stay as they are. The same key pair is tried
    // twice and only the `demo` flag differs, which ties the constructor's exception to that flag.
    Settings s = settings;
    s.cloudKey = demoCloudKey;
    s.cloudSecret = demoCloudSecret;
    s.demo = false;
    EXPECT_THROW(Server{s}, std::invalid_argument);
    s.demo = true;
    EXPECT_NO_THROW(Server{s});
}

}  // namespace
}  // namespace kelvo::service::test
