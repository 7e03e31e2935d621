/*
 * Generates a synthetic animated FBX text file of any size for the parser to read. The objects are
 * written first, then the connections that join curves to curve nodes, curve nodes to models and
 * models to the root. Nothing is kept in memory between the two halves: both compute the ids from
 * the same three formulas, so their loops must cover the same indices. Everything goes to a
 * temporary file, which takes the final name only once it is completely written.
 */
#include "bench/quill-parse/AnimationFile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace Brenn::Quill::Bench {

namespace {

// Each kind of object has its own range of ids: node 1, channel 2, axis 1 gives 2000005 for the
// curve node and 3000016 for the curve. The ranges stay apart up to 333,333 nodes; beyond that,
// curve node ids run into the curves'.
constexpr long long ModelId(int i) { return 1000000LL + i; }
constexpr long long NodeId(int i, int c) { return 2000000LL + 3LL * i + c; }
constexpr long long CurveId(int i, int c, int axis) { return 3000000LL + 9LL * i + 3LL * c + axis; }

void Curve(std::ofstream& out, long long id, int keys, double phase) {
    out << "\tAnimationCurve: " << id << ", \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n";
    out << "\t\tKeyTime: *" << keys << " {\n\t\t\ta: ";
    // The product needs 64 bits: it passes the 32-bit signed range at the third key already.
    for (int k = 0; k < keys; ++k) out << (k ? "," : "") << 1539538600LL * k;
    out << "\n\t\t} \n\t\tKeyValueFloat: *" << keys << " {\n\t\t\ta: ";
    char number[32];
    for (int k = 0; k < keys; ++k) {
        std::snprintf(number, sizeof number, "%.6g", 50 * std::sin(0.01 * k + phase));
        out << (k ? "," : "") << number;
    }
    out << "\n\t\t} \n\t}\n";
}

}  // namespace

std::uint64_t WriteAnimationFile(const std::string& path, int nodes, int keys) {
    const std::string temporary = path + ".tmp";
    {
        // This block closes the stream before the rename below.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "; FBX 7.4.0 project file\n; ----\n\nObjects:  {\n";
        out << "\tAnimationStack: 7, \"AnimStack::Take 001\", \"\" {\n\t}\n";
        out << "\tAnimationLayer: 8, \"AnimLayer::BaseLayer\", \"\" {\n\t}\n";
        const char kinds[] = "TRS";
        for (int i = 0; i < nodes; ++i) {
            out << "\tModel: " << ModelId(i) << ", \"Model::n" << i << "\", \"Null\" {\n\t\tShading: T\n\t}\n";
            for (int c = 0; c < 3; ++c) {
                for (int axis = 0; axis < 3; ++axis) Curve(out, CurveId(i, c, axis), keys, i + axis);
                out << "\tAnimationCurveNode: " << NodeId(i, c) << ", \"AnimCurveNode::" << kinds[c]
                    << "\", \"\" {\n\t\tProperties70:  {\n"
                    << "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\",0\n\t\t\tP: \"d|Y\", \"Number\", \"\", \"A\",0\n"
                    << "\t\t\tP: \"d|Z\", \"Number\", \"\", \"A\",0\n\t\t}\n\t}\n";
            }
        }
        out << "}\n\nConnections:  {\n";
        // With a property the link is written as "OP" and ends in the property's name; with null
        // it is "OO", plain object to object.
        auto connect = [&out](const std::string& comment, long long child, long long parent, const char* property) {
            out << "\t\n\t;" << comment << "\n\tC: \"" << (property ? "OP" : "OO") << "\"," << child << "," << parent;
            if (property) out << ", \"" << property << "\"";
            out << "\n";
        };
        connect("AnimLayer::BaseLayer, AnimStack::Take 001", 8, 7, nullptr);
        const char* properties[] = {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"};
        const char* channels[] = {"d|X", "d|Y", "d|Z"};
        for (int i = 0; i < nodes; ++i) {
            const std::string model = "Model::n" + std::to_string(i);
            connect(model + ", Model::RootNode", ModelId(i), 0, nullptr);
            for (int c = 0; c < 3; ++c) {
                const std::string node = std::string("AnimCurveNode::") + kinds[c];
                connect(node + ", " + model, NodeId(i, c), ModelId(i), properties[c]);
                for (int axis = 0; axis < 3; ++axis)
                    connect("AnimCurve::, " + node, CurveId(i, c, axis), NodeId(i, c), channels[axis]);
            }
        }
        out << "}\n";
        // A stream that failed once stays failed, so this one check covers every write above. On
        // failure the file at `path` is left as it was.
        if (!out.flush()) return 0;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) return 0;
    return std::filesystem::file_size(path, error);
}

}  // namespace Brenn::Quill::Bench
