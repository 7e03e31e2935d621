/*
 * Reads the configuration text into a KelvoConfig and refuses it at the first bad value.
 * LoadConfig fetches the file and hands its text to ParseConfig, which parses the JSON, rejects
 * unknown keys, lays the values over the defaults, fills in the cloud settings and lastly calls
 * CheckConfig. The address rules rest on SplitUrl, which judges scheme, host and port and leaves
 * the path to its caller. MaxAnswerBytes relies on a range that CheckConfig has already enforced.
 */
#include "account/Config.h"

#include <algorithm>
#include <charconv>

#include "platform/ar/CloudDefaults.h"
#include "platform/os/Files.h"

namespace kelvo::account {
namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.a.b.c, each part a decimal number up to 255.
    int parts = 0;
    while (!host.empty()) {
        const auto dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The end test refuses parts with trailing letters, and parsing into an unsigned value
        // refuses a minus sign.
        if (part.empty() || part.size() > 3 || error != std::errc{} || end != part.data() + part.size() || value > 255)
            return false;
        if (parts == 0 && value != 127) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        host.remove_prefix(dot + 1);
        // A trailing dot has to be refused here: after "127.0.0.1." the loop would otherwise end
        // with four parts counted and accept it.
        if (host.empty()) return false;
    }
    return parts == 4;
}

bool IsHostName(std::string_view host) {
    // A bracketed IPv6 literal. The size test keeps "[]" out, since all_of is true for an empty
    // range.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
            return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
        });
    return !host.empty() && host.front() != '.' && host.front() != '-' &&
           std::all_of(host.begin(), host.end(), [](char c) { return IsAlnum(c) || c == '.' || c == '-'; });
}

bool IsPort(std::string_view port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Digits must fill the whole text: "80a" fails the end test, "65536" the upper limit, and "0"
    // the lower one.
    return !port.empty() && port.size() <= 5 && error == std::errc{} && end == port.data() + port.size() &&
           value >= 1 && value <= 65535;
}

// scheme "://" host [":" port] then an optional path; the path (empty or starting with "/") is
// handed back for the caller to judge.
bool SplitUrl(std::string_view url, std::string_view& path) {
    bool https = url.starts_with("https://");
    if (!https && !url.starts_with("http://")) return false;
    url.remove_prefix(https ? 8 : 7);
    const auto slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
    std::string_view host = authority;
    const auto colon = authority.rfind(':');
    // A colon with a "]" after it belongs to an IPv6 literal, not to a port. "[::1]" is thus taken
    // whole as the host, while "[::1]:8080" splits into "[::1]" and port 8080.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        if (!IsPort(authority.substr(colon + 1))) return false;
        host = authority.substr(0, colon);
    }
    // The host's character set also shuts out user names, queries and fragments, because "@", "?"
    // and "#" are not in it.
    return IsHostName(host) && (https || IsLoopbackHost(host));
}

bool IsMediaBase(std::string_view url) {
    std::string_view path;
    if (!SplitUrl(url, path)) return false;
    // An empty path passes both tests, so a bare origin is a valid base; a lone "/" is refused.
    return !path.ends_with('/') && std::all_of(path.begin(), path.end(), [](char c) {
        return IsAlnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

bool IsEmailAddress(std::string_view address) {
    // The split is at the first "@". A second one lands in the domain, where IsHostName refuses
    // it.
    const auto at = address.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == address.size()) return false;
    const std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
    return std::all_of(local.begin(), local.end(),
                       [](char c) { return IsAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }) &&
           IsHostName(domain);
}

std::string Problem(std::string_view key, std::string_view rule) {
    return "configuration \"" + std::string(key) + "\": " + std::string(rule);
}

}  // namespace

bool IsServiceOrigin(std::string_view url) {
    std::string_view path;
    return SplitUrl(url, path) && path.empty();
}

bool IsPaymentPublicKey(std::string_view key) {
    // 32 digits and the two marks make 34. The size test must come first, as it makes the step
    // back from the end valid.
    return key.size() == 34 && key.ends_with("!!") &&
           std::all_of(key.begin(), key.end() - 2, [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); });
}

std::string CheckConfig(const KelvoConfig& config) {
    if (!IsServiceOrigin(config.serviceBase))
        return Problem("serviceBase", "must be an https origin (http only on a loopback address), without a path");
    if (!IsPaymentPublicKey(config.publicKey))
        return Problem("publicKey", "must be 32 lowercase hexadecimal digits followed by \"!!\"");
    if (!IsEmailAddress(config.supportEmail)) return Problem("supportEmail", "must be an e-mail address");
    if (!IsMediaBase(config.mediaBase))
        return Problem("mediaBase",
                       "must be an https address (http only on a loopback address) without a trailing \"/\"");
    // The client sends signed pictures of the user's camera there. Empty stands for the service's own origin.
    if (!config.cloudServer.empty() && !IsServiceOrigin(config.cloudServer))
        return Problem("cloudServer", "must be an https origin (http only on a loopback address), without a path");
    // Written as a negated range so that a NaN, for which every comparison is false, is refused as
    // well.
    if (!(config.maxAnswerMiB >= 0.001 && config.maxAnswerMiB <= 4096))
        return Problem("maxAnswerMiB", "must be a number of MiB from 0.001 to 4096");
    return {};
}

std::size_t MaxAnswerBytes(const KelvoConfig& config) {
    // The cast drops the fraction: 4 gives 4194304 bytes, and 0.001 gives 1048 from 1048.576. Call
    // this on a checked configuration, since converting a negative or NaN value to an unsigned
    // type is undefined.
    return static_cast<std::size_t>(config.maxAnswerMiB * 1024 * 1024);
}

Parsed<KelvoConfig> ParseConfig(std::string_view text) {
    nlohmann::json tree;
    std::string error;
    if (!json::Parse(text, tree, error)) return Parsed<KelvoConfig>::Failure("configuration: " + error);
    if (!tree.is_object()) return Parsed<KelvoConfig>::Failure("configuration: not a JSON object");
    for (const auto& [key, value] : tree.items()) {
        // ReadObject passes over members it does not know, so a misspelt key has to be caught
        // here. The names come from the record table, which means a new setting is accepted once
        // it has an entry there.
        const bool known = std::apply([&](const auto&... field) { return ((key == field.name) || ...); },
                                      RecordTable<KelvoConfig>::fields);
        if (!known) return Parsed<KelvoConfig>::Failure(Problem(key, "is not a setting"));
    }
    KelvoConfig config;
    if (!json::ReadObject(tree, config, error)) return Parsed<KelvoConfig>::Failure("configuration: " + error);
    // Filled in before the check, so the copied origin is checked too. CheckConfig looks at
    // serviceBase first, and a bad one is therefore reported under its own key, not as
    // cloudServer.
    if (config.cloudServer.empty()) config.cloudServer = config.serviceBase;
    // The demo pair replaces only a pair that is wholly empty. If just one of the two is given,
    // both stay as they were read.
    if (config.cloudKey.empty() && config.cloudSecret.empty()) {
        config.cloudKey = demoCloudKey;
        config.cloudSecret = demoCloudSecret;
    }
    if (auto problem = CheckConfig(config); !problem.empty()) return Parsed<KelvoConfig>::Failure(std::move(problem));
    return config;
}

Parsed<KelvoConfig> LoadConfig(const std::filesystem::path& file) {
    const auto text = Files::ReadText(file);
    if (!text) return Parsed<KelvoConfig>::Failure("cannot read the configuration file " + file.string());
    auto config = ParseConfig(*text);
    if (!config) return Parsed<KelvoConfig>::Failure(file.string() + ": " + config.Error());
    return config;
}

}  // namespace kelvo::account
