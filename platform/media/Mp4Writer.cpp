/*
 * Encodes pictures as H.264 and optional sound as AAC, and interleaves both into one MP4 file.
 * Create runs Start, which sets up the encoders, their streams and the file header; a writer is
 * handed out only if all of that worked. AddFrame and AddSound then fill encoder frames and pass
 * them to Drain, which moves finished packets into the file. Finish flushes the encoders, writes
 * the trailer and renames the file. Each track keeps its own timestamp counter, while the output
 * context is shared.
 */
#include "platform/media/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <vector>

#include "platform/media/AvError.h"

namespace kelvo {

// The encoding state of one track. It owns the codec context and a frame and packet that are
// reused for each call; the stream belongs to the format context and is not freed here. nextPts
// counts in the codec's time base: frames for video, samples per channel for sound. The free
// functions accept null members, so a half-built encoder can be destroyed.
struct Mp4Writer::Encoder {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::int64_t nextPts = 0;

    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() {
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

struct Mp4Writer::Muxer {
    AVFormatContext* context = nullptr;
    SwsContext* scaler = nullptr;
    int channels = 1;
    std::vector<float> pendingSound;  // interleaved, fewer than one encoder frame

    Muxer() = default;
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;
    ~Muxer() {
        if (context) {
            // avformat_free_context does not close the file, so that comes first. After Finish has
            // closed it, pb is null and this is skipped.
            if (context->pb) avio_closep(&context->pb);
            avformat_free_context(context);
        }
        sws_freeContext(scaler);
    }
};

namespace {

std::string Failed(const char* what, int code) { return std::string(what) + ": " + AvErrorText(code); }

}  // namespace

std::variant<std::unique_ptr<Mp4Writer>, std::string> Mp4Writer::Create(const std::filesystem::path& path,
                                                                        const Options& options) {
    QuietFfmpegLog();
    std::unique_ptr<Mp4Writer> writer(new Mp4Writer);
    writer->target = path;
    // Unique per writer, so writers of the same file in other threads or processes never meet.
    static std::atomic<unsigned> counter{0};
    // "out.mp4" becomes, say, ".out.mp4.1234-1.part". Staying in the target's directory lets
    // Finish put it in place with a plain rename.
    writer->temporary = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                              std::to_string(++counter) + ".part");
    if (auto error = writer->Start(options)) return std::move(*error);
    return writer;
}

Mp4Writer::~Mp4Writer() {
    // Closes the file before it is removed. The removal error is ignored because Start may have
    // failed before creating the file.
    muxer.reset();
    if (!finished && !temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
}

std::optional<std::string> Mp4Writer::Start(const Options& options) {
    // YUV 4:2:0 halves the colour planes in both directions, hence the even sides.
    if (options.width <= 0 || options.height <= 0 || options.width % 2 || options.height % 2)
        return "width and height must be even and positive";
    if (options.frameRate <= 0) return "the frame rate must be positive";
    muxer = std::make_unique<Muxer>();
    if (const int r = avformat_alloc_output_context2(&muxer->context, nullptr, "mp4", nullptr); r < 0)
        return Failed("cannot make an MP4 file", r);
    AVFormatContext* context = muxer->context;

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264) return "no H.264 encoder";
    video = std::make_unique<Encoder>();
    video->codec = avcodec_alloc_context3(h264);
    if (!video->codec || !video->frame || !video->packet) return "out of memory";
    AVCodecContext* codec = video->codec;
    codec->width = options.width;
    codec->height = options.height;
    // One tick is one frame, so timestamps are plain frame numbers.
    codec->time_base = {1, options.frameRate};
    codec->framerate = {options.frameRate, 1};
    codec->gop_size = options.frameRate;  // a key frame every second keeps seeks short
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // MP4 keeps the codec's parameter sets in its header rather than in the packets. The flag has
    // to be set before avcodec_open2, which acts on it.
    if (context->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = nullptr;
    // These are options of the encoder itself. One it does not know stays in the dictionary
    // without failing the open, so another H.264 encoder than libx264 can still start.
    av_dict_set(&settings, "preset", options.preset.c_str(), 0);
    av_dict_set_int(&settings, "crf", options.quality, 0);
    const int opened = avcodec_open2(codec, h264, &settings);
    av_dict_free(&settings);
    if (opened < 0) return Failed("cannot start the H.264 encoder", opened);
    video->stream = avformat_new_stream(context, nullptr);
    if (!video->stream) return "out of memory";
    // Copied only after the encoder is open, because opening it fills in the header data the
    // stream needs.
    avcodec_parameters_from_context(video->stream->codecpar, codec);
    video->stream->time_base = codec->time_base;
    if (options.rotation % 360 != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(video->stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        if (!matrix) return "out of memory";
        // This function takes clockwise degrees, whereas av_display_rotation_get answers
        // counterclockwise, so no sign change is needed here.
        av_display_rotation_set(matrix, options.rotation);
    }
    video->frame->format = codec->pix_fmt;
    video->frame->width = codec->width;
    video->frame->height = codec->height;
    if (const int r = av_frame_get_buffer(video->frame, 0); r < 0) return Failed("no frame buffer", r);

    if (options.sampleRate > 0) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac) return "no AAC encoder";
        audio = std::make_unique<Encoder>();
        audio->codec = avcodec_alloc_context3(aac);
        if (!audio->codec || !audio->frame || !audio->packet) return "out of memory";
        AVCodecContext* sound = audio->codec;
        sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
        sound->sample_rate = options.sampleRate;
        av_channel_layout_default(&sound->ch_layout, options.channels);
        sound->bit_rate = 96000;
        sound->time_base = {1, options.sampleRate};
        if (context->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int r = avcodec_open2(sound, aac, nullptr); r < 0) return Failed("cannot start the AAC encoder", r);
        audio->stream = avformat_new_stream(context, nullptr);
        if (!audio->stream) return "out of memory";
        avcodec_parameters_from_context(audio->stream->codecpar, sound);
        audio->stream->time_base = sound->time_base;
        audio->frame->format = sound->sample_fmt;
        // The encoder sets frame_size when it opens; av_frame_get_buffer below sizes the planes
        // from these fields.
        audio->frame->nb_samples = sound->frame_size;
        audio->frame->sample_rate = sound->sample_rate;
        av_channel_layout_copy(&audio->frame->ch_layout, &sound->ch_layout);
        if (const int r = av_frame_get_buffer(audio->frame, 0); r < 0) return Failed("no sound buffer", r);
        muxer->channels = options.channels;
    }

    // The muxer opens the file again by this name to move its index to the front.
    context->url = av_strdup(("file:" + temporary.string()).c_str());
    if (!context->url) return "out of memory";
    if (const int r = avio_open(&context->pb, context->url, AVIO_FLAG_WRITE); r < 0)
        return Failed("cannot write the file", r);
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    // Both streams must exist by now, as the header describes them. The muxer may also change
    // their time bases here.
    const int header = avformat_write_header(context, &muxing);
    av_dict_free(&muxing);
    if (header < 0) return Failed("cannot write the file's header", header);
    return std::nullopt;
}

std::optional<std::string> Mp4Writer::AddFrame(const Picture& picture, std::optional<double> seconds) {
    AVCodecContext* codec = video->codec;
    if (picture.Width() != codec->width || picture.Height() != codec->height) return "the frame has another size";
    // The encoder may still hold a reference to the previous frame's data; writing into it
    // directly would change a picture not yet encoded.
    if (const int r = av_frame_make_writable(video->frame); r < 0) return Failed("no frame buffer", r);
    muxer->scaler = sws_getCachedContext(muxer->scaler, codec->width, codec->height, AV_PIX_FMT_RGBA, codec->width,
                                         codec->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!muxer->scaler) return "cannot convert the frame";
    // The picture is stored bottom row first: start at its top row and walk downwards in memory.
    const int stride = codec->width * 4;
    // For a picture 4 wide and 2 high the stride is 16: reading starts at byte 16, and the stride
    // of -16 then leads to byte 0.
    const uint8_t* rows[4] = {picture.Bytes().data() + static_cast<size_t>(stride) * (codec->height - 1), nullptr,
                              nullptr, nullptr};
    const int strides[4] = {-stride, 0, 0, 0};
    sws_scale(muxer->scaler, rows, strides, 0, codec->height, video->frame->data, video->frame->linesize);
    // At 30 frames per second, 0.5 seconds asks for frame 15; if nextPts is already 20, it stays
    // 20. Timestamps thus strictly increase, as the encoder and muxer require, and a skipped
    // number leaves the earlier frame on screen longer.
    if (seconds) video->nextPts = std::max<std::int64_t>(video->nextPts, std::llround(*seconds * codec->time_base.den));
    video->frame->pts = video->nextPts++;
    return Drain(*video, video->frame);
}

std::optional<std::string> Mp4Writer::AddSound(std::span<const float> samples) {
    if (!audio) return "the file has no sound track";
    muxer->pendingSound.insert(muxer->pendingSound.end(), samples.begin(), samples.end());
    return EncodeSound(false);
}

// Encodes as many whole frames as the pending samples fill and keeps the rest for the next call.
std::optional<std::string> Mp4Writer::EncodeSound(bool flush) {
    if (!audio) return std::nullopt;
    const int channels = muxer->channels;
    // Counts values over all channels: a frame size of 1024 with two channels takes 2048.
    const auto frameSamples = static_cast<size_t>(audio->codec->frame_size) * static_cast<size_t>(channels);
    auto& pending = muxer->pendingSound;
    // Rounds up to whole frames and fills with silence: 300 mono samples with a frame size of 1024
    // become (300 + 1023) / 1024 = 1 frame, so 724 zeros are added.
    if (flush && !pending.empty()) pending.resize((pending.size() + frameSamples - 1) / frameSamples * frameSamples);
    size_t used = 0;
    for (; pending.size() - used >= frameSamples; used += frameSamples) {
        if (const int r = av_frame_make_writable(audio->frame); r < 0) return Failed("no sound buffer", r);
        for (int c = 0; c < channels; ++c) {
            // The encoder wants one plane per channel, so the interleaved samples are pulled
            // apart.
            auto* plane = reinterpret_cast<float*>(audio->frame->data[c]);
            for (int i = 0; i < audio->codec->frame_size; ++i)
                plane[i] = pending[used + static_cast<size_t>(i * channels + c)];
        }
        audio->frame->pts = audio->nextPts;
        audio->nextPts += audio->codec->frame_size;
        if (auto error = Drain(*audio, audio->frame)) return error;
    }
    // Erasing once after the loop avoids shifting the remaining samples for each frame.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    return std::nullopt;
}

// Sends one frame and writes every packet that is ready. A null frame tells the encoder that no
// more input follows, so it gives out the frames it held back.
std::optional<std::string> Mp4Writer::Drain(Encoder& encoder, const void* frame) {
    if (const int r = avcodec_send_frame(encoder.codec, static_cast<const AVFrame*>(frame)); r < 0)
        return Failed("cannot encode", r);
    while (true) {
        const int r = avcodec_receive_packet(encoder.codec, encoder.packet);
        // EAGAIN means the encoder needs more input and EOF that it is fully flushed; both end the
        // call successfully. A frame may yield no packet at first, because the encoder can delay
        // it to reorder frames.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
        if (r < 0) return Failed("cannot encode", r);
        // Without a duration the last frame falls outside the track's edit list and is never shown.
        if (encoder.packet->duration <= 0 && encoder.codec->codec_type == AVMEDIA_TYPE_VIDEO)
            encoder.packet->duration = 1;
        // Converts timestamps and duration to the time base the muxer settled on: with 1/15360 at
        // 30 frames per second, timestamp 1 becomes 512. The duration above is set first because
        // it is in codec units.
        av_packet_rescale_ts(encoder.packet, encoder.codec->time_base, encoder.stream->time_base);
        encoder.packet->stream_index = encoder.stream->index;
        // The muxer takes over the packet's data and leaves it blank for the next round. It may
        // hold packets back to order the two tracks by time.
        if (const int w = av_interleaved_write_frame(muxer->context, encoder.packet); w < 0)
            return Failed("cannot write the file", w);
    }
}

std::optional<std::string> Mp4Writer::Finish() {
    if (finished) return std::nullopt;
    // The padded last sound frame must go in before the encoders are flushed, since a flushed
    // encoder accepts no more frames.
    if (auto error = EncodeSound(true)) return error;
    if (auto error = Drain(*video, nullptr)) return error;
    if (audio)
        if (auto error = Drain(*audio, nullptr)) return error;
    if (const int r = av_write_trailer(muxer->context); r < 0) return Failed("cannot complete the file", r);
    // Closing writes out buffered bytes and can still fail, so it is checked before the file gets
    // its final name.
    if (const int r = avio_closep(&muxer->context->pb); r < 0) return Failed("cannot complete the file", r);
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) return "cannot put the file in place: " + error.message();
    // Set only after the rename, so that after a failure the destructor still removes the
    // temporary file.
    finished = true;
    return std::nullopt;
}

}  // namespace kelvo
