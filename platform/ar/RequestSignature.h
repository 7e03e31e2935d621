#pragma once
// Signed recognition requests. The client sends three headers:
//
//   X-Kelvo-Date:            2026-12-24T14:55:00Z   (UTC)
//   X-Kelvo-Content-Sha256:  hex SHA-256 of the body
//   Authorization:           KELVO-HMAC-SHA256 Key=KEY, Signature=HEX
//
// where the signature is the HMAC-SHA256, keyed with the secret, of
// METHOD "\n" PATH "\n" DATE "\n" BODY-DIGEST. The service recomputes it; a request whose date
// is more than the allowed skew away from its clock is refused, so a recorded request cannot be
// replayed later.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

inline constexpr const char* signatureScheme = "KELVO-HMAC-SHA256";
inline constexpr const char* dateHeader = "X-Kelvo-Date";
inline constexpr const char* digestHeader = "X-Kelvo-Content-Sha256";
inline constexpr std::chrono::seconds allowedClockSkew{15 * 60};

struct SignedHeaders {
    std::string date;
    std::string contentSha256;
    std::string authorization;
};

SignedHeaders SignRequest(std::string_view method, std::string_view path, std::string_view body, std::string_view key,
                          std::string_view secret, std::chrono::system_clock::time_point now);

enum class SignatureCheck { Valid, Missing, Malformed, UnknownKey, BadSignature, BodyMismatch, Stale };
std::string_view SignatureCheckText(SignatureCheck check);

// Header lookup by name (case as the server gives it); empty when absent.
using HeaderLookup = std::function<std::string(std::string_view name)>;
// secretOf answers the secret of a key, or nothing for a key it does not know.
SignatureCheck CheckSignature(std::string_view method, std::string_view path, std::string_view body,
                              const HeaderLookup& header,
                              const std::function<std::optional<std::string>(std::string_view key)>& secretOf,
                              std::chrono::system_clock::time_point now);

std::string FormatRequestDate(std::chrono::system_clock::time_point t);
std::optional<std::chrono::system_clock::time_point> ParseRequestDate(std::string_view text);

std::string Sha256Hex(std::string_view bytes);

}  // namespace kelvo
