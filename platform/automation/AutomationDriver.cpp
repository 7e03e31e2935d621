/*
 * Plays a text script against a running engine, so that an interface can be driven and checked
 * without a user. Run takes the script line by line, RunLine splits a line into words and picks
 * the handler by the first one, and the handler acts through the engine, its input queue or the
 * elements' components. Handlers report through Fail, which stores the message with its source and
 * line and ends the script. Reads go through one path, Read, and come back as text, so checks are
 * exact string comparisons. Touches count only once a frame has run, so the touch helpers run
 * frames themselves.
 */
#include "platform/automation/AutomationDriver.h"

#include <charconv>
#include <chrono>
#include <istream>
#include <ostream>
#include <thread>

#include "platform/core/Utf8.h"
#include "platform/os/Links.h"
#include "platform/os/ScriptedAnswers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"

namespace kelvo {
namespace {

// Gives the shortest digits that read back as the same double, whatever the locale: 2.0 becomes
// "2" and 0.5 stays "0.5", but 100000 becomes "1e+05". Scripts have to write values in this form,
// since until and expect compare text, not numbers.
std::string FormatNumber(double v) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::to_string(v);
}

// Element texts come from outside (service answers, model files): what is not UTF-8 is shown
// as U+FFFD rather than stopping the JSON writer.
std::string Quote(const std::string& s) { return Json(ToValidUtf8(s)).dump(); }

// A string comes back bare, so a script can compare it without JSON quotes; anything else comes as
// compact JSON. A floating-point field holding 2 therefore reads "2.0", while a slider's value,
// which goes through FormatNumber, reads "2".
std::string FieldText(const Json& j) {
    return j.is_string() ? j.get<std::string>() : j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The text and value of the interface component on an element, as a user would read them.
std::optional<std::string> TextOf(const Element& e) {
    if (auto* t = e.GetComponent<Text>()) return t->text;
    if (auto* f = e.GetComponent<InputField>()) return f->text;
    return std::nullopt;
}

// The known controls are asked first, in this order; after them the first component with a
// registered field named "value" decides. Components without type information are passed over.
std::optional<std::string> ValueOf(const Element& e) {
    if (auto* s = e.GetComponent<Slider>()) return FormatNumber(s->Value());
    if (auto* t = e.GetComponent<Toggle>()) return t->IsOn() ? "true" : "false";
    if (auto* d = e.GetComponent<Dropdown>()) return std::to_string(d->Value());
    for (const auto& c : e.Components()) {
        const FieldInfo* f = c->Type() ? c->Type()->FindField("value") : nullptr;
        if (!f) continue;
        return FieldText(f->write(*c));
    }
    return std::nullopt;
}

// The number of equal parts a swipe is cut into. Both ends have their own touch, so 6 parts mean
// one Began, five Moved and one Ended: seven frames.
constexpr int swipeSteps = 6;

// Cuts at the first dot, so "A.b.c" gives "A" and "b.c". "A", ".b" and "A." are refused, and the
// outputs are then left as they were.
bool SplitMember(const std::string& word, std::string& type, std::string& member) {
    auto dot = word.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == word.size()) return false;
    type = word.substr(0, dot);
    member = word.substr(dot + 1);
    return true;
}

}  // namespace

// The stream is held by reference, as streams cannot be copied, so it must outlive the driver.
AutomationDriver::AutomationDriver(Engine& driven, std::ostream& stream) : engine(driven), output(stream) {}

// Splits at blanks, with double quotes around words that contain them. An empty pair of quotes
// gives an empty word, which is how a script expects or types an empty text. No value is returned
// when a quote is left open.
std::optional<std::vector<std::string>> AutomationDriver::Split(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        // A quote counts only at the start of a word: ab"c d" gives the two words ab"c and d". The
        // closing quote ends the word at once, so "a"b also gives two.
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                // Inside quotes \n is a line break and any other escaped character stands for
                // itself, which covers \" and \\. Outside quotes a backslash is an ordinary
                // character.
                if (c == '\\' && i < line.size()) {
                    char n = line[i++];
                    word += n == 'n' ? '\n' : n;
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) return std::nullopt;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Stops at the first line that fails. Blank lines and remarks are counted too, so the number in an
// error matches the script file.
bool AutomationDriver::Run(std::istream& script, const std::string& sourceName) {
    source = sourceName;
    lineNumber = 0;
    std::string line;
    while (std::getline(script, line)) {
        ++lineNumber;
        if (!RunLine(line)) return false;
    }
    return true;
}

// Returns false whatever the message, so a handler can report and leave in one statement. A later
// call replaces the message, so only the first problem should be reported.
bool AutomationDriver::Fail(std::string message) {
    error = source + ":" + std::to_string(lineNumber) + ": " + message;
    return false;
}

bool AutomationDriver::RunLine(const std::string& line) {
    auto first = line.find_first_not_of(" \t\r");
    // A # starts a remark only as the first thing on the line; further along it is part of a word.
    if (first == std::string::npos || line[first] == '#') return true;
    auto words = Split(line);
    if (!words) return Fail("unclosed quote in: " + line);
    // There is at least one word here, because the line holds something other than blanks. It may
    // be empty, when the line is just a pair of quotes, and then ends as an unknown command.
    const std::string& cmd = (*words)[0];
    if (cmd == "frames") return Frames(*words);
    if (cmd == "wait") return WaitCommand(*words);
    if (cmd == "until") return Until(*words);
    if (cmd == "tap") return TapCommand(*words);
    if (cmd == "type") return TypeCommand(*words);
    if (cmd == "swipe") return SwipeCommand(*words);
    if (cmd == "call") return Call(*words);
    if (cmd == "set") return Set(*words);
    if (cmd == "answer") return Answer(*words);
    if (cmd == "dump") return DumpCommand(*words);
    if (cmd == "show") return ShowCommand(*words);
    if (cmd == "expect") return Expect(*words);
    if (cmd == "expect-link") return ExpectLink(*words);
    if (cmd == "screenshot") return Screenshot(*words);
    if (cmd == "echo") {
        // Words are joined by single blanks; a text with wider gaps has to be quoted.
        std::string text;
        for (std::size_t i = 1; i < words->size(); ++i) text += (i > 1 ? " " : "") + (*words)[i];
        output << text << '\n';
        return true;
    }
    // Added commands are looked up after the built-in ones, so they cannot replace those. The
    // handler gets all the words, its own name first, and returns a problem or nothing on success.
    if (auto added = extraCommands.find(cmd); added != extraCommands.end()) {
        if (auto problem = added->second(*words)) return Fail(*problem);
        return true;
    }
    return Fail("unknown command \"" + cmd + "\"");
}

bool AutomationDriver::Screenshot(const std::vector<std::string>& w) {
    if (w.size() != 2) return Fail("usage: screenshot FILE");
    if (!screenshooter) return Fail("screenshot " + w[1] + ": there is no window (run without --headless)");
    std::string problem;
    if (!screenshooter(w[1], problem)) return Fail("screenshot " + w[1] + ": " + problem);
    return true;
}

// Adding a name a second time replaces the earlier handler.
void AutomationDriver::AddCommand(std::string name, CommandHandler handler) {
    extraCommands[std::move(name)] = std::move(handler);
}

// The whole word must be a number: "1e3" and "-4" pass, while "12px", "+5" and an empty word do
// not.
std::optional<double> AutomationDriver::Number(const std::string& word) {
    double v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return v;
}

// The active scene comes first, so its element hides one with the same path in the persistent
// scene.
Element* AutomationDriver::Resolve(const std::string& path) {
    if (Element* e = engine.ActiveScene().Find(path)) return e;
    return engine.PersistentScene().Find(path);
}

// When this returns null the error is already set, so callers just return false.
Element* AutomationDriver::Require(const std::string& path) {
    Element* e = Resolve(path);
    if (!e) Fail("no element \"" + path + "\"");
    return e;
}

bool AutomationDriver::Frames(const std::vector<std::string>& w) {
    auto n = w.size() == 2 ? Number(w[1]) : std::nullopt;
    if (!n || *n < 0) return Fail("usage: frames N");
    // A fraction is cut off: 2.9 runs two frames.
    engine.RunFrames(static_cast<int>(*n));
    return true;
}

bool AutomationDriver::WaitCommand(const std::vector<std::string>& w) {
    auto s = w.size() == 2 ? Number(w[1]) : std::nullopt;
    if (!s || *s < 0) return Fail("usage: wait SECONDS");
    engine.Advance(*s);
    return true;
}

bool AutomationDriver::Until(const std::vector<std::string>& w) {
    if (w.size() != 4 && w.size() != 5) return Fail("usage: until PATH text|active|value|COMPONENT.FIELD VALUE [SECONDS]");
    double limit = 10;
    if (w.size() == 5) {
        auto s = Number(w[4]);
        if (!s || *s < 0) return Fail("usage: until PATH text|active|value|COMPONENT.FIELD VALUE [SECONDS]");
        limit = *s;
    }
    // The limit is real time on a clock that does not jump when the system time is changed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    std::string actual = "(none)", problem;
    for (;;) {
        // A missing element is no failure here, as it may still appear. The first look comes
        // before any frame is run, so a condition that already holds passes at once.
        if (Element* e = Resolve(w[1])) {
            if (auto v = Read(*e, w[2], problem)) {
                actual = *v;
                if (actual == w[3]) return true;
            } else if (!problem.empty()) {
                // An element that exists but lacks the text, value or field asked for ends the
                // wait immediately instead of using up the limit.
                return Fail(problem);
            }
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        // Paced at the frame rate, so game time keeps to real time while an answer travels.
        std::this_thread::sleep_for(std::chrono::duration<double>(engine.GetClock().FixedDelta()));
        engine.RunFrame();
    }
    return Fail("until " + w[1] + " " + w[2] + ": expected " + Quote(w[3]) + ", got " +
                (actual == "(none)" ? std::string("no such element") : Quote(actual)) + " after " + FormatNumber(limit) +
                " s");
}

// Either returns a text or fills the problem, which is cleared first so that the same string can
// be reused in a loop. The three fixed words are tried before COMPONENT.FIELD.
std::optional<std::string> AutomationDriver::Read(Element& e, const std::string& what, std::string& problem) const {
    problem.clear();
    // Parents count as well: an active element under an inactive parent reads "false".
    if (what == "active") return e.ActiveInHierarchy() ? "true" : "false";
    if (what == "text") {
        auto t = TextOf(e);
        if (!t) problem = "\"" + e.Path() + "\" has no text";
        return t;
    }
    if (what == "value") {
        auto v = ValueOf(e);
        if (!v) problem = "\"" + e.Path() + "\" has no value";
        return v;
    }
    std::string type, field;
    if (SplitMember(what, type, field)) {
        Component* c = e.GetComponent(type);
        // A missing component, one without type information and an unknown field all end in the
        // same message below.
        const FieldInfo* info = c && c->Type() ? c->Type()->FindField(field) : nullptr;
        if (!info) {
            problem = "\"" + e.Path() + "\" has no " + what;
            return std::nullopt;
        }
        return FieldText(info->write(*c));
    }
    problem = "expected text, active, value or COMPONENT.FIELD, not \"" + what + "\"";
    return std::nullopt;
}

// Press and release get a frame each, so the interface handles the press before the release
// arrives. The result is true whether or not anything was hit.
bool AutomationDriver::Tap(Vec2 point) {
    engine.GetInput().QueueTouch({0, point, TouchPhase::Began});
    engine.RunFrame();
    engine.GetInput().QueueTouch({0, point, TouchPhase::Ended});
    engine.RunFrame();
    return true;
}

bool AutomationDriver::TapCommand(const std::vector<std::string>& w) {
    if (w.size() == 3) {
        auto x = Number(w[1]), y = Number(w[2]);
        if (!x || !y) return Fail("usage: tap PATH | tap X Y");
        return Tap({static_cast<float>(*x), static_cast<float>(*y)});
    }
    if (w.size() != 2) return Fail("usage: tap PATH | tap X Y");
    Element* e = Require(w[1]);
    if (!e) return false;
    if (!e->ActiveInHierarchy()) return Fail("tap " + w[1] + ": the element is not visible");
    // An element is tapped at its centre: one that starts at x 100 and is 40 wide is touched at x
    // 120.
    ScreenRectangle r = e->ScreenRect();
    const Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
    // A tap there would miss it, as a finger would: a script scrolls its list first.
    for (const Element* a = e->Parent(); a; a = a->Parent())
        if (ClipsChildren(*a) && !a->ScreenRect().Contains(centre))
            return Fail("tap " + w[1] + ": the element is scrolled out of view of " + a->Path());
    return Tap(centre);
}

bool AutomationDriver::TypeCommand(const std::vector<std::string>& w) {
    if (w.size() != 3) return Fail("usage: type PATH TEXT");
    Element* e = Require(w[1]);
    if (!e) return false;
    auto* field = e->GetComponent<InputField>();
    if (!field) return Fail("type " + w[1] + ": not an input field");
    if (!e->ActiveInHierarchy()) return Fail("type " + w[1] + ": the field is not visible");
    // The text goes straight to the field, without a tap to focus it first; the frame afterwards
    // lets the rest of the scene react.
    field->Type(w[2]);
    engine.RunFrame();
    return true;
}

// Moves in even steps, one per frame. From y 600 to y 0 the finger passes 500, 400, 300, 200 and
// 100, and reaches 0 only with the release.
bool AutomationDriver::Swipe(Vec2 from, Vec2 to) {
    Input& input = engine.GetInput();
    input.QueueTouch({0, from, TouchPhase::Began});
    engine.RunFrame();
    for (int i = 1; i < swipeSteps; ++i) {
        float t = static_cast<float>(i) / swipeSteps;
        input.QueueTouch({0, from + (to - from) * t, TouchPhase::Moved});
        engine.RunFrame();
    }
    input.QueueTouch({0, to, TouchPhase::Ended});
    engine.RunFrame();
    return true;
}

bool AutomationDriver::SwipeCommand(const std::vector<std::string>& w) {
    if (w.size() != 5) return Fail("usage: swipe X1 Y1 X2 Y2");
    float v[4];
    for (int i = 0; i < 4; ++i) {
        // The command itself is word 0, so the coordinates start at word 1.
        auto n = Number(w[static_cast<std::size_t>(i) + 1]);
        if (!n) return Fail("usage: swipe X1 Y1 X2 Y2");
        v[i] = static_cast<float>(*n);
    }
    return Swipe({v[0], v[1]}, {v[2], v[3]});
}

bool AutomationDriver::Call(const std::vector<std::string>& w) {
    std::string type, op;
    if ((w.size() != 3 && w.size() != 4) || !SplitMember(w[2], type, op))
        return Fail("usage: call PATH COMPONENT.OPERATION [ARG]");
    Element* e = Require(w[1]);
    if (!e) return false;
    Component* c = e->GetComponent(type);
    if (!c) return Fail("call: \"" + w[1] + "\" has no " + type);
    const OperationInfo* info = c->Type()->FindOperation(op);
    if (!info) return Fail("call: " + type + " has no operation " + op);
    // A missing argument is passed as an empty text, and the operation decides whether it accepts
    // that. No frame is run after the call.
    if (!info->run(*c, w.size() == 4 ? w[3] : "")) return Fail("call: " + type + "." + op + " cannot take " + Quote(w.size() == 4 ? w[3] : ""));
    return true;
}

bool AutomationDriver::Set(const std::vector<std::string>& w) {
    std::string type, field;
    if (w.size() != 4 || !SplitMember(w[2], type, field)) return Fail("usage: set PATH COMPONENT.FIELD VALUE");
    Element* e = Require(w[1]);
    if (!e) return false;
    Component* c = e->GetComponent(type);
    if (!c) return Fail("set: \"" + w[1] + "\" has no " + type);
    const FieldInfo* info = c->Type()->FindField(field);
    if (!info) return Fail("set: " + type + " has no field " + field);
    // Parsed without exceptions: 5, true and [1,2] become JSON values, while a plain word like
    // Start is no JSON and is taken as text. Split has already removed the script's own quotes, so
    // "42" arrives here as the number 42.
    Json value = Json::parse(w[3], nullptr, false);
    if (value.is_discarded()) value = w[3];
    // Lets a field that refers to an element be set by path, with the same lookup order as the
    // commands. It lives only for this call, so a field must keep the element it found, not the
    // resolver.
    struct SceneResolver : PathResolver {
        AutomationDriver* driver;
        Element* Resolve(std::string_view path) const override { return driver->Resolve(std::string(path)); }
    } resolver;
    resolver.driver = this;
    if (!info->read(*c, value, resolver)) {
        // A text field given a number-looking value: take it as text.
        if (!value.is_string() && info->read(*c, Json(w[3]), resolver)) return true;
        return Fail("set: " + type + "." + field + " cannot take " + w[3]);
    }
    return true;
}

bool AutomationDriver::Answer(const std::vector<std::string>& w) {
    if (w.size() != 3) return Fail("usage: answer KIND VALUE");
    ScriptedAnswers::Push(w[1], w[2]);
    return true;
}

// Ordered JSON keeps the keys as they are added, so the name stays on top and two dumps can be
// compared line by line. Empty tags, components and children are left out, as are texts and values
// an element does not have.
nlohmann::ordered_json AutomationDriver::Dump(const Element* root) const {
    using Tree = nlohmann::ordered_json;
    // A lambda cannot name itself, so it is handed itself as an argument to recurse.
    auto one = [](const Element& e, auto& self) -> Tree {
        Tree j;
        j["name"] = ToValidUtf8(e.name);
        if (!e.tag.empty()) j["tag"] = ToValidUtf8(e.tag);
        // The element's own switch next to the effective state: under an inactive parent a child
        // can be active and still not visible.
        j["active"] = e.ActiveSelf();
        j["visible"] = e.ActiveInHierarchy();
        if (auto t = TextOf(e)) j["text"] = ToValidUtf8(*t);
        if (auto v = ValueOf(e)) j["value"] = ToValidUtf8(*v);
        Tree comps = Tree::array();
        for (const auto& c : e.Components())
            if (!c->TypeName().empty()) comps.push_back(std::string(c->TypeName()));
        if (!comps.empty()) j["components"] = comps;
        if (e.ChildCount()) {
            Tree children = Tree::array();
            for (const auto& child : e.Children()) children.push_back(self(*child, self));
            j["children"] = children;
        }
        return j;
    };
    // With a root the result is one object; without one it is an array of the roots of both
    // scenes.
    if (root) return one(*root, one);
    Tree all = Tree::array();
    for (const auto& r : engine.ActiveScene().Roots()) all.push_back(one(*r, one));
    for (const auto& r : engine.PersistentScene().Roots()) all.push_back(one(*r, one));
    return all;
}

bool AutomationDriver::DumpCommand(const std::vector<std::string>& w) {
    if (w.size() > 2) return Fail("usage: dump [PATH]");
    const Element* root = nullptr;
    // A path that is not found has to fail here, because a null root means everything.
    if (w.size() == 2 && !(root = Require(w[1]))) return false;
    output << Dump(root).dump(2) << '\n';
    return true;
}

// An indented outline for reading, one line per element, such as: Volume = 0.5. Without a root it
// covers the active scene only; persistent elements are shown by giving their path.
std::string AutomationDriver::Show(const Element* root) const {
    std::string out;
    auto one = [&out](const Element& e, int depth, auto& self) -> void {
        // Leaves out the whole branch, so an inactive root gives an empty text.
        if (!e.ActiveInHierarchy()) return;
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += ToValidUtf8(e.name);
        if (auto t = TextOf(e); t && !t->empty()) {
            std::string shown = *t;
            // Quote would write a line break as \n; a blank reads better in the outline.
            for (auto& c : shown)
                if (c == '\n') c = ' ';
            out += ": " + Quote(shown);
        }
        if (auto v = ValueOf(e)) out += " = " + ToValidUtf8(*v);
        if (e.GetComponent<Button>()) out += " [button]";
        if (e.GetComponent<InputField>()) out += " [field]";
        out += '\n';
        for (const auto& child : e.Children()) self(*child, depth + 1, self);
    };
    if (root) {
        one(*root, 0, one);
        return out;
    }
    for (const auto& r : engine.ActiveScene().Roots()) one(*r, 0, one);
    return out;
}

bool AutomationDriver::ShowCommand(const std::vector<std::string>& w) {
    if (w.size() > 2) return Fail("usage: show [PATH]");
    const Element* root = nullptr;
    if (w.size() == 2 && !(root = Require(w[1]))) return false;
    output << Show(root);
    return true;
}

// Looks once and runs no frame; for a state that takes time to arrive, until is the command to
// use. The match is exact, so 0.50 does not equal a slider's "0.5".
bool AutomationDriver::Expect(const std::vector<std::string>& w) {
    if (w.size() != 4) return Fail("usage: expect PATH text|active|value|COMPONENT.FIELD VALUE");
    Element* e = Require(w[1]);
    if (!e) return false;
    std::string problem;
    auto actual = Read(*e, w[2], problem);
    if (!actual) return Fail("expect " + w[1] + " " + w[2] + ": " + problem);
    if (*actual != w[3])
        return Fail("expect " + w[1] + " " + w[2] + ": expected " + Quote(w[3]) + ", got " + Quote(*actual));
    return true;
}

bool AutomationDriver::ExpectLink(const std::vector<std::string>& w) {
    if (w.size() != 2) return Fail("usage: expect-link URL");
    const auto& opened = Links::Opened();
    std::string last = opened.empty() ? std::string("(none)") : opened.back();
    if (last != w[1]) return Fail("expect-link: expected " + Quote(w[1]) + ", got " + Quote(last));
    return true;
}

}  // namespace kelvo
