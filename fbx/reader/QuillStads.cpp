/*
 * Zeroes the load counters and keeps a restartable timer on the steady clock, which changes to the
 * system time cannot disturb.
 */
#include "fbx/reader/QuillStads.h"

namespace Brenn::Quill {

void QuillStads::Init() {
    elapsed = {};
    running = false;
    objectCount = 0;
    meshCount = 0;
    vertexCount = 0;
    polygoneCount = 0;
    materialCount = 0;
    textureCount = 0;
    samples = 0;
    acumFPS = 0;
    avgFPS = 0;
}

void QuillStads::TimerStart() {
    elapsed = {};
    started = Clock::now();
    running = true;
}

void QuillStads::TimerStop() {
    // A repeated stop adds nothing to the total.
    if (!running) return;
    elapsed += Clock::now() - started;
    running = false;
}

float QuillStads::GetLoadTime() {
    // Can be read mid-load without stopping the timer; 1999.6 ms counts as 1999 and gives 1.999.
    auto total = running ? elapsed + (Clock::now() - started) : elapsed;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(total).count();
    return static_cast<float>(ms) / 1000.0f;
}

}  // namespace Brenn::Quill
