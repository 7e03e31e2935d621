#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::service {

struct PasswordHash {
    std::vector<unsigned char> salt;
    std::vector<unsigned char> hash;
    int iterations = 0;
};

// PBKDF2-HMAC-SHA256 with a fresh random salt.
PasswordHash HashPassword(std::string_view password, int iterations);
// Constant-time comparison against a stored hash.
bool VerifyPassword(std::string_view password, const PasswordHash& stored);

// Lowercase hex of `bytes` random bytes from the system's CSPRNG.
std::string RandomHex(std::size_t bytes);
// Lowercase hex of the SHA-256 digest of `text`.
std::string Sha256Hex(std::string_view text);
// A random number in [low, high].
long long RandomBetween(long long low, long long high);

}  // namespace kelvo::service
