/*
 * Wraps one libcurl easy handle with everything it needs while it runs. Create configures the
 * handle, WriteBodyTo optionally sends the body to a file, the caller performs the transfer, and
 * TakeResult closes the file and moves the result out. Meanwhile libcurl calls back into OnBody,
 * OnHeader, OnProgress, ReadPart and SeekPart on the performing thread. The handle holds pointers
 * into the object, so the object must stay at one address and outlive the transfer. Progress is
 * atomic, so another thread may read it.
 */
#include "platform/net/Transfer.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kelvo {
namespace {

// Bodies announce their length; reserving it saves regrowing the buffer, within reason.
constexpr curl_off_t maxReserve = curl_off_t{256} << 20;

// Create can run on several threads at once; call_once makes the others wait until libcurl is set
// up.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returns a view into the same characters, so it is valid only as long as they are.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

// Writes the whole piece; anything less tells libcurl to end the transfer with a write error.
size_t WriteToFile(int fd, const char* data, size_t size) {
    // write may take just part of the data or be interrupted by a signal, so the loop goes on from
    // what is done.
    size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return 0;
        done += static_cast<size_t>(written);
    }
    return size;
}

}  // namespace

std::string TransferResult::ErrorText() const {
    // Checked first: OnBody ends an oversized transfer by refusing data, so code also holds a
    // write error, whose text would hide the real reason.
    if (overLimit) return "The answer is larger than " + std::to_string(bodyLimit) + " bytes";
    if (code != CURLE_OK) return curl_easy_strerror(code);
    // The status line gives the server's wording, "HTTP/1.1 404 Not Found"; without one the text
    // is "HTTP 404".
    if (status >= 400) return statusLine.empty() ? "HTTP " + std::to_string(status) : statusLine;
    return {};
}

std::unique_ptr<Transfer> Transfer::Create(HttpRequest::Method method, const std::string& url,
                                           Form form, std::size_t bodyLimit, const std::string& cookie) {
    GlobalInit();
    std::unique_ptr<Transfer> transfer(new Transfer);
    transfer->result.bodyLimit = bodyLimit;
    transfer->easy = curl_easy_init();
    if (!transfer->easy) return nullptr;
    // Stored before Configure, because the handle gets pointers to the form's bytes and reads them
    // during the transfer.
    transfer->form = std::move(form);
    if (!transfer->Configure(method, url)) return nullptr;
    if (!cookie.empty()) curl_easy_setopt(transfer->easy, CURLOPT_COOKIE, cookie.c_str());
    return transfer;
}

// Also cleans up a half-built object when Create gives up, and the open file of a cancelled
// transfer. The easy handle goes before the mime tree and header list it refers to.
Transfer::~Transfer() {
    if (bodyFile >= 0) ::close(bodyFile);
    if (easy) curl_easy_cleanup(easy);
    curl_mime_free(mime);
    curl_slist_free_all(headerList);
}

bool Transfer::Configure(HttpRequest::Method method, const std::string& url) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // A redirect cannot lead to a local file, although a GET may start with a file URL.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR,
                     method == HttpRequest::Method::Get ? "http,https,file" : "http,https");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // libcurl skips the progress callback unless this is turned off.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    switch (method) {
    case HttpRequest::Method::Get:
        return true;
    case HttpRequest::Method::Head:
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return true;
    case HttpRequest::Method::Post:
        // Send the body straight away instead of waiting for "100 Continue".
        headerList = curl_slist_append(headerList, "Expect:");
        if (!headerList) return false;
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        return AttachForm();
    }
    return false;
}

bool Transfer::AttachForm() {
    if (!form.IsMultipart()) {
        // libcurl does not copy POSTFIELDS, so the text lives in a member. The explicit size keeps
        // it from measuring the body with strlen.
        postBody = form.UrlEncoded();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody.c_str());
        return true;
    }
    mime = curl_mime_init(easy);
    if (!mime) return false;
    readers.reserve(form.Parts().size());  // the readers' addresses are handed to libcurl
    for (const Form::Part& part : form.Parts()) {
        curl_mimepart* mimePart = curl_mime_addpart(mime);
        if (!mimePart || curl_mime_name(mimePart, part.name.c_str()) != CURLE_OK) return false;
        if (!part.isFile) {
            // curl_mime_data copies the value, unlike the callback parts below.
            if (curl_mime_data(mimePart, part.value.data(), part.value.size()) != CURLE_OK)
                return false;
            continue;
        }
        if (!part.file.empty()) {
            // filedata names the part after the file on disk; the form's file name replaces it.
            if (curl_mime_filedata(mimePart, part.file.c_str()) != CURLE_OK ||
                curl_mime_filename(mimePart, part.fileName.c_str()) != CURLE_OK ||
                curl_mime_type(mimePart, part.contentType.c_str()) != CURLE_OK)
                return false;
            continue;
        }
        // In-memory files are streamed from the form's own bytes without a copy. The reader holds
        // a pointer to them and the next offset; no free callback is given since the form owns the
        // bytes.
        PartReader& reader = readers.emplace_back(PartReader{&part.bytes, 0});
        if (curl_mime_filename(mimePart, part.fileName.c_str()) != CURLE_OK ||
            curl_mime_type(mimePart, part.contentType.c_str()) != CURLE_OK ||
            curl_mime_data_cb(mimePart, static_cast<curl_off_t>(part.bytes.size()),
                              &Transfer::ReadPart, &Transfer::SeekPart, nullptr,
                              &reader) != CURLE_OK)
            return false;
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    return true;
}

bool Transfer::WriteBodyTo(const std::filesystem::path& file) {
    // A second call replaces the earlier target and closes its descriptor. From here on OnBody
    // writes to the file and leaves the body string empty.
    if (bodyFile >= 0) ::close(bodyFile);
    bodyFile = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    return bodyFile >= 0;
}

// Call it once, after the transfer has ended, since it moves the result out. fsync can block, and
// it does so on the calling thread.
TransferResult Transfer::TakeResult(CURLcode code) {
    if (bodyFile >= 0) {
        const bool flushed = ::fsync(bodyFile) == 0;
        const bool closed = ::close(bodyFile) == 0;
        bodyFile = -1;
        // A failed flush or close turns success into a write error, but an earlier transfer error
        // is kept as the more telling cause.
        if (code == CURLE_OK && !(flushed && closed)) code = CURLE_WRITE_ERROR;
    }
    result.code = code;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
    return std::move(result);
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    // Body data sent to a file is not counted against bodyLimit.
    if (transfer.bodyFile >= 0) return WriteToFile(transfer.bodyFile, data, size * count);
    TransferResult& result = transfer.result;
    std::string& body = result.body;
    const curl_off_t reserveLimit =
        result.bodyLimit ? std::min(maxReserve, static_cast<curl_off_t>(result.bodyLimit)) : maxReserve;
    // Reserves once, on the first data. An announced 300 MiB reserves 256 MiB, and a limit of 1000
    // bytes caps it at 1000; an unknown length reserves nothing.
    if (body.empty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) body.reserve(static_cast<size_t>(std::min(announced, reserveLimit)));
    }
    // The body never exceeds the limit, so the subtraction cannot wrap. With a limit of 1000 and
    // 900 bytes held, 100 more fit and 101 end the transfer.
    if (result.bodyLimit && size * count > result.bodyLimit - body.size()) {
        result.overLimit = true;
        body.clear();
        body.shrink_to_fit();
        return 0;  // libcurl ends the transfer
    }
    body.append(data, size * count);
    return size * count;
}

// libcurl passes one complete header line per call. Splitting at the first colon keeps later ones
// in the value: "X-Time: 10:15" is stored as "x-time" and "10:15". The blank line that ends the
// headers has no colon and is skipped.
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    TransferResult& result = transfer.result;
    if (line.starts_with("HTTP/")) {
        // A new response begins (after a redirect or an interim answer): keep only the last one.
        result.statusLine = Trim(line);
        result.headers.clear();
        // An answer has begun, so the upload counts as complete; OnProgress leaves a value of 1
        // alone.
        transfer.progress->upload.store(1, std::memory_order_relaxed);
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
        result.headers.emplace_back(Lower(Trim(line.substr(0, colon))),
                                    std::string(Trim(line.substr(colon + 1))));
    }
    return size * count;
}

int Transfer::OnProgress(void* self, curl_off_t downloadTotal, curl_off_t downloadNow,
                         curl_off_t uploadTotal, curl_off_t uploadNow) {
    TransferProgress& progress = *static_cast<Transfer*>(self)->progress;
    // A total of 0 means unknown, so nothing is stored and nothing is divided by zero. 50 of 200
    // bytes give 0.25.
    if (uploadTotal > 0 && progress.upload.load(std::memory_order_relaxed) < 1)
        progress.upload.store(static_cast<float>(static_cast<double>(uploadNow) /
                                                 static_cast<double>(uploadTotal)),
                              std::memory_order_relaxed);
    if (downloadTotal > 0)
        progress.download.store(static_cast<float>(static_cast<double>(downloadNow) /
                                                   static_cast<double>(downloadTotal)),
                                std::memory_order_relaxed);
    return 0;
}

// Copies the next stretch and returns 0 at the end, which tells libcurl the part is complete: 10
// bytes through a 4-byte buffer go as 4, 4, 2, 0. The offset never passes the size, so left cannot
// wrap.
size_t Transfer::ReadPart(char* buffer, size_t size, size_t count, void* readerPtr) {
    auto& reader = *static_cast<PartReader*>(readerPtr);
    const size_t left = reader.bytes->size() - reader.offset;
    const size_t n = std::min(left, size * count);
    std::copy_n(reader.bytes->data() + reader.offset, n, reinterpret_cast<uint8_t*>(buffer));
    reader.offset += n;
    return n;
}

// Lets libcurl rewind a part when the body must be sent again, for example after a redirect.
int Transfer::SeekPart(void* readerPtr, curl_off_t offset, int origin) {
    auto& reader = *static_cast<PartReader*>(readerPtr);
    curl_off_t base = 0;
    if (origin == SEEK_CUR) base = static_cast<curl_off_t>(reader.offset);
    if (origin == SEEK_END) base = static_cast<curl_off_t>(reader.bytes->size());
    const curl_off_t target = base + offset;
    // The end itself is a valid target: -3 from the end of 10 bytes gives 7, and 0 gives 10. A
    // refused seek leaves the offset unchanged.
    if (target < 0 || target > static_cast<curl_off_t>(reader.bytes->size()))
        return CURL_SEEKFUNC_FAIL;
    reader.offset = static_cast<size_t>(target);
    return CURL_SEEKFUNC_OK;
}

}  // namespace kelvo
