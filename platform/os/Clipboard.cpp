#include "platform/os/Clipboard.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Log.h"

extern char** environ;

namespace kelvo {
namespace {

struct ClipboardState {
    std::mutex mutex;
    std::string text;
};

ClipboardState& State() {
    static ClipboardState s;
    return s;
}

bool HasEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Runs the desktop's clipboard tool with the text on its standard input; no shell is involved.
void HandToDesktop(std::string text) {
    std::vector<std::string> args;
    if (HasEnv("WAYLAND_DISPLAY"))
        args = {"wl-copy", "--type", "text/plain"};
    else if (HasEnv("DISPLAY"))
        args = {"xclip", "-selection", "clipboard", "-in"};
    else
        return;

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    if (rc != 0) {
        close(pipeFds[1]);
        Log::Warning("No desktop clipboard tool (" + args[0] + ")");
        return;
    }
    // Writing and reaping happen off the frame thread: the tool may hold the pipe open a while.
    std::thread([pid, fd = pipeFds[1], text = std::move(text)] {
        // A tool that exits early must give EPIPE here, not a SIGPIPE that ends the process.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        std::size_t sent = 0;
        while (sent < text.size()) {
            ssize_t n = write(fd, text.data() + sent, text.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        close(fd);
        int status;
        waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

void Clipboard::SetText(std::string_view text) {
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        s.text = std::string(text);
    }
    HandToDesktop(std::string(text));
}

std::string Clipboard::Text() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.text;
}

void Clipboard::Clear() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.text.clear();
}

}  // namespace kelvo
