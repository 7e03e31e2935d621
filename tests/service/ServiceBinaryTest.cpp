#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/service/RawSocket.h"

namespace {

using kelvo::service::test::RawSocket;

// The real program: started with an ephemeral port and the demo data, its address read from its
// first line.
class ServiceProcess {
public:
    ServiceProcess() {
        std::random_device seed;
        dataDir = std::filesystem::temp_directory_path() / ("kelvo-service-bin-" + std::to_string(seed()));
        int out[2];
        if (pipe(out) != 0) return;
        child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(KELVO_SERVICE_BINARY, KELVO_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--data", dataDir.c_str(),
                  "--demo", "--pbkdf2-iterations", "1000", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        lines = fdopen(out[0], "r");
        char line[256] = {};
        if (child > 0 && fgets(line, sizeof line, lines)) firstLine = line;
        const std::string prefix = "kelvo-service: listening on http://127.0.0.1:";
        if (firstLine.rfind(prefix, 0) == 0) port = std::stoi(firstLine.substr(prefix.size()));
    }
    ~ServiceProcess() {
        if (child > 0 && !exited) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (lines) fclose(lines);
        std::filesystem::remove_all(dataDir);
    }

    // Sends SIGTERM and waits for the exit, at most `limit`; the exit status, or -1 when it
    // did not end in time.
    int Terminate(std::chrono::milliseconds limit) {
        kill(child, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(child, &status, WNOHANG) == child) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    std::string firstLine;
    int port = 0;

private:
    std::filesystem::path dataDir;
    pid_t child = -1;
    FILE* lines = nullptr;
    bool exited = false;
};

TEST(ServiceBinaryTest, PrintsItsAddressAndAnswers) {
    ServiceProcess service;
    ASSERT_GT(service.port, 0) << service.firstLine;
    httplib::Client client("127.0.0.1", service.port);
    auto reply = client.Post("/api/api.php", httplib::Params{{"login", "demo@kelvo.test"}, {"password", "kelvo-demo"},
                                                              {"api", "userLogin"}});
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->body.find("\"LOGIN\":\"demo@kelvo.test\""), std::string::npos) << reply->body;
    EXPECT_EQ(service.Terminate(std::chrono::seconds(10)), 0);
}

// Idle connections, headers sent a byte at a time and a body that stops half-way keep nothing
// running: the program ends within two seconds of SIGTERM.
TEST(ServiceBinaryTest, SigtermEndsItWhateverClientsAreConnected) {
    ServiceProcess service;
    ASSERT_GT(service.port, 0) << service.firstLine;
    std::vector<RawSocket> clients;
    for (int i = 0; i < 50; ++i) clients.emplace_back(service.port);
    for (int i = 0; i < 50; ++i) {
        clients.emplace_back(service.port);
        clients.back().Send("POST /api/api.php HTTP/1.1\r\nHo");
    }
    clients.emplace_back(service.port);
    clients.back().Send("POST /api/api.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: 1000\r\n\r\napi=enable&");
    // The program is serving all of them.
    httplib::Client client("127.0.0.1", service.port);
    auto reply = client.Post("/api/api.php", httplib::Params{{"api", "enable"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(service.Terminate(std::chrono::seconds(2)), 0);
}

}  // namespace
