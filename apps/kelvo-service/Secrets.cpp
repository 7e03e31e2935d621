/*
 * Password hashing, random values and digests on top of OpenSSL. HashPassword draws a salt and
 * derives a hash, and VerifyPassword repeats the derivation with the stored salt and round count.
 * A failing library call throws, so no caller goes on with an unfilled buffer.
 */
#include "apps/kelvo-service/Secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kelvo::service {

namespace {
constexpr std::size_t saltBytes = 16;
// Both the derived length and the length VerifyPassword insists on; changing it makes existing
// hashes fail to verify.
constexpr std::size_t hashBytes = 32;

void FillRandom(unsigned char* data, std::size_t size) {
    if (RAND_bytes(data, static_cast<int>(size)) != 1) throw std::runtime_error("no random bytes available");
}

std::vector<unsigned char> Derive(std::string_view password, const std::vector<unsigned char>& salt,
                                  int iterations) {
    std::vector<unsigned char> out(hashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(out.size()),
                          out.data()) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}
}  // namespace

// The round count is stored with the hash, so raising the setting later leaves older hashes
// verifiable.
PasswordHash HashPassword(std::string_view password, int iterations) {
    PasswordHash result;
    result.salt.resize(saltBytes);
    FillRandom(result.salt.data(), result.salt.size());
    result.iterations = iterations;
    result.hash = Derive(password, result.salt, iterations);
    return result;
}

bool VerifyPassword(std::string_view password, const PasswordHash& stored) {
    // The comparison below reads hashBytes bytes from both sides, so a stored hash of another
    // length must be turned away first.
    if (stored.iterations <= 0 || stored.hash.size() != hashBytes) return false;
    const auto candidate = Derive(password, stored.salt, stored.iterations);
    return CRYPTO_memcmp(candidate.data(), stored.hash.data(), hashBytes) == 0;
}

std::string RandomHex(std::size_t bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<unsigned char> raw(bytes);
    FillRandom(raw.data(), raw.size());
    std::string text;
    text.reserve(bytes * 2);
    // Each byte gives two digits, high half first: 0x3f becomes "3f", so the text is twice as long
    // as bytes.
    for (unsigned char b : raw) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

std::string Sha256Hex(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    // Sized for the largest digest OpenSSL has; size then reports the 32 bytes of SHA-256, which
    // become 64 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0xF];
    }
    return hex;
}

// Needs low <= high and a difference that fits in long long.
long long RandomBetween(long long low, long long high) {
    unsigned long long raw = 0;
    FillRandom(reinterpret_cast<unsigned char*>(&raw), sizeof raw);
    // The + 1 makes high reachable. For 10 to 19 the span is 10, so a raw value of 27 gives 10 + 7
    // = 17.
    const auto span = static_cast<unsigned long long>(high - low) + 1;
    return low + static_cast<long long>(raw % span);
}

}  // namespace kelvo::service
