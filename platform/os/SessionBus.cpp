/*
 * Finds the session bus from the environment alone, without connecting to it or starting one.
 */
#include "platform/os/SessionBus.h"

#include <cstdlib>
#include <filesystem>

namespace kelvo {

std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
        // With an error code, a missing or unreadable path yields false instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_socket(socket, ec)) return "unix:path=" + socket.string();
    }
    return {};
}

}  // namespace kelvo
