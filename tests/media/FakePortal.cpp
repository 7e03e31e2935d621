#include "tests/media/FakePortal.h"

#include <signal.h>

#include <cstdio>

namespace kelvo::test {
namespace {

// GDBus checks incoming calls against this description and refuses those whose arguments don't
// fit, so Answer can unpack its parameters without checking their types.
constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

}  // namespace

PrivateBus::PrivateBus() {
    // With --fork the started command exits once the bus runs in the background, so pclose does
    // not wait for the bus to end. The address is printed first, then the process id.
    FILE* daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!daemon) return;
    char line[512] = {};
    std::string pidText;
    if (std::fgets(line, sizeof line, daemon)) address = line;
    if (std::fgets(line, sizeof line, daemon)) pidText = line;
    ::pclose(daemon);
    // Without a process id the bus could not be stopped later, so the address is dropped too; an
    // empty address means there is no bus.
    if (pidText.empty()) address.clear();
    if (address.empty()) return;
    address.erase(address.find_last_not_of('\n') + 1);
    pid = std::stoi(pidText);
}

PrivateBus::~PrivateBus() {
    // The forked daemon does not end with the test. The check matters because kill with zero or a
    // negative id signals a whole process group.
    if (pid > 0) ::kill(pid, SIGTERM);
}

FakePortal::FakePortal(const std::string& busAddress) {
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    // GDBus calls an object's handlers in the context that was the thread's default when it was
    // registered. Without this push they would go to the default context instead of the loop's
    // thread.
    g_main_context_push_thread_default(context);
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    bus = g_dbus_connection_new_for_address_sync(busAddress.c_str(), flags, nullptr, nullptr, nullptr);
    if (bus) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakePortal::OnMethod, &FakePortal::OnProperty, nullptr, {}};
        // The object is registered before the name is requested, so a client that finds the name
        // also finds the object.
        const guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                                               &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // 4: do not queue for the name.
        GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        // `owned` is null when the name request fails or gets no reply within 2000 ms.
        registered = object != 0 && owned;
        if (owned) g_variant_unref(owned);
    }
    // Pushing a context also acquires it for the thread, so it must be released here before the
    // new thread can push and run it.
    g_main_context_pop_thread_default(context);
    thread = std::thread([this] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
}

FakePortal::~FakePortal() {
    g_main_loop_quit(loop);
    // After the join no handler can be running, so the connection and the fields that Answer uses
    // can go.
    thread.join();
    if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

void FakePortal::Prepare(Reply next, std::string answerUri) {
    std::lock_guard lock(mutex);
    // Stays in force for every later call until Prepare is called again.
    reply = next;
    uri = std::move(answerUri);
}

std::vector<FakePortal::Asked> FakePortal::Requests() {
    std::lock_guard lock(mutex);
    return requests;
}

void FakePortal::OnMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<FakePortal*>(self)->Answer(sender, parameters, invocation);
}

GVariant* FakePortal::OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                                 gpointer) {
    // The description has only one property, so the name needs no check.
    return g_variant_new_uint32(3);
}

void FakePortal::Answer(const std::string& sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar* title = "";
    GVariant* options = nullptr;
    // "&s" borrows the title from the parameters, while "@a{sv}" gives a reference of our own,
    // released below.
    g_variant_get(parameters, "(&s&s@a{sv})", nullptr, &title, &options);
    Asked asked;
    asked.title = title;
    // Stays empty when the caller sends no token. Otherwise it points into `options`, so the path
    // must be built before those are released.
    const gchar* token = "";
    g_variant_lookup(options, "handle_token", "&s", &token);
    gboolean modal = FALSE;
    if (g_variant_lookup(options, "modal", "b", &modal)) asked.modal = modal != FALSE;
    if (GVariant* filter = g_variant_lookup_value(options, "current_filter", G_VARIANT_TYPE("(sa(us))"))) {
        const gchar* name = "";
        GVariantIter* patterns = nullptr;
        g_variant_get(filter, "(&sa(us))", &name, &patterns);
        asked.filterName = name;
        guint32 kind = 0;
        const gchar* pattern = nullptr;
        while (g_variant_iter_next(patterns, "(u&s)", &kind, &pattern)) asked.patterns.push_back(pattern);
        g_variant_iter_free(patterns);
        g_variant_unref(filter);
    }
    std::string caller = sender.substr(1);  // ":1.23" is "1_23" in the request's path
    for (char& c : caller)
        if (c == '.') c = '_';
    // Portal clients can work out this path before they call, and so listen for the Response in
    // time: ":1.23" with the token "t7" gives ".../request/1_23/t7".
    const std::string path = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
    g_variant_unref(options);

    std::lock_guard lock(mutex);
    requests.push_back(asked);
    // The handle is returned before the signal is sent, so the caller gets them in that order.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    if (reply == Reply::LeaveTheBus) {
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
                               g_variant_new("(s)", "org.freedesktop.portal.Desktop"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, nullptr, nullptr);
        // The caller has its handle but gets no Response; it can only notice that the name has
        // left the bus.
        return;
    }
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    if (reply == Reply::Chosen) {
        const gchar* uris[] = {uri.c_str(), nullptr};
        g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, 1));
    }
    // Sent to the caller alone. Code 0 comes with the chosen URI, code 1 with empty results.
    g_dbus_connection_emit_signal(bus, sender.c_str(), path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", reply == Reply::Chosen ? 0u : 1u, &results), nullptr);
}

}  // namespace kelvo::test
