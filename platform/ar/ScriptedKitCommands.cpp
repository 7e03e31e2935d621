/*
 * Turns the words of an automation script into calls on the scripted kit. The commands receive the
 * words with the command itself at index 0, and return nothing on success or a message that says
 * what was wrong. The kit is called after the words have been checked, so a refused command
 * changes nothing.
 */
#include "platform/ar/ScriptedKitCommands.h"

#include <charconv>

#include "platform/ar/Pose.h"

namespace kelvo {
namespace {

// from_chars stops at the first character it cannot use, so the end is compared too: "1.5x" is
// refused although 1.5 was read.
std::optional<float> Number(const std::string& word) {
    float v = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return v;
}

std::optional<std::string> Recognize(ScriptedKit& kit, const std::vector<std::string>& w) {
    if (w.size() < 2 || w.size() > 5) return "usage: ar-recognize UID [NAME [META [SCALE]]]";
    // TargetInfo takes meta before name, while the script gives the name first; without a name the
    // UID serves as one.
    TargetInfo info{w[1], w.size() > 3 ? w[3] : "", w.size() > 2 ? w[2] : w[1], 1};
    if (w.size() > 4) {
        auto scale = Number(w[4]);
        if (!scale || *scale <= 0) return "ar-recognize: scale \"" + w[4] + "\" is not a positive number";
        info.scale = *scale;
    }
    kit.Recognize({std::make_shared<Target>(std::move(info), std::vector<std::shared_ptr<const Picture>>{}, nullptr)});
    return std::nullopt;
}

std::optional<std::string> Track(ScriptedKit& kit, const std::vector<std::string>& w) {
    if (w.size() != 5 && w.size() != 8) return "usage: ar-track KEY X Y Z [RX RY RZ]";
    // Words 2 to 7 fill v[0] to v[5]; the five-word form leaves the rotation at 0, 0, 0.
    float v[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 2; i < w.size(); ++i) {
        auto n = Number(w[i]);
        if (!n) return "ar-track: \"" + w[i] + "\" is not a number";
        v[i - 2] = *n;
    }
    kit.Track(w[1], PoseFrom({v[0], v[1], v[2]}, {v[3], v[4], v[5]}));
    return std::nullopt;
}

}  // namespace

void AddScriptedKitCommands(AutomationDriver& driver, ScriptedKit& kit) {
    driver.AddCommand("ar-recognize", [&kit](const std::vector<std::string>& w) { return Recognize(kit, w); });
    driver.AddCommand("ar-track", [&kit](const std::vector<std::string>& w) { return Track(kit, w); });
    driver.AddCommand("ar-lose", [&kit](const std::vector<std::string>& w) -> std::optional<std::string> {
        if (w.size() != 2) return "usage: ar-lose KEY";
        // A key that has no pose is not an error.
        kit.Lose(w[1]);
        return std::nullopt;
    });
}

}  // namespace kelvo
