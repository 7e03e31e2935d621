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
    std::string setCookie = {};  // the Set-Cookie header, when there was one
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

    // Posts a form. A form that names an account ("user_id", or the owner in "meta") carries
    // the session cookie of that account's last sign-in through NewAccount or SignIn.
    Reply Post(const Fields& fields);
    // Posts every form at once, each over a connection of its own; the replies in the same order.
    std::vector<Reply> PostAtOnce(const std::vector<Fields>& forms);
    Reply PostMultipart(const httplib::MultipartFormDataItems& items);
    Reply Get(const std::string& path, const httplib::Headers& headers = {});

    // Registers and signs in; returns the account ID.
    std::string NewAccount(const std::string& login, const std::string& password = "secret-7");
    // Signs in (keeping the session for later requests naming the account); the answer.
    Reply SignIn(const std::string& login, const std::string& password);
    // "name=value" of the session cookie kept for an account; empty when there is none.
    std::string& SessionOf(const std::string& id) { return sessions[id]; }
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

private:
    // The Cookie header for a form: the session of the account it names, if any.
    httplib::Headers CookieFor(const Fields& fields) const;
    httplib::Headers CookieFor(const httplib::MultipartFormDataItems& items) const;

    std::map<std::string, std::string> sessions;  // account ID to "name=value"
};

}  // namespace kelvo::service::test
