#pragma once
// The recognition index: a few hundred binary descriptors of every target in locality-sensitive
// hash tables (bits sampled from the 256-bit descriptors, and more bits where a bucket grows
// crowded), votes per target from a query's descriptors, and a homography check of the
// best-voted targets, the best few of them also matched against the query in full.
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
    // Buckets grown past `splitBucket` and split.
    std::size_t SplitBuckets() const;

    static constexpr std::size_t featuresPerTarget = 600;
    static constexpr int tables = 10;
    static constexpr int keyBits = 16;  // bits sampled per table, one bucket per key
    // A bucket that grows past this many entries is split by this many more bits of its table.
    // Alike descriptors (flat and blurred areas, plain edges) crowd a few keys of every table,
    // and a view's right pairs with a target made of such areas are nearly all there: among the
    // few that also share the further bits they are found, where a whole bucket is passed over.
    static constexpr std::size_t splitBucket = 1024;
    static constexpr int splitBits = 8;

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
    std::uint32_t Key(const std::uint8_t* d, int table) const;
    // The entries of the bucket with the descriptor's key, or of its part when the bucket is split.
    std::vector<std::uint32_t>& BucketAt(std::uint32_t key, const std::uint8_t* d);
    const std::vector<std::uint32_t>& BucketAt(std::uint32_t key, const std::uint8_t* d) const;
    bool IsSplit(std::uint32_t key) const { return firstPart[key] != 0; }
    void Split(std::uint32_t key);
    void RemoveLocked(const std::string& uid);
    // The descriptor of a bucket entry.
    const std::uint8_t* DescriptorOf(std::uint32_t packed) const;
    // The entry as the tracker's matcher takes a marker, its descriptors not copied.
    static MarkerModel ModelOf(const Entry& entry);

    std::array<std::array<std::uint16_t, keyBits>, tables> bits{};
    std::array<std::array<std::uint16_t, splitBits>, tables> partBits{};
    // Buckets hold (entry, feature) packed as entry << 10 | feature.
    std::vector<std::vector<std::uint32_t>> buckets;
    // A split bucket's entries are in its block of parts, one per value of the further bits, and
    // the bucket itself is left empty. Per bucket: 1 + the index of its first part, 0 while unsplit.
    std::vector<std::uint32_t> firstPart;
    std::vector<std::vector<std::uint32_t>> parts;
    std::vector<Entry> entries;
    std::vector<std::uint32_t> freeEntries;
    std::unordered_map<std::string, std::uint32_t> byUid;
    std::size_t entryCount = 0;
    mutable std::shared_mutex mutex;
};

}  // namespace kelvo::service
