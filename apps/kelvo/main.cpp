// kelvo: the Kelvo client, in a desktop window or headless; either way a script of the
// automation driver can drive it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/kelvo/ClientSetup.h"
#include "platform/ar/ScriptedKitCommands.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/os/GalleryPicker.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/GalleryChooserPage.h"

namespace {

constexpr const char* scriptHelp = R"(Script language, one command a line (# starts a comment):
  frames N                             run N frames
  wait SECONDS                         run frames until that much game time has passed
  until PATH text|active|value|COMPONENT.FIELD VALUE [SECONDS]
                                       run frames at the frame rate until it holds (limit 10 s)
  tap PATH | tap X Y                   press and release on an element or at a screen point
                                       (pixels, origin at the bottom left)
  type PATH TEXT                       set an input field's text as a user would
  swipe X1 Y1 X2 Y2                    a one-finger swipe over several frames
  call PATH COMPONENT.OPERATION [ARG]  run a registered operation
  set PATH COMPONENT.FIELD VALUE       set a registered field (JSON, or text)
  answer KIND VALUE                    the next platform request of that kind answers VALUE
                                       (kinds: permission granted|denied, gallery PATH|cancel,
                                       camera PATH|cancel, and those of later pages)
  dump [PATH]                          print the element tree as JSON
  show [PATH]                          print the visible elements as an outline with their texts
  expect PATH text|active|value|COMPONENT.FIELD VALUE  stop with an error unless it holds
  expect-link URL                      the last link the app opened
  echo TEXT                            print TEXT
  screenshot FILE                      write the window's frame as a PNG (not with --headless)
With --ar-kit scripted:
  ar-recognize UID [NAME [META [SCALE]]]  the recognizer reports a target (META: Base64 text)
  ar-track KEY X Y Z [RX RY RZ]        the target (UID) is tracked at that camera-space pose
  ar-lose KEY                          the target is no longer tracked
PATH is a "/"-separated path of element names from a root of the scene, e.g. Canvas/LeftMenu.
TEXT and VALUE may be quoted with "...".)";

// "WxH" in screen points, both at least 1.
bool ParseSize(const std::string& text, int& width, int& height) {
    char x = 0;
    std::istringstream in(text);
    // The separator and the end of the text are checked as well as the numbers: "540x960" passes,
    // "540x960px" leaves characters over and fails. Both sides may be at most 16384.
    return (in >> width >> x >> height) && x == 'x' && in.peek() == EOF && width >= 1 && height >= 1 && width <= 16384 &&
           height <= 16384;
}

}  // namespace

// Works in stages: read and check the options, start the client, open the window unless headless,
// then hand control to the window's loop or to the script driver. Exit code 2 means that the run
// could not start or the script could not be read, 1 that the script stopped with an error, and 0
// that all went well. Bad options end earlier, with the code CLI11 chooses.
int main(int argc, char** argv) {
    CLI::App app{"Kelvo: augmented-reality markers client.\nOpens a desktop window; --headless runs it without a screen, driven by a script."};
    app.footer(scriptHelp);
    kelvo::ClientOptions options;
    bool headless = false;
    std::string script, size;
    app.add_flag("--headless", headless, "Run without a screen (needs --script)");
    app.add_option("--size", size, "Window size in screen points, WxH (default: portrait, fitted to the desktop)");
    // The range check only refuses numbers outside 0 to 99; whether such a scene exists is found
    // out when StartClient loads it.
    app.add_option("--scene", options.scene, "Build index of the first scene (0 launch, 1 main, 2 menu, 3 model viewer)")
        ->check(CLI::Range(0, 99));
    app.add_option("--data", options.dataFolder, "Persistent data folder (default: ~/.local/share/kelvo)");
    app.add_option("--config", options.configFile, "Configuration file (kelvo.json)");
    app.add_option("--assets", options.assetsFolder, "Folder of scenes and templates (default: ../share/kelvo beside the program)")->check(CLI::ExistingDirectory);
    app.add_option("--script", script, "Automation script, or - for standard input");
    app.add_option("--camera", options.camera,
                   "Camera: a V4L2 device (default /dev/video0) or a video file standing in for it");
    app.add_flag("--quiet", options.quiet, "Do not copy the app's log to standard error");
    std::string arKit = "vision";
    // The set of names is checked while parsing, so the comparison with "scripted" further down
    // leaves "vision" as the one other case.
    app.add_option("--ar-kit", arKit, "AR kit: vision (markers found in the camera picture) or scripted (a script says what is seen)")
        ->check(CLI::IsMember({"vision", "scripted"}));
    CLI11_PARSE(app, argc, argv);

    kelvo::WindowOptions windowOptions;
    // An omitted size leaves the window options at their defaults.
    if (!size.empty() && !ParseSize(size, windowOptions.width, windowOptions.height)) {
        std::cerr << "kelvo: --size takes WIDTHxHEIGHT, e.g. 540x960\n";
        return 2;
    }
    // With neither a window nor a script nothing would drive the client.
    if (headless && script.empty()) {
        std::cerr << "kelvo: --headless needs --script FILE (or - for standard input)\n";
        return 2;
    }
    // The script comes from standard input or from this file through one pointer. The stream lives
    // at function level because the driver reads it long after the block that opens it.
    std::ifstream file;
    std::istream* in = &std::cin;
    // Opened before the client starts, so a mistyped path fails at once and no window appears.
    if (!script.empty() && script != "-") {
        file.open(script);
        if (!file) {
            std::cerr << "kelvo: cannot open script " << script << "\n";
            return 2;
        }
        in = &file;
    }

    // Has to be set before StartClient, which installs the kit.
    options.scriptedKit = arKit == "scripted";
    // The scripted kit sees only what script commands report, so without a script it would have no
    // targets to show.
    if (options.scriptedKit && script.empty()) {
        std::cerr << "kelvo: --ar-kit scripted needs --script FILE (or - for standard input)\n";
        return 2;
    }
    // A person at the window sees time pass as it does; scripts keep the fixed step.
    options.realTime = !headless && script.empty();
    std::string error;
    auto client = kelvo::StartClient(options, error);
    if (!client) {
        std::cerr << "kelvo: " << error << "\n";
        return 2;
    }
    // Declared after the client and therefore destroyed before it, so the engine the window was
    // opened on is still alive while the window closes.
    std::unique_ptr<kelvo::DesktopWindow> window;
    if (!headless) {
        window = kelvo::DesktopWindow::Open(client->Engine(), windowOptions, error);
        if (!window) {
            std::cerr << "kelvo: " << error << "\n";
            return 2;
        }
        // The engine gets a plain pointer and the window stays owned here, so both ways out after
        // this point detach it again.
        client->Engine().SetPresenter(window.get());
    }
    if (script.empty()) {
        // A person at the window picks files, in the window itself where the desktop has no file
        // chooser; a script answers its pickers itself.
        kelvo::GalleryPicker::SetChooser(kelvo::GalleryPicker::DesktopChooser(kelvo::InAppChooser()));
        // Blocks for the whole session; the lines after it run once the window's loop has ended.
        window->Run();
        // The window dies before the engine on return, so the engine must let go of the pointer
        // first.
        client->Engine().SetPresenter(nullptr);
        return 0;
    }
    kelvo::AutomationDriver driver(client->Engine(), std::cout);
    // Asks the kit that is actually installed, not the option, because InstallArKit keeps a kit
    // that was there before. For the vision kit the cast gives null and the ar- commands are not
    // added.
    if (auto* scripted = dynamic_cast<kelvo::ScriptedKit*>(kelvo::ArKit::Current())) kelvo::AddScriptedKitCommands(driver, *scripted);
    // Headless runs have no window to take a picture of and get no screenshot function. The lambda
    // may hold the window by reference because the driver is declared later and so destroyed
    // earlier.
    if (window)
        driver.SetScreenshooter([&window](const std::string& path, std::string& problem) {
            return window->SaveScreenshot(path, problem);
        });
    // Runs the whole script before returning. The result is kept and not acted on at once, since
    // the presenter has to be detached and the stream checked whichever way the script ended.
    const bool ran = driver.Run(*in, script == "-" ? "stdin" : script);
    // Also reached in headless runs, where there was no presenter to begin with and the call
    // changes nothing that was set here.
    client->Engine().SetPresenter(nullptr);
    // The driver prints to standard output; flushing now puts its text ahead of an error message
    // written to standard error below.
    std::cout.flush();
    // A folder or a failing device reads as no lines at all: that is not a script that ran.
    if (in->bad()) {
        std::cerr << "kelvo: cannot read script " << script << "\n";
        return 2;
    }
    // Comes after the stream check, so a read failure is reported as such with code 2, and code 1
    // is left for a script that was read but failed, for example on an "expect" that did not hold.
    if (!ran) {
        std::cerr << "kelvo: " << driver.Error() << "\n";
        return 1;
    }
    return 0;
}
