/*
 * Passes camera frames to a web service and its answers back to a callback, across three parties
 * that meet in one mutex-guarded shared object. The frame source overwrites a single slot with the
 * newest reduced picture, the worker takes it from there, skips it if little changed, and
 * otherwise signs and posts it, and the scheduler runs the callback with the targets that were
 * read. Start opens the flow and Stop pauses it, while Close is final and ends the worker.
 */
#include "platform/ar/vision/CloudRecognizerClient.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/ar/CloudDefaults.h"
#include "platform/ar/RequestSignature.h"
#include "platform/ar/vision/Features.h"
#include "platform/core/Base64.h"
#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/media/ImageCodec.h"

namespace kelvo {
namespace {

const cv::Size thumbnailSize{16, 12};
constexpr std::size_t maxAnswerBytes = 16u << 20;

// An empty error means an HTTP answer arrived, whatever its status; on a transport failure status
// stays 0.
struct Reply {
    long status = 0;
    std::string body;
    std::string error;  // transport failure
};

// Returning less than was offered makes libcurl abort the transfer, so an answer above 16 MiB ends
// as a transport failure and is retried like one.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    if (body->size() + size * count > maxAnswerBytes) return 0;
    body->append(data, size * count);
    return size * count;
}

// Blocks the calling thread until the answer is complete or the timeout passes.
Reply PostPicture(const std::string& url, const std::string& body, const SignedHeaders& signedHeaders,
                  std::chrono::milliseconds timeout) {
    Reply reply;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return {0, {}, "cannot start a transfer"};
    curl_slist* headers = nullptr;
    // The bare "Expect:" removes a header libcurl may add to larger posts, which would make it
    // wait for a go-ahead before sending the body. The list copies each string, so the temporaries
    // may die here.
    for (const std::string& h : {std::string("Content-Type: image/jpeg"), "Authorization: " + signedHeaders.authorization,
                                 std::string(dateHeader) + ": " + signedHeaders.date,
                                 std::string(digestHeader) + ": " + signedHeaders.contentSha256, std::string("Expect:")})
        headers = curl_slist_append(headers, h.c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerList(headers, curl_slist_free_all);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // libcurl keeps only this pointer, so body must stay unchanged until the transfer ends.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        reply.error = error[0] ? error : curl_easy_strerror(code);
        return reply;
    }
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

// The answer's targets; a target that cannot be made is left out with a log line.
std::optional<std::vector<TargetPtr>> ReadAnswer(const std::string& body) {
    // With exceptions turned off, malformed text yields a discarded value, which fails the
    // is_object test below.
    auto answer = nlohmann::json::parse(body, nullptr, false);
    if (!answer.is_object() || !answer.contains("targets") || !answer["targets"].is_array()) {
        Log::Error("cloud recognizer: the answer is not a JSON list of targets");
        return std::nullopt;
    }
    std::vector<TargetPtr> targets;
    for (const auto& t : answer["targets"]) {
        // A missing or non-string field reads as empty, so the checks below need to handle only
        // one case.
        auto text = [&](const char* key) {
            return t.is_object() && t.contains(key) && t[key].is_string() ? t[key].get<std::string>() : std::string();
        };
        const std::string uid = text("uid");
        std::vector<std::uint8_t> data;
        if (uid.empty() || !AppendDecodedBase64(text("data"), data) || data.empty()) {
            Log::Error("cloud recognizer: target \"" + ToValidUtf8(uid) + "\" came without target data");
            continue;
        }
        std::string problem;
        auto target = CreateImageTargetFromData(data, uid, text("meta"), problem);
        if (!target) {
            Log::Error("cloud recognizer: target \"" + ToValidUtf8(uid) + "\": " + problem);
            continue;
        }
        // The service names the target; the data's own name is the photograph's.
        targets.push_back(std::make_shared<Target>(TargetInfo{uid, text("meta"), text("name"), target->Scale()},
                                                   target->Images(), target->Features()));
    }
    // An empty list is a valid answer without usable targets, unlike nullopt for a malformed one.
    return targets;
}

}  // namespace

// Held by the client and by whoever took it as frame input, so a late frame still finds a living
// object after the client is gone. The mutex guards the callback and the fields below it;
// settings, scheduler and timings stay as constructed and are read without it.
struct CloudRecognizerClient::Shared : FrameSink {
    CloudRecognizerSettings settings;
    CallbackScheduler scheduler;
    RecognitionCallback callback;
    CloudTimings timings;

    std::mutex mutex;
    std::condition_variable wake;
    bool started = false;
    bool closed = false;
    cv::Mat latest;  // reduced grey
    bool fresh = false;
    int sent = 0;

    Shared(CloudRecognizerSettings s, CallbackScheduler sc, RecognitionCallback c, CloudTimings t)
        : settings(std::move(s)), scheduler(sc), callback(std::move(c)), timings(t) {}

    // The state is checked first to spare a stopped client the conversion, which then runs
    // unlocked so that it does not hold up the worker or Start and Stop.
    void OnFrame(const CameraFrame& frame) override {
        {
            std::lock_guard lock(mutex);
            if (!started || closed) return;
        }
        if (FrameProblem(frame)) return;
        GreyImage grey = ToGrey(frame);
        cv::Mat full = MatOf(grey), reduced;
        // A 1280x720 frame with frameSide 480 gives f = 0.375 and a 480x270 picture. Smaller
        // frames are not enlarged but cloned, since full only views pixels that die with grey.
        const double f = static_cast<double>(timings.frameSide) / std::max(full.cols, full.rows);
        if (f < 1) cv::resize(full, reduced, {}, f, f, cv::INTER_AREA);
        else reduced = full.clone();
        std::lock_guard lock(mutex);
        // Replaces the matrix instead of writing into its pixels, because the worker may still be
        // reading the previous ones without the lock.
        latest = std::move(reduced);
        fresh = true;
        wake.notify_all();
    }
};

CloudRecognizerClient::CloudRecognizerClient(CloudRecognizerSettings settings, CallbackScheduler scheduler,
                                             RecognitionCallback callback, CloudTimings timings)
    : shared(std::make_shared<Shared>(std::move(settings), scheduler, std::move(callback), timings)) {
    worker = std::thread([this] { Run(); });
}

// Close wakes a waiting worker but does not cancel a request under way, so the join can last until
// that request ends or times out.
CloudRecognizerClient::~CloudRecognizerClient() {
    Close();
    if (worker.joinable()) worker.join();
}

bool CloudRecognizerClient::Start() {
    std::lock_guard lock(shared->mutex);
    if (shared->closed) {
        Log::Error("cloud recognizer: start after close");
        return false;
    }
    shared->started = true;
    shared->wake.notify_all();
    return true;
}

// Needs no wake-up, as it only makes the worker's condition false. A request already sent still
// delivers its targets, because delivery checks closed and not started.
void CloudRecognizerClient::Stop() {
    std::lock_guard lock(shared->mutex);
    shared->started = false;
}

void CloudRecognizerClient::Close() {
    std::lock_guard lock(shared->mutex);
    shared->started = false;
    shared->closed = true;
    shared->wake.notify_all();
}

// Close must come before the lock: it takes the same mutex, which is not recursive. Clearing the
// callback also frees whatever it captured.
void CloudRecognizerClient::Release() {
    Close();
    std::lock_guard lock(shared->mutex);
    shared->callback = nullptr;
}

std::shared_ptr<FrameSink> CloudRecognizerClient::Input() { return shared; }

int CloudRecognizerClient::RequestsSent() const {
    std::lock_guard lock(shared->mutex);
    return shared->sent;
}

void CloudRecognizerClient::Run() {
    Shared& s = *shared;
    const std::string url = s.settings.server + cloudRecognizePath;
    cv::Mat lastSent;
    auto pause = s.timings.firstPause;
    auto nextAllowed = std::chrono::steady_clock::now();
    for (;;) {
        cv::Mat frame;
        {
            std::unique_lock lock(s.mutex);
            // Only closing ends this wait early. Frames arriving meanwhile keep replacing the
            // slot, so the newest one is sent when the time comes.
            s.wake.wait_until(lock, nextAllowed, [&] { return s.closed; });
            if (s.closed) return;
            s.wake.wait(lock, [&] { return s.closed || (s.started && s.fresh); });
            if (s.closed) return;
            frame = s.latest;
            s.fresh = false;
        }
        cv::Mat thumbnail;
        cv::resize(frame, thumbnail, thumbnailSize, 0, 0, cv::INTER_AREA);
        // The summed difference is averaged over 192 thumbnail pixels: a sum of 480 gives 2.5,
        // below the default 3.0, and the frame is skipped. nextAllowed stays as it was, so the
        // next frame is examined without a further delay.
        if (!lastSent.empty() && cv::norm(thumbnail, lastSent, cv::NORM_L1) / thumbnail.total() < s.timings.sameFrame)
            continue;
        Picture picture(frame.cols, frame.rows);
        for (int y = 0; y < frame.rows; ++y)
            for (int x = 0; x < frame.cols; ++x) {
                // Picture stores its bottom row first, so the rows are flipped.
                std::uint8_t v = frame.at<std::uint8_t>(frame.rows - 1 - y, x);
                picture.At(x, y) = {v, v, v, 255};
            }
        const auto jpeg = EncodeJpeg(picture, s.timings.jpegQuality);
        const std::string body(jpeg.begin(), jpeg.end());
        // Signed anew for each attempt, since the signature takes the current time as well as the
        // body.
        const auto headers = SignRequest("POST", cloudRecognizePath, body, s.settings.key, s.settings.secret,
                                         std::chrono::system_clock::now());
        // The interval runs from before the request, so after one that took longer the next may
        // follow at once.
        nextAllowed = std::chrono::steady_clock::now() + s.timings.interval;
        {
            std::lock_guard lock(s.mutex);
            ++s.sent;
        }
        Reply reply = PostPicture(url, body, headers, s.timings.requestTimeout);
        if (!reply.error.empty() || reply.status >= 500) {
            Log::Error("cloud recognizer: " + (reply.error.empty() ? "the service answered " + std::to_string(reply.status)
                                                                   : ToValidUtf8(reply.error)) +
                       "; trying again in " + std::to_string(pause.count()) + " ms");
            // lastSent is left alone, so the same scene can be sent again, though from a newly
            // arrived frame. With the defaults the pauses run 500, 1000, 2000 and so on up to
            // 16000, then 30000 ms.
            nextAllowed = std::chrono::steady_clock::now() + pause;
            pause = std::min(pause * 2, s.timings.longestPause);
            continue;
        }
        pause = s.timings.firstPause;
        // Set for refusals too, so an unchanged picture the service rejected is not posted over
        // and over.
        lastSent = thumbnail;
        if (reply.status != 200) {
            auto answer = nlohmann::json::parse(reply.body, nullptr, false);
            std::string why = answer.is_object() && answer.contains("error") && answer["error"].is_string()
                                  ? answer["error"].get<std::string>()
                                  : std::string("no reason given");
            Log::Error("cloud recognizer: the service refused the request (" + std::to_string(reply.status) +
                       "): " + ToValidUtf8(why));
            continue;
        }
        auto targets = ReadAnswer(reply.body);
        if (!targets || targets->empty()) continue;
        // The posted task holds only a weak reference, so a pending delivery does not keep the
        // shared state alive and does nothing once it is gone.
        std::weak_ptr<Shared> weak = shared;
        s.scheduler.Post([weak, targets = std::move(*targets)] {
            auto shared = weak.lock();
            if (!shared) return;
            RecognitionCallback cb;
            {
                std::lock_guard lock(shared->mutex);
                if (shared->closed) return;
                // Copied under the lock but called outside it, so the callback may itself call
                // Stop, Close or Release without deadlock.
                cb = shared->callback;
            }
            if (cb) cb(RecognitionStatus::Success, targets);
        });
    }
}

}  // namespace kelvo
