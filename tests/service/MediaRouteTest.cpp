/*
 * Checks what the service hands out as files: whole media, byte ranges and HEAD replies, names it
 * has to refuse, and the demo model's bundle. SetUp stores one marker and keeps the path of its
 * video, which the tests request through the fixture's client. Two tests also restart the service
 * on the same data folder, one to see leftover files removed at start, the other to have the demo
 * data created.
 */
#include "tests/service/ServiceFixture.h"

#include <fstream>

#include "apps/kelvo-service/Demo.h"
#include "platform/os/Files.h"
#include "platform/os/ZipArchive.h"
#include "viewing/ModelBundleFile.h"

namespace kelvo::service::test {
namespace {

class MediaRouteTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        const auto id = NewAccount("ulya@example.com");
        AddMarker(id);
        path = Markers(id)[0]["video_prev"].get<std::string>().substr(server->ListenUrl().size());
    }
    std::string path;
};

TEST_F(MediaRouteTest, ServesWholeFilesRangesAndHead) {
    auto whole = client->Get(path.c_str());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(mp4Bytes.size()));
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp4");
    EXPECT_EQ(whole->get_header_value("Accept-Ranges"), "bytes");

    auto head = client->Head(path.c_str());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(mp4Bytes.size()));
    EXPECT_TRUE(head->body.empty());

    const auto size = mp4Bytes.size();
    struct Case {
        std::string range;
        std::size_t first, length;
    };
    // Both ends of a range count, so 4-7 is four bytes and its Content-Range again ends at 4 + 4 -
    // 1 = 7. An open end runs to the last byte, -24 means the last 24 bytes, and an end past the
    // file is cut to its size. The cases need mp4Bytes to be longer than 3010 bytes.
    const Case cases[] = {
        {"bytes=0-9", 0, 10},
        {"bytes=4-7", 4, 4},
        {"bytes=3000-", 3000, size - 3000},
        {"bytes=-24", size - 24, 24},
        {"bytes=3010-999999", 3010, size - 3010},
    };
    for (const auto& c : cases) {
        auto part = client->Get(path.c_str(), {{"Range", c.range}});
        ASSERT_TRUE(part) << c.range;
        EXPECT_EQ(part->status, 206) << c.range;
        EXPECT_EQ(part->body, mp4Bytes.substr(c.first, c.length)) << c.range;
        EXPECT_EQ(part->get_header_value("Content-Range"),
                  "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) + "/" +
                      std::to_string(size))
            << c.range;
    }
    // A start past the end, an end before the start and a suffix of no bytes select nothing, so
    // they get 416 instead of a part. The first needs mp4Bytes to be at most 5000 bytes long.
    for (const auto* range : {"bytes=5000-6000", "bytes=9-3", "bytes=-0"}) {
        auto refused = client->Get(path.c_str(), {{"Range", range}});
        ASSERT_TRUE(refused) << range;
        EXPECT_EQ(refused->status, 416) << range;
    }
}

TEST_F(MediaRouteTest, NamesThatAreNotOursReachNoFile) {
    // Plain and encoded parent paths, a database name, a temporary name and a well-formed name
    // with no file behind it all get the same 404.
    for (const auto* name : {"/media/..%2Fkelvo.sqlite3", "/media/kelvo.sqlite3", "/media/.tmp-x.jpg",
                             "/media/0123456789abcdef0123456789abcdef.jpg", "/media/%2e%2e", "/media/../kelvo.sqlite3"}) {
        auto reply = client->Get(name);
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->status, 404) << name;
    }
}

TEST_F(MediaRouteTest, LinksAreNotFollowedAndFilesNoRecordNamesGoAtStart) {
    const auto media = dataDir / "media";
    std::ofstream(dataDir / "outside.txt") << "not media";
    const std::string link = "0123456789abcdef0123456789abcdef.jpg";
    // The link points at a file that exists, so the 404 doesn't come from a dangling link.
    std::filesystem::create_symlink(dataDir / "outside.txt", media / link);
    auto linked = client->Get(("/media/" + link).c_str());
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->status, 404);

    // What a crash between writing an upload's files and committing its record leaves behind.
    const std::string orphan = "fedcba9876543210fedcba9876543210.mp4";
    std::ofstream(media / orphan) << mp4Bytes;
    std::ofstream(media / ".tmp-fedcba9876543210fedcba9876543211.jpg") << jpegBytes;
    Restart();
    // symlink_status looks at the link itself. A plain exists would follow it, and would also say
    // false if the link were still there but its target had been deleted.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(media / link)));
    EXPECT_FALSE(std::filesystem::exists(media / orphan));
    EXPECT_TRUE(std::filesystem::exists(dataDir / "outside.txt"));
    EXPECT_EQ(MediaFileCount(), 2u);  // the marker's photo and video
    EXPECT_EQ(Get(path).status, 200);
}

// The demo model marker's content is a bundle; the client asks for it at "/kelvo3/uploads/" + its
// stored name before the first "." + "_android".
TEST_F(MediaRouteTest, TheDemoModelBundleIsServedAtItsUploadsAddress) {
    // Settings take effect when the service starts, so the flag has to be set before Restart.
    settings.demo = true;
    Restart();
    const auto owner = nlohmann::json::parse(SignIn(demoModelLogin, demoPassword).body);
    const auto markers = Markers(owner["ID"]);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0]["target_term"], "");
    const std::string stored = markers[0]["video_prev_name"];
    ASSERT_TRUE(markers[0]["video_prev"].get<std::string>().ends_with(".zip")) << markers[0].dump();
    // A stored name of "ab.zip" gives "/kelvo3/uploads/ab_android".
    const std::string address = "/kelvo3/uploads/" + stored.substr(0, stored.find('.')) + "_android";

    const auto bundle = client->Get(address.c_str());
    ASSERT_TRUE(bundle);
    ASSERT_EQ(bundle->status, 200);
    EXPECT_EQ(bundle->get_header_value("Content-Type"), "application/zip");
    const auto head = client->Head(address.c_str());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(bundle->body.size()));
    // A matching status and length don't prove the bytes are usable, so the reply is saved,
    // unpacked and searched for its model as a bundle.
    ASSERT_TRUE(kelvo::Files::WriteAtomic(dataDir / "got.zip", bundle->body));
    ASSERT_TRUE(kelvo::ZipArchive::Unpack(dataDir / "got.zip", dataDir / "got"));
    const auto model = kelvo::BundleModelPath(dataDir / "got");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->filename(), "cube.fbx");

    // Holds the stored file name of the video from SetUp, since path is the video's; it serves as
    // a medium that exists but is no bundle.
    const std::string photo = path.substr(path.rfind('/') + 1);
    // In turn: no suffix, the extension left in before the suffix, a medium that is no bundle, a
    // parent folder as the name, and an empty name.
    for (const std::string& wrong :
         {"/kelvo3/uploads/" + stored.substr(0, stored.find('.')), "/kelvo3/uploads/" + stored + "_android",
          "/kelvo3/uploads/" + photo.substr(0, photo.find('.')) + "_android", std::string("/kelvo3/uploads/.._android"),
          std::string("/kelvo3/uploads/_android")}) {
        const auto reply = client->Get(wrong.c_str());
        ASSERT_TRUE(reply) << wrong;
        EXPECT_EQ(reply->status, 404) << wrong;
    }
}

}  // namespace
}  // namespace kelvo::service::test
