/*
 * Checks the settings before the service uses them and throws at the first rule broken, so later
 * rules may rely on earlier ones and only one problem is reported at a time. Empty addresses pass,
 * because Server::Start fills them in once the port is known.
 */
#include "apps/kelvo-service/Settings.h"

#include "platform/ar/CloudDefaults.h"

#include <algorithm>
#include <stdexcept>

namespace kelvo::service {

namespace {
bool IsPublicKeyForm(const std::string& key) {
    // The length test comes first, since substr would throw on a key shorter than 32 characters.
    if (key.size() != 34 || key.substr(32) != "!!") return false;
    return std::all_of(key.begin(), key.begin() + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsOrigin(const std::string& url) {
    if (url.empty()) return true;
    const auto scheme = url.find("://");
    if (scheme == std::string::npos || url.back() == '/') return false;
    const auto prefix = url.substr(0, scheme);
    // With "http" the separator is at index 4, so the search for a path starts at 7, the first
    // character of the host. The scheme must be lowercase.
    return (prefix == "http" || prefix == "https") && url.find('/', scheme + 3) == std::string::npos;
}
}  // namespace

void CheckSettings(const Settings& settings) {
    if (!IsPublicKeyForm(settings.publicKey))
        throw std::invalid_argument("public key must be 32 lowercase hex digits followed by \"!!\"");
    if (!IsOrigin(settings.baseUrl)) throw std::invalid_argument("base URL must be an origin (scheme://host[:port])");
    if (!settings.mediaBase.empty() && (!IsOrigin(settings.mediaBase.substr(0, settings.mediaBase.find('/', 8))) ||
                                        settings.mediaBase.back() == '/'))
        throw std::invalid_argument("media base must be scheme://host[:port][/path] without a trailing slash");
    // Matching either one is enough to be refused outside demo mode.
    if (!settings.demo && (settings.cloudKey == demoCloudKey || settings.cloudSecret == demoCloudSecret))
        throw std::invalid_argument("the demo cloud key and secret are public: only --demo accepts them");
    // True when exactly one of the two is empty; both empty is allowed.
    if (settings.cloudKey.empty() != settings.cloudSecret.empty())
        throw std::invalid_argument("cloud key and cloud secret go together");
    // Port 0 is allowed and means any free port.
    if (settings.port < 0 || settings.port > 65535) throw std::invalid_argument("port out of range");
    if (settings.markerPrice <= 0 || settings.storeCreditAmount <= 0)
        throw std::invalid_argument("prices must be positive");
    if (settings.referralPercent < 0 || settings.referralPercent > 100)
        throw std::invalid_argument("referral percent must be 0..100");
    if (settings.markerTermDays <= 0 || settings.maxTopUp <= 0) throw std::invalid_argument("limits must be positive");
    // Text fields in a multipart request are held to the form limit, so the limit of the whole
    // request must not be smaller.
    if (settings.maxFormBytes == 0 || settings.maxUploadBytes < settings.maxFormBytes)
        throw std::invalid_argument("upload limit must be at least the form limit");
    if (settings.passwordIterations < 1000) throw std::invalid_argument("password iterations must be at least 1000");
    if (settings.threads < 1 || settings.threads > 256) throw std::invalid_argument("threads must be 1..256");
    if (settings.headerSeconds < 1 || settings.keepAliveSeconds < 1)
        throw std::invalid_argument("header and keep-alive timeouts must be at least 1 second");
    if (settings.keepAliveSeconds < 1 || settings.keepAliveSeconds > 3600)
        throw std::invalid_argument("keep-alive must be 1..3600 seconds");
}

}  // namespace kelvo::service
