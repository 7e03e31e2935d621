/*
 * Hands HTTP transfers from the frame thread to one network thread and brings their results back.
 * Start builds a Transfer, lists its request as pending and queues it; Run applies queued
 * commands, drives libcurl and queues completions, which Poll copies into the requests. The two
 * threads share the two queues and the stop flag under one mutex, plus the atomic progress values.
 * Request fields are written on the frame thread alone, so they need no lock. HeadContentLength
 * bypasses all this and performs its transfer on the calling thread.
 */
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <variant>

#include "platform/net/Transfer.h"

namespace kelvo {
namespace {

const char* const cancelledText = "Request cancelled";

// The shared pointer keeps the request alive until Poll has looked at it, even if the caller has
// dropped its own.
struct Completion {
    std::shared_ptr<HttpRequest> request;
    TransferResult result;
};

// A transfer handed to the network thread.
struct Started {
    std::shared_ptr<HttpRequest> request;
    std::unique_ptr<Transfer> transfer;
};
// Commands reach the network thread in the order they were given, so a cancel can never meet a
// later request that happens to reuse the address of the cancelled one.
using Command = std::variant<Started, const HttpRequest*>;  // a pointer means: cancel it

}  // namespace

// The multi handle belongs to the network thread while that runs. The frame thread calls just
// curl_multi_wakeup on it, which libcurl allows from another thread, and touches the rest of it
// only after the join.
struct HttpClient::Network {
    // Progress is shared with the Transfer, so Poll can read it even after the network thread has
    // destroyed the transfer.
    struct Pending {
        std::shared_ptr<HttpRequest> request;
        std::shared_ptr<TransferProgress> progress;
    };

    CURLM* multi = curl_multi_init();
    std::mutex mutex;
    std::condition_variable completed;
    std::vector<Command> commands;        // guarded by mutex
    std::vector<Completion> completions;  // guarded by mutex
    bool stopping = false;                // guarded by mutex
    std::unordered_map<const HttpRequest*, Started> active;  // network thread only
    std::vector<Pending> pending;                            // frame thread only
    std::thread thread;

    // Started in the constructor body, when the multi handle, mutex and queues that Run uses are
    // already initialized.
    Network() { thread = std::thread([this] { Run(); }); }

    ~Network() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // Without the wakeup, the join could wait up to a second for curl_multi_poll to time out.
        curl_multi_wakeup(multi);
        thread.join();
        // The order matters to libcurl: easy handles leave the multi handle first, then are
        // cleaned up with their transfers, and the multi handle goes last.
        for (auto& [key, started] : active) curl_multi_remove_handle(multi, started.transfer->Easy());
        active.clear();
        curl_multi_cleanup(multi);
    }

    void Send(Command command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        // A wakeup sent while the network thread is not polling is remembered and makes its next
        // curl_multi_poll return at once, so a command queued just after the swap in Run does not
        // wait.
        curl_multi_wakeup(multi);
    }

    void Run() {
        std::vector<Command> todo;
        std::vector<Completion> finished;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                // Stopping wins over queued commands: they are not applied, and their transfers
                // are freed without having joined the multi handle.
                if (stopping) return;
                // Swapping keeps the lock short: the commands are applied without it, so Send does
                // not wait for libcurl work.
                todo.swap(commands);
            }
            for (Command& command : todo) Apply(command);
            todo.clear();

            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                const HttpRequest* key = nullptr;
                // Apply stored the request's address as the handle's private pointer, which leads
                // from libcurl's message back to the entry in active.
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &key);
                const auto found = active.find(key);
                curl_multi_remove_handle(multi, message->easy_handle);
                finished.push_back({std::move(found->second.request),
                                    found->second.transfer->TakeResult(message->data.result)});
                active.erase(found);
            }
            if (!finished.empty()) {
                {
                    std::lock_guard lock(mutex);
                    std::move(finished.begin(), finished.end(), std::back_inserter(completions));
                }
                finished.clear();
                // Wakes WaitUntilDone, which may be sleeping on the frame thread; a normal frame
                // loop picks completions up in its next Poll.
                completed.notify_all();
            }
            // Sleeps until a socket is ready, a wakeup arrives or libcurl has a timeout due, at
            // most 1000 ms.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }

    void Apply(Command& command) {
        if (auto* started = std::get_if<Started>(&command)) {
            // Key and easy handle are read before the command is moved into active, which leaves
            // it empty.
            const HttpRequest* key = started->request.get();
            CURL* easy = started->transfer->Easy();
            curl_easy_setopt(easy, CURLOPT_PRIVATE, key);
            curl_multi_add_handle(multi, easy);
            active.emplace(key, std::move(*started));
            return;
        }
        const auto found = active.find(std::get<const HttpRequest*>(command));
        if (found == active.end()) return;  // finished meanwhile; Poll drops its completion
        // The handle must leave the multi handle before erase destroys the transfer that owns it.
        curl_multi_remove_handle(multi, found->second.transfer->Easy());
        active.erase(found);
    }
};

HttpClient::HttpClient() : network(std::make_unique<Network>()) {}

HttpClient::~HttpClient() {
    // Runs before the network member is destroyed. Callers may hold these requests longer than the
    // client, so they must not stay pending forever.
    for (Network::Pending& entry : network->pending) {
        entry.request->done = true;
        entry.request->error = cancelledText;
    }
}

std::shared_ptr<HttpRequest> HttpClient::Get(std::string url) {
    return Start(HttpRequest::Method::Get, std::move(url), {}, 0);
}

std::shared_ptr<HttpRequest> HttpClient::GetToFile(std::string url, const std::filesystem::path& file) {
    return Start(HttpRequest::Method::Get, std::move(url), {}, 0, file);
}

std::shared_ptr<HttpRequest> HttpClient::Head(std::string url) {
    return Start(HttpRequest::Method::Head, std::move(url), {}, 0);
}

std::shared_ptr<HttpRequest> HttpClient::Post(std::string url, Form form, std::size_t answerLimit) {
    return Start(HttpRequest::Method::Post, std::move(url), std::move(form), answerLimit);
}

std::shared_ptr<HttpRequest> HttpClient::Start(HttpRequest::Method method, std::string url,
                                               Form form, std::size_t answerLimit,
                                               const std::filesystem::path& bodyFile) {
    // The URL has been moved into the request, so the lines below read it back through Url().
    auto request = std::make_shared<HttpRequest>(method, std::move(url));
    auto transfer = Transfer::Create(method, request->Url(), std::move(form), answerLimit, cookies.HeaderFor(request->Url()));
    // A request that cannot start is returned already done and is never listed as pending. Cancel
    // therefore ignores it, and Finish, which needs a valid index, is not called for it.
    if (!transfer) {
        request->done = true;
        request->error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
        return request;
    }
    if (!bodyFile.empty() && !transfer->WriteBodyTo(bodyFile)) {
        request->done = true;
        request->error = curl_easy_strerror(CURLE_WRITE_ERROR);
        return request;
    }
    // The index is the slot the push_back below fills. Progress is taken there too, before the
    // transfer moves to the network thread.
    request->inFlightIndex = network->pending.size();
    request->cookieGeneration = cookieGeneration;
    network->pending.push_back({request, transfer->Progress()});
    network->Send(Started{request, std::move(transfer)});
    return request;
}

void HttpClient::Cancel(const std::shared_ptr<HttpRequest>& request) {
    if (!request || request->done) return;
    // Setting done at once makes Poll discard a completion that is already queued or arrives
    // before the network thread sees the cancel.
    Finish(*request);
    request->error = cancelledText;
    network->Send(static_cast<const HttpRequest*>(request.get()));
}

// Takes a pending request off the list in constant time by moving the last entry into its slot.
// With A, B, C pending, finishing A puts C in slot 0, sets its index from 2 to 0 and leaves C, B.
// The request must be listed, and the caller must hold a reference, because the list's own is
// dropped here.
void HttpClient::Finish(HttpRequest& request) {
    request.done = true;
    auto& pending = network->pending;
    const size_t index = request.inFlightIndex;
    if (index + 1 != pending.size()) {
        pending[index] = std::move(pending.back());
        pending[index].request->inFlightIndex = index;
    }
    pending.pop_back();
}

void HttpClient::Poll() {
    std::vector<Completion> finished;
    {
        std::lock_guard lock(network->mutex);
        finished.swap(network->completions);
    }
    // Refreshed before completions are applied, so a successful request ends at exactly 1 instead
    // of being set back to its last measured share. A failed one keeps that share.
    for (Network::Pending& entry : network->pending) {
        entry.request->uploadProgress = entry.progress->upload.load(std::memory_order_relaxed);
        entry.request->downloadProgress = entry.progress->download.load(std::memory_order_relaxed);
    }
    for (Completion& completion : finished) {
        HttpRequest& request = *completion.request;
        if (request.done) continue;  // cancelled while it finished
        TransferResult& result = completion.result;
        request.status = result.status;
        request.error = result.ErrorText();
        request.body = std::move(result.body);
        request.headers = std::move(result.headers);
        // A ForgetCookies call after the request started has raised the client's counter, so the
        // numbers differ and its cookies are ignored.
        if (request.error.empty() && request.cookieGeneration == cookieGeneration)
            cookies.Receive(request.Url(), request.headers);
        if (request.error.empty()) {
            request.uploadProgress = 1;
            request.downloadProgress = 1;
        }
        Finish(request);
    }
}

size_t HttpClient::InFlight() const { return network->pending.size(); }

// Each pass polls, then sleeps until a completion is queued or the deadline passes. A completion
// of another request just causes one more pass. The lock ends with the pass, since Poll takes the
// same mutex.
bool HttpClient::WaitUntilDone(const HttpRequest& request, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Poll();
        if (request.IsDone()) return true;
        std::unique_lock lock(network->mutex);
        if (!network->completed.wait_until(lock, deadline,
                                           [this] { return !network->completions.empty(); }))
            return false;
    }
}

std::optional<int64_t> HttpClient::HeadContentLength(const std::string& url,
                                                     double timeoutSeconds) const {
    auto transfer = Transfer::Create(HttpRequest::Method::Head, url, {});
    if (!transfer) return std::nullopt;
    // At least 1 ms, because libcurl reads a timeout of 0 as no limit. 2.5 seconds become 2500,
    // and zero or a negative value becomes 1.
    const auto limitMs = static_cast<long>(std::max(timeoutSeconds, 0.001) * 1000);
    curl_easy_setopt(transfer->Easy(), CURLOPT_TIMEOUT_MS, limitMs);
    const TransferResult result = transfer->TakeResult(curl_easy_perform(transfer->Easy()));
    if (!result.ErrorText().empty()) return std::nullopt;
    for (const auto& [name, value] : result.headers)
        if (name == "content-length") return ParseContentLength(value);
    return 0;
}

}  // namespace kelvo
