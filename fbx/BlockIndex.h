#pragma once
// Geometry blocks already decoded by a worker, found again by their whole text. Blocks are
// grouped by length, so a block of a length not met before costs nothing; only blocks that share
// a length are hashed (each once) and compared.
#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Brenn::Quill {

class BlockIndex {
public:
    // The record made from a block equal to `block`, or -1.
    int Find(std::string_view block) {
        pending = block;
        pendingHashed = false;
        auto found = byLength.find(block.size());
        if (found == byLength.end()) return -1;
        const std::size_t hash = HashOfPending();
        for (Seen& seen : found->second) {
            if (!seen.hashed) {
                seen.hash = std::hash<std::string_view>{}(seen.text);
                seen.hashed = true;
            }
            if (seen.hash == hash && seen.text == block) return seen.record;
        }
        return -1;
    }

    void Add(std::string_view block, int record) {
        Seen seen{block, record, 0, false};
        if (pendingHashed && pending.data() == block.data() && pending.size() == block.size()) {
            seen.hash = pendingHash;
            seen.hashed = true;
        }
        byLength[block.size()].push_back(seen);
    }

    void Clear() {
        byLength.clear();
        pending = {};
        pendingHashed = false;
    }

private:
    struct Seen {
        std::string_view text;
        int record;
        std::size_t hash;
        bool hashed;
    };

    std::size_t HashOfPending() {
        if (!pendingHashed) {
            pendingHash = std::hash<std::string_view>{}(pending);
            pendingHashed = true;
        }
        return pendingHash;
    }

    std::unordered_map<std::size_t, std::vector<Seen>> byLength;
    std::string_view pending;  // the block of the last Find, and its hash once made
    std::size_t pendingHash = 0;
    bool pendingHashed = false;
};

}  // namespace Brenn::Quill
