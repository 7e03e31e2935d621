#pragma once
// The mesh geometries of a document, shared out among the geometry workers in runs of consecutive
// ordinals, each run about as much text as a worker gives back to the system in one piece.
#include <atomic>
#include <cstddef>
#include <vector>

namespace Brenn::Quill {

class QuillDocument;

class GeometryRuns {
public:
    // Finds the mesh geometry headers of `document` and cuts them into runs of at least
    // `stretch` bytes of text (the last one may be shorter). The text the search passed goes back
    // to the system: the workers fetch what they decode again.
    void Collect(const QuillDocument& document, std::size_t stretch);
    // Header line of every mesh geometry, in document order (the position is the ordinal).
    const std::vector<int>& Headers() const { return headers; }
    // A worker takes the next run nobody took yet, [begin, end). False when every run is taken.
    bool Take(int& begin, int& end) const;
    void Clear();

private:
    std::vector<int> headers;
    std::vector<int> starts;  // first ordinal of every run, then the ordinal count
    mutable std::atomic<std::size_t> next{0};
};

}  // namespace Brenn::Quill
