#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

// The real program: started with an ephemeral port, its address read from its first line.
TEST(ServiceBinaryTest, PrintsItsAddressAndAnswers) {
    std::random_device seed;
    const auto dataDir = std::filesystem::temp_directory_path() / ("kelvo-service-bin-" + std::to_string(seed()));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(KELVO_SERVICE_BINARY, KELVO_SERVICE_BINARY, "--listen", "127.0.0.1:0", "--data", dataDir.c_str(),
              "--demo", "--pbkdf2-iterations", "1000", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[256] = {};
    const bool gotLine = fgets(line, sizeof line, lines) != nullptr;
    const std::string text = line;
    const std::string prefix = "kelvo-service: listening on http://127.0.0.1:";
    int port = 0;
    if (gotLine && text.rfind(prefix, 0) == 0) port = std::stoi(text.substr(prefix.size()));

    std::string answer;
    if (port > 0) {
        httplib::Client client("127.0.0.1", port);
        auto reply = client.Post("/api/api.php", httplib::Params{{"login", "demo@kelvo.test"},
                                                                  {"password", "kelvo-demo"}, {"api", "userLogin"}});
        if (reply) answer = reply->body;
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    fclose(lines);
    std::filesystem::remove_all(dataDir);

    ASSERT_GT(port, 0) << text;
    EXPECT_NE(answer.find("\"LOGIN\":\"demo@kelvo.test\""), std::string::npos) << answer;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
