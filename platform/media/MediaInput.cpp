/*
 * Opens a media container and reads its stream properties. Open classifies the address, prepares
 * the matching FFmpeg input and picks a video and an audio stream, whose indices the accessors and
 * Describe then use. For a remote source, FFmpeg pulls bytes through ReadRemote and SeekRemote,
 * which forward to the RangeReader owned by the input. That reader therefore has to outlive the
 * format context and the I/O context.
 */
#include "platform/media/MediaInput.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <mutex>
#include <optional>

#include "platform/media/AvError.h"
#include "platform/net/RangeReader.h"

namespace kelvo {
namespace {

constexpr int ioBufferBytes = 64 * 1024;

struct Source {
    enum class Kind { File, Remote, Device } kind = Kind::File;
    std::string location;
};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns each %XX into one byte: "a%20b" gives "a b", since 2 * 16 + 0 is 32. A cut-off or non-hex
// escape fails the whole text.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return std::nullopt;
        out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
        i += 2;
    }
    return out;
}

// A path, a file:// URL (local host only) or an http/https URL; nullopt for anything else.
std::optional<Source> Classify(const std::string& source) {
    if (source.starts_with("http://") || source.starts_with("https://")) return Source{Source::Kind::Remote, source};
    if (source.starts_with("file://")) {
        std::string_view rest = std::string_view(source).substr(7);
        // Dropping nine characters keeps the slash that begins the path: "localhost/tmp/a.mp4"
        // becomes "/tmp/a.mp4". With another host no leading slash is found, and the URL is
        // refused.
        if (rest.starts_with("localhost/")) rest.remove_prefix(9);
        if (!rest.starts_with('/')) return std::nullopt;
        auto path = PercentDecoded(rest);
        if (!path) return std::nullopt;
        return Source{Source::Kind::File, *path};
    }
    if (const size_t scheme = source.find("://"); scheme != std::string::npos) {
        const bool letters = scheme > 0 && source.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") >= scheme;
        if (letters) return std::nullopt;
    }
    if (source.empty()) return std::nullopt;
    if (source.starts_with("/dev/video")) return Source{Source::Kind::Device, source};
    return Source{Source::Kind::File, source};
}

int ReadRemote(void* opaque, uint8_t* buffer, int size) {
    auto& reader = *static_cast<RangeReader*>(opaque);
    const auto n = reader.Read({buffer, static_cast<size_t>(size)});
    if (!n) return AVERROR(EIO);
    // FFmpeg expects AVERROR_EOF at the end of the data, not a count of 0.
    if (*n == 0) return AVERROR_EOF;
    return static_cast<int>(*n);
}

int64_t SeekRemote(void* opaque, int64_t offset, int whence) {
    auto& reader = *static_cast<RangeReader*>(opaque);
    // AVSEEK_SIZE asks for the total size and must not move the position.
    if (whence & AVSEEK_SIZE) {
        const auto size = reader.FetchSize();
        return size ? *size : AVERROR(EIO);
    }
    // AVSEEK_FORCE is a hint that may be combined with the origin, so it is masked out before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += reader.Position();
        break;
    case SEEK_END: {
        const auto size = reader.FetchSize();
        if (!size) return AVERROR(EIO);
        offset += *size;
        break;
    }
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    reader.Seek(offset);
    return offset;
}

}  // namespace

// Gives 0, 90, 180 or 270. The second remainder brings negative turns into range: -90 is -1 turn,
// and (-1 + 4) % 4 is 3, so 270. NaN and infinity give 0, as lround has no defined result for
// them.
int NearestQuarterTurn(double degreesClockwise) {
    if (!std::isfinite(degreesClockwise)) return 0;
    const long turns = std::lround(degreesClockwise / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4) * 90;
}

std::variant<std::unique_ptr<MediaInput>, std::string> MediaInput::Open(const std::string& source,
                                                                        Options options) {
    QuietFfmpegLog();
    const auto classified = Classify(source);
    if (!classified) return "unsupported address: " + source;
    std::unique_ptr<MediaInput> input(new MediaInput);
    input->context = avformat_alloc_context();
    if (!input->context) return std::string("out of memory");
    AVDictionary* dictionary = nullptr;
    std::string url;
    const AVInputFormat* format = nullptr;
    if (classified->kind == Source::Kind::Device) {
        // Registration happens once per process, even when several threads open their first camera
        // together.
        static std::once_flag devices;
        std::call_once(devices, [] { avdevice_register_all(); });
        format = av_find_input_format("video4linux2");
        if (!format) return std::string("no video4linux2 support");
        url = classified->location;
    } else if (classified->kind == Source::Kind::Remote) {
        input->remote = std::make_unique<RangeReader>(classified->location,
                                                      RangeReader::Options{.stallSeconds = options.stallSeconds, .cancel = options.cancel});
        auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferBytes));
        input->io = buffer ? avio_alloc_context(buffer, ioBufferBytes, 0, input->remote.get(), &ReadRemote,
                                                nullptr, &SeekRemote)
                           : nullptr;
        // FFmpeg takes the buffer over only on success. av_free accepts null, so this covers a
        // failure of either allocation.
        if (!input->io) {
            av_free(buffer);
            return std::string("out of memory");
        }
        input->context->pb = input->io;
        // With this flag avformat_close_input leaves the I/O context alone, and the destructor
        // frees it.
        input->context->flags |= AVFMT_FLAG_CUSTOM_IO;
        // Nothing inside a remote file may make the demuxer open a file or address of its own.
        av_dict_set(&dictionary, "protocol_whitelist", "none", 0);
    } else {
        // The explicit prefix keeps a name with a colon, such as "a:b.mp4", from being read as a
        // protocol.
        url = "file:" + classified->location;
        av_dict_set(&dictionary, "protocol_whitelist", "file", 0);
    }
    AVFormatContext* context = input->context;
    const int opened = avformat_open_input(&context, url.c_str(), format, &dictionary);
    av_dict_free(&dictionary);
    if (opened < 0) {
        input->context = nullptr;  // freed by avformat_open_input; the I/O context stays ours
        // The reader's own message comes first, since FFmpeg would report a failed read only as a
        // general I/O error.
        if (input->remote && !input->remote->Error().empty()) return input->remote->Error();
        return AvErrorText(opened);
    }
    if (options.probeStreams) {
        if (const int probed = avformat_find_stream_info(input->context, nullptr); probed < 0) {
            if (input->remote && !input->remote->Error().empty()) return input->remote->Error();
            return AvErrorText(probed);
        }
    }
    // A missing stream gives a negative error code, hence the >= 0 tests elsewhere. Passing the
    // video index to the audio search prefers sound that belongs to the same program.
    input->videoIndex = av_find_best_stream(input->context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    input->audioIndex = av_find_best_stream(input->context, AVMEDIA_TYPE_AUDIO, -1, input->videoIndex, nullptr, 0);
    return input;
}

MediaInput::~MediaInput() {
    // The format context goes first because it still points at the I/O context; the reader, a
    // member, is destroyed after this body. The buffer is freed through io because FFmpeg may have
    // replaced the one given to it, and avio_context_free does not free it.
    if (context) avformat_close_input(&context);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

AVStream* MediaInput::VideoStream() const { return videoIndex >= 0 ? context->streams[videoIndex] : nullptr; }

AVStream* MediaInput::AudioStream() const { return audioIndex >= 0 ? context->streams[audioIndex] : nullptr; }

std::string MediaInput::NetworkError() const { return remote ? remote->Error() : std::string(); }

VideoInfo MediaInput::Describe() const {
    VideoInfo info;
    const AVStream* stream = VideoStream();
    if (!stream) return info;
    info.width = stream->codecpar->width;
    info.height = stream->codecpar->height;
    AVRational rate = av_guess_frame_rate(context, const_cast<AVStream*>(stream), nullptr);
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    if (stream->nb_frames > 0) {
        info.frameCount = stream->nb_frames;
    } else {
        double seconds = 0;
        if (stream->duration > 0) seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (context->duration > 0) seconds = static_cast<double>(context->duration) / AV_TIME_BASE;
        // Without a stored count it is estimated: 10 seconds at 30000/1001 frames per second is
        // 299.7, so 300 frames. The length below follows from the rounded count and becomes 10.01
        // seconds.
        info.frameCount = std::llround(seconds * info.frameRate);
    }
    info.length = info.frameRate > 0 ? static_cast<double>(info.frameCount) / info.frameRate : 0;
    if (const auto* matrix = reinterpret_cast<const int32_t*>(
            av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)))
        info.rotation = NearestQuarterTurn(-av_display_rotation_get(matrix));
    info.hasAudio = audioIndex >= 0;
    return info;
}

std::variant<VideoInfo, std::string> ReadVideoProperties(const std::string& source) {
    auto opened = MediaInput::Open(source, {});
    if (auto* error = std::get_if<std::string>(&opened)) return std::move(*error);
    const auto& input = std::get<std::unique_ptr<MediaInput>>(opened);
    if (!input->VideoStream()) return std::string("no video stream");
    return input->Describe();
}

}  // namespace kelvo
