#include "apps/kelvo-service/TargetIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include <opencv2/calib3d.hpp>

#include "platform/ar/vision/CameraModel.h"
#include "platform/ar/vision/Hamming.h"
#include "platform/ar/vision/MarkerModel.h"

namespace kelvo::service {
namespace {

constexpr int featureBits = 10;  // features per target fit in 10 bits of a bucket entry
static_assert(HashedTargetIndex::featuresPerTarget <= (1u << featureBits));
constexpr int maxDistance = 64;        // of 256 bits
constexpr int minVotes = 6;
constexpr int voteMargin = 8;  // bits beyond the best that still vote
constexpr std::size_t verifiedCandidates = 6;
constexpr std::size_t rematchedCandidates = 3;
constexpr int minInliers = 10;
// Opposite edges of a picture seen at up to about 60 degrees from the front.
constexpr double maxEdgeRatio = 3;

// A view a camera can take of a flat picture: besides PlausibleView's order and size, opposite
// edges of similar length and no corner folded nearly flat or shut.
bool ModerateView(const std::array<cv::Point2f, 4>& c) {
    double edges[4];
    for (std::size_t i = 0; i < 4; ++i) {
        edges[i] = cv::norm(c[(i + 1) % 4] - c[i]);
        if (!(edges[i] >= 1)) return false;
    }
    for (std::size_t i = 0; i < 2; ++i)
        if (std::min(edges[i], edges[i + 2]) * maxEdgeRatio < std::max(edges[i], edges[i + 2])) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f u = c[(i + 3) % 4] - c[i], v = c[(i + 1) % 4] - c[i];
        if (std::abs(u.dot(v)) > 0.9 * edges[(i + 3) % 4] * edges[i]) return false;  // about 25 degrees from flat or shut
    }
    return true;
}

// A part of a split bucket this full holds a pattern most descriptors share down to the further
// bits: it tells targets apart no better than chance and would cost most of the query, so it is
// passed over. Keys are far from evenly spread, so a bucket is crowded only at many times the
// average: below that its descriptors still find a good share of the right pairs.
constexpr std::size_t crowdedBucket = 512;
constexpr std::size_t crowdedOverAverage = 32;

// An affine map has two fewer degrees of freedom to fit chance votes with, yet a picture's
// hundreds of chance votes still hold a dozen that agree; the right ones are a far larger share.
constexpr double affineShare = 0.1;

// The votes that a view of the picture (width x height) explains, or 0 when too few do. A
// homography first; when it keeps too few votes or gives no view a camera can take, an affine
// map: votes gathered in one part of the picture fit a homography that swings its far corners
// about, where an affine map, which a camera at moderate tilt nearly gives, holds them.
int VerifiedInliers(Correspondences& votes, int width, int height, cv::Size imageSize) {
    constexpr double reprojection = 4.0;
    const Correspondences all = votes;
    if (const auto h = FitHomography(votes, reprojection, 1000, minInliers);
        h && votes.markerPoints.size() >= static_cast<std::size_t>(minInliers)) {
        const auto corners = ProjectCorners(*h, width, height);
        if (PlausibleView(corners, imageSize) && ModerateView(corners)) return static_cast<int>(votes.markerPoints.size());
    }
    if (all.markerPoints.size() < static_cast<std::size_t>(minInliers)) return 0;
    std::vector<std::uint8_t> mask;
    const cv::Mat a = cv::estimateAffine2D(all.markerPoints, all.framePoints, mask, cv::RANSAC, reprojection, 2000, 0.995);
    if (a.empty()) return 0;
    const int inliers = static_cast<int>(std::count(mask.begin(), mask.end(), 1));
    if (inliers < minInliers || inliers < affineShare * static_cast<double>(all.markerPoints.size())) return 0;
    const cv::Matx33d affine(a.at<double>(0, 0), a.at<double>(0, 1), a.at<double>(0, 2), a.at<double>(1, 0),
                             a.at<double>(1, 1), a.at<double>(1, 2), 0, 0, 1);
    const auto corners = ProjectCorners(affine, width, height);
    return PlausibleView(corners, imageSize) && ModerateView(corners) ? inliers : 0;
}

// The query's features matched against all of a candidate's descriptors, as the tracker matches
// a frame against a marker, and the tracker's fit. Near-twin targets take most vote places of the
// features they share, so a right target's votes can be too few while its own descriptors still
// match well; the fit needs as many pairs as the tracker's.
int RematchedInliers(const FrameFeatures& query, const MarkerModel& target, cv::Size imageSize) {
    auto match = FitMarker(MatchDescriptors(query, target, {}), target, imageSize);
    if (!match || !ModerateView(ProjectCorners(match->homography, target.width, target.height))) return 0;
    return static_cast<int>(match->markerPoints.size());
}

}  // namespace

HashedTargetIndex::HashedTargetIndex()
    : buckets(static_cast<std::size_t>(tables) << keyBits), firstPart(buckets.size(), 0) {
    std::mt19937 random(20261224);
    for (auto& table : bits)
        for (auto& bit : table) bit = static_cast<std::uint16_t>(random() % (featureDescriptorBytes * 8));
    for (auto& table : partBits)
        for (auto& bit : table) bit = static_cast<std::uint16_t>(random() % (featureDescriptorBytes * 8));
}

namespace {

template <std::size_t n>
std::uint32_t BitsOf(const std::uint8_t* d, const std::array<std::uint16_t, n>& bits) {
    std::uint32_t key = 0;
    for (const std::uint16_t bit : bits) key = key << 1 | ((d[bit >> 3] >> (bit & 7)) & 1u);
    return key;
}

}  // namespace

std::uint32_t HashedTargetIndex::Key(const std::uint8_t* d, int table) const {
    return static_cast<std::uint32_t>(table) << keyBits | BitsOf(d, bits[static_cast<std::size_t>(table)]);
}

const std::vector<std::uint32_t>& HashedTargetIndex::BucketAt(std::uint32_t key, const std::uint8_t* d) const {
    if (!IsSplit(key)) return buckets[key];
    return parts[firstPart[key] - 1 + BitsOf(d, partBits[key >> keyBits])];
}

std::vector<std::uint32_t>& HashedTargetIndex::BucketAt(std::uint32_t key, const std::uint8_t* d) {
    return const_cast<std::vector<std::uint32_t>&>(std::as_const(*this).BucketAt(key, d));
}

void HashedTargetIndex::Split(std::uint32_t key) {
    firstPart[key] = static_cast<std::uint32_t>(parts.size() + 1);
    parts.resize(parts.size() + (std::size_t{1} << splitBits));
    std::vector<std::uint32_t> entriesOfBucket;
    entriesOfBucket.swap(buckets[key]);
    for (const std::uint32_t packed : entriesOfBucket) BucketAt(key, DescriptorOf(packed)).push_back(packed);
}

void HashedTargetIndex::Put(const std::string& uid, const TargetFeatures& features) {
    Entry entry;
    entry.uid = uid;
    entry.width = features.imageWidth;
    entry.height = features.imageHeight;
    // Round robin over the levels, so that every scale and squeeze is in the index, but for the
    // squeezed levels at reduced scale and the blurred ones: those serve small, steep and blurred
    // views, which are tracked once found but not asked to be recognised, and would cost the
    // other levels their room.
    std::vector<std::size_t> next(features.levels.size(), 0);
    const float largest = features.levels.empty() ? 0 : std::max(features.levels[0].scaleX, features.levels[0].scaleY);
    for (std::size_t l = 0; l < features.levels.size(); ++l) {
        const FeatureLevel& level = features.levels[l];
        const bool squeezedAndReduced = level.scaleX != level.scaleY && std::max(level.scaleX, level.scaleY) < largest;
        if (squeezedAndReduced || level.blur > 0) next[l] = level.Count();
    }
    for (bool added = true; added && entry.descriptors.size() < featuresPerTarget;) {
        added = false;
        for (std::size_t l = 0; l < features.levels.size() && entry.descriptors.size() < featuresPerTarget; ++l) {
            const FeatureLevel& level = features.levels[l];
            if (next[l] >= level.Count()) continue;
            const std::size_t i = next[l]++;
            Descriptor d;
            std::memcpy(d.data(), level.descriptors.data() + i * featureDescriptorBytes, featureDescriptorBytes);
            entry.descriptors.push_back(d);
            entry.points.emplace_back(level.xy[2 * i], level.xy[2 * i + 1]);
            if (level.Oriented()) entry.angles.push_back(level.angles[i]);
            added = true;
        }
    }
    if (entry.angles.size() != entry.points.size()) entry.angles.clear();
    std::unique_lock lock(mutex);
    RemoveLocked(uid);
    std::uint32_t slot;
    if (!freeEntries.empty()) {
        slot = freeEntries.back();
        freeEntries.pop_back();
        entries[slot] = std::move(entry);
    } else {
        slot = static_cast<std::uint32_t>(entries.size());
        entries.push_back(std::move(entry));
    }
    const Entry& e = entries[slot];
    for (std::uint32_t f = 0; f < e.descriptors.size(); ++f)
        for (int t = 0; t < tables; ++t) {
            const std::uint32_t key = Key(e.descriptors[f].data(), t);
            std::vector<std::uint32_t>& bucket = BucketAt(key, e.descriptors[f].data());
            bucket.push_back(slot << featureBits | f);
            if (!IsSplit(key) && bucket.size() > splitBucket) Split(key);
        }
    entryCount += e.descriptors.size() * tables;
    byUid[uid] = slot;
}

void HashedTargetIndex::Remove(const std::string& uid) {
    std::unique_lock lock(mutex);
    RemoveLocked(uid);
}

void HashedTargetIndex::RemoveLocked(const std::string& uid) {
    auto it = byUid.find(uid);
    if (it == byUid.end()) return;
    const std::uint32_t slot = it->second;
    Entry& e = entries[slot];
    for (std::uint32_t f = 0; f < e.descriptors.size(); ++f)
        for (int t = 0; t < tables; ++t)
            std::erase(BucketAt(Key(e.descriptors[f].data(), t), e.descriptors[f].data()), slot << featureBits | f);
    entryCount -= e.descriptors.size() * tables;
    e = Entry{};
    e.live = false;
    freeEntries.push_back(slot);
    byUid.erase(it);
}

MarkerModel HashedTargetIndex::ModelOf(const Entry& e) {
    MarkerModel model;
    model.width = e.width;
    model.height = e.height;
    model.points = e.points;
    model.angles = e.angles;
    if (!e.descriptors.empty())
        model.descriptors = cv::Mat(static_cast<int>(e.descriptors.size()), featureDescriptorBytes, CV_8U,
                                    const_cast<std::uint8_t*>(e.descriptors.front().data()));
    return model;
}

const std::uint8_t* HashedTargetIndex::DescriptorOf(std::uint32_t packed) const {
    return entries[packed >> featureBits].descriptors[packed & ((1u << featureBits) - 1)].data();
}

std::size_t HashedTargetIndex::Size() const {
    std::shared_lock lock(mutex);
    return byUid.size();
}

std::size_t HashedTargetIndex::SplitBuckets() const {
    std::shared_lock lock(mutex);
    return parts.size() >> splitBits;
}

std::size_t HashedTargetIndex::BytesPerTarget() const {
    std::shared_lock lock(mutex);
    if (byUid.empty()) return 0;
    std::size_t bytes = buckets.size() * sizeof(std::vector<std::uint32_t>);
    for (const auto& b : buckets) bytes += b.capacity() * sizeof(std::uint32_t);
    bytes += firstPart.capacity() * sizeof(std::uint32_t) + parts.capacity() * sizeof(std::vector<std::uint32_t>);
    for (const auto& part : parts) bytes += part.capacity() * sizeof(std::uint32_t);
    for (const auto& e : entries)
        bytes += sizeof(Entry) + e.uid.capacity() + e.descriptors.capacity() * sizeof(Descriptor) +
                 e.points.capacity() * sizeof(cv::Point2f) + e.angles.capacity();
    return bytes / byUid.size();
}

std::vector<IndexMatch> HashedTargetIndex::Query(const FrameFeatures& query, cv::Size imageSize, std::size_t limit) const {
    std::shared_lock lock(mutex);
    // Per target: its points and the query's that voted for them, with their descriptors' distance.
    std::unordered_map<std::uint32_t, Correspondences> votes;
    const std::size_t crowded = std::max(crowdedBucket, crowdedOverAverage * entryCount / buckets.size());
    std::vector<const std::uint8_t*> found;
    std::vector<int> distances;
    const bool queryTurned = query.angles.size() == query.points.size();
    Descriptor d;
    for (int q = 0; q < query.descriptors.rows; ++q) {
        std::memcpy(d.data(), query.descriptors.ptr(q), featureDescriptorBytes);
        // Every target close to the best gets the vote: with many targets the nearest descriptor
        // is often another target's by chance, and the homography check sorts them out.
        constexpr std::size_t kept = 4;
        std::array<std::pair<int, std::uint32_t>, kept> near;
        near.fill({maxDistance + 1, 0});
        for (int t = 0; t < tables; ++t) {
            const std::uint32_t key = Key(d.data(), t);
            const auto& bucket = BucketAt(key, d.data());
            if (IsSplit(key) && bucket.size() > crowded) continue;
            // The descriptors' addresses first, so that their loads, scattered over the index,
            // overlap in the distance loop.
            found.resize(bucket.size());
            distances.resize(bucket.size());
            for (std::size_t i = 0; i < bucket.size(); ++i) found[i] = DescriptorOf(bucket[i]);
            HammingDistances(d.data(), found.data(), found.size(), distances.data());
            for (std::size_t i = 0; i < bucket.size(); ++i) {
                const int distance = distances[i];
                if (distance >= near.back().first) continue;
                const std::uint32_t packed = bucket[i];
                bool seen = false;
                for (auto& n : near)
                    if (n.second == packed && n.first <= maxDistance) seen = true;
                if (seen) continue;
                near.back() = {distance, packed};
                std::sort(near.begin(), near.end());
            }
        }
        std::vector<std::uint32_t> voted;
        for (const auto& [distance, packed] : near) {
            if (distance > std::min(maxDistance, near[0].first + voteMargin)) break;
            const std::uint32_t slot = packed >> featureBits, f = packed & ((1u << featureBits) - 1);
            if (std::find(voted.begin(), voted.end(), slot) != voted.end()) continue;
            voted.push_back(slot);
            Correspondences& v = votes[slot];
            v.markerPoints.push_back(entries[slot].points[f]);
            v.framePoints.push_back(query.points[static_cast<std::size_t>(q)]);
            v.distances.push_back(distance);
            if (queryTurned && !entries[slot].angles.empty())
                v.turns.push_back(TurnOf(query.angles[static_cast<std::size_t>(q)], entries[slot].angles[f]));
        }
    }
    // Candidates ranked by their votes turned alike: a target whose descriptors are common gathers
    // many chance votes, but turned any way. When a candidate's data has no orientations, all are
    // ranked by all their votes, so that the two counts are never compared.
    std::vector<std::pair<std::size_t, std::uint32_t>> ranked;
    bool allTurned = true;
    for (const auto& [slot, v] : votes)
        if (v.markerPoints.size() >= static_cast<std::size_t>(minVotes)) {
            ranked.emplace_back(v.markerPoints.size(), slot);
            allTurned = allTurned && !v.turns.empty();
        }
    if (allTurned)
        for (auto& [score, slot] : ranked) score = static_cast<std::size_t>(CrowdedTurnWindow(votes[slot].turns).count);
    std::sort(ranked.begin(), ranked.end(), std::greater<>());
    if (ranked.size() > verifiedCandidates) ranked.resize(verifiedCandidates);
    std::vector<IndexMatch> out;
    // RANSAC draws from the thread's generator: a fixed start makes the same query answer alike.
    cv::theRNG().state = 0x4B454C564F;
    for (std::size_t rank = 0; rank < ranked.size(); ++rank) {
        const std::uint32_t slot = ranked[rank].second;
        // Most votes are chance neighbours, which the fit sorts out. The best-voted candidates are
        // also matched in full, each keeping the larger count, so that a near twin's full match
        // does not outnumber the right target's votes.
        const Entry& e = entries[slot];
        int inliers = VerifiedInliers(votes[slot], e.width, e.height, imageSize);
        if (rank < rematchedCandidates) inliers = std::max(inliers, RematchedInliers(query, ModelOf(e), imageSize));
        if (inliers) out.push_back({e.uid, inliers});
    }
    std::sort(out.begin(), out.end(), [](const IndexMatch& a, const IndexMatch& b) { return a.inliers > b.inliers; });
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace kelvo::service
