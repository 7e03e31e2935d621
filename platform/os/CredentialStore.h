#pragma once
// The platform's protected credential store: secrets kept by the desktop's keyring rather than in
// a plain file. One store is in use per process, chosen at start-up; when no keyring is running
// the store is unavailable and keeps nothing.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kelvo {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // False when the store cannot keep anything (no keyring running).
    virtual bool IsAvailable() = 0;
    // False when the secret was not kept.
    virtual bool Save(std::string_view key, std::string_view secret) = 0;
    // nullopt when nothing is kept under the key or the store is unavailable.
    virtual std::optional<std::string> Load(std::string_view key) = 0;
    virtual void Remove(std::string_view key) = 0;
};

// Keeps secrets in memory for the life of the object (tests, headless runs).
class MemoryCredentialStore final : public CredentialStore {
public:
    bool IsAvailable() override { return true; }
    bool Save(std::string_view key, std::string_view secret) override;
    std::optional<std::string> Load(std::string_view key) override;
    void Remove(std::string_view key) override;

private:
    std::mutex mutex;
    std::unordered_map<std::string, std::string> secrets;
};

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret. Unavailable, without
// waiting, when there is no D-Bus session bus or no Secret Service on it, and in builds without
// libsecret. The first use decides availability for the life of the object.
std::unique_ptr<CredentialStore> MakeSecretServiceStore(std::string application = "kelvo");

// The store in use: the Secret Service store unless another was set.
CredentialStore& Credentials();
void SetCredentialStore(std::unique_ptr<CredentialStore> store);

}  // namespace kelvo
