/*
 * Signs requests with HMAC-SHA256 and checks such signatures. SignRequest and CheckSignature build
 * the signed text through the same Signature function, so both sides agree on its layout. The body
 * takes part through its SHA-256 digest, which travels in a header of its own. Dates go through
 * one fixed UTC format, written by FormatRequestDate and read back by ParseRequestDate.
 */
#include "platform/ar/RequestSignature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstdio>
#include <ctime>

namespace kelvo {
namespace {

// Two digits per byte, high half first: the byte 175 is 10 * 16 + 15 and becomes "af".
std::string Hex(const unsigned char* bytes, std::size_t n) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(2 * n, '0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

// The signed text is method, path, date and digest joined by single newlines with none at the end.
// Any change to this order or to the separators makes existing signers fail the check.
std::string Signature(std::string_view method, std::string_view path, std::string_view date, std::string_view digest,
                      std::string_view secret) {
    std::string text;
    text.append(method).append("\n").append(path).append("\n").append(date).append("\n").append(digest);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac, &length);
    // SHA-256 yields 32 bytes, so the result has 64 hex digits.
    return Hex(mac, length);
}

// "KELVO-HMAC-SHA256 Key=KEY, Signature=HEX"
bool ParseAuthorization(std::string_view value, std::string& key, std::string& signature) {
    const std::string_view scheme = signatureScheme;
    // The scheme must be followed by a space, so a longer scheme name with the same beginning is
    // refused.
    if (!value.starts_with(scheme) || value.size() <= scheme.size() || value[scheme.size()] != ' ') return false;
    value.remove_prefix(scheme.size() + 1);
    constexpr std::string_view keyPart = "Key=", signaturePart = ", Signature=";
    auto comma = value.find(signaturePart);
    if (!value.starts_with(keyPart) || comma == std::string_view::npos) return false;
    // The key is what lies between "Key=" and the first ", Signature="; the rest of the value is
    // the signature.
    key = std::string(value.substr(keyPart.size(), comma - keyPart.size()));
    signature = std::string(value.substr(comma + signaturePart.size()));
    // The length of 64 is what lets CheckSignature compare as many bytes as its own signature has.
    return !key.empty() && signature.size() == 64;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return Hex(digest, sizeof digest);
}

std::string FormatRequestDate(std::chrono::system_clock::time_point t) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[32];
    // A four-digit year gives 20 characters, the length ParseRequestDate insists on.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

std::optional<std::chrono::system_clock::time_point> ParseRequestDate(std::string_view text) {
    if (text.size() != 20) return std::nullopt;
    std::tm utc{};
    char rest = 0;
    std::string s(text);
    int year, month, day, hour, minute, second;
    // The seventh conversion reads the final character, which must be Z. Second 60 is let through
    // for leap seconds, and timegm carries it into the next minute.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &rest) != 7 ||
        rest != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // The tm structure counts years from 1900 and months from 0.
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // timegm reads the fields as UTC, where mktime would apply the local time zone.
    std::time_t t = timegm(&utc);
    // timegm reports failure as -1, so the one second before the epoch is refused as well.
    if (t == -1) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

SignedHeaders SignRequest(std::string_view method, std::string_view path, std::string_view body, std::string_view key,
                          std::string_view secret, std::chrono::system_clock::time_point now) {
    SignedHeaders h;
    h.date = FormatRequestDate(now);
    h.contentSha256 = Sha256Hex(body);
    // The date and digest that are signed are the very strings sent in the headers; the receiver
    // needs them unchanged to reach the same signature.
    h.authorization = std::string(signatureScheme) + " Key=" + std::string(key) +
                      ", Signature=" + Signature(method, path, h.date, h.contentSha256, secret);
    return h;
}

std::string_view SignatureCheckText(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::Valid: return "valid";
        case SignatureCheck::Missing: return "the request is not signed";
        case SignatureCheck::Malformed: return "the request's signature headers are malformed";
        case SignatureCheck::UnknownKey: return "the request's key is not known";
        case SignatureCheck::BadSignature: return "the request's signature does not match";
        case SignatureCheck::BodyMismatch: return "the request's body does not match its digest";
        case SignatureCheck::Stale: return "the request's date is more than 15 minutes off";
    }
    // Reached for a value outside the enumeration.
    return "unknown";
}

// The first test that fails decides the answer, so a request with both a wrong signature and an
// old date is reported as BadSignature. The digest is compared with the body only after the
// signature has vouched for it, and the clock comes last.
SignatureCheck CheckSignature(std::string_view method, std::string_view path, std::string_view body,
                              const HeaderLookup& header,
                              const std::function<std::optional<std::string>(std::string_view key)>& secretOf,
                              std::chrono::system_clock::time_point now) {
    const std::string authorization = header("Authorization"), date = header(dateHeader), digest = header(digestHeader);
    // Missing means that none of the three headers came. With one or two of them the request is
    // Malformed: an absent digest fails the length test, an absent date fails to parse.
    if (authorization.empty() && date.empty() && digest.empty()) return SignatureCheck::Missing;
    std::string key, signature;
    if (!ParseAuthorization(authorization, key, signature) || digest.size() != 64) return SignatureCheck::Malformed;
    auto when = ParseRequestDate(date);
    if (!when) return SignatureCheck::Malformed;
    auto secret = secretOf(key);
    if (!secret) return SignatureCheck::UnknownKey;
    // Uses the date text as received, not a reformatted one, since that text is what was signed.
    const std::string expected = Signature(method, path, date, digest, *secret);
    // CRYPTO_memcmp takes the same time wherever the first difference lies. Both strings have 64
    // characters here, as ParseAuthorization has checked.
    if (CRYPTO_memcmp(expected.data(), signature.data(), expected.size()) != 0) return SignatureCheck::BadSignature;
    if (Sha256Hex(body) != digest) return SignatureCheck::BodyMismatch;
    // Subtracts the earlier time from the later, so a sender's clock may be off in either
    // direction. A difference of exactly the allowed skew still passes.
    auto skew = now > *when ? now - *when : *when - now;
    if (skew > allowedClockSkew) return SignatureCheck::Stale;
    return SignatureCheck::Valid;
}

}  // namespace kelvo
