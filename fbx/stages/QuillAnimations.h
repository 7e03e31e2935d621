#pragma once
// The animation stage: the animation curves and curve nodes of the objects section, wherever
// they stand in it, and the key curves built from them, converted to the engine's coordinates.
// Every second value of a curve becomes a smoothed key, timed by its position and the frame
// rate. The engine side binds the curves of each node to a clip (see QuillClips.h).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/stages/QuillStage.h"
#include "platform/core/Math.h"
#include "platform/render/AnimationCurve.h"

namespace Brenn::Quill {

// The rotation of angles already converted to the engine's signs (file x, -y, -z), degrees.
kelvo::Quat ConvertedRotation(kelvo::Vec3 degrees);

// Translation or scaling: one curve per axis.
struct AnimCurveT {
    kelvo::AnimationCurve x, y, z;
    // Constant curves: the flat keys (0, v) and (1, v) per axis.
    void Init(kelvo::Vec3 value);
};

struct AnimCurveS : AnimCurveT {};

// Rotation: Euler angle curves per axis until ToQuaternion turns them into the four quaternion
// component curves x, y, z, w.
struct AnimCurveR {
    kelvo::AnimationCurve x, y, z, w;
    // Constant quaternion curves of the node's default angles.
    void Init(kelvo::Vec3 angles);
    // The curve of an axis (0 x, 1 y, 2 z) as read from the file.
    void SetAxis(int axis, kelvo::AnimationCurve curve);
    // One quaternion key per key of the first animated axis; an axis without a curve of its own
    // keeps the node's default angle. A spot light's keys get its extra turn R_X(90). Runs once.
    void ToQuaternion(bool spotLight);
    bool IsQuaternion() const { return quaternion; }

private:
    kelvo::Vec3 defaults{};
    bool animated[3] = {false, false, false};
    bool quaternion = false;
};

struct AnimCurve {
    std::string id;
    std::string name;
    std::vector<float> data;  // the values in file order; NaN for a part that is not a number
};

struct AnimCurveNode {
    std::string id;
    std::string property;  // "T", "R", "S" or another channel group
    kelvo::Vec3 value{};   // the converted default
    std::optional<AnimCurveT> curveT;
    std::optional<AnimCurveR> curveR;
    std::optional<AnimCurveS> curveS;
};

class QuillAnimations : public QuillStage {
public:
    std::map<std::string, AnimCurve, std::less<>> animCurve;
    std::map<std::string, AnimCurveNode, std::less<>> animCurveNode;
    int Len = 0;  // values of the last curve turned into keys

    void Run() override;
    void Clear() override;
    bool AnimationExists() const { return !animCurveNode.empty(); }
    AnimCurveNode* GetCurveNode(std::string_view id);

    // Turns every curve-to-curve-node connection into a key curve on its node.
    void Connections_Run();

private:
    void ReadCurveNode(int header, int end);
    void ReadCurve(int header, int end);
    kelvo::AnimationCurve MakeKeys(const AnimCurve& curve, std::string_view kind, std::string_view channel);
};

}  // namespace Brenn::Quill
