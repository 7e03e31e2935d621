#pragma once

#include "apps/kelvo-service/Server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::service::test {

inline const std::string bom = "\xEF\xBB\xBF";
inline const std::string jpegBytes = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j');
inline const std::string pngBytes = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'p');
inline const std::string mp4Bytes = std::string("\0\0\0\x18" "ftypisom\0\0\x02\0" "isommp41", 24) + std::string(3000, 'v');

struct Reply {
    int status = 0;
    std::string body;
};

// The fields of one form, in order.
using Fields = std::vector<std::pair<std::string, std::string>>;

// A service on an ephemeral loopback port over a fresh data folder.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts (again) with the current `settings`; SetUp starts once.
    void Restart();

    Reply Post(const Fields& fields);
    // Posts every form at once, each over a connection of its own; the replies in the same order.
    std::vector<Reply> PostAtOnce(const std::vector<Fields>& forms);
    Reply PostMultipart(const httplib::MultipartFormDataItems& items);
    Reply Get(const std::string& path, const httplib::Headers& headers = {});

    // Registers and signs in; returns the account ID.
    std::string NewAccount(const std::string& login, const std::string& password = "secret-7");
    long long Balance(const std::string& id);
    // Tops up through the web page and its demo provider.
    void TopUp(const std::string& id, long long amount, const std::string& uid = "");
    // Saves an unpaid marker; returns its marker ID and target UID.
    std::pair<std::string, std::string> AddMarker(const std::string& id);
    httplib::MultipartFormDataItems MarkerForm(const std::string& api, const std::string& meta,
                                               const std::string& photo = jpegBytes,
                                               const std::string& video = mp4Bytes);
    static std::string Meta(const std::string& id);
    nlohmann::json Markers(const std::string& id);
    nlohmann::json Operations(const std::string& id);
    std::size_t MediaFileCount() const;

    Settings settings;
    std::filesystem::path dataDir;
    std::unique_ptr<Server> server;
    std::unique_ptr<httplib::Client> client;
};

}  // namespace kelvo::service::test
