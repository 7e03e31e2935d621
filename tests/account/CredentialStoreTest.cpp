#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/CredentialStore.h"

namespace kelvo {
namespace {

TEST(MemoryCredentialStore, KeepsReplacesAndRemoves) {
    MemoryCredentialStore store;
    EXPECT_TRUE(store.IsAvailable());
    EXPECT_FALSE(store.Load("password"));
    EXPECT_TRUE(store.Save("password", "one"));
    EXPECT_TRUE(store.Save("password", "two"));
    EXPECT_EQ(store.Load("password"), "two");
    store.Remove("password");
    EXPECT_FALSE(store.Load("password"));
}

// Without a session bus the Secret Service store answers at once that it keeps nothing.
TEST(SecretServiceStore, UnavailableWithoutASessionBus) {
    struct Case {
        const char* address;
        const char* runtimeDir;
    };
    const Case cases[] = {
        {nullptr, "/nonexistent-runtime-dir"},
        {"unix:path=/nonexistent/kelvo-test-bus", nullptr},
        {"not an address", nullptr},
    };
    const char* oldAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keepAddress = oldAddress ? oldAddress : "", keepRuntime = oldRuntime ? oldRuntime : "";
    for (const auto& c : cases) {
        if (c.address) setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
        else unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.runtimeDir) setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        auto store = MakeSecretServiceStore("kelvo-test");
        EXPECT_FALSE(store->IsAvailable()) << (c.address ? c.address : "(no address)");
        EXPECT_FALSE(store->Save("password", "x"));
        EXPECT_FALSE(store->Load("password"));
        store->Remove("password");
    }
    if (oldAddress) setenv("DBUS_SESSION_BUS_ADDRESS", keepAddress.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (oldRuntime) setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

TEST(CredentialStore, TheStoreInUseIsChosenAtStartUp) {
    auto memory = std::make_unique<MemoryCredentialStore>();
    auto* chosen = memory.get();
    SetCredentialStore(std::move(memory));
    EXPECT_EQ(&Credentials(), chosen);
    Credentials().Save("k", "v");
    EXPECT_EQ(chosen->Load("k"), "v");
    SetCredentialStore(nullptr);
}

}  // namespace
}  // namespace kelvo
