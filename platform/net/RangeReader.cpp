/*
 * Serves sequential and seeking reads of a remote resource from one piece held in memory. Read
 * copies from that piece and calls Fetch when the position lies outside it; Fetch performs a
 * blocking range request, checks the answer, and replaces the piece and what is known of the size.
 * The first error is kept and makes later fetches fail without a request. The members have no
 * locking, so one thread at a time may use a reader; just the cancel flag may be set from
 * elsewhere.
 */
#include "platform/net/RangeReader.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>

#include "platform/net/Transfer.h"

namespace kelvo {
namespace {

std::optional<std::int64_t> ParseNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a non-negative number: empty text, trailing characters and overflow
    // all fail.
    if (failure != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The total stays empty when the server sent "*".
struct ContentRange {
    std::int64_t first = 0;
    std::optional<std::int64_t> total;
};

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
std::optional<ContentRange> ParseContentRange(std::string_view value) {
    // "bytes 1048576-2097151/5000000" gives first 1048576 and total 5000000. LAST is not read, as
    // the body's own length tells where the piece ends.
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

// Needs a lower-case name, matching how Transfer stores them. The pointer is into result and lasts
// as long as it.
const std::string* Header(const TransferResult& result, std::string_view name) {
    for (const auto& [key, value] : result.headers)
        if (key == name) return &value;
    return nullptr;
}

// Watches one transfer: ends it when cancelled or when no byte has arrived for too long (libcurl's
// own low-speed check averages over several seconds, so a burst before a stall hides it).
struct Watch {
    const std::atomic<bool>* cancel = nullptr;
    std::chrono::duration<double> stallLimit;
    curl_off_t received = 0;
    // The clock starts before the request does, so waiting for the connection and the first byte
    // counts towards the stall limit.
    std::chrono::steady_clock::time_point lastArrival = std::chrono::steady_clock::now();
    bool stalled = false;
};

// libcurl calls this regularly during the transfer, also while nothing arrives; a nonzero return
// aborts it. The stalled flag lets Fetch tell this abort from others.
int CheckTransfer(void* watchPtr, curl_off_t, curl_off_t downloadNow, curl_off_t, curl_off_t) {
    auto& watch = *static_cast<Watch*>(watchPtr);
    if (watch.cancel && watch.cancel->load()) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (downloadNow != watch.received) {
        watch.received = downloadNow;
        watch.lastArrival = now;
    } else if (now - watch.lastArrival > watch.stallLimit) {
        watch.stalled = true;
        return 1;
    }
    return 0;
}

}  // namespace

// One connection cache and TLS session cache for the reader's requests, so the pieces reuse a
// kept-alive connection.
struct RangeReader::Connection {
    // No lock callbacks are set, so the share must stay with one thread at a time. If it cannot be
    // created, requests run without reuse.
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

// The piece fetched here stays in memory, so a Read at the same position needs no second request.
// The result can still be empty when the server gives the total as "*".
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
        // Reached when Fetch emptied the piece after a 416, or when a whole resource is shorter
        // than the position.
        if (!inPiece()) return 0;  // the server has nothing from here on
    }
    const auto from = static_cast<std::size_t>(position - pieceStart);
    // A read stops at the end of the piece, so it can be short before the end of the resource.
    // With a piece of 1048576 bytes from 0 and position 1048000, asking for 4096 yields 576; the
    // next call fetches.
    const std::size_t n = std::min(out.size(), piece.size() - from);
    std::memcpy(out.data(), piece.data() + from, n);
    position += static_cast<std::int64_t>(n);
    return n;
}

bool RangeReader::Fetch(std::int64_t offset) {
    if (!error.empty()) return false;  // a failed resource stays failed: no request is repeated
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
    // Both ends of a byte range are inclusive, hence the minus 1: offset 0 with 1048576-byte
    // chunks asks for "0-1048575".
    const std::string range =
        std::to_string(offset) + "-" + std::to_string(offset + static_cast<std::int64_t>(options.chunkBytes) - 1);
    // Narrows the protocols Transfer set for a GET, which include file.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    if (connection->share) curl_easy_setopt(easy, CURLOPT_SHARE, connection->share);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectSeconds * 1000));
    Watch watch{options.cancel, std::chrono::duration<double>(options.stallSeconds)};
    // Replaces Transfer's own progress callback, so this transfer's progress values are not
    // updated.
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CheckTransfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &watch);
    TransferResult result = transfer->TakeResult(curl_easy_perform(easy));
    // Cancel and stall are tested before ErrorText, which would only report libcurl's generic
    // abort message.
    if (cancelled()) {
        error = "Request cancelled";
        return false;
    }
    if (watch.stalled) {
        error = "the server stalled: no data for " + std::to_string(options.stallSeconds) + " s";
        return false;
    }
    // Tested before ErrorText, which counts any status from 400 as a failure. A size already known
    // is kept; otherwise the offset is taken as the end.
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
        // Bytes from another offset would be stored under the wrong position, so a missing or
        // different start is an error.
        if (!contentRange || contentRange->first != offset) {
            error = "the server answered another range than asked";
            return false;
        }
        // With an unknown total, a size learned earlier stays.
        if (contentRange->total) size = contentRange->total;
        pieceStart = offset;
    } else {
        // The whole resource.
        size = static_cast<std::int64_t>(result.body.size());
        pieceStart = 0;
    }
    piece = std::move(result.body);
    return true;
}

}  // namespace kelvo
