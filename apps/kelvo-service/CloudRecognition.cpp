/*
 * Recognises printed targets in pictures posted by clients: features taken from stored marker
 * photographs are kept in one file per target and in an index, and a signed picture is answered
 * with the targets it matches. Markers whose photographs show the same picture share one target,
 * kept as a group under the UID of the marker that made it. Storing a marker either joins a group
 * or adds a target to the index; a query reads both and drops a target once its first marker is no
 * longer visible. The mutex guards the groups, which storing and answering share.
 */
#include "apps/kelvo-service/CloudRecognition.h"

#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/RequestSignature.h"
#include "platform/ar/TargetData.h"
#include "platform/ar/vision/Features.h"
#include "platform/core/Base64.h"
#include "platform/media/ImageCodec.h"

namespace kelvo::service {
namespace {

// A stored photograph that matches an existing target with this many inliers is that target.
constexpr int joinInliers = 40;
constexpr std::size_t answeredTargets = 5;
// In pixels. Client pictures and stored photographs used as queries are both reduced to this
// width.
constexpr int queryWidth = 640;

Answer Json(int status, const nlohmann::json& body) { return {status, body.dump(), "application/json"}; }
Answer Refuse(int status, std::string_view why) { return Json(status, {{"error", why}}); }

// A file that cannot be opened gives an empty string, not an error, so callers see it as data that
// does not read or decode.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wider pictures shrink with their proportions kept: 1280x960 gives f = 0.5 and 640x480. Narrower
// ones are never enlarged. Area averaging keeps fine detail from aliasing into false features.
cv::Mat QueryImage(const Picture& picture) {
    cv::Mat grey = GreyOf(picture);
    if (grey.cols <= queryWidth) return grey;
    cv::Mat reduced;
    const double f = static_cast<double>(queryWidth) / grey.cols;
    cv::resize(grey, reduced, {}, f, f, cv::INTER_AREA);
    return reduced;
}

}  // namespace

CloudRecognition::CloudRecognition(const Settings& s, Store& st, MediaStore& m)
    : settings(s), store(st), media(m), records(s.mediaBase), folder(s.dataDir / "targets") {
    std::filesystem::create_directories(folder);
}

std::filesystem::path CloudRecognition::DataFile(const std::string& uid) const {
    // Marker UIDs are made by the store (hex digits); anything else never names a file.
    for (char c : uid)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return {};
    return folder / (uid + ".kvtd");
}

// Kept data of the current version is returned without opening the photograph. Otherwise the
// features are extracted again and saved; nullopt means that neither the photograph nor older data
// could be used.
std::optional<TargetFeatures> CloudRecognition::FeaturesOf(const Marker& marker) {
    const auto file = DataFile(marker.uid);
    if (file.empty()) return std::nullopt;
    // Why the kept data is made again, if there is any; data of an earlier version reads but lacks
    // what the photograph gives now, and serves while the photograph cannot.
    std::string problem;
    std::optional<TargetData> earlier;
    if (std::filesystem::exists(file)) {
        const std::string bytes = ReadFile(file);
        auto data = ReadTargetData({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, problem);
        if (data && data->version == targetDataVersion) return std::move(data->features);
        if (data) {
            problem = "written in version " + std::to_string(data->version);
            earlier = std::move(data);
        }
    }
    const auto photo = media.PathOf(marker.photo);
    std::optional<Picture> picture;
    if (photo) {
        const std::string bytes = ReadFile(*photo);
        picture = DecodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    if (!picture) return earlier ? std::optional(std::move(earlier->features)) : std::nullopt;
    // Extracted at the photograph's full size; only queries go through the width limit.
    TargetData data{marker.name, 1, ExtractTargetFeatures(GreyOf(*picture))};
    const auto written = WriteTargetData(data);
    // Written beside the target file and renamed over it, so a failed write leaves the earlier
    // file as it was. The inner block closes the stream before the rename.
    const auto temporary = std::filesystem::path(file).concat(".part");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file);
    // The reason is empty when no file existed before, so a first extraction logs nothing.
    if (!problem.empty()) std::cerr << "kelvo-service: target " << marker.uid << " made again: " << problem << "\n";
    return std::move(data.features);
}

// The order of the store's list matters: of two markers with the same picture, the earlier makes
// the target and the later joins it.
void CloudRecognition::LoadMarkers() {
    for (const auto& marker : store.VisibleMarkers()) MarkerStored(marker);
}

void CloudRecognition::MarkerStored(const Marker& marker) {
    if (!marker.visible) return;
    std::optional<TargetFeatures> features;
    // A failure here skips this one marker, so loading goes on with the next.
    try {
        features = FeaturesOf(marker);
    } catch (const std::exception& error) {
        std::cerr << "kelvo-service: no target for marker " << marker.uid << ": " << error.what() << "\n";
        return;
    }
    if (!features) {
        std::cerr << "kelvo-service: marker " << marker.uid << " has no photograph to recognise\n";
        return;
    }
    // The photograph itself as a query: does it show a target that is already there?
    const auto photo = media.PathOf(marker.photo);
    std::vector<IndexMatch> same;
    if (photo) {
        const std::string bytes = ReadFile(*photo);
        if (auto picture = DecodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) {
            cv::Mat grey = QueryImage(*picture);
            same = index.Query(ExtractFrameFeatures(grey), grey.size(), 1);
        }
    }
    std::lock_guard lock(mutex);
    // 40 inliers join, 39 make a new target. The query ran before the lock was taken, so the group
    // may have been dropped since; the count check also keeps the lookup below from creating an
    // empty group.
    if (!same.empty() && same[0].inliers >= joinInliers && groups.count(same[0].uid)) {
        auto& members = groups[same[0].uid];
        if (std::find(members.begin(), members.end(), marker.uid) == members.end()) members.push_back(marker.uid);
        return;
    }
    // The marker that makes the target stands first in its group; Recognize relies on this.
    groups[marker.uid] = {marker.uid};
    index.Put(marker.uid, *features);
}

// The size limit is checked before the signature is computed over the body, and nothing is decoded
// until the signature is valid.
Answer CloudRecognition::Handle(const Request& request) {
    if (request.path != recognizePath) return Refuse(404, "not found");
    if (request.method != "POST") return Refuse(405, "recognition takes POST");
    if (request.body.size() > maxPictureBytes)
        return Refuse(413, "picture too large: at most " + std::to_string(maxPictureBytes) + " bytes");
    auto header = [&](std::string_view name) {
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return std::string(request.Header(lower));
    };
    auto secretOf = [&](std::string_view key) -> std::optional<std::string> {
        // Without a configured key every request is refused, even one that sends an empty key.
        if (settings.cloudKey.empty() || key != settings.cloudKey) return std::nullopt;
        return settings.cloudSecret;
    };
    const auto check = CheckSignature(request.method, request.path, request.body, header, secretOf,
                                      std::chrono::system_clock::now());
    if (check != SignatureCheck::Valid) return Refuse(401, SignatureCheckText(check));
    return Recognize(request.body);
}

Answer CloudRecognition::Recognize(const std::string& body) {
    // The type is judged from the bytes, not from a header: other content gets 415, a JPEG or PNG
    // that does not decode gets 422.
    const auto kind = SniffMedia(body);
    if (kind != MediaKind::Jpeg && kind != MediaKind::Png) return Refuse(415, "the body is not a JPEG or PNG picture");
    auto picture = DecodeImage({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    if (!picture || picture->Empty()) return Refuse(422, "the picture does not decode");
    cv::Mat grey = QueryImage(*picture);
    const auto matches = index.Query(ExtractFrameFeatures(grey), grey.size(), answeredTargets);

    auto targets = nlohmann::json::array();
    for (const auto& match : matches) {
        std::vector<std::string> members;
        {
            // Held only while the member list is copied; the store is asked after it is released.
            std::lock_guard lock(mutex);
            auto group = groups.find(match.uid);
            if (group == groups.end()) continue;
            members = group->second;
        }
        std::vector<Marker> markers;
        for (const auto& uid : members)
            if (auto marker = store.VisibleMarker(uid)) markers.push_back(std::move(*marker));
        // Members no longer visible were left out above, so with a group of a and b and a hidden,
        // the front is b, which differs from the target's UID a.
        if (markers.empty() || markers.front().uid != match.uid) {
            // The marker whose photograph made the target is gone: so is the target.
            std::lock_guard lock(mutex);
            index.Remove(match.uid);
            groups.erase(match.uid);
            // The error code overload does not throw, so a file that cannot be removed does not
            // spoil the answer.
            std::error_code ignored;
            std::filesystem::remove(DataFile(match.uid), ignored);
            continue;
        }
        const std::string data = ReadFile(DataFile(match.uid));
        // The name is that of the first marker, while the meta text covers every visible member of
        // the group.
        targets.push_back({{"uid", match.uid},
                           {"name", markers.front().name},
                           {"meta", records.MarkerMeta(markers)},
                           {"data", EncodeBase64(data)}});
    }
    // A picture that matches nothing is still a success, with an empty list.
    return Json(200, {{"targets", targets}});
}

}  // namespace kelvo::service
