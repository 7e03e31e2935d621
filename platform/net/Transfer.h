#pragma once
// One libcurl easy handle set up for a request, with the buffers its callbacks fill. Internal to
// the client: created on the frame thread, then driven only by the network thread (or by a
// synchronous perform).
#include <curl/curl.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/Form.h"
#include "platform/net/HttpRequest.h"

namespace kelvo {

// Written by the transfer's callbacks, read by the frame thread in Poll.
struct TransferProgress {
    std::atomic<float> upload{0};
    std::atomic<float> download{0};
};

struct TransferResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string statusLine;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::size_t bodyLimit = 0;  // 0: none
    bool overLimit = false;     // the body passed bodyLimit and the transfer was ended

    // Empty when the request succeeded; otherwise the text HttpRequest::Error() documents.
    std::string ErrorText() const;
};

class Transfer {
public:
    // Null when libcurl cannot make a handle or a form part. A body longer than bodyLimit bytes
    // (0: no limit) ends the transfer as failed; a non-empty cookie is sent as the Cookie header.
    static std::unique_ptr<Transfer> Create(HttpRequest::Method method, const std::string& url,
                                            Form form, std::size_t bodyLimit = 0, const std::string& cookie = {});
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sends the answer body to a file instead of memory: the file (created or emptied) is written
    // as the body arrives and flushed to disk when the transfer ends. False when it cannot be
    // opened.
    bool WriteBodyTo(const std::filesystem::path& file);

    CURL* Easy() const { return easy; }
    const std::shared_ptr<TransferProgress>& Progress() const { return progress; }
    // Moves the collected answer out; call once, after the transfer ended with code. A body file
    // is flushed and closed here; a failure to do so fails the transfer as a write error.
    TransferResult TakeResult(CURLcode code);

private:
    // Feeds one file part's bytes to libcurl without copying them.
    struct PartReader {
        const std::vector<uint8_t>* bytes = nullptr;
        size_t offset = 0;
    };

    Transfer() = default;
    bool Configure(HttpRequest::Method method, const std::string& url);
    bool AttachForm();

    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t downloadTotal, curl_off_t downloadNow,
                          curl_off_t uploadTotal, curl_off_t uploadNow);
    static size_t ReadPart(char* buffer, size_t size, size_t count, void* reader);
    static int SeekPart(void* reader, curl_off_t offset, int origin);

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    Form form;
    std::string postBody;
    std::vector<PartReader> readers;
    std::shared_ptr<TransferProgress> progress = std::make_shared<TransferProgress>();
    TransferResult result;
    int bodyFile = -1;  // open while the body goes to a file
};

}  // namespace kelvo
