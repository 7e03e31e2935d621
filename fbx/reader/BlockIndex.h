#pragma once
// Geometry blocks already decoded by a worker, found again by their whole text. Blocks are
// grouped by length and a few bytes sampled across them, so that telling blocks apart seldom
// reads them again (the reader may have given their pages back); only blocks that share length
// and samples are hashed (each once) and compared whole.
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
        auto found = byPrint.find(Fingerprint(block));
        if (found == byPrint.end()) return -1;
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
        byPrint[Fingerprint(block)].push_back(seen);
    }

    void Clear() {
        byPrint.clear();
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

    static std::size_t Fingerprint(std::string_view block) {
        constexpr std::size_t Samples = 16, Width = 8;
        std::size_t print = block.size();
        if (block.size() <= Samples * Width) return print ^ std::hash<std::string_view>{}(block);
        const std::size_t step = (block.size() - Width) / (Samples - 1);
        for (std::size_t k = 0; k < Samples; ++k)
            print = print * 1099511628211ULL ^ std::hash<std::string_view>{}(block.substr(k * step, Width));
        return print;
    }

    std::size_t HashOfPending() {
        if (!pendingHashed) {
            pendingHash = std::hash<std::string_view>{}(pending);
            pendingHashed = true;
        }
        return pendingHash;
    }

    std::unordered_map<std::size_t, std::vector<Seen>> byPrint;
    std::string_view pending;  // the block of the last Find, and its hash once made
    std::size_t pendingHash = 0;
    bool pendingHashed = false;
};

}  // namespace Brenn::Quill
