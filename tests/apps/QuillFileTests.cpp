// The files quill reads and writes. Its --json summary: a regular or missing file is replaced
// whole, anything else that stands at the path (a FIFO, a device, a symbolic link) is written to
// and kept. Its model: what is not a readable file, or is far too large, ends with its status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsSummary(const std::string& text) {
    const auto summary = nlohmann::json::parse(text, nullptr, false);
    return summary.is_object() && summary.contains("root");
}

class QuillFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quill-files-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    int Import(const fs::path& json, const std::string& model = std::string(QUILL_FIXTURES) + "/maya_cube_7400_ascii.fbx",
               const std::string& options = "") {
        const std::string command = Quote(QUILL_BINARY) + " import " + Quote(model) + " --json " +
                                    Quote(json.string()) + " " + options + " >" + Quote((folder / "out.txt").string()) +
                                    " 2>&1";
        const int status = std::system(command.c_str());
        output = Slurp(folder / "out.txt");
        fs::remove(folder / "out.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string output;  // of the last Import

    fs::path folder;
};

TEST_F(QuillFiles, RegularOrMissingFilesAreReplacedWhole) {
    for (const bool existed : {false, true}) {
        const fs::path target = folder / "summary.json";
        if (existed) std::ofstream(target) << "old content that is longer than nothing";
        ASSERT_EQ(Import(target), 0);
        EXPECT_TRUE(IsSummary(Slurp(target))) << existed;
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
        EXPECT_EQ(entries, 1) << "no temporary file is left beside the summary";
        fs::remove(target);
    }
}

TEST_F(QuillFiles, ASymbolicLinkStaysAndItsTargetGetsTheSummary) {
    const fs::path real = folder / "real.json", link = folder / "link.json";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    ASSERT_EQ(Import(link), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(IsSummary(Slurp(real)));
}

TEST_F(QuillFiles, AFifoIsWrittenToAndStaysAFifo) {
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, the FIFO never blocks the command, and a summary (far
    // below the pipe's buffer) waits in it until read.
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Import(fifo), 0);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    EXPECT_TRUE(IsSummary(text)) << text;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(QuillFiles, ADeviceIsWrittenToAndStaysADevice) {
    const fs::path device = folder / "null";
    // A private node of the null device (1, 3), so the system's own /dev/null is never at stake.
    if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
    if (const int fd = ::open(device.c_str(), O_WRONLY); fd >= 0) ::close(fd);
    else GTEST_SKIP() << "device nodes cannot be opened in " << folder;
    ASSERT_EQ(Import(device), 0);
    EXPECT_TRUE(fs::is_character_file(device));
}

TEST_F(QuillFiles, AnUnwritableTargetFailsWithStatusTwo) {
    const fs::path missingFolder = folder / "no-such-folder" / "deeper";
    fs::create_directories(folder / "no-such-folder");
    std::ofstream(missingFolder.parent_path() / "deeper");  // a file where a folder is needed
    EXPECT_EQ(Import(missingFolder / "summary.json"), 2);
}

TEST_F(QuillFiles, ModelsThatCannotBeReadOrAreFarTooLargeEndWithTheirStatus) {
    fs::create_directories(folder / "folder.fbx");
    {
        std::ofstream sparse(folder / "huge.fbx");
        sparse << "; FBX 7.4.0 project file\n";
    }
    fs::resize_file(folder / "huge.fbx", 3u << 20);  // sparse: no disk is spent
    struct Case {
        std::string model, options, status;
    };
    const Case cases[] = {
        {(folder / "folder.fbx").string(), "", "FileNotFound"},
        {(folder / "huge.fbx").string(), "--max-size-mb 2", "ExceedsMaximumSize"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Import(folder / "summary.json", c.model, c.options), 1) << c.model;
        EXPECT_NE(output.find("Status: " + c.status + "\n"), std::string::npos) << output;
        // The summary is written for a refused model as for any other failed import.
        const auto summary = nlohmann::json::parse(Slurp(folder / "summary.json"), nullptr, false);
        EXPECT_EQ(summary.is_object() ? summary.value("status", "") : "", c.status) << c.model;
        fs::remove(folder / "summary.json");
    }
}

}  // namespace
