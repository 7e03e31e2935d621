// The gallery picker's desktop chooser on zenity: run without a shell (the title and filter are
// arguments, never command text), its standard output read through a pipe.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/ChooserFilter.h"
#include "platform/os/GalleryPicker.h"

// Handed to posix_spawn so that zenity inherits this process's environment.
extern char** environ;

namespace kelvo {
namespace {

// Walks PATH from left to right and returns the first executable match. With
// "/usr/local/bin:/usr/bin", the second folder is tried only when the first has no such program.
std::optional<std::string> FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // By PATH convention an empty entry means the current directory; it is skipped, so zenity
        // is never picked up from there.
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// zenity's --file-filter for a request: "Name | *.a *.b".
std::string Filter(const GalleryRequest& request) {
    const ChooserFilter filter = FilterFor(request);
    std::string text = filter.name + " |";
    for (const auto& pattern : filter.patterns) text += " " + pattern;
    return text;
}

// Blocks until the dialog closes. A cancel, a failed start and empty output all come back as
// nullopt.
std::optional<std::string> Run(const std::string& zenity, const GalleryRequest& request) {
    std::vector<std::string> args = {zenity, "--file-selection", "--title=" + request.title,
                                     "--file-filter=" + Filter(request)};
    std::vector<char*> argv;
    // argv only points into the strings of args, so args must not change or go away before the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, zenity.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string chosen;
    char buffer[4096];
    // read reports the end only once every write end is closed, which is why the parent has just
    // closed its own. Draining the pipe before waitpid also keeps the child from blocking on a
    // full pipe.
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) chosen.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit status 0: a file was chosen; anything else is a cancel.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (chosen.empty()) return std::nullopt;
    return chosen;
}

}  // namespace

// The search runs once, here; the returned chooser keeps its own copy of the path. Null means that
// zenity was not found.
GalleryPicker::BlockingChooser GalleryPicker::ZenityChooser() {
    const auto zenity = FindOnPath("zenity");
    if (!zenity) return nullptr;
    return [zenity = *zenity](const GalleryRequest& request) { return Run(zenity, request); };
}

}  // namespace kelvo
