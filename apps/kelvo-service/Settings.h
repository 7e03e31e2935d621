#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kelvo::service {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    std::filesystem::path dataDir = "kelvo-service-data";
    bool demo = false;
    // An MP4 for every demo marker; without one they get generated clips (landscape, portrait,
    // and one with a 90-degree display matrix).
    std::filesystem::path demoVideo;

    // Public origin of this service ("http://host:port"); empty: the address it listens on.
    std::string baseUrl;
    // Origin that media URLs in the records start with; empty: baseUrl.
    std::string mediaBase;
    // Key the web top-up link must carry: 32 lowercase hex digits and "!!".
    std::string publicKey = "0123456789abcdef0123456789abcdef!!";
    // The answer of "enable": "1" hides the store controls in the client.
    std::string enableSwitch = "0";

    std::int64_t markerPrice = 149;
    std::int64_t storeCreditAmount = 149;  // what "userSetBalans" credits for "money_149"
    bool storeCredit = false;              // on: "userSetBalans" credits; off: it refuses
    std::int64_t referralPercent = 10;     // share of a referred account's top-ups paid to its referrer
    std::int64_t markerTermDays = 365;     // how long a paid marker stays active
    std::int64_t maxTopUp = 1000000;       // roubles per web payment

    std::size_t maxFormBytes = 64 * 1024;           // url-encoded bodies and each text field
    std::size_t maxUploadBytes = 100 * 1024 * 1024;  // a whole multipart request
    int passwordIterations = 600000;                 // PBKDF2-HMAC-SHA256 rounds for new hashes
    int threads = 8;                                 // HTTP worker threads and database connections
    // How long an idle keep-alive connection is held open; stopping the service waits for it.
    int keepAliveSeconds = 5;
};

// Fails with std::invalid_argument naming the bad setting.
void CheckSettings(const Settings& settings);

}  // namespace kelvo::service
