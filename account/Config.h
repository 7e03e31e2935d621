#pragma once
// The client's configuration file (kelvo.json): a JSON object, every key optional, unknown keys
// refused. A bad value stops start-up with a message that names the key.
//
//   {
//     "serviceBase":  "https://kelvo.example",   origin of the service (http only on loopback)
//     "publicKey":    "<32 lowercase hex digits>!!",  public key of the web payment page
//     "supportEmail": "support@kelvo.example",
//     "mediaBase":    "https://media.kelvo.example",  base address of the model files, no trailing "/"
//     "cloudServer":  "...", "cloudKey": "...", "cloudSecret": "..."  cloud recognition
//     "camera":       "/dev/video0"   a V4L2 device, or a video file that stands in for the camera
//     "maxAnswerMiB": 4    the largest answer of one action taken from the service, in MiB
//   }
//
// "cloudServer" is an origin like "serviceBase" (https, plain http only on loopback, no path): the
// client sends signed pictures of its camera there. It defaults to the service's own origin,
// which serves the recognition API, and a key and secret left out both default to the public demo
// pair that a service started with --demo accepts.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "account/Json.h"
#include "account/Parsed.h"

namespace kelvo::account {

struct KelvoConfig {
    // The defaults point at the reference service on this machine.
    std::string serviceBase = "http://127.0.0.1:8080";
    std::string publicKey = "0123456789abcdef0123456789abcdef!!";
    std::string supportEmail = "support@kelvo.local";
    std::string mediaBase = "http://127.0.0.1:8080";
    std::string cloudServer;
    std::string cloudKey;
    std::string cloudSecret;
    std::string camera;  // empty: the default device
    // An answer beyond this ends its action as a failed transfer, before it reaches any page or file.
    double maxAnswerMiB = 4;
};

template <>
struct RecordTable<KelvoConfig> {
    using R = KelvoConfig;
    static constexpr std::tuple fields{
        Field{"serviceBase", &R::serviceBase}, Field{"publicKey", &R::publicKey},
        Field{"supportEmail", &R::supportEmail}, Field{"mediaBase", &R::mediaBase},
        Field{"cloudServer", &R::cloudServer}, Field{"cloudKey", &R::cloudKey},
        Field{"cloudSecret", &R::cloudSecret}, Field{"camera", &R::camera}, Field{"maxAnswerMiB", &R::maxAnswerMiB},
    };
};

// maxAnswerMiB in bytes.
std::size_t MaxAnswerBytes(const KelvoConfig& config);

// Empty when every value is well-formed; otherwise the first problem, naming its key.
std::string CheckConfig(const KelvoConfig& config);
// The configuration text over the defaults, checked.
Parsed<KelvoConfig> ParseConfig(std::string_view text);
// The file read and parsed; an error (naming the file) when it cannot be read.
Parsed<KelvoConfig> LoadConfig(const std::filesystem::path& file);

// "https://host[:port]", or "http://" for a loopback host (127.0.0.0/8, localhost, [::1]).
bool IsServiceOrigin(std::string_view url);
// 32 lowercase hexadecimal digits followed by "!!".
bool IsPaymentPublicKey(std::string_view key);

}  // namespace kelvo::account
