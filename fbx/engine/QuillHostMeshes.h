#pragma once
// The engine meshes of one import, by geometry key (version 7: the geometry object id; 6.1: the
// mesh model's name), and the bookkeeping that the attach routines wait on. Shared between the
// driver and the attach routines, so a routine never reaches into a document that is gone. The
// geometry workers build into it at once; the frame loop reads it once every worker has built.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fbx/reader/FBXSetting.h"
#include "platform/render/Mesh.h"

namespace Brenn::Quill {

class QuillGeometries;

class QuillHostMeshes {
public:
    explicit QuillHostMeshes(int workerCount) : workers(workerCount) {}

    // On the worker: builds an engine mesh for every record of the worker, then drops the
    // worker's records. Counts the worker as built even when building fails.
    void Build(QuillGeometries& worker, const FBXSetting& setting);
    // Every worker has built its meshes, or the import was given up.
    bool IsComplete() const { return built >= workers || closed; }
    // The mesh under `key`, or null (also while a worker still builds).
    kelvo::MeshPtr Find(std::string_view key) const;

    void AttachStarted() { ++attachesStarted; }
    void AttachFinished() { ++attachesFinished; }
    bool AttachesFinished() const { return attachesFinished >= attachesStarted; }
    int AttachCount() const { return attachesStarted; }

    // The import ends: waiting routines stop waiting and attach nothing more.
    void Close() { closed = true; }
    bool IsClosed() const { return closed; }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::mutex byKeyLock;  // workers add meshes at the same time
    std::unordered_map<std::string, kelvo::MeshPtr, KeyHash, std::equal_to<>> byKey;
    int workers;
    std::atomic<int> built{0};
    int attachesStarted = 0;
    int attachesFinished = 0;
    std::atomic<bool> closed{false};
};

}  // namespace Brenn::Quill
