#pragma once
// Cloud recognition beside the protocol: POST /cloud/v1/recognize takes a signed camera picture
// (JPEG or PNG) and answers the stored markers' targets found in it as JSON:
//
//   {"targets": [{"uid": "...", "name": "...", "meta": "<Base64 MetaJsonArray>",
//                 "data": "<Base64 target data>"}]}
//
// A target is made from a marker's photograph when the marker is stored; a photograph that is
// recognised as an existing target joins that target instead, so its entry is listed in the
// target's meta beside the others. Meta texts are built from the markers as they stand when the
// answer is made, so a payment shows at once and a deleted marker drops out.
//
// The handler takes the server's plain request and gives an answer, so it does not depend on the
// HTTP server library.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/kelvo-service/Form.h"
#include "apps/kelvo-service/HttpMessage.h"
#include "apps/kelvo-service/Media.h"
#include "apps/kelvo-service/Records.h"
#include "apps/kelvo-service/Settings.h"
#include "apps/kelvo-service/Store.h"
#include "apps/kelvo-service/TargetIndex.h"
#include "platform/ar/CloudDefaults.h"

namespace kelvo::service {

class CloudRecognition {
public:
    static constexpr const char* recognizePath = cloudRecognizePath;
    static constexpr std::size_t maxPictureBytes = 2 * 1024 * 1024;

    // `settings` must already carry the resolved media address.
    CloudRecognition(const Settings& settings, Store& store, MediaStore& media);

    // Makes or joins the targets of every visible marker (at start).
    void LoadMarkers();
    // A marker was stored: its photograph becomes a target, or joins the one it shows.
    void MarkerStored(const Marker& marker);

    Answer Handle(const Request& request);

    const TargetIndex& Index() const { return index; }

private:
    std::optional<TargetFeatures> FeaturesOf(const Marker& marker);
    std::filesystem::path DataFile(const std::string& uid) const;
    Answer Recognize(const std::string& body);

    const Settings& settings;
    Store& store;
    MediaStore& media;
    Records records;
    HashedTargetIndex index;
    std::filesystem::path folder;
    std::mutex mutex;  // guards groups and joins
    // Target UID to the UIDs of its markers, the first being the one whose photograph it is.
    std::unordered_map<std::string, std::vector<std::string>> groups;
};

}  // namespace kelvo::service
