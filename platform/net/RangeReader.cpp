#include "platform/net/RangeReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/net/Transfer.h"

namespace kelvo {
namespace {

std::optional<std::int64_t> ParseNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

struct ContentRange {
    std::int64_t first = 0;
    std::optional<std::int64_t> total;
};

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
std::optional<ContentRange> ParseContentRange(std::string_view value) {
    if (!value.starts_with("bytes ")) return std::nullopt;
    value.remove_prefix(6);
    const size_t dash = value.find('-'), slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
    const auto first = ParseNumber(value.substr(0, dash));
    if (!first) return std::nullopt;
    ContentRange range{*first, std::nullopt};
    const std::string_view total = value.substr(slash + 1);
    if (total != "*") {
        range.total = ParseNumber(total);
        if (!range.total) return std::nullopt;
    }
    return range;
}

const std::string* Header(const TransferResult& result, std::string_view name) {
    for (const auto& [key, value] : result.headers)
        if (key == name) return &value;
    return nullptr;
}

int CheckCancel(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

}  // namespace

// One connection cache and TLS session cache for the reader's requests, so the pieces reuse a
// kept-alive connection.
struct RangeReader::Connection {
    CURLSH* share = curl_share_init();
    Connection() {
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~Connection() {
        if (share) curl_share_cleanup(share);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

RangeReader::RangeReader(std::string url, Options options)
    : url(std::move(url)), options(options), connection(std::make_unique<Connection>()) {}

RangeReader::~RangeReader() = default;

std::optional<std::int64_t> RangeReader::FetchSize() {
    if (!size && !Fetch(position)) return std::nullopt;
    return size;
}

std::optional<std::size_t> RangeReader::Read(std::span<std::uint8_t> out) {
    if (size && position >= *size) return 0;
    const auto inPiece = [&] {
        return position >= pieceStart && position < pieceStart + static_cast<std::int64_t>(piece.size());
    };
    if (!inPiece()) {
        if (!Fetch(position)) return std::nullopt;
        if (!inPiece()) return 0;  // the server has nothing from here on
    }
    const auto from = static_cast<std::size_t>(position - pieceStart);
    const std::size_t n = std::min(out.size(), piece.size() - from);
    std::memcpy(out.data(), piece.data() + from, n);
    position += static_cast<std::int64_t>(n);
    return n;
}

bool RangeReader::Fetch(std::int64_t offset) {
    const auto cancelled = [&] { return options.cancel && options.cancel->load(); };
    if (cancelled()) {
        error = "Request cancelled";
        return false;
    }
    auto transfer = Transfer::Create(HttpRequest::Method::Get, url, {});
    if (!transfer) {
        error = "cannot start the request";
        return false;
    }
    CURL* easy = transfer->Easy();
    const std::string range =
        std::to_string(offset) + "-" + std::to_string(offset + static_cast<std::int64_t>(options.chunkBytes) - 1);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    if (connection->share) curl_easy_setopt(easy, CURLOPT_SHARE, connection->share);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectSeconds * 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, std::lround(options.stallSeconds)));
    if (options.cancel) {
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.cancel));
    } else {
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    }
    TransferResult result = transfer->TakeResult(curl_easy_perform(easy));
    if (cancelled()) {
        error = "Request cancelled";
        return false;
    }
    if (result.status == 416) {
        // Nothing at or after this offset.
        size = size.value_or(offset);
        piece.clear();
        return true;
    }
    if (std::string text = result.ErrorText(); !text.empty()) {
        error = std::move(text);
        return false;
    }
    if (result.status == 206) {
        const std::string* header = Header(result, "content-range");
        const auto contentRange = header ? ParseContentRange(*header) : std::nullopt;
        if (!contentRange || contentRange->first != offset) {
            error = "the server answered another range than asked";
            return false;
        }
        if (contentRange->total) size = contentRange->total;
        pieceStart = offset;
    } else {
        // The whole resource.
        size = static_cast<std::int64_t>(result.body.size());
        pieceStart = 0;
    }
    piece = std::move(result.body);
    error.clear();
    return true;
}

}  // namespace kelvo
