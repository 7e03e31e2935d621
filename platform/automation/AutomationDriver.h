#pragma once
// Runs the client without a screen from a line-based script:
//
//   frames N                      run N frames
//   wait SECONDS                  run frames until that much game time has passed
//   until PATH text|active|value|COMPONENT.FIELD VALUE [SECONDS]
//                                 run frames at the frame rate until the expectation holds
//                                 (default limit 10 s), for answers that arrive from outside
//   tap PATH | tap X Y            press in one frame, release in the next (screen pixels, origin
//                                 at the bottom left; PATH taps the element's centre)
//   type PATH TEXT                set an input field's text as a user would
//   swipe X1 Y1 X2 Y2             one finger: begins, moves and ends over several frames
//   call PATH COMPONENT.OPERATION [ARG]
//   set PATH COMPONENT.FIELD VALUE    VALUE is JSON when it parses as JSON, else text
//   answer KIND VALUE             the next platform request of that kind answers VALUE
//   dump [PATH]                   print the element tree as JSON
//   show [PATH]                   print the visible elements as an indented outline with their
//                                 texts and values, as a person would read the screen
//   expect PATH text|active|value|COMPONENT.FIELD VALUE
//   expect-link URL               the last link the app opened
//   echo TEXT                     print TEXT
//   screenshot FILE               a PNG of the window's frame (only when a window shows the frames)
//
// Other layers may add commands of their own (AddCommand), such as the scripted AR kit's.
//
// PATH is a "/"-separated path of element names from a root of the scene (the persistent scene
// is searched second). TEXT and VALUE may be quoted ("..." with \" and \\). Blank lines and lines
// starting with # are skipped.
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

namespace kelvo {

class AutomationDriver {
public:
    AutomationDriver(Engine& engine, std::ostream& out);

    // What takes a screenshot into a file: given by a window; without one the command fails.
    using Screenshooter = std::function<bool(const std::string& file, std::string& error)>;
    void SetScreenshooter(Screenshooter shooter) { screenshooter = std::move(shooter); }

    // Runs every line; stops at the first failure. False then, with Error() naming the source,
    // the line, the element path and the expected and actual values.
    bool Run(std::istream& script, const std::string& sourceName);
    bool RunLine(const std::string& line);
    const std::string& Error() const { return error; }

    // A command of another layer: the handler gets the line's words (the command first) and
    // answers the problem when the line fails.
    using CommandHandler = std::function<std::optional<std::string>(const std::vector<std::string>& words)>;
    void AddCommand(std::string name, CommandHandler handler);

    // The tree below an element (or every root), as the dump command prints it.
    nlohmann::ordered_json Dump(const Element* root) const;
    // The visible elements below an element (or every root of the scene) as an outline.
    std::string Show(const Element* root) const;

    // Splits a line into words; a quoted word keeps its blanks. Nullopt on an open quote.
    static std::optional<std::vector<std::string>> Split(const std::string& line);

private:
    bool Fail(std::string message);
    Element* Resolve(const std::string& path);
    Element* Require(const std::string& path);
    std::optional<std::string> Read(Element& e, const std::string& what, std::string& problem) const;
    bool Tap(Vec2 point);
    bool Swipe(Vec2 from, Vec2 to);
    std::optional<double> Number(const std::string& word);

    bool Frames(const std::vector<std::string>& w);
    bool WaitCommand(const std::vector<std::string>& w);
    bool Until(const std::vector<std::string>& w);
    bool TapCommand(const std::vector<std::string>& w);
    bool TypeCommand(const std::vector<std::string>& w);
    bool SwipeCommand(const std::vector<std::string>& w);
    bool Call(const std::vector<std::string>& w);
    bool Set(const std::vector<std::string>& w);
    bool Answer(const std::vector<std::string>& w);
    bool DumpCommand(const std::vector<std::string>& w);
    bool ShowCommand(const std::vector<std::string>& w);
    bool Expect(const std::vector<std::string>& w);
    bool ExpectLink(const std::vector<std::string>& w);
    bool Screenshot(const std::vector<std::string>& w);

    Engine& engine;
    std::ostream& output;
    std::string source = "script";
    int lineNumber = 0;
    std::string error;
    Screenshooter screenshooter;
    std::map<std::string, CommandHandler, std::less<>> extraCommands;
};

}  // namespace kelvo
