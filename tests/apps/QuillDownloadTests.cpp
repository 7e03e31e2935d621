// The quill command on models and textures fetched over HTTP from a loopback server: the same
// import as from the local folder, and the failures a download ends with.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Result {
    int exitCode = -1;
    std::string output;
    json summary;
};

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A loopback server of the fixture folder under "/models" and of `extra` under "/extra";
// "/models/page.fbx" answers with a server page.
class FixtureServer {
public:
    explicit FixtureServer(const fs::path& extra) {
        server.set_mount_point("/models", QUILL_FIXTURES);
        server.set_mount_point("/extra", extra.string());
        server.Get("/models/page.fbx", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>Warning: no such model<br /></html>", "text/html");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~FixtureServer() {
        server.stop();
        thread.join();
    }
    std::string Base(const std::string& mount = "models") const {
        return "http://127.0.0.1:" + std::to_string(port) + "/" + mount + "/";
    }

private:
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

fs::path TestFolder() {
    fs::path folder = fs::temp_directory_path() / ("quill-download-" + std::to_string(::getpid()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    return folder;
}

class QuillDownload : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder); }

    Result Run(const std::string& arguments) {
        Result r;
        const fs::path summary = folder / "summary.json";
        fs::remove(summary);
        std::string command = Quote(QUILL_BINARY) + " import " + arguments + " --json " + Quote(summary.string());
        FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
        if (!pipe) return r;
        std::array<char, 4096> chunk{};
        while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) r.output.append(chunk.data(), n);
        int status = ::pclose(pipe);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (fs::exists(summary)) {
            std::ifstream in(summary);
            r.summary = json::parse(in, nullptr, false);
        }
        return r;
    }

    fs::path folder = TestFolder();
    FixtureServer server{folder};
};

// The parts of a summary that do not depend on where the file came from.
json Built(const json& summary) {
    json statistics = summary["statistics"];
    statistics.erase("loadSeconds");
    return {{"status", summary["status"]},
            {"statistics", statistics},
            {"root", summary["root"]},
            {"materials", summary["materials"]},
            {"textures", summary["textures"]}};
}

}  // namespace

// jeep1 (LF line ends) and its JPEG, downloaded, build what the local files build: the same
// nodes, meshes, materials and texture.
TEST_F(QuillDownload, SameAsTheLocalFile) {
    Result local = Run(Quote(std::string(QUILL_FIXTURES) + "/jeep1.fbx"));
    Result web = Run(Quote(server.Base() + "jeep1.fbx"));
    ASSERT_EQ(local.exitCode, 0);
    ASSERT_EQ(web.exitCode, 0) << web.output;
    EXPECT_EQ(web.summary["statuses"], json::array({"Connecting", "Loading", "Success"}));
    ASSERT_EQ(web.summary["textures"].size(), 1u);
    EXPECT_EQ(web.summary["textures"][0]["name"], "jeep1.jpg");
    EXPECT_EQ(web.summary["textures"][0]["width"], 512);
    EXPECT_EQ(Built(web.summary), Built(local.summary));
}

// Textures from a web folder for a local model, and from a local folder for a downloaded one.
TEST_F(QuillDownload, TextureFolderOption) {
    Result webTextures = Run(Quote(std::string(QUILL_FIXTURES) + "/maya_duplicated_texture_7700_ascii.fbx") +
                             " --textures " + Quote(server.Base() + "textures"));
    ASSERT_EQ(webTextures.exitCode, 0);
    ASSERT_EQ(webTextures.summary["textures"].size(), 1u);
    EXPECT_EQ(webTextures.summary["textures"][0]["name"], "tiny_clouds.png");
    const json& lambert3 = webTextures.summary["materials"][3];
    EXPECT_EQ(lambert3["name"], "lambert3");
    EXPECT_EQ(lambert3["textures"]["_MainTex"]["texture"], "tiny_clouds.png");
    EXPECT_EQ(lambert3["textures"]["_MainTex"]["scale"], json::array({2.0, 2.0}));

    Result localTextures = Run(Quote(server.Base() + "jeep1.fbx") + " --textures " + Quote(folder.string()));
    ASSERT_EQ(localTextures.exitCode, 0);
    EXPECT_TRUE(localTextures.summary["textures"].empty());  // nothing in that folder
    EXPECT_EQ(localTextures.summary["materials"][0]["textures"]["_MainTex"]["texture"], nullptr);
}

// A download keeps the carriage return of CR LF lines, so its connections header is not found
// and no node is made: the import ends with FileEmpty, where the same file read from disk
// (any line end ends a line) imports whole.
TEST_F(QuillDownload, CarriageReturnsStayInDownloadedLines) {
    std::ifstream in(std::string(QUILL_FIXTURES) + "/maya_cube_7400_ascii.fbx", std::ios::binary);
    std::string text, line;
    while (std::getline(in, line)) text += line + "\r\n";
    std::ofstream(folder / "crlf.fbx", std::ios::binary) << text;
    Result local = Run(Quote((folder / "crlf.fbx").string()));
    EXPECT_EQ(local.summary["status"], "Success");
    EXPECT_EQ(local.summary["root"]["children"].size(), 1u);
    Result web = Run(Quote(server.Base("extra") + "crlf.fbx"));
    EXPECT_EQ(web.summary["statuses"], json::array({"Connecting", "Loading", "Success", "FileEmpty"}));
    EXPECT_EQ(web.summary["root"], nullptr);
}

// A missing model and a refused connection end with UnknownError (the transport's texts are the
// status line and "Couldn't connect to server"); a server page instead of a model ends the
// import with UnknownError too.
TEST_F(QuillDownload, Failures) {
    struct Case {
        std::string address;
        const char* status;
    };
    const Case cases[] = {
        {server.Base() + "missing.fbx", "UnknownError"},
        {server.Base() + "page.fbx", "UnknownError"},
        {"http://127.0.0.1:1/models/jeep1.fbx", "UnknownError"},
    };
    for (const Case& c : cases) {
        Result r = Run(Quote(c.address));
        EXPECT_EQ(r.exitCode, 1) << c.address;
        EXPECT_EQ(r.summary["status"], c.status) << c.address;
        EXPECT_EQ(r.summary["root"], nullptr);
    }
}
