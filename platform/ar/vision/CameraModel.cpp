#include "platform/ar/vision/CameraModel.h"

#include <cmath>

#include <opencv2/calib3d.hpp>

namespace kelvo {

CameraIntrinsics CameraIntrinsics::FromVerticalFieldOfView(int width, int height, double degrees) {
    double f = 0.5 * height / std::tan(0.5 * degrees * 3.14159265358979323846 / 180.0);
    return {f, f, 0.5 * width, 0.5 * height};
}

std::array<cv::Point2f, 4> ProjectCorners(const cv::Matx33d& h, int w, int hgt) {
    const cv::Vec3d corners[4] = {{0, 0, 1}, {double(w), 0, 1}, {double(w), double(hgt), 1}, {0, double(hgt), 1}};
    std::array<cv::Point2f, 4> out;
    for (int i = 0; i < 4; ++i) {
        cv::Vec3d p = h * corners[i];
        double z = std::abs(p[2]) < 1e-12 ? 1e-12 : p[2];
        out[static_cast<std::size_t>(i)] = {static_cast<float>(p[0] / z), static_cast<float>(p[1] / z)};
    }
    return out;
}

bool PlausibleView(const std::array<cv::Point2f, 4>& c, cv::Size image) {
    double area = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2f& a = c[i];
        const cv::Point2f& b = c[(i + 1) % 4];
        const cv::Point2f& n = c[(i + 2) % 4];
        double turn = (b.x - a.x) * (n.y - b.y) - (b.y - a.y) * (n.x - b.x);
        if (turn <= 0) return false;  // image y points down: a picture seen from the front turns clockwise
        area += a.x * b.y - b.x * a.y;
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return false;
    }
    double imageArea = double(image.width) * image.height;
    return area * 0.5 > 0.002 * imageArea && area * 0.5 < 16 * imageArea;
}

std::optional<Mat4> PoseFromCorners(const std::array<cv::Point2f, 4>& corners, int w, int h,
                                    const CameraIntrinsics& camera) {
    // The marker is one unit wide, centred, y down like the photograph's rows (OpenCV's frame).
    const double half = 0.5, halfH = 0.5 * h / w;
    std::vector<cv::Point3d> model = {{-half, -halfH, 0}, {half, -halfH, 0}, {half, halfH, 0}, {-half, halfH, 0}};
    std::vector<cv::Point2d> image(corners.begin(), corners.end());
    cv::Vec3d rvec, tvec;
    if (!cv::solvePnP(model, image, camera.Matrix(), cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_SQPNP)) return std::nullopt;
    if (tvec[2] <= 0 || !std::isfinite(tvec[2])) return std::nullopt;
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    // OpenCV's camera looks along +z with y down; the engine's with y up. Flipping y on both
    // sides keeps the rotation proper and turns the marker's rows upward.
    Mat4 pose;
    for (int row = 0; row < 3; ++row) {
        double sr = row == 1 ? -1 : 1;
        for (int col = 0; col < 3; ++col) {
            double sc = col == 1 ? -1 : 1;
            pose.At(row, col) = static_cast<float>(sr * sc * r(row, col));
        }
        pose.At(row, 3) = static_cast<float>(sr * tvec[row]);
    }
    return pose;
}

}  // namespace kelvo
