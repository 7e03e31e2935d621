#pragma once
// The one binary buffer of a glTF document, laid out before its bytes exist: each part takes its
// place when it is added (at a multiple of 4 bytes, the gaps zero) and either holds its bytes or
// says how to make them. Writing it makes the parts on the import's job threads and writes each
// straight into its place in the file, so the buffer is never whole in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Brenn::Quill {

// A length rounded up to a multiple of 4, where glTF wants every part and chunk to start.
constexpr std::size_t PaddedTo4(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

class GltfBuffer {
public:
    // Makes a part's bytes in `out` (as long as the part, zeroed first). Runs on any thread.
    using Fill = std::function<void(std::span<std::uint8_t> out)>;

    // Places a part and returns its offset in the buffer.
    std::size_t Add(std::vector<std::uint8_t> bytes);
    std::size_t Add(std::size_t length, Fill fill);
    // The buffer's length: a multiple of 4.
    std::size_t Size() const { return end; }

    // Writes the whole buffer into the open file `fd` from byte `offset` on: the caller and up
    // to as many jobs as the import may run each take the next part, make it and write it.
    // False when a write fails or a part cannot be made.
    bool WriteTo(int fd, std::uint64_t offset) const;

private:
    struct Part {
        std::size_t offset = 0;
        std::size_t length = 0;
        std::vector<std::uint8_t> bytes;  // held bytes, or
        Fill fill;                        // how to make them
    };
    bool WritePart(int fd, std::uint64_t offset, const Part& part, std::vector<std::uint8_t>& scratch) const;
    std::size_t Place(std::size_t length);

    std::vector<Part> parts;
    std::size_t end = 0;
};

}  // namespace Brenn::Quill
