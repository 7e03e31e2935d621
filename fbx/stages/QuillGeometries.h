#pragma once
// A geometry worker: decodes its share of the document's mesh geometries into KFbxMesh records
// (positions, quad split, winding exchange, per-vertex normals, UVs, tangents, sub-meshes).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/reader/BlockIndex.h"
#include "fbx/stages/GeometryRuns.h"
#include "fbx/stages/KFbxMesh.h"
#include "fbx/stages/QuillStage.h"

namespace Brenn::Quill {

class QuillGeometries : public QuillStage {
public:
    // One decoded geometry of this worker, in the order the worker produced them.
    struct Entry {
        int ordinal = 0;   // position among the document's mesh geometries
        std::string key;   // version 7: the geometry object id; 6.1: the mesh model's name
        int record = 0;    // position in Records() of the data to build from
    };

    // Set before Init: runs once decoding has finished, on the worker (inline for MainThread);
    // IsDone() turns true after it (also when it throws). Without it, IsDone() turns true when
    // decoding ends.
    std::function<void(QuillGeometries&)> buildMeshes;

    // Worker `thread` (from 1) takes runs of the document's geometries until none is left.
    // `runs` is shared by all workers and must outlive the run.
    void Init(FBXSetting& setting, const QuillDocument& document, const GeometryRuns& runs, int thread);
    void Run() override;
    void Clear() override;

    int Thread() const { return thread; }
    const std::vector<Entry>& Entries() const { return entries; }
    const std::vector<KFbxMesh>& Records() const { return kFBXMeshes; }
    const KFbxMesh& RecordOf(const Entry& entry) const {
        return kFBXMeshes[static_cast<std::size_t>(entry.record)];
    }
    KFbxMesh& RecordOf(const Entry& entry) { return kFBXMeshes[static_cast<std::size_t>(entry.record)]; }

    // Version 7 decoder: n is the header line index + 1. Appends one entry.
    void GetMesh(int n, int ordinal, std::string key);
    // Version 6.1 decoder (arrays start on the marker line, no asterisk). Appends one entry.
    void GetMesh2010(int n, int ordinal, std::string key);

    // Vertex builders. P, T and N are changed in place as documented in the source.
    KFbxMesh ProcessingByNormals(std::vector<kelvo::Vec3>& P, std::vector<int>& T,
                                 const std::vector<kelvo::Vec3>& N, const std::vector<kelvo::Vec2>& U,
                                 const std::vector<int>& M) const;
    KFbxMesh ProcessingByNormals(std::vector<kelvo::Vec3>& P, std::vector<int>& T,
                                 const std::vector<kelvo::Vec3>& N) const;
    KFbxMesh ProcessingByUVs(std::vector<kelvo::Vec3>& P, std::vector<int>& T,
                             std::vector<kelvo::Vec3>& N, const std::vector<kelvo::Vec2>& U,
                             const std::vector<int>& M) const;
    KFbxMesh ProcessingByUVs(std::vector<kelvo::Vec3>& P, std::vector<int>& T,
                             std::vector<kelvo::Vec3>& N, const std::vector<int>& M) const;

    static std::vector<kelvo::Vec4> GetTangents(const std::vector<kelvo::Vec3>& P, const std::vector<int>& T,
                                                const std::vector<kelvo::Vec3>& normals,
                                                const std::vector<kelvo::Vec2>& uvs);
    static std::vector<kelvo::Vec4> GetTangents(const std::vector<kelvo::Vec3>& P, const std::vector<int>& T,
                                                const std::vector<kelvo::Vec3>& normals);
    static std::vector<Submeshes> GetSubmeshes(const std::vector<int>& T, const std::vector<int>& M);

    // Splitting stops once the positions exceed this count.
    static constexpr std::size_t VertexBudget = 63999;
    // Material numbers above this (or below its negative) count as material 0.
    static constexpr int MaterialNumberLimit = 1023;

    // Decoded block text goes back to the system in stretches of at least this size; blocks at
    // most ReleaseGap apart join one stretch.
    static constexpr std::size_t ReleaseStretch = 1 << 18, ReleaseGap = 1 << 12;

private:
    struct Decoded;
    struct BlockDone;
    void ReleaseDecoded(std::string_view block);
    void FlushRelease();
    void Append(KFbxMesh record, int ordinal, std::string key, std::string_view block);
    bool Reuse(std::string_view block, int ordinal, std::string& key);
    KFbxMesh Build(Decoded& decoded) const;
    void Collect(Decoded& decoded, int mark, const std::vector<float>& floats, const std::vector<int>& ints,
                 bool byVertice) const;
    void SplitPolygons(Decoded& decoded, const std::vector<int>& values) const;

    const GeometryRuns* runs = nullptr;
    int thread = 1;
    std::vector<Entry> entries;
    std::vector<KFbxMesh> kFBXMeshes;
    BlockIndex blockRecords;  // scanned block text -> record
    std::string_view pendingRelease;
    // Array numbers of the geometry being decoded; kept so that their memory serves every geometry.
    std::vector<float> floats;
    std::vector<int> ints;
};

}  // namespace Brenn::Quill
