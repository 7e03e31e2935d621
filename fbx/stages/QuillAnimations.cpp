/*
 * Reads the animation curves and curve nodes of the objects section into two maps by id, then
 * joins them into key curves on the nodes. Run keeps that order, because Connections_Run looks up
 * both ends of a connection in the finished maps. Node defaults and keys get the same sign changes
 * and translation scale, so an axis without a curve fits the animated ones. Rotations stay Euler
 * curves per animated axis until ToQuaternion is called on them.
 */
#include "fbx/stages/QuillAnimations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fbx/reader/ArrayNumbers.h"
#include "fbx/reader/QuillDocument.h"
#include "fbx/reader/TextScan.h"
#include "fbx/stages/QuillModel.h"

namespace Brenn::Quill {

namespace {

// A curve node's header does not contain CurveMarker, since "Node" stands where the colons would
// have to be, so the two searches find separate headers.
constexpr std::string_view CurveNodeMarker = "\"AnimCurveNode::";
constexpr std::string_view CurveMarker = "\"AnimCurve::";
// A curve node's property block: "Properties70:  {", up to four "P:" lines, the closing braces.
constexpr int CurveNodeWindow = 8;
// "KeyValueFloat: *" is looked for on the header and the 9 lines below it.
constexpr int KeyValueWindow = 9;
constexpr PassKind CurvePass{"AnimCurve", "AnimCurveNode", 2};

kelvo::AnimationCurve Flat(float value) {
    kelvo::AnimationCurve curve;
    curve.AddKey(kelvo::Keyframe(0, value));
    curve.AddKey(kelvo::Keyframe(1, value));
    return curve;
}

// The channel of a connection line ("C: "OP",child,parent, "d|X""): its fourth field without
// blanks and quotes.
std::string Channel(std::string_view line) {
    // Field 3 counts from 0: the line C: "OP",12,34, "d|X" gives d|X. The callers only look for
    // the letters X, Y and Z in the result.
    std::string channel;
    for (char c : Text::Field(line, ',', 3))
        if (c != '"' && !Text::IsBlank(c)) channel.push_back(c);
    return channel;
}

}  // namespace

// Undoes the sign change before converting: file angles (10, 20, 30) are stored as (10, -20, -30)
// and reach ToQuaternion as (10, 20, 30) again.
kelvo::Quat ConvertedRotation(kelvo::Vec3 d) { return ToQuaternion({d.x, -d.y, -d.z}); }

void AnimCurveT::Init(kelvo::Vec3 value) {
    x = Flat(value.x);
    y = Flat(value.y);
    z = Flat(value.z);
}

void AnimCurveR::Init(kelvo::Vec3 angles) {
    // Kept as angles for ToQuaternion, because the flat curves below hold quaternion components,
    // from which an axis default cannot be read.
    defaults = angles;
    const kelvo::Quat q = ConvertedRotation(angles);
    x = Flat(q.x);
    y = Flat(q.y);
    z = Flat(q.z);
    w = Flat(q.w);
}

void AnimCurveR::SetAxis(int axis, kelvo::AnimationCurve curve) {
    // After the conversion x, y and z are quaternion components, and an angle curve must not
    // replace one of them.
    if (quaternion || axis < 0 || axis > 2) return;
    (axis == 0 ? x : axis == 1 ? y : z) = std::move(curve);
    // Marks the curve as holding angles; an axis without this flag still holds the flat quaternion
    // component from Init.
    animated[axis] = true;
}

void AnimCurveR::ToQuaternion(bool spotLight) {
    if (quaternion) return;
    quaternion = true;
    // The pointers refer to the members themselves, so the members must stay unchanged until the
    // loop below has read every key.
    const kelvo::AnimationCurve* euler[3] = {&x, &y, &z};
    int driver = 0;
    while (driver < 3 && !animated[driver]) ++driver;
    // With no animated axis the flat curves from Init already are quaternion components and stay
    // as they are.
    if (driver == 3) return;
    const float defaultAngle[3] = {defaults.x, defaults.y, defaults.z};
    const kelvo::Quat turn = kelvo::Quat::Euler(90, 0, 0);
    kelvo::AnimationCurve qx, qy, qz, qw;
    // The first animated axis sets the number of keys. Keys of the animated axes are paired by
    // index, not by time: key 2 of x goes with key 2 of y.
    for (int i = 0; i < euler[driver]->Length(); ++i) {
        const float driverTime = (*euler[driver])[i].time;
        float time[3], angle[3];
        for (int a = 0; a < 3; ++a) {
            if (!animated[a]) {
                // The axis has no angle curve, so its default angle is used at the driver's key
                // time.
                time[a] = driverTime;
                angle[a] = defaultAngle[a];
            } else if (i < euler[a]->Length()) {
                time[a] = (*euler[a])[i].time;
                angle[a] = (*euler[a])[i].value;
            } else {
                time[a] = 0;
                angle[a] = 0;
            }
        }
        kelvo::Quat q = ConvertedRotation({angle[0], angle[1], angle[2]});
        if (spotLight) q = q * turn;
        qx.AddKey(kelvo::Keyframe(time[0], q.x));
        qy.AddKey(kelvo::Keyframe(time[1], q.y));
        qz.AddKey(kelvo::Keyframe(time[2], q.z));
        qw.AddKey(kelvo::Keyframe(time[1], q.w));
    }
    x = std::move(qx);
    y = std::move(qy);
    z = std::move(qz);
    w = std::move(qw);
}

void QuillAnimations::Run() {
    RunGuarded([this] {
        // A repeated run has to start from empty maps, since try_emplace below would keep the old
        // entries.
        Clear();
        const QuillDocument& doc = *document;
        const int end = doc.ObjectsEnd();
        std::vector<int> nodes = doc.FindLines(CurveNodeMarker, doc.ObjectsBegin(), end);
        std::vector<int> curves = doc.FindLines(CurveMarker, doc.ObjectsBegin(), end);
        // Curves and curve nodes come in any order (Maya writes the curves first); each object
        // is read up to the next one's header at most.
        std::vector<int> headers;
        headers.reserve(nodes.size() + curves.size());
        std::merge(nodes.begin(), nodes.end(), curves.begin(), curves.end(), std::back_inserter(headers));
        std::size_t nextNode = 0;
        for (std::size_t h = 0; h < headers.size(); ++h) {
            const int header = headers[h];
            const int limit = h + 1 < headers.size() ? headers[h + 1] : end;
            // The nodes appear in headers in their own order, so one cursor is enough to tell a
            // node from a curve.
            if (nextNode < nodes.size() && nodes[nextNode] == header) {
                ++nextNode;
                ReadCurveNode(header, limit);
            } else {
                ReadCurve(header, limit);
            }
        }
        // Without curve nodes there is nothing to hang keys on, and a negative index means there
        // are no connections to walk.
        if (AnimationExists() && doc.GetConnectionsIndex() >= 0) Connections_Run();
    });
}

void QuillAnimations::ReadCurveNode(int header, int end) {
    const QuillDocument& doc = *document;
    std::string_view line = doc.Line(header);
    AnimCurveNode node;
    node.id = std::string(Text::Trim(Text::HeaderElement(line, 1)));
    node.property = std::string(Text::HeaderName(line));
    float x = 0, y = 0, z = 0;
    // The defaults stand in the node's property block; 3ds Max writes a "d" compound line first.
    const int last = std::min(end - 1, header + CurveNodeWindow);
    // The header's own brace counts as 1. "Properties70:  {" makes it 2, the block's closing brace
    // 1 and the object's closing brace 0, which ends the search.
    int depth = 1;
    for (int k = header + 1; k <= last; ++k) {
        std::string_view property = doc.Line(k);
        std::string_view text = Text::Trim(property);
        if (Text::Contains(property, "d|X"))
            x = Text::ParseFloat(Text::LastField(property));
        else if (Text::Contains(property, "d|Y"))
            y = Text::ParseFloat(Text::LastField(property));
        else if (Text::Contains(property, "d|Z"))
            z = Text::ParseFloat(Text::LastField(property));
        else if (text.ends_with('{'))
            ++depth;
        else if (text.starts_with('}') && --depth == 0)
            break;
    }
    // With a scale of 0.01 the translation (100, 200, 300) becomes (-1, 2, 3), and the rotation
    // (10, 20, 30) becomes (10, -20, -30). Other properties keep a zero value. MakeKeys must apply
    // the same signs.
    if (node.property == "T")
        node.value = kelvo::Vec3{-x, y, z} * setting->meshes.scaleFactor;
    else if (node.property == "R")
        node.value = {x, -y, -z};
    else if (node.property == "S")
        node.value = {x, y, z};
    // The first node with an id wins. The map copies the key before it moves the node, so passing
    // node.id beside the moved node works.
    animCurveNode.try_emplace(node.id, std::move(node));
}

void QuillAnimations::ReadCurve(int header, int end) {
    const QuillDocument& doc = *document;
    std::string_view line = doc.Line(header);
    AnimCurve curve;
    curve.id = std::string(Text::Trim(Text::HeaderElement(line, 1)));
    curve.name = std::string(Text::HeaderName(line));
    // Stays -1 when no value array is found; the curve is then stored without data and yields no
    // keys.
    int values = -1;
    for (int k = header; k < end && k <= header + KeyValueWindow; ++k)
        if (Text::Contains(doc.Line(k), "KeyValueFloat: *")) {
            values = k + 1;
            break;
        }
    if (values >= 0) {
        // A part that is not a number becomes NaN instead of vanishing, because MakeKeys derives
        // each key's time from the value's position.
        Text::ArrayNumbers<float> numbers(std::numeric_limits<float>::quiet_NaN());
        auto sink = [&curve](float value) { curve.data.push_back(value); };
        for (int k = values; k < end; ++k) {
            std::string_view segment = doc.Line(k);
            if (Text::Contains(segment, "}")) break;
            if (k == values) {
                segment = Text::Trim(segment);
                // Only the first value line is stripped of its "a:" prefix; the later ones
                // continue the same array.
                if (segment.starts_with("a:")) segment.remove_prefix(2);
            }
            // One reader takes all the lines as joined text, so a number may run on from one line
            // to the next. Finish has to follow for the last one.
            numbers.Feed(segment, sink);
        }
        numbers.Finish(sink);
    }
    animCurve.try_emplace(curve.id, std::move(curve));
}

kelvo::AnimationCurve QuillAnimations::MakeKeys(const AnimCurve& curve, std::string_view kind,
                                                std::string_view channel) {
    float frameRate = setting->animations.frameRate;
    // The negated comparison also catches NaN, which would pass a plain "<= 0" test. The rate is a
    // divisor below.
    if (!(frameRate > 0) || !std::isfinite(frameRate)) frameRate = 30;
    const float scale = setting->meshes.scaleFactor;
    const bool x = Text::Contains(channel, "X"), y = Text::Contains(channel, "Y"), z = Text::Contains(channel, "Z");
    const std::size_t n = curve.data.size();
    Len = static_cast<int>(n);
    kelvo::AnimationCurve keys;
    // k counts values, not keys: at 30 frames per second the values 0, 2 and 4 become keys at 0,
    // 0.067 and 0.133 seconds.
    for (std::size_t k = 0; k < n; k += 2) {
        float v = curve.data[k];
        // Leaves a gap in the keys; the times of those after it do not shift.
        if (std::isnan(v)) continue;
        if (kind == "T") {
            v *= scale;
            // Same signs as the node defaults: a translation of 50 on X with scale 0.01 gives
            // -0.5, and a rotation of 20 on Y gives -20.
            if (x) v = -v;
        } else if (kind == "R") {
            if (!x && !y && !z) continue;
            if (!x) v = -v;
        } else if (kind != "S") {
            continue;
        }
        keys.AddKey(static_cast<float>(k) / frameRate, v);
    }
    return keys;
}

void QuillAnimations::Connections_Run() {
    const QuillDocument& doc = *document;
    const int foo = doc.GetConnectionsIndex();
    for (int offset = doc.PassFrom(); offset < doc.GetListCount() - 3; offset += doc.PassSkip()) {
        Connection connection;
        const QuillDocument::PassStep step = doc.ReadConnection(offset, CurvePass, connection);
        if (step == QuillDocument::PassStep::Stop) break;
        if (step == QuillDocument::PassStep::Other) continue;
        // The child of the connection is the curve and the parent the curve node. A connection
        // with an end that was not read is skipped.
        auto curve = animCurve.find(connection.childId);
        auto node = animCurveNode.find(connection.parentId);
        if (curve == animCurve.end() || node == animCurveNode.end()) continue;
        const std::string_view kind = connection.parentName;
        const std::string channel = Channel(doc.Line(foo + offset + 1));
        kelvo::AnimationCurve keys = MakeKeys(curve->second, kind, channel);
        AnimCurveNode& target = node->second;
        const bool x = Text::Contains(channel, "X"), y = Text::Contains(channel, "Y"), z = Text::Contains(channel, "Z");
        if (kind == "T" || kind == "S") {
            AnimCurveT* axes = nullptr;
            if (kind == "T") {
                // Only the first connection of a node creates the curves, since a second emplace
                // would wipe the axes already set. If only d|Y is connected, x and z keep the flat
                // default.
                if (!target.curveT) target.curveT.emplace().Init(target.value);
                axes = &*target.curveT;
            } else {
                if (!target.curveS) target.curveS.emplace().Init(target.value);
                axes = &*target.curveS;
            }
            if (x) axes->x = keys;
            if (y) axes->y = keys;
            if (z) axes->z = keys;
        } else if (kind == "R") {
            if (!target.curveR) target.curveR.emplace().Init(target.value);
            // Goes through SetAxis rather than the member, so that the axis is marked as animated
            // for ToQuaternion.
            if (x) target.curveR->SetAxis(0, keys);
            if (y) target.curveR->SetAxis(1, keys);
            if (z) target.curveR->SetAxis(2, keys);
        }
    }
}

void QuillAnimations::Clear() {
    animCurve.clear();
    animCurveNode.clear();
}

AnimCurveNode* QuillAnimations::GetCurveNode(std::string_view id) {
    // The map's transparent comparison takes the view without building a string. The pointer holds
    // until Clear or the next Run.
    auto found = animCurveNode.find(id);
    return found == animCurveNode.end() ? nullptr : &found->second;
}

}  // namespace Brenn::Quill
