// camera_clip: writes the clip that stands in for a camera pointed at a printed demo marker.
#include <CLI/CLI.hpp>

#include <iostream>

#include "platform/ar/vision/CameraClip.h"

// Turns the command line into two picture paths, an output path and clip options, and hands them
// to WriteCameraClip, whose failure text goes to stderr with exit status 1.
int main(int argc, char** argv) {
    const std::string photos = "/usr/share/doc/opencv-doc/examples/data/";
    // Set before the options are declared, because capture_default_str copies the current values
    // into the help text.
    std::string marker = photos + "graf1.png", background = photos + "fruits.jpg", output;
    kelvo::CameraClipOptions options;
    CLI::App app{"camera_clip: an MP4 of a marker photograph seen in perspective over a background, moving slowly"};
    app.add_option("output", output, "the MP4 file to write")->required();
    app.add_option("--marker", marker, "the marker's photograph (the paid demo marker's by default)")->capture_default_str();
    app.add_option("--background", background, "the photograph behind it")->capture_default_str();
    // The range is checked while parsing, so 0 or 601 seconds is refused before writing starts.
    app.add_option("--seconds", options.seconds, "length")->capture_default_str()->check(CLI::Range(0.1, 600.0));
    app.add_option("--width", options.width, "picture width")->capture_default_str()->check(CLI::Range(16, 4096));
    app.add_option("--height", options.height, "picture height")->capture_default_str()->check(CLI::Range(16, 4096));
    // Returns from main on a parse error and also after --help.
    CLI11_PARSE(app, argc, argv);
    if (auto failure = kelvo::WriteCameraClip(marker, background, output, options)) {
        std::cerr << "camera_clip: " << *failure << "\n";
        return 1;
    }
    return 0;
}
