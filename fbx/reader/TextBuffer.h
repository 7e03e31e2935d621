#pragma once
// The text of one document: a local file mapped into memory (no copy, no zero fill), or a text
// handed over whole. Pages of a mapped file that are no longer wanted can be given back; reading
// them again fetches them from the file once more, so views into the text stay valid.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Brenn::Quill {

class TextBuffer {
public:
    TextBuffer() = default;
    ~TextBuffer() { Reset(); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Takes the text over.
    void Assign(std::string text) {
        Reset();
        owned = std::move(text);
        view = owned;
    }

    // Maps (or, where mapping fails, reads) the regular file at `path`. False when it cannot be
    // opened or read.
    bool Open(const std::string& path) {
        Reset();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info {};
        bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        const auto size = ok ? static_cast<std::size_t>(info.st_size) : 0;
        if (ok && size > 0) {
            // Not populated: pages come in as the scan reaches them and go again behind it.
            void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                mapped = at;
                mappedSize = size;
                view = std::string_view(static_cast<const char*>(at), size);
            } else {
                ok = ReadWhole(fd, size);
            }
        }
        ::close(fd);
        return ok;
    }

    std::string_view Text() const { return view; }

    // Gives the whole pages inside [from, from + size) of a mapped file back to the system.
    void Release(const char* from, std::size_t size) const {
        // Small stretches are kept: the call and its page table work cost more than they free.
        if (!mapped || size < MinimumRelease) return;
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(from);
        const std::uintptr_t first = (begin + page - 1) / page * page;
        const std::uintptr_t last = (begin + size) / page * page;
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }

    void Reset() {
        if (mapped) ::munmap(mapped, mappedSize);
        mapped = nullptr;
        mappedSize = 0;
        owned.clear();
        owned.shrink_to_fit();
        read.reset();
        view = {};
    }

private:
    static constexpr std::uintptr_t MinimumRelease = 1 << 18;

    bool ReadWhole(int fd, std::size_t size) {
        read.reset(new char[size]);
        std::size_t done = 0;
        while (done < size) {
            ssize_t got = ::read(fd, read.get() + done, size - done);
            if (got < 0) return false;
            if (got == 0) break;  // the file shrank meanwhile
            done += static_cast<std::size_t>(got);
        }
        view = std::string_view(read.get(), done);
        return true;
    }

    void* mapped = nullptr;
    std::size_t mappedSize = 0;
    std::string owned;
    std::unique_ptr<char[]> read;
    std::string_view view;
};

}  // namespace Brenn::Quill
