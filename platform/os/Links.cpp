/*
 * Lets through links whose scheme is on a fixed list, records them in order and, when the system
 * opener is on, starts the desktop's opener as a child process. The record and the switch share
 * one mutex-guarded static state. A refused link is logged but neither recorded nor handed on.
 */
#include "platform/os/Links.h"

#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/core/Log.h"

extern char** environ;

namespace kelvo {
namespace {

struct LinkState {
    std::mutex mutex;
    std::vector<std::string> opened;
    bool systemOpener = false;
};

LinkState& State() {
    static LinkState s;
    return s;
}

bool AllowedScheme(const std::string& url) {
    for (const char* scheme : {"http://", "https://", "tel:", "mailto:"})
        if (url.rfind(scheme, 0) == 0) return true;
    return false;
}

void HandToDesktop(const std::string& url) {
    // The link goes to the opener as one argument, never through a shell.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        Log::Warning("No system opener for " + url);
        return;
    }
    // Reap the opener off the frame thread.
    std::thread([pid] {
        // Without this wait a finished opener would stay behind as a zombie process.
        int status;
        waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

void Links::Open(const std::string& url) {
    if (!AllowedScheme(url)) {
        Log::Warning("Refused to open \"" + url + "\": not a web, tel or mailto link");
        return;
    }
    // The switch is copied out so that the opener is started after the lock is released.
    bool system;
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        s.opened.push_back(url);
        system = s.systemOpener;
    }
    if (system) HandToDesktop(url);
}

const std::vector<std::string>& Links::Opened() { return State().opened; }

void Links::ClearOpened() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.opened.clear();
}

void Links::SetUseSystemOpener(bool on) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.systemOpener = on;
}

}  // namespace kelvo
