/*
 * Holds an in-memory secret map and the process-wide store slot. Credentials fills an empty slot
 * on demand, SetCredentialStore replaces its content, and both take storeMutex to do so.
 */
#include "platform/os/CredentialStore.h"

namespace kelvo {

bool MemoryCredentialStore::Save(std::string_view key, std::string_view secret) {
    std::lock_guard lock(mutex);
    // A second save under the same key replaces the earlier secret.
    secrets.insert_or_assign(std::string(key), std::string(secret));
    return true;
}

std::optional<std::string> MemoryCredentialStore::Load(std::string_view key) {
    std::lock_guard lock(mutex);
    const auto found = secrets.find(std::string(key));
    if (found == secrets.end()) return std::nullopt;
    return found->second;
}

void MemoryCredentialStore::Remove(std::string_view key) {
    std::lock_guard lock(mutex);
    secrets.erase(std::string(key));
}

namespace {

std::mutex storeMutex;

std::unique_ptr<CredentialStore>& StoreSlot() {
    static std::unique_ptr<CredentialStore> store;
    return store;
}

}  // namespace

CredentialStore& Credentials() {
    std::lock_guard lock(storeMutex);
    auto& store = StoreSlot();
    // Setting a null store empties the slot, so the next call builds the Secret Service store
    // again.
    if (!store) store = MakeSecretServiceStore();
    return *store;
}

void SetCredentialStore(std::unique_ptr<CredentialStore> store) {
    std::lock_guard lock(storeMutex);
    StoreSlot() = std::move(store);
}

}  // namespace kelvo
