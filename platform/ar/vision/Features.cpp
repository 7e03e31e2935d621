#include "platform/ar/vision/Features.h"

#include <algorithm>
#include <cmath>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace kelvo {
namespace {

// The photograph's largest level is this many pixels on its longer side (never enlarged).
constexpr int baseSide = 640;
constexpr int featuresPerLevel = 500;
constexpr int smallestLevelSide = 80;

// Levels against the largest one: halving steps (the detector's own pyramid covers the scales
// between them), then the photograph squeezed to half its height and to half its width, as a
// view tilted by 60 degrees about either axis shows it, at full and at half scale, and the two
// smaller halving steps blurred, as a camera out of focus or moving shows a small marker: blur
// turns the fine corners a sharp level is described by into other ones.
struct LevelShape {
    float x, y;
    float blur = 0;  // Gaussian sigma in the level's pixels
};
constexpr LevelShape levelShapes[] = {{1, 1},    {0.5f, 0.5f},  {0.25f, 0.25f}, {1, 0.5f},
                                      {0.5f, 1}, {0.5f, 0.25f}, {0.25f, 0.5f}, {0.5f, 0.5f, 1.5f}, {0.25f, 0.25f, 1.5f}};

}  // namespace

std::uint8_t AngleStep(float degrees) {
    return static_cast<std::uint8_t>(static_cast<int>(std::lround(degrees * 256.0f / 360.0f)) & 255);
}

cv::Mat GreyOf(const Picture& picture) {
    cv::Mat grey(picture.Height(), picture.Width(), CV_8UC1);
    for (int y = 0; y < picture.Height(); ++y) {
        auto* row = grey.ptr<std::uint8_t>(picture.Height() - 1 - y);
        for (int x = 0; x < picture.Width(); ++x) {
            const Rgba& p = picture.At(x, y);
            row[x] = static_cast<std::uint8_t>((77 * p.r + 150 * p.g + 29 * p.b + 128) >> 8);
        }
    }
    return grey;
}

cv::Mat MatOf(const GreyImage& grey) {
    return cv::Mat(grey.height, grey.width, CV_8UC1, const_cast<std::uint8_t*>(grey.pixels.data()));
}

TargetFeatures ExtractTargetFeatures(const cv::Mat& grey) {
    TargetFeatures features;
    features.imageWidth = grey.cols;
    features.imageHeight = grey.rows;
    const int longer = std::max(grey.cols, grey.rows);
    const float base = std::min(1.0f, static_cast<float>(baseSide) / static_cast<float>(longer));
    auto orb = cv::ORB::create(featuresPerLevel, 1.26f, 3, 15, 0, 2, cv::ORB::HARRIS_SCORE, 15, 15);
    for (const LevelShape& shape : levelShapes) {
        const float sx = base * shape.x, sy = base * shape.y;
        if (static_cast<float>(longer) * std::max(sx, sy) < smallestLevelSide) continue;
        cv::Mat level = grey;  // the photograph's own pixels, never written to
        if (sx < 1 || sy < 1) cv::resize(grey, level, {}, sx, sy, cv::INTER_AREA);
        if (shape.blur > 0) {
            cv::Mat blurred;
            cv::GaussianBlur(level, blurred, {0, 0}, shape.blur);
            level = blurred;
        }
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        orb->detectAndCompute(level, cv::noArray(), keypoints, descriptors);
        FeatureLevel out;
        out.scaleX = sx;
        out.scaleY = sy;
        out.blur = shape.blur;
        out.xy.reserve(keypoints.size() * 2);
        out.angles.reserve(keypoints.size());
        // Pixel centres: a level pixel x covers photograph pixels from x / s to (x + 1) / s.
        for (const auto& k : keypoints) {
            out.xy.push_back(std::clamp((k.pt.x + 0.5f) / sx - 0.5f, 0.0f, static_cast<float>(grey.cols)));
            out.xy.push_back(std::clamp((k.pt.y + 0.5f) / sy - 0.5f, 0.0f, static_cast<float>(grey.rows)));
            out.angles.push_back(AngleStep(k.angle));
        }
        if (!descriptors.empty()) out.descriptors.assign(descriptors.datastart, descriptors.dataend);
        features.levels.push_back(std::move(out));
        if (features.reference.empty()) {
            cv::Mat reference = level.isContinuous() ? level : level.clone();
            features.referenceWidth = reference.cols;
            features.referenceHeight = reference.rows;
            features.reference.assign(reference.datastart, reference.dataend);
        }
    }
    return features;
}

std::vector<std::uint8_t> MakeTargetData(const Picture& photograph, const std::string& name, float scale) {
    return WriteTargetData({name, scale, ExtractTargetFeatures(GreyOf(photograph))});
}

// The strongest keypoints with an even spread: each cell of a grid over the image keeps its own
// strongest few first (half the count in all), so a small marker in a corner is not outvoted by a busy background,
// and what the quiet cells leave goes to the strongest of the rest.
std::vector<cv::KeyPoint> SpreadKeypoints(std::vector<cv::KeyPoint> keypoints, cv::Size image, std::size_t count) {
    if (keypoints.size() <= count) return keypoints;
    constexpr int columns = 8, rows = 6;
    std::sort(keypoints.begin(), keypoints.end(),
              [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
    const std::size_t share = std::max<std::size_t>(1, count / (2 * columns * rows));
    std::vector<std::size_t> inCell(columns * rows, 0);
    std::vector<cv::KeyPoint> kept, rest;
    kept.reserve(count);
    for (const auto& k : keypoints) {
        const int cx = std::clamp(static_cast<int>(k.pt.x * columns / static_cast<float>(image.width)), 0, columns - 1);
        const int cy = std::clamp(static_cast<int>(k.pt.y * rows / static_cast<float>(image.height)), 0, rows - 1);
        std::size_t& n = inCell[static_cast<std::size_t>(cy * columns + cx)];
        if (n < share) {
            ++n;
            kept.push_back(k);
        } else {
            rest.push_back(k);
        }
    }
    for (std::size_t i = 0; kept.size() < count && i < rest.size(); ++i) kept.push_back(rest[i]);
    return kept;
}

FrameFeatures ExtractFrameFeatures(const cv::Mat& grey, int maxFeatures, const cv::Mat& mask) {
    // Three candidates per kept feature leave the spreading something to choose from.
    constexpr int candidates = 3;
    static thread_local auto orb = cv::ORB::create(maxFeatures, 1.26f, 4, 15, 0, 2, cv::ORB::FAST_SCORE, 15, 15);
    orb->setMaxFeatures(maxFeatures * candidates);
    std::vector<cv::KeyPoint> keypoints;
    orb->detect(grey, keypoints, mask);
    keypoints = SpreadKeypoints(std::move(keypoints), grey.size(), static_cast<std::size_t>(maxFeatures));
    FrameFeatures out;
    orb->compute(grey, keypoints, out.descriptors);
    out.points.reserve(keypoints.size());
    out.angles.reserve(keypoints.size());
    for (const auto& k : keypoints) {
        out.points.push_back(k.pt);
        out.angles.push_back(AngleStep(k.angle));
    }
    return out;
}

}  // namespace kelvo
