// The kelvo program run headless on the shipped scenes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct ProgramRun {
    int status;
    std::string output;
};

ProgramRun RunCommand(const std::string& cmd) {
    ProgramRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

ProgramRun Kelvo(const std::string& script, const std::string& extra = "") {
    namespace fs = std::filesystem;
    fs::path data = fs::temp_directory_path() / ("kelvo-program-" + std::to_string(::getpid()));
    fs::path file = data / "script.kelvo";
    fs::create_directories(data);
    std::ofstream(file) << script;
    std::string cmd = std::string(KELVO_BINARY) + " --headless --quiet --data " + data.string() + " " + extra +
                      " --script " + file.string() + " 2>&1";
    ProgramRun r = RunCommand(cmd);
    fs::remove_all(data);
    return r;
}

TEST(KelvoProgram, ShellTourRunsAndExitsZero) {
    std::ifstream tour(KELVO_TOUR);
    std::string script((std::istreambuf_iterator<char>(tour)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(script.empty());
    ProgramRun r = Kelvo(script);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  LeftMenu\n    Account [button]\n"), std::string::npos) << r.output;
}

TEST(KelvoProgram, FailuresNameTheLineThePathAndBothValues) {
    struct Case {
        const char* script;
        const char* message;
    };
    for (Case c : {Case{"frames 3\nexpect Canvas/Intro/Slide1/Title text \"Привет\"\n",
                        "script.kelvo:2: expect Canvas/Intro/Slide1/Title text: expected \"Привет\", got \"Kelvo\""},
                   Case{"frames 3\ntap Canvas/Nowhere\n", "script.kelvo:2: no element \"Canvas/Nowhere\""},
                   Case{"frames x\n", "script.kelvo:1: usage: frames N"},
                   Case{"jump 3\n", "script.kelvo:1: unknown command \"jump\""},
                   Case{"type Canvas \"open\n", "script.kelvo:1: unclosed quote"}}) {
        ProgramRun r = Kelvo(c.script);
        EXPECT_EQ(r.status, 1) << c.script;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

TEST(KelvoProgram, BadOptionsAndConfigurationStopStartUp) {
    EXPECT_EQ(Kelvo("", "--scene 7").status, 2);
    namespace fs = std::filesystem;
    fs::path config = fs::temp_directory_path() / ("kelvo-bad-config-" + std::to_string(::getpid()) + ".json");
    std::ofstream(config) << R"({"publicKey": "not a key"})";
    ProgramRun r = Kelvo("frames 1\n", "--config " + config.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("publicKey"), std::string::npos) << r.output;
    fs::remove(config);
}

TEST(KelvoProgram, WithoutADisplayTheWindowIsRefusedWithTheWayOut) {
    // No display named: exit 2 and a message that says what to do, before anything starts.
    const std::string bare = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + std::string(KELVO_BINARY) + " --quiet";
    for (const char* extra : {"", " --script /dev/null"}) {
        ProgramRun r = RunCommand(bare + extra + " 2>&1");
        EXPECT_EQ(r.status, 2) << extra;
        EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("DISPLAY"), std::string::npos) << r.output;
    }
    EXPECT_EQ(RunCommand(bare + " --size 0x10 2>&1").status, 2);
    EXPECT_EQ(RunCommand(bare + " --size wide 2>&1").status, 2);
    // Headless there is no window to take a picture of: the line fails, naming why.
    ProgramRun shot = Kelvo("screenshot shot.png\n");
    EXPECT_EQ(shot.status, 1);
    EXPECT_NE(shot.output.find("script.kelvo:1: screenshot shot.png: there is no window"), std::string::npos) << shot.output;
}

}  // namespace
