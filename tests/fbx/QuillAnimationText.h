/*
 * Builds version 7 animation curve nodes, curves and their connections as plain strings that a
 * test can join into a document. Nothing here ties the pieces together: the caller has to pass the
 * same ids to an object and to the connection that names it.
 */
#pragma once
// Animation objects and connections for the animation tests.
#include <string>

namespace Brenn::Quill::Testing {

inline std::string CurveNode7(const std::string& id, const std::string& kind, const std::string& x,
                              const std::string& y, const std::string& z) {
    auto p = [](const char* channel, const std::string& v) {
        return std::string("\t\t\tP: \"") + channel + "\", \"Number\", \"\", \"A\"," + v + "\n";
    };
    return "\tAnimationCurveNode: " + id + ", \"AnimCurveNode::" + kind + "\", \"\" {\n\t\tProperties70:  {\n" +
           p("d|X", x) + p("d|Y", y) + p("d|Z", z) + "\t\t}\n\t}\n";
}

// The key time is fixed at a single 0 whatever values are passed, and the *0 array sizes do not
// follow the contents.
inline std::string Curve7(const std::string& id, const std::string& values) {
    return "\tAnimationCurve: " + id + ", \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n" +
           "\t\tKeyTime: *0 {\n\t\t\ta: 0\n\t\t} \n\t\tKeyValueFloat: *0 {\n\t\t\ta: " + values + "\n\t\t} \n\t}\n";
}

// ";AnimCurve::, AnimCurveNode::kind" and its "OP" line naming the channel.
inline std::string CurveConnection(const std::string& curve, const std::string& node, const std::string& kind,
                                   const std::string& channel) {
    return "\t\n\t;AnimCurve::, AnimCurveNode::" + kind + "\n\tC: \"OP\"," + curve + "," + node + ", \"" + channel +
           "\"\n";
}

}  // namespace Brenn::Quill::Testing
