/*
 * Builds small archives on disk and checks what unpacking them returns, logs and leaves behind.
 * The fixture gives each test its own temporary folder and collects log messages in `lines`; Make
 * writes the archive there, while Listing and LeftOver read back the result. Refusals follow one
 * contract: Unpack returns false, logs a single line, and adds nothing to the work folder.
 */
#include "platform/os/ZipArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/os/Files.h"

namespace kelvo {
namespace {
namespace fs = std::filesystem;

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("kelvo-zip-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        Log::SetConsoleOutput(false);
        // The callback captures `this`, so TearDown must unsubscribe it before the fixture and its
        // `lines` are destroyed.
        listener = Log::Subscribe([this](const std::string& message, const std::string&, LogLevel) { lines.push_back(message); });
    }
    void TearDown() override {
        Log::Unsubscribe(listener);
        Log::SetConsoleOutput(true);
        fs::remove_all(folder);
    }
    fs::path Make(const std::vector<ZipEntry>& entries) {
        // Each call overwrites the same in.zip. LeftOver skips that name and the expected refusal
        // message contains it, so the three must change together.
        const fs::path archive = folder / "in.zip";
        EXPECT_TRUE(ZipArchive::Create(archive, entries));
        return archive;
    }
    // Names the files under `root`, each with its content, in sorted order.
    static std::vector<std::string> Listing(const fs::path& root) {
        // Directories are not listed, so an empty folder does not show. The sort is needed because
        // directory iteration has no fixed order.
        std::vector<std::string> files;
        for (const auto& item : fs::recursive_directory_iterator(root))
            if (item.is_regular_file())
                files.push_back(fs::relative(item.path(), root).string() + "=" + *Files::ReadText(item.path()));
        std::sort(files.begin(), files.end());
        return files;
    }
    // Everything in the work folder apart from the archive: what an unpack left behind.
    std::vector<std::string> LeftOver() const {
        // The names come unsorted, so compare the result only with lists of at most one name.
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
            if (item.path().filename() != "in.zip") names.push_back(item.path().filename().string());
        return names;
    }

    fs::path folder;
    int listener = 0;
    std::vector<std::string> lines;
};

TEST_F(ZipArchiveTest, UnpacksFoldersAndReplacesAnEarlierUnpack) {
    const fs::path target = folder / "out";
    ASSERT_TRUE(ZipArchive::Unpack(Make({{"old.txt", "old"}}), target));
    // The second unpack must drop old.txt, not merge with it. Its names also cover a folder entry
    // (trailing slash), a leading "./" and a backslash used as separator.
    ASSERT_TRUE(ZipArchive::Unpack(Make({{"tex/", ""}, {"tex/a.png", "A"}, {"./m.fbx", "M"}, {"b\\c.txt", "C"}}), target));
    EXPECT_EQ(Listing(target), (std::vector<std::string>{"b/c.txt=C", "m.fbx=M", "tex/a.png=A"}));
    EXPECT_EQ(LeftOver(), (std::vector<std::string>{"out"}));
    EXPECT_TRUE(lines.empty());
}

TEST_F(ZipArchiveTest, EntryNamesThatLeaveTheFolderAreRefused) {
    struct Case {
        std::string name;
        bool safe;
    };
    // "a/.." and "./" are refused because they name the folder itself, not something in it. Two
    // dots count only as a whole path part, so "a..b" passes.
    const Case cases[] = {
        {"model.fbx", true},  {"a/b/c.png", true},     {"a/./b", true},   {"..", false},
        {"../x", false},      {"a/../../x", false},    {"a/..", false},   {"/abs", false},
        {"\\abs", false},     {"..\\x", false},        {"C:x", false},    {"", false},
        {"./", false},        {"a..b", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipArchive::SafeEntryPath(c.name).has_value(), c.safe) << c.name;
}

// Each hostile archive is refused with one log line; nothing is written, and an earlier unpack
// stays as it was.
TEST_F(ZipArchiveTest, HostileArchivesAreRefusedWithOneLine) {
    const fs::path target = folder / "out";
    ASSERT_TRUE(ZipArchive::Unpack(Make({{"keep.txt", "kept"}}), target));
    // Small limits keep the test data small: 3 entries, 3 MiB for each entry, 4 MiB in total.
    const ZipLimits small{.maxEntries = 3, .maxEntryBytes = 3u << 20, .maxTotalBytes = 4u << 20, .maxRatio = 200};
    // At 2 MiB this stays under both size limits, so only the ratio rule can refuse it.
    const std::string zeros(2u << 20, '\0');  // deflates a thousand to one
    // Random bytes hardly compress, so the size cases do not trip the ratio rule first. The fixed
    // seed makes each run the same.
    std::string noise(std::size_t{1} << 20, '\0');
    std::mt19937 random(7);
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* reason;
    };
    // Each case is meant to break one rule. Four MiB in one entry passes the 3 MiB entry limit but
    // not the total; 3 + 2 MiB keeps each entry within its limit and exceeds the 4 MiB total. In
    // "parent" a good entry comes first, which shows that names are checked before anything is
    // written.
    const std::vector<Case> cases = {
        {"parent", {{"ok.txt", "1"}, {"../x", "evil"}}, "leaves the unpack folder"},
        {"absolute", {{"/tmp/kelvo-abs", "evil"}}, "leaves the unpack folder"},
        {"deep parent", {{"a/../../x", "evil"}}, "leaves the unpack folder"},
        {"too many", {{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}}, "4 entries"},
        {"bomb", {{"zeros", zeros}}, "compressed more than 200 to 1"},
        {"entry too big", {{"n1", noise + noise + noise + noise}}, "unpacks to more than 3145728 bytes"},
        {"total too big", {{"n1", noise + noise + noise}, {"n2", noise + noise}}, "the entries unpack to more than"},
        {"repeated", {{"a", "1"}, {"./a", "2"}}, "a repeated entry"},
    };
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_FALSE(ZipArchive::Unpack(Make(c.entries), target, small)) << c.what;
        // Must be an ASSERT, because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].find("Unzip refused in.zip: "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << c.what << ": " << lines[0];
        EXPECT_EQ(Listing(target), (std::vector<std::string>{"keep.txt=kept"})) << c.what;
        EXPECT_EQ(LeftOver(), (std::vector<std::string>{"out"})) << c.what;
    }
    EXPECT_FALSE(fs::exists("/tmp/kelvo-abs"));
}

TEST_F(ZipArchiveTest, SymbolicLinkEntriesAreRefused) {
    const fs::path archive = Make({{"link", "/etc/passwd"}});
    // Make stores "link" as a plain entry, so libzip reopens the archive to mark it as a link. The
    // Unix file mode sits in the upper 16 bits of the external attributes, and the change reaches
    // the file only at zip_close.
    zip_t* zip = zip_open(archive.c_str(), 0, nullptr);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(zip_file_set_external_attributes(zip, 0, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16), 0);
    ASSERT_EQ(zip_close(zip), 0);
    EXPECT_FALSE(ZipArchive::Unpack(archive, folder / "out"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is a symbolic link"), std::string::npos) << lines[0];
    // symlink_status does not follow links, so even a link to a missing target would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "out")));
}

// A cut download, an empty file and one that is no zip at all are refused; none is unpacked halfway.
TEST_F(ZipArchiveTest, BrokenArchivesAreRefused) {
    const fs::path whole = Make({{"a.txt", std::string(5000, 'a')}, {"b.txt", std::string(5000, 'b')}});
    const std::string bytes = *Files::ReadText(whole);
    // Dropping 10 bytes leaves the entry data whole but cuts the end record, which is at least 22
    // bytes long and closes a zip file.
    const std::string broken[] = {bytes.substr(0, bytes.size() / 2), bytes.substr(0, bytes.size() - 10), "", "not a zip"};
    for (const std::string& content : broken) {
        lines.clear();
        ASSERT_TRUE(Files::WriteAtomic(whole, content));
        EXPECT_FALSE(ZipArchive::Unpack(whole, folder / "out")) << content.size();
        EXPECT_EQ(lines.size(), 1u) << content.size();
        EXPECT_TRUE(LeftOver().empty()) << content.size();
    }
    lines.clear();
    EXPECT_FALSE(ZipArchive::Unpack(folder / "missing.zip", folder / "out"));
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace kelvo
