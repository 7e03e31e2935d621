// Throughput and latency of the reference service under concurrent loopback
// load: a mix of the cabinet's reads, payments and media range reads.
//   service_load [seconds=3] [clients=16]
#include "apps/kelvo-service/Server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace kelvo::service;
using Clock = std::chrono::steady_clock;

namespace {
const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(50000, 'j');
// The explicit length 24 is needed because the text starts with a zero byte, where a plain C
// string would end. The literal is split after \x18 since the f of ftyp is a hex digit and would
// join the escape.
const std::string mp4 = std::string("\0\0\0\x18" "ftypisom\0\0\x02\0" "isommp41", 24) + std::string(2000000, 'v');

// Filled during setup and only read afterwards, so the client threads share the accounts without a
// lock.
struct LoadAccount {
    std::string id, mediaPath;
    httplib::Headers session;  // the Cookie header of its sign-in
    std::vector<std::string> uids;
};

// Sets up one account through the public API: register, sign in, upload three markers, then list
// them to learn their uids and a media path. The steps build on each other, as the later requests
// carry the session and id from the sign-in.
LoadAccount Prepare(httplib::Client& client, int index, const std::string& origin) {
    const auto login = "load" + std::to_string(index) + "@example.com";
    client.Post("/api/api.php", httplib::Params{{"name", "L"}, {"lastName", "L"}, {"login", login}, {"mail", login},
                                                {"password", "load-password"}, {"api", "userRegistration"}});
    auto signedIn = client.Post("/api/api.php", httplib::Params{{"login", login}, {"password", "load-password"},
                                                                {"api", "userLogin"}});
    LoadAccount account;
    account.id = nlohmann::json::parse(signedIn->body)["ID"];
    const auto cookie = signedIn->get_header_value("Set-Cookie");
    // Keeps just the name=value pair; the attributes after the first semicolon belong to
    // Set-Cookie and are not sent back.
    account.session = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
    const auto meta = R"({"name":"","user_id":")" + account.id +
                      R"(","scaleX":1,"scaleY":0.5625,"positionX":0,"positionY":0,"target_term":"1"})";
    for (int i = 0; i < 3; ++i) {
        client.Post("/api/api.php", account.session, httplib::MultipartFormDataItems{{"meta", meta, "", ""},
                                                                    {"api", "addTarget", "", ""},
                                                                    {"file2", jpeg, "img.jpg", "image/jpg"},
                                                                    {"file1", mp4, "vid.mp4", "video/mp4"}});
    }
    auto list = client.Post("/api/api.php", account.session, httplib::Params{{"user_id", account.id}, {"api", "getReal"}});
    // The first three bytes of this reply are skipped before the JSON is parsed.
    for (const auto& marker : nlohmann::json::parse(list->body.substr(3))) {
        auto uid = client.Post("/api/api.php", account.session,
                               httplib::Params{{"user_id", account.id}, {"tid", marker["id"]}, {"api", "GetUID"}});
        account.uids.push_back(uid->body);
        // The links are absolute, while the client wants a path, so the origin's length is cut off
        // the front; the last marker's path is the one kept.
        account.mediaPath = marker["video_prev"].get<std::string>().substr(origin.size());
    }
    return account;
}
}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::stod(argv[1]) : 3.0;
    const int clients = argc > 2 ? std::stoi(argv[2]) : 16;
    // The process id keeps the data of simultaneous runs apart.
    const auto dataDir = std::filesystem::temp_directory_path() / ("kelvo-service-load-" + std::to_string(getpid()));

    Settings settings;
    // Port 0 lets the system pick a free one, and Start() returns the port the clients connect to.
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.passwordIterations = 1000;  // sign-in is not in the mix; its cost is the KDF's by design
    settings.threads = 16;
    Server server(settings);
    const int port = server.Start();

    std::vector<LoadAccount> accounts;
    {
        httplib::Client setup("127.0.0.1", port);
        for (int i = 0; i < 8; ++i) accounts.push_back(Prepare(setup, i, server.ListenUrl()));
    }

    std::atomic<bool> stop{false};
    // One list per client, all created before the threads start, so each thread appends to its own
    // without a lock and its reference stays valid.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::atomic<long> failures{0};
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c) {
        // c is copied because the loop goes on changing it while the threads run.
        workers.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            // Seeding with the client number gives each client the same sequence of choices in
            // every run.
            std::mt19937 random(static_cast<unsigned>(c));
            auto& mine = latencies[static_cast<std::size_t>(c)];
            // The flag is read between requests, so a request under way when time runs out is
            // finished and counted.
            while (!stop) {
                const auto& account = accounts[random() % accounts.size()];
                // The thresholds below are cumulative: 35% userBalans, 20% getReal, 15%
                // listOperation, 10% getUser, 8% PayTargets, 4% enable and 8% media reads. A pick
                // of 83, for example, becomes a payment.
                const int pick = static_cast<int>(random() % 100);
                const auto began = Clock::now();
                httplib::Result reply{nullptr, httplib::Error::Unknown};
                auto post = [&](const char* api, httplib::Params extra = {}) {
                    extra.emplace("user_id", account.id);
                    extra.emplace("api", api);
                    return client.Post("/api/api.php", account.session, extra);
                };
                if (pick < 35) reply = post("userBalans");
                else if (pick < 55) reply = post("getReal");
                else if (pick < 70) reply = post("listOperation");
                else if (pick < 80) reply = post("getUser");
                else if (pick < 88)
                    reply = post("PayTargets", httplib::Params{{"tid", account.uids[random() % account.uids.size()]}});
                else if (pick < 92) reply = post("enable");
                else reply = client.Get(account.mediaPath.c_str(), {{"Range", "bytes=0-65535"}});
                // An empty reply means no response arrived, and testing it first protects the
                // status access. Failed requests still add a latency below.
                if (!reply || reply->status >= 400) ++failures;
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& worker : workers) worker.join();
    // Taken after the joins, so the time covers the requests that outlasted the sleep and
    // throughput is not overstated.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    server.Stop();
    // Removed only once the server has stopped using the folder.
    std::filesystem::remove_all(dataDir);

    std::vector<double> all;
    for (const auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    // Takes the sample at the rounded-down rank: with 1000 samples, p99 reads index 989 (0.99 x
    // 999 = 989.01). The empty check also keeps size() - 1 from wrapping round.
    auto percentile = [&](double p) { return all.empty() ? 0.0 : all[static_cast<std::size_t>(p * (all.size() - 1))]; };
    std::printf("kelvo-service load: %d clients, %.1f s, %zu requests, %ld failed\n", clients, elapsed, all.size(),
                failures.load());
    std::printf("throughput %.0f requests/s; latency p50 %.0f us, p99 %.0f us, max %.0f us\n",
                static_cast<double>(all.size()) / elapsed, percentile(0.5), percentile(0.99),
                all.empty() ? 0.0 : all.back());
    // A single failed request makes the exit status 1, so scripts can detect it.
    return failures == 0 ? 0 : 1;
}
