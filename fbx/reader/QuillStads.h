/*
 * Keeps the totals in static members, so callers need no instance. The built-item counters are
 * atomic and can be raised from several threads at once; the timer, FPS and progress values are
 * plain, so their callers must not race on them.
 */
#pragma once
// Process-wide load statistics: counters of what an import built, the load timer and progress.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace Brenn::Quill {

class QuillStads {
public:
    // Each counter is atomic by itself, not as a group: a reader during a load may see a new mesh
    // before its vertices.
    static inline std::atomic<std::int64_t> objectCount{0};
    static inline std::atomic<std::int64_t> meshCount{0};
    static inline std::atomic<std::int64_t> vertexCount{0};
    static inline std::atomic<std::int64_t> polygoneCount{0};
    static inline std::atomic<std::int64_t> materialCount{0};
    static inline std::atomic<std::int64_t> textureCount{0};
    static inline std::uint32_t samples = 0;
    static inline std::uint32_t acumFPS = 0;
    static inline std::uint32_t avgFPS = 0;
    static inline float porcentage = 0;
    static inline float progress = 0;

    static void Init();
    static void TimerStart();
    static void TimerStop();
    // Seconds: elapsed milliseconds / 1000.
    static float GetLoadTime();
    static void SetPorcentage(float value) { porcentage = value; }
    static void AddObject() { ++objectCount; }
    static void AddMesh() { ++meshCount; }
    static void AddMaterial() { ++materialCount; }
    static void AddTexture() { ++textureCount; }
    static void AddVertices(std::int64_t count) { vertexCount += count; }
    // Triangles go into polygoneCount; there is no separate total.
    static void AddTriangles(std::int64_t count) { polygoneCount += count; }

private:
    using Clock = std::chrono::steady_clock;
    // Holds stopped time only; GetLoadTime() adds the open span since `started` while `running` is
    // set.
    static inline Clock::duration elapsed{};
    static inline Clock::time_point started{};
    static inline bool running = false;
};

}  // namespace Brenn::Quill
