/*
 * Exercises the in-memory store, the Secret Service store where no such service can be reached,
 * and the choice of the store used by the whole program. The middle tests change environment
 * variables before creating a store and put them back afterwards, because the variables belong to
 * the process and would otherwise affect later tests.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/CredentialStore.h"

namespace kelvo {
namespace {

TEST(MemoryCredentialStore, KeepsReplacesAndRemoves) {
    MemoryCredentialStore store;
    EXPECT_TRUE(store.IsAvailable());
    EXPECT_FALSE(store.Load("password"));
    EXPECT_TRUE(store.Save("password", "one"));
    // Saving under the same key replaces the first value, as the next load shows.
    EXPECT_TRUE(store.Save("password", "two"));
    EXPECT_EQ(store.Load("password"), "two");
    store.Remove("password");
    EXPECT_FALSE(store.Load("password"));
}

// Without a session bus the Secret Service store answers at once that it keeps nothing.
TEST(SecretServiceStore, UnavailableWithoutASessionBus) {
    // A null member means that the variable is removed, which differs from setting it to an empty
    // text.
    struct Case {
        const char* address;
        const char* runtimeDir;
    };
    // In turn: no address and a runtime folder that does not exist, a well-formed address with no
    // socket behind it, and a text that is no address at all.
    const Case cases[] = {
        {nullptr, "/nonexistent-runtime-dir"},
        {"unix:path=/nonexistent/kelvo-test-bus", nullptr},
        {"not an address", nullptr},
    };
    const char* oldAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied because the pointers from getenv may no longer be valid once setenv or unsetenv has
    // run.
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

// A session bus on which no Secret Service runs: unavailable, and nothing is activated.
TEST(SecretServiceStore, UnavailableOnABusWithoutTheService) {
    // With --fork the started command ends while the bus runs on in the background, so the pipe
    // can be read and closed. It prints the address first and the process number second, which is
    // the order of the reads below.
    FILE* daemon = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    ASSERT_TRUE(daemon);
    char line[512] = {};
    std::string address, pid;
    if (std::fgets(line, sizeof line, daemon)) address = line;
    if (std::fgets(line, sizeof line, daemon)) pid = line;
    ::pclose(daemon);
    // A machine without dbus-daemon prints nothing here, and the test is skipped rather than
    // failed.
    if (address.empty() || pid.empty()) GTEST_SKIP() << "no dbus-daemon to start";
    // fgets keeps the line feed, which would become part of the address; pid can keep its own
    // because std::stoi stops there.
    address.erase(address.find_last_not_of("\n") + 1);

    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keep = old ? old : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    auto store = MakeSecretServiceStore("kelvo-test");
    EXPECT_FALSE(store->IsAvailable());
    EXPECT_FALSE(store->Load("password"));
    if (old) setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::kill(std::stoi(pid), SIGTERM);
}

TEST(CredentialStore, TheStoreInUseIsChosenAtStartUp) {
    auto memory = std::make_unique<MemoryCredentialStore>();
    // Taken before the move, which leaves memory null; comparing addresses then proves that
    // Credentials returns this very object.
    auto* chosen = memory.get();
    SetCredentialStore(std::move(memory));
    EXPECT_EQ(&Credentials(), chosen);
    Credentials().Save("k", "v");
    EXPECT_EQ(chosen->Load("k"), "v");
    SetCredentialStore(nullptr);
}

}  // namespace
}  // namespace kelvo
