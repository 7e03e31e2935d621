#pragma once
// What stands in for the camera in the end-to-end tests and the viewing benchmark: views of a
// demo marker's photograph, as the reference service serves it, in perspective over a
// background, moving a little from frame to frame.
#include <httplib.h>

#include <string>

#include "account/Answers.h"
#include "platform/ar/CameraFrame.h"
#include "platform/ar/vision/Features.h"
#include "platform/ar/vision/ViewMaker.h"
#include "tests/ar/Photographs.h"

namespace kelvo::test {

class MovingCamera {
public:
    MovingCamera(cv::Mat photograph, int width = 640, int height = 480)
        : photo(std::move(photograph)), size(width, height),
          intrinsics(CameraIntrinsics::FromVerticalFieldOfView(width, height, 60)) {}

    CameraFrame Next() {
        ++frame;
        grey = MakeView(photo, background, size, intrinsics,
                        {.tiltX = 15.0 + frame % 10, .width = size.width / 2.0, .offsetX = 4.0 * (frame % 9) - 16})
                   .grey;
        return CameraFrame::FromGrey({grey.data, grey.total()}, size.width, size.height, frame / 30.0,
                                     static_cast<std::uint64_t>(frame));
    }

private:
    cv::Mat photo, background = photographs::Grey("fruits.jpg");
    cv::Size size;
    CameraIntrinsics intrinsics;
    int frame = 0;
    cv::Mat grey;
};

// The photograph of the first paid marker of a demo account, fetched from the service as a
// client would (signed in); empty when there is none.
inline cv::Mat PaidDemoMarkerPhoto(const std::string& serviceUrl, const std::string& login, const std::string& password) {
    httplib::Client http(serviceUrl);
    const auto signIn = http.Post("/api/api.php", httplib::Params{{"login", login}, {"password", password}, {"api", "userLogin"}});
    if (!signIn || signIn->status != 200) return {};
    const auto account = account::ReadAccount(signIn->body);
    if (!account) return {};
    const std::string cookie = signIn->get_header_value("Set-Cookie");
    const httplib::Headers headers{{"Cookie", cookie.substr(0, cookie.find(';'))}};
    const auto list = http.Post("/api/api.php", headers, httplib::Params{{"api", "getReal"}, {"user_id", account->ID}});
    if (!list) return {};
    const auto markers = account::ReadMarkerList(std::span(reinterpret_cast<const std::uint8_t*>(list->body.data()), list->body.size()));
    if (!markers) return {};
    for (const auto& marker : markers->arres) {
        // The photograph's address may name another media origin: the service has the file.
        const auto media = marker.foto_prev.find("/media/");
        if (marker.target_term == "1" || media == std::string::npos) continue;
        const auto photo = http.Get(marker.foto_prev.substr(media));
        if (!photo || photo->status != 200) return {};
        const auto picture = DecodeKitImage(std::span(reinterpret_cast<const std::uint8_t*>(photo->body.data()), photo->body.size()));
        return picture ? GreyOf(*picture) : cv::Mat();
    }
    return {};
}

}  // namespace kelvo::test
