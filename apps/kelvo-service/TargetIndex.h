#pragma once
// The recognition index: a few hundred binary descriptors of every target in locality-sensitive
// hash tables (bits sampled from the 256-bit descriptors), votes per target from a query's
// descriptors, and a homography check of the best-voted targets, the best few of them also
// matched against the query in full.
//
// The interface takes a query's features and answers verified targets with their inlier counts,
// so an index can be split by target over several processes: each shard holds some targets and
// answers the same query, and the front merges the answers by inlier count.
#include <array>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/TargetFeatures.h"
#include "platform/ar/vision/Features.h"
#include "platform/ar/vision/MarkerModel.h"

namespace kelvo::service {

struct IndexMatch {
    std::string uid;
    int inliers = 0;
};

class TargetIndex {
public:
    virtual ~TargetIndex() = default;
    // Adds the target, or replaces the one with that UID.
    virtual void Put(const std::string& uid, const TargetFeatures& features) = 0;
    virtual void Remove(const std::string& uid) = 0;
    // Verified targets, most inliers first, at most `limit`; the features are of an image of that size.
    virtual std::vector<IndexMatch> Query(const FrameFeatures& query, cv::Size imageSize, std::size_t limit) const = 0;
    virtual std::size_t Size() const = 0;
};

class HashedTargetIndex : public TargetIndex {
public:
    HashedTargetIndex();
    void Put(const std::string& uid, const TargetFeatures& features) override;
    void Remove(const std::string& uid) override;
    std::vector<IndexMatch> Query(const FrameFeatures& query, cv::Size imageSize, std::size_t limit) const override;
    std::size_t Size() const override;
    // Bytes held per target on average (descriptors, positions and table entries).
    std::size_t BytesPerTarget() const;

    static constexpr std::size_t featuresPerTarget = 600;
    static constexpr int tables = 10;
    static constexpr int keyBits = 16;  // bits sampled per table, one bucket per key

private:
    using Descriptor = std::array<std::uint8_t, featureDescriptorBytes>;
    struct Entry {
        std::string uid;
        int width = 0, height = 0;
        std::vector<Descriptor> descriptors;
        std::vector<cv::Point2f> points;
        std::vector<std::uint8_t> angles;  // per descriptor, or none when the target data has none
        bool live = true;
    };
    // The bucket of the descriptor in the table.
    std::uint32_t Key(const Descriptor& d, int table) const;
    void RemoveLocked(const std::string& uid);
    // The descriptor of a bucket entry.
    const std::uint8_t* DescriptorOf(std::uint32_t packed) const;
    // The entry as the tracker's matcher takes a marker, its descriptors not copied.
    static MarkerModel ModelOf(const Entry& entry);

    std::array<std::array<std::uint16_t, keyBits>, tables> bits{};
    // Buckets hold (entry, feature) packed as entry << 10 | feature.
    std::vector<std::vector<std::uint32_t>> buckets;
    std::vector<Entry> entries;
    std::vector<std::uint32_t> freeEntries;
    std::unordered_map<std::string, std::uint32_t> byUid;
    std::size_t entryCount = 0;
    mutable std::shared_mutex mutex;
};

}  // namespace kelvo::service
