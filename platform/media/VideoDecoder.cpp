/*
 * Decodes a video on a worker thread into RGBA pictures, bottom row first, and resampled sound.
 * Run opens the source, then alternates between SeekTo and DecodeStep; DecodeStep passes pictures
 * to Deliver, which converts and queues them, and sound to the AudioStream. The caller takes
 * queued pictures with TakeDue and may return their buffers with Recycle. The queue, the spare
 * buffers and the seek, end and failure states are shared under mutex; wake tells the worker about
 * room, a seek or a stop. The thread uses the Worker state without a lock.
 */
#include "platform/media/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

#include "platform/media/AudioStream.h"
#include "platform/media/AvError.h"
#include "platform/media/MediaInput.h"

namespace kelvo {
namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

// A stream that stops this much short of its announced length has lost its end.
constexpr double earlyEndSlack = 0.5;

}  // namespace

// The decoding state, owned by the worker thread.
struct VideoDecoder::Worker {
    // Declared first and so destroyed last: the stream pointers below point into its format
    // context, and the codecs go before it.
    std::unique_ptr<MediaInput> input;
    AVStream* stream = nullptr;
    CodecPtr codec;
    SwsContext* scaler = nullptr;
    FramePtr frame{av_frame_alloc()};
    // The last frame passed over while decoding forward to a seek target: shown when the target
    // lies beyond the last frame.
    FramePtr passed{av_frame_alloc()};
    bool havePassed = false;
    FramePtr rgba{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
    double skipUntil = -1;  // frames ending before this are passed over (a seek in progress)
    bool deliveredSinceSeek = false;
    double lastTime = -1;
    double frameDuration = 0;
    bool flushed = false;
    std::int64_t startTicks = 0;

    // The sound, when it is decoded.
    AVStream* soundStream = nullptr;
    CodecPtr sound;
    SwrContext* resampler = nullptr;
    FramePtr soundFrame{av_frame_alloc()};
    std::vector<float> samples;
    double soundSkipUntil = -1;

    ~Worker() {
        sws_freeContext(scaler);
        swr_free(&resampler);
    }

    // With a time base of 1/90000 and a start of 9000 ticks, tick 99000 is 1 second.
    double Seconds(std::int64_t ticks) const {
        return static_cast<double>(ticks - startTicks) * av_q2d(stream->time_base);
    }
};

// At least one held frame is needed, or the worker would wait for room that cannot come. The
// thread starts in the body, after the initializer list has set the members that Run uses.
VideoDecoder::VideoDecoder(std::string source, Options options)
    : worker(std::make_unique<Worker>()), heldFrames(std::max(1, options.heldFrames)), audio(std::move(options.audio)) {
    thread = std::thread([this, source = std::move(source), stall = options.stallSeconds] { Run(source, stall); });
}

VideoDecoder::~VideoDecoder() {
    {
        // stopping changes under the lock so the worker cannot miss the wake-up between testing
        // its condition and going to sleep. cancel is for MediaInput, which the condition variable
        // does not reach.
        std::lock_guard lock(mutex);
        stopping = true;
        cancel.store(true);
    }
    wake.notify_all();
    thread.join();
}

std::optional<VideoInfo> VideoDecoder::Info() const {
    std::lock_guard lock(mutex);
    return info;
}

std::optional<std::string> VideoDecoder::Failure() const {
    std::lock_guard lock(mutex);
    return failure;
}

// Deliver reads the size for the next picture it converts; queued pictures keep theirs. Zero or
// less selects the source's own size.
void VideoDecoder::SetOutputSize(int width, int height) {
    outputWidth.store(width);
    outputHeight.store(height);
}

// Posts the request and leaves the seek itself to the worker. Until SeekTo clears seekTo, TakeDue
// and HasFrame report nothing, so pictures of the old position are not shown. Dropped pictures
// leave their buffers for reuse.
void VideoDecoder::Seek(double seconds) {
    {
        std::lock_guard lock(mutex);
        for (auto& f : frames) spare.push_back(std::move(f.pixels));
        frames.clear();
        seekTo = seconds;
        ended = false;
    }
    wake.notify_all();
}

std::optional<VideoFrame> VideoDecoder::TakeDue(double seconds) {
    std::optional<VideoFrame> due;
    {
        std::lock_guard lock(mutex);
        if (seekTo) return std::nullopt;  // frames of the new position are not there yet
        // Takes the newest picture that is due and skips older ones. With pictures at 0.00, 0.04
        // and 0.08 and seconds at 0.05, the first goes to spare, the second is returned and the
        // third stays. The small margin absorbs rounding.
        while (!frames.empty() && frames.front().time <= seconds + 1e-6) {
            if (due) spare.push_back(std::move(due->pixels));
            due = std::move(frames.front());
            frames.pop_front();
        }
    }
    if (due) wake.notify_all();
    return due;
}

bool VideoDecoder::HasFrame() const {
    std::lock_guard lock(mutex);
    return !seekTo && !frames.empty();
}

bool VideoDecoder::Drained() const {
    std::lock_guard lock(mutex);
    return !seekTo && ended && frames.empty();
}

void VideoDecoder::Recycle(std::vector<std::uint8_t> buffer) {
    std::lock_guard lock(mutex);
    if (spare.size() < static_cast<size_t>(heldFrames)) spare.push_back(std::move(buffer));
}

void VideoDecoder::Run(std::string source, double stallSeconds) {
    Worker& w = *worker;
    const auto fail = [&](std::string text) {
        std::lock_guard lock(mutex);
        failure = std::move(text);
    };
    auto opened = MediaInput::Open(source, {.stallSeconds = stallSeconds, .cancel = &cancel, .probeStreams = true});
    if (auto* error = std::get_if<std::string>(&opened)) return fail(std::move(*error));
    w.input = std::move(std::get<std::unique_ptr<MediaInput>>(opened));
    w.stream = w.input->VideoStream();
    if (!w.stream) return fail("no video stream");
    const AVCodec* codec = avcodec_find_decoder(w.stream->codecpar->codec_id);
    if (!codec) return fail(std::string("no decoder for ") + avcodec_get_name(w.stream->codecpar->codec_id));
    w.codec.reset(avcodec_alloc_context3(codec));
    if (!w.codec) return fail("out of memory");
    if (const int r = avcodec_parameters_to_context(w.codec.get(), w.stream->codecpar); r < 0)
        return fail(AvErrorText(r));
    w.codec->pkt_timebase = w.stream->time_base;
    // A few threads make decoding forward to a seek target quicker; more buy little.
    w.codec->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (const int r = avcodec_open2(w.codec.get(), codec, nullptr); r < 0) return fail(AvErrorText(r));
    const VideoInfo described = w.input->Describe();
    if (described.width <= 0 || described.height <= 0) return fail("the video has no picture size");
    w.startTicks = w.stream->start_time != AV_NOPTS_VALUE ? w.stream->start_time : 0;
    w.frameDuration = described.frameRate > 0 ? 1 / described.frameRate : 0;
    if (audio) OpenSound();
    {
        std::lock_guard lock(mutex);
        info = described;
    }
    while (true) {
        std::optional<double> target;
        {
            std::unique_lock lock(mutex);
            // The worker sleeps while the queue is full or the end is reached, yet a seek or a
            // stop wakes it in both cases.
            wake.wait(lock, [&] {
                return stopping || seekTo || (!ended && frames.size() < static_cast<size_t>(heldFrames));
            });
            if (stopping) return;
            // seekTo is copied and stays set, so old pictures remain hidden while SeekTo works
            // without the lock.
            target = seekTo;
        }
        if (target) {
            if (auto error = SeekTo(*target, described.length)) return fail(std::move(*error));
            continue;
        }
        if (auto error = DecodeStep(described.length)) return fail(std::move(*error));
    }
}

std::optional<std::string> VideoDecoder::SeekTo(double seconds, double length) {
    Worker& w = *worker;
    const double target = std::clamp(seconds, 0.0, std::max(0.0, length));
    const auto ticks = w.startTicks + std::llround(target / av_q2d(w.stream->time_base));
    // Decoding has to begin at a key frame, so this aims at or before the target and skipUntil
    // then passes over the pictures in between.
    const int r = av_seek_frame(w.input->Context(), w.stream->index, ticks, AVSEEK_FLAG_BACKWARD);
    if (r < 0 && avformat_seek_file(w.input->Context(), w.stream->index, INT64_MIN, ticks, ticks, 0) < 0) {
        const std::string network = w.input->NetworkError();
        return network.empty() ? "cannot seek to " + std::to_string(target) + " s: " + AvErrorText(r) : network;
    }
    // Drops what the decoder holds of the old position and ends its draining state, so it takes
    // packets again after the end was reached.
    avcodec_flush_buffers(w.codec.get());
    if (w.sound) {
        avcodec_flush_buffers(w.sound.get());
        audio->Clear();
        w.soundSkipUntil = target;
    }
    av_frame_unref(w.passed.get());
    w.havePassed = false;
    w.deliveredSinceSeek = false;
    w.flushed = false;
    w.skipUntil = target;
    std::lock_guard lock(mutex);
    for (auto& f : frames) spare.push_back(std::move(f.pixels));
    frames.clear();
    // Compares with the position asked for, not the clamped target: a seek to 12 s in a 10 s video
    // has to clear it too.
    if (seekTo == seconds) seekTo.reset();  // a newer seek waits for the next turn
    // DecodeStep may have set this after Seek cleared it, so it is cleared once more.
    ended = false;
    return std::nullopt;
}

// Feeds at most one packet and then takes out the pictures that are ready. An empty result means
// carry on, also at the end of the video, where ended puts Run to sleep; a text stops the thread.
std::optional<std::string> VideoDecoder::DecodeStep(double length) {
    Worker& w = *worker;
    if (!w.flushed) {
        const int r = av_read_frame(w.input->Context(), w.packet.get());
        if (r < 0) {
            if (std::string network = w.input->NetworkError(); !network.empty()) return network;
            // The end, or data that cannot be read on: decode what was read so far.
            avcodec_send_packet(w.codec.get(), nullptr);
            if (w.sound) DecodeSound(nullptr);
            w.flushed = true;
        } else {
            // A damaged packet is passed over; the decoder conceals what it can. On the way to a
            // seek target, frames well before it that no other frame refers to are not decoded.
            if (w.packet->stream_index == w.stream->index) {
                // At 25 frames a second and a target of 10 s, this holds for packets timed before
                // 9.92 s. Frames that others refer to are still decoded, because later pictures
                // are built from them.
                const bool wellBefore = w.skipUntil >= 0 && w.packet->pts != AV_NOPTS_VALUE &&
                                        w.Seconds(w.packet->pts) + 2 * w.frameDuration < w.skipUntil;
                w.codec->skip_frame = wellBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
                avcodec_send_packet(w.codec.get(), w.packet.get());
            }
            else if (w.sound && w.packet->stream_index == w.soundStream->index) DecodeSound(w.packet.get());
            av_packet_unref(w.packet.get());
        }
    }
    int r = 0;
    while ((r = avcodec_receive_frame(w.codec.get(), w.frame.get())) >= 0) {
        const std::int64_t ticks = w.frame->best_effort_timestamp != AV_NOPTS_VALUE ? w.frame->best_effort_timestamp
                                                                                     : w.frame->pts;
        const double time = ticks != AV_NOPTS_VALUE ? w.Seconds(ticks) : w.lastTime + w.frameDuration;
        w.lastTime = std::max(w.lastTime, time);
        // At 25 frames a second and a target of 10 s, the picture at 9.96 is over by then and is
        // passed, and the one at 10.00 is delivered. For a target of 9.98 the one at 9.96 is
        // delivered, as it is still on screen.
        if (w.skipUntil >= 0 && time + w.frameDuration <= w.skipUntil + 1e-6) {
            av_frame_unref(w.passed.get());
            av_frame_move_ref(w.passed.get(), w.frame.get());
            w.havePassed = true;
            continue;
        }
        w.skipUntil = -1;
        w.deliveredSinceSeek = true;
        Deliver(*w.frame, time);
        av_frame_unref(w.frame.get());
    }
    // Short of the end of the stream, usually because the decoder wants more input, the next step
    // carries on.
    if (r != AVERROR_EOF) return std::nullopt;
    if (!w.deliveredSinceSeek && w.havePassed) {
        Deliver(*w.passed, w.Seconds(w.passed->best_effort_timestamp));
        w.deliveredSinceSeek = true;
    }
    if (w.lastTime < 0) return "no picture could be decoded";
    // For a length of 10 s at 25 frames a second, a last picture at 9.20 ends at 9.24, before 9.5,
    // and is an error; one at 9.60 passes.
    if (length > 0 && w.lastTime + w.frameDuration < length - earlyEndSlack)
        return "the video ends early, at " + std::to_string(w.lastTime) + " s of " + std::to_string(length) + " s";
    std::lock_guard lock(mutex);
    ended = true;
    return std::nullopt;
}

// A video whose sound cannot be decoded still plays, silent.
void VideoDecoder::OpenSound() {
    Worker& w = *worker;
    AVStream* stream = w.input->AudioStream();
    const AVCodec* codec = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    if (!codec) return;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return;
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&w.resampler, &stereo, AV_SAMPLE_FMT_FLT, AudioStream::sampleRate, &context->ch_layout,
                            context->sample_fmt, context->sample_rate, 0, nullptr) < 0 ||
        swr_init(w.resampler) < 0) {
        swr_free(&w.resampler);
        return;
    }
    // Set last, when everything worked: a non-null sound is what the other methods test before
    // they touch the sound decoder or audio.
    w.soundStream = stream;
    w.sound = std::move(context);
}

void VideoDecoder::DecodeSound(const void* packet) {
    Worker& w = *worker;
    if (avcodec_send_packet(w.sound.get(), static_cast<const AVPacket*>(packet)) < 0) return;
    const auto start = w.soundStream->start_time != AV_NOPTS_VALUE ? w.soundStream->start_time : 0;
    while (avcodec_receive_frame(w.sound.get(), w.soundFrame.get()) >= 0) {
        const AVFrame& frame = *w.soundFrame;
        const std::int64_t ticks = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        // An upper bound counted per channel, hence the multiplication by channels; swr_convert
        // returns how many were really made.
        const int room = swr_get_out_samples(w.resampler, frame.nb_samples);
        w.samples.resize(static_cast<size_t>(std::max(room, 0)) * AudioStream::channels);
        auto* out = reinterpret_cast<uint8_t*>(w.samples.data());
        const int made = swr_convert(w.resampler, &out, room, const_cast<const uint8_t**>(frame.extended_data),
                                     frame.nb_samples);
        av_frame_unref(w.soundFrame.get());
        if (made <= 0 || ticks == AV_NOPTS_VALUE) continue;
        double time = static_cast<double>(ticks - start) * av_q2d(w.soundStream->time_base);
        std::span<const float> samples(w.samples.data(), static_cast<size_t>(made) * AudioStream::channels);
        // After a seek, the sound starts at the target instant.
        if (w.soundSkipUntil > time) {
            // With a target of 2 s, a chunk starting at 1.75 s and a rate of 48000, 12000 samples
            // per channel are to go; a chunk of 1024 is dropped whole and the next one is tried.
            const auto skip = std::min(samples.size() / AudioStream::channels,
                                       static_cast<size_t>((w.soundSkipUntil - time) * AudioStream::sampleRate));
            samples = samples.subspan(skip * AudioStream::channels);
            time += static_cast<double>(skip) / AudioStream::sampleRate;
            if (samples.empty()) continue;
        }
        w.soundSkipUntil = -1;
        audio->Push(time, samples);
    }
}

void VideoDecoder::Deliver(const AVFrame& source, double time) {
    Worker& w = *worker;
    std::vector<std::uint8_t> buffer;
    {
        std::unique_lock lock(mutex);
        // One packet can yield several pictures, so room is awaited here as well as in Run.
        // Waiting also ends on a seek or stop, and the picture is then given up.
        wake.wait(lock, [&] { return stopping || seekTo || frames.size() < static_cast<size_t>(heldFrames); });
        if (stopping || seekTo) return;
        if (!spare.empty()) {
            buffer = std::move(spare.back());
            spare.pop_back();
        }
    }
    const int width = outputWidth.load() > 0 ? outputWidth.load() : source.width;
    const int height = outputHeight.load() > 0 ? outputHeight.load() : source.height;
    // Keeps the scaler while sizes and format stay the same, and otherwise frees it and makes a
    // new one.
    w.scaler = sws_getCachedContext(w.scaler, source.width, source.height, static_cast<AVPixelFormat>(source.format),
                                    width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!w.scaler) return;
    // The YUV matrix has to match the source, or colours shift. The output is full range.
    const int* coefficients =
        sws_getCoefficients(source.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
    sws_setColorspaceDetails(w.scaler, coefficients, source.color_range == AVCOL_RANGE_JPEG ? 1 : 0, coefficients, 1,
                             0, 1 << 16, 1 << 16);
    // swscale may write past a row's end, so it fills a padded frame; the rows are then copied
    // bottom row first.
    AVFrame& rgba = *w.rgba;
    if (rgba.width != width || rgba.height != height) {
        av_frame_unref(&rgba);
        rgba.format = AV_PIX_FMT_RGBA;
        rgba.width = width;
        rgba.height = height;
        if (av_frame_get_buffer(&rgba, 0) < 0) return;
    }
    sws_scale(w.scaler, source.data, source.linesize, 0, source.height, rgba.data, rgba.linesize);
    const auto stride = static_cast<size_t>(width) * 4;
    buffer.resize(stride * static_cast<size_t>(height));
    // Source row 0 is the top, so with height 240 it goes to stored row 239. The source step is
    // linesize, which can exceed the 4 * width bytes copied.
    for (int y = 0; y < height; ++y)
        std::memcpy(buffer.data() + stride * static_cast<size_t>(height - 1 - y),
                    rgba.data[0] + static_cast<std::ptrdiff_t>(y) * rgba.linesize[0], stride);
    std::lock_guard lock(mutex);
    // The lock was free during the conversion, so a seek or stop may have come; the picture is
    // then out of date and its buffer alone is kept.
    if (stopping || seekTo) {
        spare.push_back(std::move(buffer));
        return;
    }
    frames.push_back({time, width, height, std::move(buffer)});
}

}  // namespace kelvo
