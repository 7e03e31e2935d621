// kelvo: the Kelvo client. Until the desktop window comes it runs headless, driven by a script
// of the automation driver.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/kelvo/ClientSetup.h"
#include "platform/automation/AutomationDriver.h"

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
                                       (kinds: permission granted|denied, and those of later pages)
  dump [PATH]                          print the element tree as JSON
  show [PATH]                          print the visible elements as an outline with their texts
  expect PATH text|active|value|COMPONENT.FIELD VALUE  stop with an error unless it holds
  expect-link URL                      the last link the app opened
  echo TEXT                            print TEXT
PATH is a "/"-separated path of element names from a root of the scene, e.g. Canvas/LeftMenu.
TEXT and VALUE may be quoted with "...".)";

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Kelvo: augmented-reality markers client.\nRuns headless, driven by a script, until the desktop window comes."};
    app.footer(scriptHelp);
    kelvo::ClientOptions options;
    bool headless = false;
    std::string script;
    app.add_flag("--headless", headless, "Run without a screen (required for now)");
    app.add_option("--scene", options.scene, "Build index of the first scene (0 launch, 1 main, 2 menu, 3 model viewer)")
        ->check(CLI::Range(0, 99));
    app.add_option("--data", options.dataFolder, "Persistent data folder (default: ~/.local/share/kelvo)");
    app.add_option("--config", options.configFile, "Configuration file (kelvo.json)");
    app.add_option("--assets", options.assetsFolder, "Folder of scenes and templates (default: ../share/kelvo beside the program)")->check(CLI::ExistingDirectory);
    app.add_option("--script", script, "Automation script, or - for standard input");
    app.add_option("--camera", options.camera,
                   "Camera: a V4L2 device (default /dev/video0) or a video file standing in for it");
    app.add_flag("--quiet", options.quiet, "Do not copy the app's log to standard error");
    CLI11_PARSE(app, argc, argv);

    if (!headless) {
        std::cerr << "kelvo: the desktop window is not available yet; run with --headless --script FILE\n";
        return 2;
    }
    if (script.empty()) {
        std::cerr << "kelvo: --headless needs --script FILE (or - for standard input)\n";
        return 2;
    }
    std::ifstream file;
    std::istream* in = &std::cin;
    if (script != "-") {
        file.open(script);
        if (!file) {
            std::cerr << "kelvo: cannot open script " << script << "\n";
            return 2;
        }
        in = &file;
    }

    std::string error;
    auto client = kelvo::StartClient(options, error);
    if (!client) {
        std::cerr << "kelvo: " << error << "\n";
        return 2;
    }
    kelvo::AutomationDriver driver(client->Engine(), std::cout);
    if (!driver.Run(*in, script == "-" ? "stdin" : script)) {
        std::cout.flush();
        std::cerr << "kelvo: " << driver.Error() << "\n";
        return 1;
    }
    return 0;
}
