/*
 * Keeps cookies in one JSON file, grouped by origin, and turns them into request headers. A
 * request's URL is reduced to its origin, the file is read afresh, and the unexpired entries under
 * that origin are joined into one header line. An answer's headers go the other way: each accepted
 * cookie changes the loaded JSON, which is written back once at the end. Nothing is cached between
 * calls, so the file is the only shared state.
 */
#include "platform/net/CookieJar.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/os/Files.h"

namespace kelvo {
namespace {

using Json = nlohmann::json;

std::filesystem::path JarFile() { return Files::DataFolder() / "cookies.json"; }

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool SameWord(std::string_view a, std::string_view b) {
    // The sizes must match first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Origins to cookie names to {"value", "expires"} (Unix seconds, 0: no expiry).
Json Load() {
    const auto text = Files::ReadText(JarFile());
    // A missing file and one that does not parse both count as an empty jar, so callers can rely
    // on getting an object.
    if (!text) return Json::object();
    Json jar = Json::parse(*text, nullptr, false);
    if (!jar.is_object()) return Json::object();
    return jar;
}

void Save(const Json& jar) { Files::WriteAtomic(JarFile(), jar.dump(), Files::Access::OwnerOnly); }

// The cookie must be a JSON object, as value() throws on other types; HeaderFor checks that first.
// A cookie expiring at 1000 is already gone when now is 1000.
bool Expired(const Json& cookie, std::int64_t now) {
    const auto expires = cookie.value("expires", std::int64_t{0});
    return expires != 0 && expires <= now;
}

// A cookie's name and value are plain printable ASCII: no control characters, and no bytes beyond
// ASCII, which the jar's JSON could not hold as they came.
bool IsCookieText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7f;
    });
}

}  // namespace

std::string CookieJar::OriginOf(std::string_view url) {
    const bool https = url.starts_with("https://");
    if (!https && !url.starts_with("http://")) return {};
    const std::size_t hostStart = https ? 8 : 7;
    // The search starts behind the scheme, whose own slash at index 6 of an https URL would
    // otherwise end the origin. With no match, substr takes the whole URL.
    const std::size_t end = url.find_first_of("/?#", hostStart);
    std::string origin(url.substr(0, end));
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return origin;
}

std::string CookieJar::HeaderFor(std::string_view url) const {
    const std::string origin = OriginOf(url);
    if (origin.empty()) return {};
    const Json jar = Load();
    const auto cookies = jar.find(origin);
    if (cookies == jar.end() || !cookies->is_object()) return {};
    const std::int64_t now = UnixNow();
    std::string header;
    for (const auto& [name, cookie] : cookies->items()) {
        // The order of these checks matters: looking up a missing key in a const JSON object is
        // undefined, so contains comes before the lookup.
        if (!cookie.is_object() || !cookie.contains("value") || !cookie["value"].is_string() || Expired(cookie, now))
            continue;
        if (!header.empty()) header += "; ";
        header += name + "=" + cookie["value"].get<std::string>();
    }
    return header;
}

void CookieJar::Receive(std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers) const {
    const std::string origin = OriginOf(url);
    if (origin.empty()) return;
    const bool https = origin.starts_with("https://");
    const std::int64_t now = UnixNow();
    Json jar;
    bool loaded = false, changed = false;
    for (const auto& [headerName, headerValue] : headers) {
        if (headerName != "set-cookie") continue;
        std::string_view rest = headerValue;
        // For "sid=abc; Max-Age=60; Secure" the pair is "sid=abc" and the rest holds the two
        // attributes.
        const std::size_t semicolon = rest.find(';');
        const std::string_view pair = Trim(rest.substr(0, semicolon));
        rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0 || !IsCookieText(pair)) continue;
        const std::string name(Trim(pair.substr(0, equals)));
        const std::string value(Trim(pair.substr(equals + 1)));
        // Stays 0, meaning no expiry, unless a positive Max-Age is found.
        std::int64_t expires = 0;
        bool removed = false, secure = false;
        while (!rest.empty()) {
            const std::size_t next = rest.find(';');
            const std::string_view attribute = Trim(rest.substr(0, next));
            rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
            const std::size_t eq = attribute.find('=');
            const std::string_view key = Trim(attribute.substr(0, eq));
            const std::string_view argument = eq == std::string_view::npos ? std::string_view{} : Trim(attribute.substr(eq + 1));
            if (SameWord(key, "Secure")) secure = true;
            if (!SameWord(key, "Max-Age")) continue;
            long long seconds = 0;
            const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), seconds);
            // The whole argument must be a number: "60s" stops before the s and is ignored, as is
            // a value too large for long long.
            if (error != std::errc() || end != argument.data() + argument.size()) continue;
            // Zero or less deletes the stored cookie; longer lifetimes are capped at 400 days,
            // 34,560,000 seconds, which also keeps the sum from overflowing.
            if (seconds <= 0) removed = true;
            else expires = now + std::min<long long>(seconds, 400LL * 86400);
        }
        if (secure && !https) continue;  // a secure cookie is never taken over plain http
        // The file is read only once a cookie has been accepted, so answers without one cost no
        // disk access.
        if (!loaded) {
            jar = Load();
            loaded = true;
        }
        // Indexing creates a null entry for a new origin, which the next line turns into an
        // object.
        Json& cookies = jar[origin];
        if (!cookies.is_object()) cookies = Json::object();
        if (removed) cookies.erase(name);
        else cookies[name] = {{"value", value}, {"expires", expires}};
        changed = true;
    }
    if (changed) Save(jar);
}

void CookieJar::Clear() const { Files::Delete(JarFile()); }

}  // namespace kelvo
