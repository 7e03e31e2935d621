#include "apps/quill/GltfBuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "fbx/reader/QuillThread.h"
#include "platform/os/Files.h"

namespace Brenn::Quill {

std::size_t GltfBuffer::Place(std::size_t length) {
    const std::size_t offset = end;
    end += PaddedTo4(length);
    return offset;
}

std::size_t GltfBuffer::Add(std::vector<std::uint8_t> bytes) {
    Part& part = parts.emplace_back();
    part.length = bytes.size();
    part.offset = Place(part.length);
    part.bytes = std::move(bytes);
    return part.offset;
}

std::size_t GltfBuffer::Add(std::size_t length, Fill fill) {
    Part& part = parts.emplace_back();
    part.length = length;
    part.offset = Place(length);
    part.fill = std::move(fill);
    return part.offset;
}

bool GltfBuffer::WritePart(int fd, std::uint64_t offset, const Part& part, std::vector<std::uint8_t>& scratch) const {
    static constexpr std::uint8_t zeros[3] = {};
    const std::size_t padded = PaddedTo4(part.length);
    const std::uint64_t at = offset + part.offset;
    if (part.fill) {
        scratch.assign(padded, 0);
        part.fill(std::span(scratch).first(part.length));
        if (!kelvo::Files::WriteAllAt(fd, scratch.data(), padded, at)) return false;
    } else if (!kelvo::Files::WriteAllAt(fd, part.bytes.data(), part.length, at) ||
               !kelvo::Files::WriteAllAt(fd, zeros, padded - part.length, at + part.length)) {
        return false;
    }
    // The disk starts on this part while the next ones are made, so that the flush before the
    // file is renamed into place has less left to wait for (and reports any failure of it).
    ::sync_file_range(fd, static_cast<off_t>(at), static_cast<off_t>(padded), SYNC_FILE_RANGE_WRITE);
    return true;
}

bool GltfBuffer::WriteTo(int fd, std::uint64_t offset) const {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        try {
            std::vector<std::uint8_t> scratch;
            for (std::size_t k = next++; k < parts.size() && !failed; k = next++)
                if (!WritePart(fd, offset, parts[k], scratch)) failed = true;
        } catch (...) {
            LogCurrentFailure("making the glTF buffer");
            failed = true;
        }
    };

    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
    const int jobs = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(QuillThread::MaxThreads()),
                                                            parts.size() > 0 ? parts.size() - 1 : 0));
    for (int j = 0; j < jobs; ++j) {
        {
            std::lock_guard hold(lock);
            ++running;
        }
        try {
            QuillThread::RunAsync([&] {
                work();
                // Told under the lock: the caller cannot return (and take the lock and the
                // condition with it) before this job has let go of both.
                std::lock_guard hold(lock);
                --running;
                ended.notify_all();
            });
        } catch (...) {
            // No thread to be had: the caller and the jobs already started make the rest.
            std::lock_guard hold(lock);
            --running;
            break;
        }
    }
    work();
    std::unique_lock hold(lock);
    ended.wait(hold, [&] { return running == 0; });
    return !failed;
}

}  // namespace Brenn::Quill
