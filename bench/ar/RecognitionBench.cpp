// Recognition in the reference service's index with 1,000 and 10,000 targets made from
// opencv-doc's photographs: query time (features and index), index bytes per target, recall
// and false matches.
//   ar_recognition_bench [targets...]      default: 1000 10000
//
// Targets: each photograph cut into 3 x 3 tiles; more targets come from the same photographs as
// 2 x 2, 4 x 4, 5 x 5 and 6 x 6 tiles, and mirrored and inverted 3 x 3 tiles. The photographs of a few are held out of
// the index altogether: views of their tiles are the queries that must find nothing. A match to
// a target of the query's own photograph other than its tile is counted apart ("related"), and so
// is one of another photograph of the same scene (consecutive frames, stereo pairs).
//
// Views are counted by what stands in the way: a missed view with fewer than 10 right pairs of
// descriptors (the tile's own nearest to the view's, where the view put them) is out of any
// index's reach; recall is also given among the views of targets that RateTarget rates suitable.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "apps/kelvo-service/TargetIndex.h"
#include "platform/ar/vision/Hamming.h"
#include "platform/ar/vision/TargetRating.h"
#include "platform/ar/vision/ViewMaker.h"
#include "tests/ar/Photographs.h"

using namespace kelvo;
using Clock = std::chrono::steady_clock;

namespace {

struct Tile {
    int photo;
    cv::Mat grey;
    std::string uid;
};

struct Photograph {
    std::string name;
    cv::Mat grey;
};

std::vector<Photograph> Photographs() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator("/usr/share/doc/opencv-doc/examples"))
        if (e.path().extension() == ".jpg" || e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<Photograph> out;
    for (const auto& f : files) {
        const std::string name = std::filesystem::relative(f, photographs::folder).string();
        cv::Mat g = photographs::Grey(name);
        if (g.cols >= 300 && g.rows >= 300) out.push_back({name, g});
    }
    return out;
}

std::vector<cv::Mat> Cut(const cv::Mat& photo, int n) {
    std::vector<cv::Mat> tiles;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            tiles.push_back(photo(cv::Rect(x * photo.cols / n, y * photo.rows / n, photo.cols / n, photo.rows / n)).clone());
    return tiles;
}

void ExtractAll(std::vector<Tile>& tiles, std::vector<TargetFeatures>& features) {
    features.resize(tiles.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < tiles.size();) features[i] = ExtractTargetFeatures(tiles[i].grey);
        });
    for (auto& w : workers) w.join();
}

// Photographs of one scene: names alike but for digits, with the left and right views of the
// stereo sets as one (they show the same chessboard), and a photograph with its retouched copy.
// A tile of one found as the same tile of another is a right answer for the picture, though not
// for the file.
std::string SceneOf(const std::string& name) {
    std::string scene;
    for (char c : std::filesystem::path(name).stem().string())
        if (c < '0' || c > '9') scene += c;
    if (scene == "ela_modified") return "ela_original";  // a retouched copy of the photograph
    return scene == "right" ? "left" : scene;
}

// Query features whose nearest descriptor among the tile's own lies within the index's reach and
// where the view put that point: what any index of these features could find of the tile. A view
// with fewer of them than the index's least inliers is out of reach of any index.
constexpr int reachablePairs = 10;
int RightPairs(const FrameFeatures& frame, const TargetFeatures& target, const cv::Matx33d& homography) {
    int right = 0;
    for (int q = 0; q < frame.descriptors.rows; ++q) {
        int best = 65;
        cv::Point2f at;
        for (const auto& level : target.levels)
            for (std::size_t i = 0; i < level.Count(); ++i) {
                const int d = HammingDistance(frame.descriptors.ptr(q), level.descriptors.data() + i * featureDescriptorBytes);
                if (d < best) best = d, at = {level.xy[2 * i], level.xy[2 * i + 1]};
            }
        if (best > 64) continue;
        const cv::Vec3d p = homography * cv::Vec3d(at.x, at.y, 1);
        right += cv::norm(cv::Point2f(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2])) -
                          frame.points[static_cast<std::size_t>(q)]) < 4;
    }
    return right;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes = {1000, 10000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
    }
    const auto photos = Photographs();
    const int heldOut = 12;
    std::printf("%zu photographs, %d held out\n", photos.size(), heldOut);

    std::vector<Tile> primary, extra, negative;
    for (int p = 0; p < static_cast<int>(photos.size()); ++p) {
        int k = 0;
        for (auto& t : Cut(photos[static_cast<std::size_t>(p)].grey, 3))
            (p < heldOut ? negative : primary).push_back({p, t, "p" + std::to_string(p) + "-3-" + std::to_string(k++)});
        if (p < heldOut) continue;
        k = 0;
        for (int n : {2, 4, 5, 6})
            for (auto& t : Cut(photos[static_cast<std::size_t>(p)].grey, n))
                extra.push_back({p, t, "p" + std::to_string(p) + "-" + std::to_string(n) + "-" + std::to_string(k++)});
    }
    for (const auto& t : std::vector<Tile>(primary)) {
        cv::Mat mirrored, inverted, both;
        cv::flip(t.grey, mirrored, 1);
        inverted = 255 - t.grey;
        cv::flip(inverted, both, 1);
        extra.push_back({t.photo, mirrored, t.uid + "m"});
        extra.push_back({t.photo, inverted, t.uid + "i"});
        extra.push_back({t.photo, both, t.uid + "mi"});
    }
    std::printf("%zu tiles to find, %zu more targets available, %zu tiles held out\n", primary.size(), extra.size(),
                negative.size());

    std::mt19937 random(7);
    std::shuffle(primary.begin(), primary.end(), random);
    std::shuffle(extra.begin(), extra.end(), random);
    const auto camera = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
    cv::Mat background(480, 640, CV_8U);
    cv::randu(background, 60, 200);
    cv::GaussianBlur(background, background, {0, 0}, 6);

    for (std::size_t size : sizes) {
        std::vector<Tile> indexed(primary.begin(), primary.begin() + static_cast<long>(std::min(size, primary.size())));
        for (std::size_t i = 0; indexed.size() < size && i < extra.size(); ++i) indexed.push_back(extra[i]);
        std::vector<TargetFeatures> features;
        auto start = Clock::now();
        ExtractAll(indexed, features);
        const double extractS = Ms(Clock::now() - start) / 1000;
        service::HashedTargetIndex index;
        start = Clock::now();
        for (std::size_t i = 0; i < indexed.size(); ++i) index.Put(indexed[i].uid, features[i]);
        const double putS = Ms(Clock::now() - start) / 1000;

        cv::setNumThreads(1);
        // The view's right pairs with `own` are counted when it is given.
        auto query = [&](const Tile& t, unsigned seed, double& ms, const TargetFeatures* own = nullptr, int* right = nullptr) {
            std::uniform_real_distribution<double> tilt(-40, 40), width(180, 400), shift(-80, 80);
            std::mt19937 r(seed);
            ViewSpec spec{.tiltX = tilt(r), .tiltY = tilt(r), .roll = tilt(r) / 2, .width = width(r), .offsetX = shift(r),
                          .offsetY = shift(r) / 2, .noise = 3};
            View view = MakeView(t.grey, background, {640, 480}, camera, spec, seed);
            auto begin = Clock::now();
            const FrameFeatures frame = ExtractFrameFeatures(view.grey);
            auto matches = index.Query(frame, view.grey.size(), 5);
            ms = Ms(Clock::now() - begin);
            if (own) *right = RightPairs(frame, *own, view.homography);
            return matches;
        };
        const std::size_t positives = std::min<std::size_t>(300, std::min(size, primary.size()));
        int hits = 0, related = 0, sameScene = 0, wrong = 0, missed = 0, unreachable = 0;
        int suitable = 0, suitableHits = 0, reachable = 0, reachableHits = 0;
        std::string wrongPairs;  // query tile, then the target it was taken for and its inlier count
        std::vector<double> times;
        for (std::size_t i = 0; i < positives; ++i) {
            double ms;
            int right = 0;
            auto matches = query(indexed[i], static_cast<unsigned>(i + 1), ms, &features[i], &right);
            times.push_back(ms);
            const bool hit = !matches.empty() && matches[0].uid == indexed[i].uid;
            if (RateTarget(features[i]).suitable) ++suitable, suitableHits += hit;
            if (right >= reachablePairs) ++reachable, reachableHits += hit;
            if (matches.empty()) ++missed, unreachable += right < reachablePairs;
            else if (hit) ++hits;
            else if (matches[0].uid.starts_with("p" + std::to_string(indexed[i].photo) + "-")) ++related;
            else {
                const auto& query = photos[static_cast<std::size_t>(indexed[i].photo)];
                const auto& answer = photos[std::stoul(matches[0].uid.substr(1))];
                const bool scene = SceneOf(query.name) == SceneOf(answer.name);
                ++(scene ? sameScene : wrong);
                wrongPairs += " " + query.name + ":" + indexed[i].uid + "->" + answer.name + ":" + matches[0].uid + "(" +
                              std::to_string(matches[0].inliers) + (scene ? ", same scene)" : ")");
            }
        }
        int falseOnNegatives = 0;
        for (std::size_t i = 0; i < negative.size(); ++i) {
            double ms;
            falseOnNegatives += !query(negative[i], static_cast<unsigned>(1000 + i), ms).empty();
            times.push_back(ms);
        }
        std::sort(times.begin(), times.end());
        cv::setNumThreads(-1);
        std::printf("%zu targets (features %.0f s on 4 threads, indexing %.1f s): query (features + index, one core) "
                    "median %.1f ms, 95th percentile %.1f ms; index %.1f KB per target, %zu buckets split\n",
                    index.Size(), extractS, putS, times[times.size() / 2], times[times.size() * 95 / 100],
                    index.BytesPerTarget() / 1024.0, index.SplitBuckets());
        std::printf("  views of indexed tiles: %zu; recall %.1f %%, related %d, another photograph of the scene %d "
                    "(%.2f %%), wrong %d (%.2f %%), missed %d; held-out views with a match: %d of %zu (%.2f %%)\n",
                    positives, 100.0 * hits / positives, related, sameScene, 100.0 * sameScene / positives, wrong,
                    100.0 * wrong / positives, missed,
                    falseOnNegatives, negative.size(), 100.0 * falseOnNegatives / negative.size());
        std::printf("  missed views with fewer than %d right descriptor pairs (out of any index's reach): %d; views in "
                    "reach %d, recall among them %.1f %%; views of targets rated suitable %d, recall among them %.1f %%\n",
                    reachablePairs, unreachable, reachable, 100.0 * reachableHits / std::max(1, reachable), suitable,
                    100.0 * suitableHits / std::max(1, suitable));
        if (!wrongPairs.empty()) std::printf("  taken for another photograph:%s\n", wrongPairs.c_str());
    }
}
