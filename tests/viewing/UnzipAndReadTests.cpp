/*
 * Runs the package loader against a loopback HTTP server, then checks the lines it logs and the
 * files it leaves. The suite first moves the temporary folder to a place of its own; each test
 * then gets an engine, a server on a free port, a log listener and a loader component. Load drives
 * the engine until the loader's routines have ended and returns the messages logged meanwhile, so
 * the tests compare lists of lines before they look at the disk.
 */
#include "viewing/UnzipAndRead.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/os/Files.h"
#include "platform/os/ZipArchive.h"

namespace kelvo {
namespace {
namespace fs = std::filesystem;

// Packages written to a folder that a loopback server serves under "/p/".
class UnzipAndReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The temporary folder is fixed once per process: this one is the tests' own.
        const fs::path own = fs::temp_directory_path() / ("kelvo-unzip-" + std::to_string(std::random_device{}()));
        fs::create_directories(own);
        ::setenv("TMPDIR", own.c_str(), 1);
        // The folder is first asked for after setenv; had it been fixed earlier, it would lie
        // elsewhere and this comparison would fail.
        ASSERT_EQ(Files::TemporaryFolder(), own / "kelvo");
    }
    static void TearDownTestSuite() { fs::remove_all(Files::TemporaryFolder().parent_path()); }

    void SetUp() override {
        // Lies beside the loader's "kelvo" folder, not in it, so an archive offered for download
        // is never mistaken for a downloaded one.
        served = Files::TemporaryFolder().parent_path() / "served";
        fs::create_directories(served);
        server.set_mount_point("/p", served.string());
        server.set_keep_alive_max_count(1);  // no idle connection holds the server at its stop
        // Bound before the thread starts, so that Url has the port; the wait below keeps a test
        // from going on before the server runs.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
        Log::SetConsoleOutput(false);
        listener = Log::Subscribe([this](const std::string& message, const std::string&, LogLevel) { lines.push_back(message); });
        loader = &engine.ActiveScene().CreateRoot("Loader").AddComponent<UnzipAndRead>();
    }
    void TearDown() override {
        // The listener appends to lines, a member destroyed before the engine, so it has to go
        // before the fixture does.
        Log::Unsubscribe(listener);
        Log::SetConsoleOutput(true);
        server.stop();
        thread.join();
    }
    std::string Url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port) + "/p/" + name; }
    // Runs the package download to its end (within 10 s); the lines it logged.
    std::vector<std::string> Load(const std::string& url, const std::string& fileName) {
        // Several loads in one test each return their own lines because the list starts empty
        // here.
        lines.clear();
        loader->LoadObj(url, fileName, nullptr);
        EXPECT_TRUE(engine.RunUntilWithin([&] { return loader->RunningRoutineCount() == 0; }, 10));
        return lines;
    }

    Engine engine;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    fs::path served;
    int listener = 0;
    std::vector<std::string> lines;
    UnzipAndRead* loader = nullptr;
};

TEST_F(UnzipAndReadTest, UnpacksThePackageAndLogsItsFirstObjFile) {
    // models/b.obj is stored ahead of a/a.obj, yet the log is expected to name a/a.obj: "first"
    // does not mean the archive's order.
    ASSERT_TRUE(ZipArchive::Create(served / "pack.zip", {{"models/b.obj", "v 0 0 0"}, {"a/a.obj", "v 1 1 1"}, {"read.txt", "hi"}}));
    const fs::path unpacked = Files::TemporaryFolder() / "unzip";
    EXPECT_EQ(Load(Url("pack.zip"), "pack.zip"), (std::vector<std::string>{"unarchoved", (unpacked / "a" / "a.obj").string()}));
    EXPECT_EQ(*Files::ReadText(unpacked / "models" / "b.obj"), "v 0 0 0");
    EXPECT_FALSE(fs::exists(Files::TemporaryFolder() / "pack.zip")) << "the archive goes once unpacked";
}

// What goes wrong ends with its one line after "unarchoved", and nothing lands outside the folder.
TEST_F(UnzipAndReadTest, FailuresEndWithOneLine) {
    ASSERT_TRUE(ZipArchive::Create(served / "plain.zip", {{"read.txt", "no model"}}));
    ASSERT_TRUE(ZipArchive::Create(served / "hostile.zip", {{"../../escaped.obj", "v 0 0 0"}}));
    // The length 14 counts the four signature bytes and the ten characters after them: a file that
    // begins like a zip and then breaks off.
    ASSERT_TRUE(Files::WriteAtomic(served / "cut.zip", std::string("PK\x03\x04 cut short", 14)));
    struct Case {
        const char* what;
        // line is compared as a prefix, which leaves the reason after "Unzip refused cut.zip: "
        // open.
        std::string url, fileName, line;
    };
    const Case cases[] = {
        {"missing", Url("missing.zip"), "missing.zip", "Error loading"},
        {"refused connection", "http://127.0.0.1:1/p/x.zip", "x.zip", "Error loading"},
        {"no obj", Url("plain.zip"), "plain.zip", "The package holds no .obj file"},
        {"hostile", Url("hostile.zip"), "hostile.zip", "Unzip refused hostile.zip: entry \"../../escaped.obj\" leaves the unpack folder"},
        {"cut", Url("cut.zip"), "cut.zip", "Unzip refused cut.zip: "},
        {"name with folders", Url("plain.zip"), "../../plain.zip", "The package holds no .obj file"},
        {"no name", Url("plain.zip"), "..", "Package name \"..\" names no file"},
    };
    // Both tables of expectations hold for one loader used again and again, so a failure must also
    // leave it ready for the next package.
    for (const Case& c : cases) {
        const auto logged = Load(c.url, c.fileName);
        ASSERT_EQ(logged.size(), 2u) << c.what;
        EXPECT_EQ(logged[0], "unarchoved") << c.what;
        EXPECT_TRUE(logged[1].starts_with(c.line)) << c.what << ": " << logged[1];
    }
    // Where the two climbing names would land: "../../escaped.obj" from kelvo/unzip ends beside
    // kelvo, and "../../plain.zip" from kelvo itself ends one level higher.
    EXPECT_FALSE(fs::exists(Files::TemporaryFolder().parent_path() / "escaped.obj"));
    EXPECT_FALSE(fs::exists(Files::TemporaryFolder().parent_path().parent_path() / "plain.zip"));
    for (const char* archive : {"plain.zip", "hostile.zip", "cut.zip"})
        EXPECT_FALSE(fs::exists(Files::TemporaryFolder() / archive)) << archive;
}

}  // namespace
}  // namespace kelvo
