// The kelvo program run headless on the shipped scenes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The status is the exit code of the command, or -1 when the command could not be started or did
// not end by a normal exit.
struct ProgramRun {
    int status;
    std::string output;
};

// Runs the command through the shell, so the string may hold redirections and prefixes such as
// env. Only standard output comes through the pipe; callers add 2>&1 when they want the error
// messages as well. The pipe is read until it ends before it is closed, so a long output is
// neither cut off nor stops the program half-way.
ProgramRun RunCommand(const std::string& cmd) {
    ProgramRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
    // pclose waits for the command and returns a wait status, which has to be unpacked before it
    // can be compared with an exit code.
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The data folder of a run; a test may put files there before the run.
std::filesystem::path DataFolder() {
    // The process id keeps test processes running side by side apart. Within one process each call
    // gives the same folder, which is how a test can prepare files for the run that Kelvo then
    // starts.
    return std::filesystem::temp_directory_path() / ("kelvo-program-" + std::to_string(::getpid()));
}

// Runs the program with these arguments after --headless, standard error with the output.
ProgramRun RunKelvo(const std::string& arguments) {
    // The arguments are pasted into a shell command as they are, so a value with a space in it
    // would arrive as two.
    return RunCommand(std::string(KELVO_BINARY) + " --headless " + arguments + " 2>&1");
}

// Writes the script into the data folder, runs the program on it and removes the folder again. The
// file name matters: messages begin with script.kelvo and a line number, and several tests look
// for that text.
ProgramRun Kelvo(const std::string& script, const std::string& extra = "", bool quiet = true) {
    namespace fs = std::filesystem;
    fs::path data = DataFolder();
    fs::path file = data / "script.kelvo";
    // An existing folder is no error here, so what a test put there beforehand stays for the run.
    fs::create_directories(data);
    // The unnamed stream is closed at the end of this statement, so the whole script is on disk
    // before the program starts.
    std::ofstream(file) << script;
    ProgramRun r = RunKelvo(std::string(quiet ? "--quiet " : "") + "--data " + data.string() + " " + extra +
                            " --script " + file.string());
    // This also removes what the test prepared and what the program saved, so the next run starts
    // from nothing and a test that loops must prepare its files again.
    fs::remove_all(data);
    return r;
}

TEST(KelvoProgram, ShellTourRunsAndExitsZero) {
    std::ifstream tour(KELVO_TOUR);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string script((std::istreambuf_iterator<char>(tour)), std::istreambuf_iterator<char>());
    // A tour file that cannot be opened reads as an empty string, and an empty script would prove
    // nothing.
    ASSERT_FALSE(script.empty());
    ProgramRun r = Kelvo(script);
    EXPECT_EQ(r.status, 0) << r.output;
    // The indents are part of the check: Account must be listed one level below LeftMenu and
    // directly after it.
    EXPECT_NE(r.output.find("  LeftMenu\n    Account [button]\n"), std::string::npos) << r.output;
}

// A failing script ends with status 1, whether the line cannot be parsed, names an unknown command
// or element, or expects another value. Lines count from 1, so a fault after "frames 3" is
// reported at script.kelvo:2, while a fault in the first line is reported at script.kelvo:1.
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

// Status 2 stands for a start-up that failed, as opposed to 1 for a script line that failed.
TEST(KelvoProgram, BadOptionsAndConfigurationStopStartUp) {
    EXPECT_EQ(Kelvo("", "--scene 7").status, 2);
    namespace fs = std::filesystem;
    // The file lies outside the data folder that Kelvo clears away, so the test removes it itself.
    fs::path config = fs::temp_directory_path() / ("kelvo-bad-config-" + std::to_string(::getpid()) + ".json");
    std::ofstream(config) << R"({"publicKey": "not a key"})";
    ProgramRun r = Kelvo("frames 1\n", "--config " + config.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("publicKey"), std::string::npos) << r.output;
    fs::remove(config);
}

// The three variables are taken out of the environment, so the result is the same on a desktop as
// on a machine without a screen.
TEST(KelvoProgram, WithoutADisplayTheWindowIsRefusedWithTheWayOut) {
    // No display named: exit 2 and a message that says what to do, before anything starts.
    const std::string bare = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + std::string(KELVO_BINARY) + " --quiet";
    // Giving a script does not imply headless: with and without one, the message has to point to
    // --headless and to DISPLAY.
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

// The viewing scene driven by the scripted kit: a marker with one public video entry (Base64 of
// {"t":[{"user_id":"3","url":"http://127.0.0.1:1/a.mp4","scaleX":1,"scaleY":0.5}]}).
TEST(KelvoProgram, TheScriptedKitDrivesTheViewingScene) {
    // Frames run between a command and the expectation on it, to let the scene take the change in.
    // Tracking makes m1 active and hides the hint, and losing it does the reverse. The listing is
    // printed before tracking starts, so recognition alone must fill the target list.
    const std::string script = "frames 3\n"
                               "ar-recognize m1 name eyJ0IjpbeyJ1c2VyX2lkIjoiMyIsInVybCI6Imh0dHA6Ly8xMjcuMC4wLjE6MS9hLm1wNCIsInNjYWxlWCI6MSwic2NhbGVZIjowLjV9XX0=\n"
                               "frames 3\n"
                               "show Canvas/RightMenu/Targets\n"
                               "ar-track m1 0 0 1\n"
                               "frames 2\n"
                               "expect m1 active true\n"
                               "expect Canvas/SlaveCanvas/Hint active false\n"
                               "ar-lose m1\n"
                               "frames 2\n"
                               "expect m1 active false\n"
                               "expect Canvas/SlaveCanvas/Hint active true\n";
    ProgramRun r = Kelvo(script, "--scene 1 --ar-kit scripted");
    EXPECT_EQ(r.status, 0) << r.output;
    // The entry is named after its user_id, 3 giving user_3, and the name shown next is the last
    // part of its url.
    EXPECT_NE(r.output.find("\n    user_3\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Name: \"a.mp4\""), std::string::npos) << r.output;

    // The ar- commands belong to the scripted kit: without --ar-kit scripted the same line is an
    // unknown command, which is a script failure with status 1.
    ProgramRun vision = Kelvo("ar-lose m1\n", "--scene 1");
    EXPECT_EQ(vision.status, 1);
    EXPECT_NE(vision.output.find("unknown command \"ar-lose\""), std::string::npos) << vision.output;
    EXPECT_EQ(RunCommand(std::string(KELVO_BINARY) + " --ar-kit scripted 2>&1").status, 2);
    // A kit name the program does not know ends with a status above 100, which tells it apart from
    // the 1 and 2 used elsewhere.
    EXPECT_GT(RunCommand(std::string(KELVO_BINARY) + " --headless --ar-kit mirror --script /dev/null 2>&1").status, 100);
}

// Folders where the program expects files: start-up failures end with status 2 and a message,
// an account file or saved sign-in that cannot be read is left out, and nothing throws.
TEST(KelvoProgram, FoldersInPlaceOfFilesNeverCrashIt) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kelvo-folders-" + std::to_string(::getpid()));
    // A folder named like the file: the path exists, so a check for existence alone would let it
    // through to the reading.
    fs::create_directories(folder / "kelvo.json");
    ProgramRun config = Kelvo("frames 1\n", "--config " + (folder / "kelvo.json").string());
    EXPECT_EQ(config.status, 2) << config.output;
    EXPECT_NE(config.output.find("kelvo: cannot read the configuration file"), std::string::npos) << config.output;

    // RunKelvo is called directly because Kelvo would write a script file of its own, and here the
    // script path has to be a folder.
    ProgramRun script = RunKelvo("--quiet --data " + folder.string() + " --script " + folder.string());
    EXPECT_EQ(script.status, 2) << script.output;
    EXPECT_NE(script.output.find("kelvo: cannot read script " + folder.string()), std::string::npos) << script.output;
    fs::remove_all(folder);

    for (const char* name : {"akkdata.akk", "akklogin.akk", "akkpassword.akk"}) {
        // Made again for each name, as Kelvo removes the data folder after its run.
        fs::create_directories(DataFolder() / name);
        // Not quiet, because the message about the account file is looked for in the output below.
        ProgramRun r = Kelvo("frames 3\nshow Canvas/LeftMenu\n", "--scene 2", false);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.output;
        EXPECT_NE(r.output.find("LeftMenu"), std::string::npos) << name << "\n" << r.output;
        if (std::string(name) == "akkdata.akk") {
            EXPECT_NE(r.output.find("The account file cannot be read"), std::string::npos) << r.output;
        }
    }
}

}  // namespace
