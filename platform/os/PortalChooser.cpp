// The gallery picker's desktop chooser through the XDG desktop portal (GDBus): FileChooser's
// OpenFile with the title and a filter, then the Response signal of the request it opened,
// waited for on a main context of the picking thread's own. The portal leaving the bus while
// it asks ends the request as a cancel, so nothing waits for an answer that cannot come.
#include "platform/os/GalleryPicker.h"

#ifdef KELVO_HAVE_GIO
#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/os/ChooserFilter.h"
#include "platform/os/SessionBus.h"
#endif

namespace kelvo {

#ifdef KELVO_HAVE_GIO
namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* chooserInterface = "org.freedesktop.portal.FileChooser";
// Finding the portal (it may be started for the call) and opening its dialog; the user's
// choice itself takes as long as it takes.
constexpr int callTimeoutMs = 5000;

struct BusDeleter {
    void operator()(GDBusConnection* bus) const {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
};
using Bus = std::shared_ptr<GDBusConnection>;

Bus OpenBus() {
    const std::string address = SessionBusAddress();
    if (address.empty()) return nullptr;
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
    g_clear_error(&error);
    return bus ? Bus(bus, BusDeleter{}) : nullptr;
}

// The portal answers for its file chooser (starting it when the bus can).
bool HasFileChooser(GDBusConnection* bus) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, portalName, portalPath, "org.freedesktop.DBus.Properties", "Get",
                                                  g_variant_new("(ss)", chooserInterface, "version"), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

// The object path the portal gives the request: its documented form, known before the call so
// that the answer cannot come before the subscription to it.
std::string RequestPath(GDBusConnection* bus, const std::string& token) {
    std::string sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(portalPath) + "/request/" + sender + "/" + token;
}

struct Wait {
    bool done = false;
    std::optional<std::string> path;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer data) {
    auto& wait = *static_cast<Wait*>(data);
    wait.done = true;
    if (!g_variant_check_format_string(parameters, "(u@a{sv})", FALSE)) return;
    guint32 response = 2;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    const gchar** uris = nullptr;
    // 0: chosen; 1: cancelled by the user; 2: ended otherwise.
    if (response == 0 && g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0]) {
        GError* error = nullptr;
        if (gchar* file = g_filename_from_uri(uris[0], nullptr, &error)) {
            wait.path = file;
            g_free(file);
        } else {
            Log::Error("Gallery: the desktop chooser answered with " + ToValidUtf8(uris[0]) + ", not a file");
        }
        g_clear_error(&error);
    }
    g_free(uris);
    g_variant_unref(results);
}

void OnPortalGone(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                  gpointer data) {
    const gchar* newOwner = "";
    if (g_variant_check_format_string(parameters, "(&s&s&s)", FALSE))
        g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
    if (*newOwner == '\0') static_cast<Wait*>(data)->done = true;
}

GVariant* Options(const GalleryRequest& request, const std::string& token) {
    const ChooserFilter filter = FilterFor(request);
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    for (const auto& pattern : filter.patterns) g_variant_builder_add(&patterns, "(us)", 0u, pattern.c_str());
    GVariant* chosenFilter = g_variant_ref_sink(g_variant_new("(sa(us))", filter.name.c_str(), &patterns));
    GVariantBuilder filters;
    g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
    g_variant_builder_add_value(&filters, chosenFilter);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
    g_variant_builder_add(&options, "{sv}", "current_filter", chosenFilter);
    g_variant_unref(chosenFilter);
    return g_variant_builder_end(&options);
}

std::optional<std::string> Ask(GDBusConnection* bus, const GalleryRequest& request) {
    static std::atomic<unsigned> requests{0};
    const std::string token = "kelvo" + std::to_string(++requests);
    const std::string handle = RequestPath(bus, token);
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Wait wait;
    const guint response = g_dbus_connection_signal_subscribe(bus, portalName, "org.freedesktop.portal.Request", "Response",
                                                              handle.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                              OnResponse, &wait, nullptr);
    const guint gone = g_dbus_connection_signal_subscribe(bus, "org.freedesktop.DBus", "org.freedesktop.DBus",
                                                          "NameOwnerChanged", "/org/freedesktop/DBus", portalName,
                                                          G_DBUS_SIGNAL_FLAGS_NONE, OnPortalGone, &wait, nullptr);
    const std::string title = ToValidUtf8(request.title);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, portalName, portalPath, chooserInterface, "OpenFile",
                                                  g_variant_new("(ss@a{sv})", "", title.c_str(), Options(request, token)),
                                                  G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, &error);
    if (reply) {
        g_variant_unref(reply);
        while (!wait.done) g_main_context_iteration(context, TRUE);
    } else {
        Log::Error(std::string("Gallery: the desktop chooser did not open: ") + (error ? error->message : "no answer"));
    }
    g_clear_error(&error);
    g_dbus_connection_signal_unsubscribe(bus, response);
    g_dbus_connection_signal_unsubscribe(bus, gone);
    // Callbacks already queued run (and find nothing to do) before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return wait.path;
}

}  // namespace

GalleryPicker::BlockingChooser GalleryPicker::PortalChooser() {
    Bus bus = OpenBus();
    if (!bus || !HasFileChooser(bus.get())) return nullptr;
    return [bus](const GalleryRequest& request) { return Ask(bus.get(), request); };
}

#else

GalleryPicker::BlockingChooser GalleryPicker::PortalChooser() { return nullptr; }

#endif

}  // namespace kelvo
