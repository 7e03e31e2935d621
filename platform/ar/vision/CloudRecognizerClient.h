#pragma once
// The vision kit's cloud recognizer. While started, it keeps the latest camera frame reduced to
// grey and, on a worker thread, sends it as JPEG to the recognition API: one request at a time,
// at least `interval` apart, and only when the picture changed since the last one sent. Each
// request is signed with the key and secret. The answer's targets (made from their target data)
// reach the callback on the frame thread. Transport failures are retried after a pause that
// doubles up to `longestPause`.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ar/CloudRecognizer.h"

namespace kelvo {

struct CloudTimings {
    std::chrono::milliseconds interval{300};
    std::chrono::milliseconds firstPause{500};
    std::chrono::milliseconds longestPause{30000};
    std::chrono::milliseconds requestTimeout{10000};
    int frameSide = 480;    // longer side of the picture sent
    int jpegQuality = 75;
    // Mean grey difference of a small thumbnail below which a frame holds nothing new.
    double sameFrame = 3.0;
};

class CloudRecognizerClient : public CloudRecognizer {
public:
    CloudRecognizerClient(CloudRecognizerSettings settings, CallbackScheduler scheduler, RecognitionCallback callback,
                          CloudTimings timings = {});
    ~CloudRecognizerClient() override;

    bool Start() override;
    void Stop() override;
    void Close() override;
    void Release() override;
    std::shared_ptr<FrameSink> Input() override;

    // Requests sent so far, answered or not.
    int RequestsSent() const;

private:
    struct Shared;
    void Run();
    std::shared_ptr<Shared> shared;
    std::thread worker;
};

}  // namespace kelvo
