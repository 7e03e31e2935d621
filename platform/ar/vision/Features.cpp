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
// view tilted by 60 degrees about either axis shows it.
struct LevelShape {
    float x, y;
};
constexpr LevelShape levelShapes[] = {{1, 1}, {0.5f, 0.5f}, {0.25f, 0.25f}, {1, 0.5f}, {0.5f, 1}};

}  // namespace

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
        cv::Mat level;
        if (sx < 1 || sy < 1) cv::resize(grey, level, {}, sx, sy, cv::INTER_AREA);
        else level = grey;
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        orb->detectAndCompute(level, cv::noArray(), keypoints, descriptors);
        FeatureLevel out;
        out.scaleX = sx;
        out.scaleY = sy;
        out.xy.reserve(keypoints.size() * 2);
        // Pixel centres: a level pixel x covers photograph pixels from x / s to (x + 1) / s.
        for (const auto& k : keypoints) {
            out.xy.push_back(std::clamp((k.pt.x + 0.5f) / sx - 0.5f, 0.0f, static_cast<float>(grey.cols)));
            out.xy.push_back(std::clamp((k.pt.y + 0.5f) / sy - 0.5f, 0.0f, static_cast<float>(grey.rows)));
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

FrameFeatures ExtractFrameFeatures(const cv::Mat& grey, int maxFeatures) {
    static thread_local auto orb = cv::ORB::create(maxFeatures, 1.26f, 4, 15, 0, 2, cv::ORB::FAST_SCORE, 15, 15);
    orb->setMaxFeatures(maxFeatures);
    std::vector<cv::KeyPoint> keypoints;
    FrameFeatures out;
    orb->detectAndCompute(grey, cv::noArray(), keypoints, out.descriptors);
    out.points.reserve(keypoints.size());
    for (const auto& k : keypoints) out.points.push_back(k.pt);
    return out;
}

}  // namespace kelvo
