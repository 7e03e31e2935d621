#pragma once
// A private session bus (its own dbus-daemon) with a stand-in XDG desktop portal on it: a file
// chooser that records what it is asked and answers each OpenFile request with the prepared
// Response, or leaves the bus instead of answering. GDBus on a thread of its own.
#include <gio/gio.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::test {

class PrivateBus {
public:
    PrivateBus();  // address() is empty when no dbus-daemon could be started
    ~PrivateBus();
    const std::string& Address() const { return address; }

private:
    std::string address;
    int pid = 0;
};

class FakePortal {
public:
    struct Asked {
        std::string title;
        std::string filterName;
        std::vector<std::string> patterns;
        bool modal = false;
    };
    enum class Reply { Chosen, Cancelled, LeaveTheBus };

    explicit FakePortal(const std::string& busAddress);
    ~FakePortal();
    bool Running() const { return registered; }

    // What the next requests get: a Response with this code and URI, or no answer at all.
    void Prepare(Reply reply, std::string uri = {});
    std::vector<Asked> Requests();

private:
    static void OnMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer);
    void Answer(const std::string& sender, GVariant* parameters, GDBusMethodInvocation* invocation);

    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    bool registered = false;
    std::thread thread;
    std::mutex mutex;
    Reply reply = Reply::Cancelled;
    std::string uri;
    std::vector<Asked> requests;
};

}  // namespace kelvo::test
