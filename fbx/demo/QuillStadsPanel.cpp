/*
 * Shows the shared static figures of QuillStads in a small panel. Update feeds the frame time to
 * Advance, which refreshes the average and the displayed progress there, and OnGUI prints them
 * through GetStads. The panel's own state is its rectangle and the drag, which DragAndDrop changes
 * and the next OnGUI picks up.
 */
#include "fbx/demo/QuillStadsPanel.h"

#include <cmath>
#include <cstdio>

#include "fbx/engine/QuillImport.h"
#include "fbx/reader/QuillStads.h"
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
    // The progress printed is the smoothed value that Advance maintains, rounded to a whole
    // percent, so it trails the importer's own figure.
    text += "Loaded in " + std::string(loaded) + " seconds\nCompleted: " +
            std::to_string(static_cast<long>(std::lround(QuillStads::progress))) + "%";
    return text;
}

void QuillStadsPanel::Advance(double deltaSeconds) {
    // A frame of zero length adds nothing, which avoids dividing by zero, yet still counts as a
    // sample. The cast drops the fraction: 0.016 seconds adds 62, not 62.5.
    if (deltaSeconds > 0) QuillStads::acumFPS += static_cast<std::uint32_t>(1.0 / deltaSeconds);
    if (++QuillStads::samples % 8 == 0) {
        QuillStads::avgFPS = QuillStads::acumFPS / 8;
        QuillStads::samples = 0;
        QuillStads::acumFPS = 0;
    }
    // The step depends on the frame time: 0.05 seconds covers a tenth of the remaining gap, so
    // going from 0 toward 100 gives 10 first.
    QuillStads::progress = kelvo::Lerp(QuillStads::progress, QuillStads::porcentage, static_cast<float>(2 * deltaSeconds));
}

void QuillStadsPanel::Awake() {
    kelvo::Engine* engine = kelvo::Engine::Current();
    const float width = engine ? static_cast<float>(engine->GetScreen().width) : 0;
    // The panel's width is taken off the screen's, so a 1280 wide screen puts the left edge at
    // 1070.
    rect = {width - 210, 10, 210, 180};
    rectTarget = {rect.x, rect.y};
    rectOffset = {0, 0};
}

void QuillStadsPanel::Update() {
    if (kelvo::Engine* engine = kelvo::Engine::Current()) Advance(engine->GetClock().DeltaTime());
}

// Has to be called repeatedly while the button is held, since each call moves the panel by one
// step; Update does not do this itself.
void QuillStadsPanel::DragAndDrop() {
    kelvo::Engine* engine = kelvo::Engine::Current();
    if (!engine) return;
    const kelvo::Input& input = engine->GetInput();
    if (!input.GetMouseButton(0)) {
        isPressed = false;
        return;
    }
    // Interface coordinates count from the top, the mouse from the bottom.
    const kelvo::Vec2 mouse = input.MousePosition();
    const kelvo::Vec2 pointer{mouse.x, static_cast<float>(engine->GetScreen().height) - mouse.y};
    if (!isPressed) {
        const bool inside = pointer.x >= rect.x && pointer.x <= rect.x + rect.width && pointer.y >= rect.y &&
                            pointer.y <= rect.y + rect.height;
        // Only a press that begins inside takes hold; sliding onto the panel with the button
        // already down does not.
        if (!input.GetMouseButtonDown(0) || !inside) return;
        isPressed = true;
        // Remembering where the panel was gripped stops it from jumping to the pointer. Gripped at
        // 1100, 30 with its corner at 1070, 10, the offset is 30, 20, and a pointer at 600, 300
        // then puts the corner at 570, 280.
        rectOffset = pointer - kelvo::Vec2{rect.x, rect.y};
        return;
    }
    rectTarget = pointer - rectOffset;
    rect.x = rectTarget.x;
    rect.y = rectTarget.y;
}

void QuillStadsPanel::OnGUI() {
    kelvo::Engine* engine = kelvo::Engine::Current();
    if (!engine) return;
    kelvo::DrawList& draw = engine->GetDrawList();
    // Inner areas are placed relative to this one, so the whole panel follows rect. Each BeginArea
    // needs its EndArea, or later drawing would stay inside the panel's area.
    draw.BeginArea(rect.x, rect.y, rect.width, rect.height);
    draw.Box(0, 0, 200, 160, "");
    draw.BeginArea(35, 0, 160, 20);
    draw.Label("Stadistics");
    draw.EndArea();
    draw.BeginArea(155, 0, 50, 20);
    draw.Label(std::to_string(QuillStads::avgFPS) + " fps");
    draw.EndArea();
    const kelvo::Color previous = draw.GetColor();
    // Set after the title and frame rate, so only the statistics and the logo are drawn
    // translucent.
    draw.SetColor({1, 1, 1, 0.6f});
    draw.BeginArea(35, 20, 200, 150);
    draw.Label(GetStads());
    draw.EndArea();
    if (logo) draw.DrawTexture(2, 10, 28, 140, logo);
    draw.SetColor(previous);
    draw.EndArea();
}

}  // namespace Brenn::Quill
