/*
 * Renders a photograph into a camera frame at a known pose, then measures how far an estimated
 * pose lies from it. MakeView keeps the rotation and translation it drew with in the View, and
 * PoseError and ImageError take them as the truth, each returning the worst of the marker's four
 * corners.
 */
#include "platform/ar/vision/ViewMaker.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace kelvo {
namespace {

// The y tilt acts first, then x, then z, so the roll turns the already tilted marker about the
// viewing axis.
cv::Matx33d Rotation(double xDeg, double yDeg, double zDeg) {
    const double k = 3.14159265358979323846 / 180;
    double x = xDeg * k, y = yDeg * k, z = zDeg * k;
    cv::Matx33d rx(1, 0, 0, 0, std::cos(x), -std::sin(x), 0, std::sin(x), std::cos(x));
    cv::Matx33d ry(std::cos(y), 0, std::sin(y), 0, 1, 0, -std::sin(y), 0, std::cos(y));
    cv::Matx33d rz(std::cos(z), -std::sin(z), 0, std::sin(z), std::cos(z), 0, 0, 0, 1);
    return rz * rx * ry;
}

}  // namespace

View MakeView(const cv::Mat& photograph, const cv::Mat& background, cv::Size size, const CameraIntrinsics& camera,
              const ViewSpec& spec, unsigned seed) {
    View view;
    // A one-unit marker facing the camera then spans spec.width pixels: fx 800 and width 200 give
    // depth 4, and an offsetX of 50 becomes 0.25, which projects 50 pixels from cx.
    const double depth = camera.fx / spec.width;
    view.translation = {spec.offsetX * depth / camera.fx, spec.offsetY * depth / camera.fy, depth};
    view.rotation = Rotation(spec.tiltX, spec.tiltY, spec.roll);
    const double w = photograph.cols, h = photograph.rows;
    // Photograph pixels to the marker's plane: one unit wide, centred, y down.
    cv::Matx33d toPlane(1 / w, 0, -0.5, 0, 1 / w, -0.5 * h / w, 0, 0, 1);
    const cv::Matx33d& r = view.rotation;
    // Marker points have z = 0, so the rotation's third column drops out and the translation takes
    // its place.
    cv::Matx33d rt(r(0, 0), r(0, 1), view.translation[0], r(1, 0), r(1, 1), view.translation[1], r(2, 0), r(2, 1),
                   view.translation[2]);
    view.homography = camera.Matrix() * rt * toPlane;

    // The background goes in first because the transparent border leaves pixels outside the
    // photograph as they are. Both images need the same type, or the warp would reallocate the
    // frame and lose the background.
    cv::resize(background, view.grey, size, 0, 0, cv::INTER_AREA);
    cv::warpPerspective(photograph, view.grey, cv::Mat(view.homography), size, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    if (spec.blur > 0) cv::GaussianBlur(view.grey, view.grey, {0, 0}, spec.blur);
    if (spec.gain != 1 || spec.bias != 0 || spec.noise > 0) {
        cv::Mat f;
        // Gain, bias and noise add up in floating point, so clipping to 0..255 happens once, at
        // the end.
        view.grey.convertTo(f, CV_32F, spec.gain, spec.bias);
        if (spec.noise > 0) {
            cv::Mat n(size, CV_32F);
            cv::RNG rng(seed);
            rng.fill(n, cv::RNG::NORMAL, 0, spec.noise);
            f += n;
        }
        f.convertTo(view.grey, CV_8U);
    }
    return view;
}

// The error is a distance in marker widths; aspect is height over width.
double PoseError(const Mat4& pose, const View& view, double aspect) {
    double worst = 0;
    const double hx = 0.5, hy = 0.5 * aspect;
    const double corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    for (const auto& c : corners) {
        // The engine's marker and camera have y up where OpenCV's have it down.
        Vec3 p = pose.MultiplyPoint({static_cast<float>(c[0]), static_cast<float>(-c[1]), 0});
        cv::Vec3d seen(p.x, -p.y, p.z);
        cv::Vec3d truth = view.rotation * cv::Vec3d(c[0], c[1], 0) + view.translation;
        worst = std::max(worst, cv::norm(seen - truth));
    }
    return worst;
}

// Like PoseError but in pixels, so a corner displaced along its own line of sight adds nothing
// here.
double ImageError(const Mat4& pose, const View& view, double aspect, const CameraIntrinsics& camera) {
    const double hx = 0.5, hy = 0.5 * aspect;
    const double corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    double worst = 0;
    for (const auto& c : corners) {
        Vec3 p = pose.MultiplyPoint({static_cast<float>(c[0]), static_cast<float>(-c[1]), 0});
        const cv::Point2d seen(camera.fx * p.x / p.z + camera.cx, camera.fy * -p.y / p.z + camera.cy);
        cv::Vec3d truth = view.rotation * cv::Vec3d(c[0], c[1], 0) + view.translation;
        const cv::Point2d shown(camera.fx * truth[0] / truth[2] + camera.cx, camera.fy * truth[1] / truth[2] + camera.cy);
        worst = std::max(worst, cv::norm(seen - shown));
    }
    return worst;
}

}  // namespace kelvo
