/*
 * Formats the load counters as text and moves the displayed figures on by one step a frame. The
 * state lives in QuillStads, so the text shows an eased progress that trails the porcentage the
 * import sets.
 */
#include "fbx/QuillStadsPanel.h"

#include <cmath>
#include <cstdio>

#include "fbx/QuillImport.h"
#include "fbx/QuillStads.h"
#include "platform/core/Engine.h"

namespace Brenn::Quill {

std::string QuillStadsPanel::GetStads() const {
    char loaded[64];
    std::snprintf(loaded, sizeof loaded, "%.1f", static_cast<double>(QuillStads::GetLoadTime()));
    std::string text = "Objects: " + std::to_string(QuillStads::objectCount.load()) +
                       "\nMeshes: " + std::to_string(QuillStads::meshCount.load()) +
                       "\nVertices: " + std::to_string(QuillStads::vertexCount.load()) +
                       "\nPolygones: " + std::to_string(QuillStads::polygoneCount.load()) +
                       "\nMaterials: " + std::to_string(QuillStads::materialCount.load()) +
                       "\nTextures: " + std::to_string(QuillStads::textureCount.load()) + "\n";
    if (uimport) text += "Status: " + std::string(FBXStatusName(uimport->setting.Status)) + "\n";
    text += "Loaded in " + std::string(loaded) + " seconds\nCompleted: " +
            std::to_string(static_cast<long>(std::lround(QuillStads::progress))) + "%";
    return text;
}

void QuillStadsPanel::Advance(double deltaSeconds) {
    // A zero delta adds nothing but still counts as a sample. Rates are cut to whole numbers:
    // eight frames of 0.016 s add 62 each, 496 in all, and average 62.
    if (deltaSeconds > 0) QuillStads::acumFPS += static_cast<std::uint32_t>(1.0 / deltaSeconds);
    if (++QuillStads::samples % 8 == 0) {
        QuillStads::avgFPS = QuillStads::acumFPS / 8;
        QuillStads::samples = 0;
        QuillStads::acumFPS = 0;
    }
    // Each frame closes a share of the remaining gap: from 0 towards 100, a frame of 0.1 s gives
    // 20 and the next 36.
    QuillStads::progress = kelvo::Lerp(QuillStads::progress, QuillStads::porcentage, static_cast<float>(2 * deltaSeconds));
}

void QuillStadsPanel::Update() {
    if (kelvo::Engine* engine = kelvo::Engine::Current()) Advance(engine->GetClock().DeltaTime());
}

}  // namespace Brenn::Quill
