/*
 * Keeps an application's secrets in the desktop keyring through libsecret, each found again by the
 * pair of application name and key. The first use asks the session bus whether a keyring is
 * running, and that answer then gates each save, load and removal. Errors from the keyring reach
 * the caller only as false or an empty result. Builds without libsecret get a store that reports
 * itself unavailable.
 */
#include "platform/os/CredentialStore.h"
#include "platform/os/SessionBus.h"

#ifdef KELVO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace kelvo {

#ifdef KELVO_HAVE_LIBSECRET
namespace {

// Items are stored and looked up by these two attributes. Changing the schema name or an attribute
// name would leave secrets already saved out of reach of later lookups.
const SecretSchema& Schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.kelvo.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // A null name ends the attribute list for libsecret.
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

// True when a Secret Service currently owns its bus name. Asking only for an owner (never for
// activation) keeps a missing keyring from being started or waited for.
bool SecretServiceRunning() {
    const std::string address = SessionBusAddress();
    // With no address there is nothing to connect to, and GLib is not given the chance to launch a
    // bus of its own.
    if (address.empty()) return false;
    GError* error = nullptr;
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // A bus that does not reply within one second counts as having no keyring, which bounds this
    // call's wait.
    constexpr int timeoutMs = 1000;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        timeoutMs, nullptr, &error);
    gboolean owned = FALSE;
    if (reply) {
        // The call names no expected reply type, so the format is checked before the boolean is
        // read.
        if (g_variant_check_format_string(reply, "(b)", FALSE)) g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    // This connection was opened for the probe alone and is not GLib's shared one, so it can be
    // closed here.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return owned != FALSE;
}

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(std::string application) : application(std::move(application)) {}

    bool IsAvailable() override {
        // The lock is held through the probe, so callers arriving together wait for one result
        // instead of each probing. The result is kept for the object's lifetime: a keyring that
        // starts or stops later does not change it.
        std::lock_guard lock(mutex);
        if (!checked) {
            available = SecretServiceRunning();
            checked = true;
        }
        return available;
    }

    bool Save(std::string_view key, std::string_view secret) override {
        if (!IsAvailable()) return false;
        // The views need not end in a null character, so they are copied into strings before their
        // C pointers are passed on. The label is what a keyring manager shows; lookups go by the
        // attributes.
        const std::string k(key), s(secret), label = application + " " + k;
        GError* error = nullptr;
        // Saving under a key that already exists replaces its secret, because the attributes
        // match. The closing null is cast to a pointer since a variadic call would not convert a
        // bare null constant reliably.
        const gboolean stored = secret_password_store_sync(&Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                           s.c_str(), nullptr, &error, "application",
                                                           application.c_str(), "key", k.c_str(),
                                                           static_cast<char*>(nullptr));
        g_clear_error(&error);
        return stored != FALSE;
    }

    std::optional<std::string> Load(std::string_view key) override {
        if (!IsAvailable()) return std::nullopt;
        const std::string k(key);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(&Schema(), nullptr, &error, "application", application.c_str(),
                                                    "key", k.c_str(), static_cast<char*>(nullptr));
        g_clear_error(&error);
        // A key that is not stored and a failed lookup both end here, and the caller cannot tell
        // them apart.
        if (!secret) return std::nullopt;
        std::string result(secret);
        // libsecret allocated this text, so its own function must release it; that function also
        // wipes the memory first.
        secret_password_free(secret);
        return result;
    }

    void Remove(std::string_view key) override {
        if (!IsAvailable()) return;
        const std::string k(key);
        GError* error = nullptr;
        secret_password_clear_sync(&Schema(), nullptr, &error, "application", application.c_str(), "key", k.c_str(),
                                   static_cast<char*>(nullptr));
        g_clear_error(&error);
    }

private:
    std::string application;
    std::mutex mutex;
    bool checked = false;
    bool available = false;
};

}  // namespace

std::unique_ptr<CredentialStore> MakeSecretServiceStore(std::string application) {
    return std::make_unique<SecretServiceStore>(std::move(application));
}

#else

namespace {

// Builds without libsecret have no keyring: nothing is kept.
class NoCredentialStore final : public CredentialStore {
public:
    bool IsAvailable() override { return false; }
    bool Save(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> Load(std::string_view) override { return std::nullopt; }
    void Remove(std::string_view) override {}
};

}  // namespace

std::unique_ptr<CredentialStore> MakeSecretServiceStore(std::string) { return std::make_unique<NoCredentialStore>(); }

#endif

}  // namespace kelvo
