#pragma once
// Where the user's session bus is, without GLib's fallback of launching one.
#include <string>

namespace kelvo {

// The environment's DBUS_SESSION_BUS_ADDRESS, else the per-user socket in XDG_RUNTIME_DIR when
// it exists; empty when there is no session bus.
std::string SessionBusAddress();

}  // namespace kelvo
