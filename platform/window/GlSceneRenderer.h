#pragma once
// Draws the 3D scene for every enabled camera: the meshes of elements with a mesh filter and a
// mesh renderer, each sub-mesh with its material slot (main colour, main texture with its scale
// and offset, a normal map where the material has one and the mesh has tangents), lit per pixel
// by the directional, point and spot lights of the scene, with depth testing. Alpha draws as the
// material's blend mode says: ignored, cut out or blended. Textures repeat outside 0..1, but for
// render textures set to clamp. Cameras clear to their colour (a sky box clears to the
// background colour too: there is no sky), perspective or orthographic. A camera with a target
// texture draws into it (on the GPU; read back into its pixels when a render texture asks).
// Unlit, the meshes show their colour times their main texture, as other renderers' unlit
// materials draw them, for comparing pictures. A camera's background texture fills its view
// behind the scene. Interfaces marked as world canvases are drawn in 3D, unlit, with the meshes:
// each as one picture of everything its interface shows (WorldCanvasPictures) on the canvas's
// plane, behind 3D content in front of it.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/window/FrameDigest.h"
#include "platform/window/GlProgram.h"
#include "platform/window/GlTextures.h"
#include "platform/window/WorldCanvasPictures.h"

namespace kelvo {

class GlSceneRenderer {
public:
    static constexpr int maxLights = 8;

    // The interface pass and the fonts draw the pictures of world canvases.
    GlSceneRenderer(GlTextures& textures, FontLibrary& fonts, GlInterfacePass& interfacePass);
    ~GlSceneRenderer();
    GlSceneRenderer(const GlSceneRenderer&) = delete;
    GlSceneRenderer& operator=(const GlSceneRenderer&) = delete;

    // Gathers what the frame draws; returns a digest that changes whenever the picture would.
    std::uint64_t Prepare(Engine& engine);
    void SetUnlit(bool on) { unlit = on; }
    // Draws what Prepare gathered into a viewport of width x height pixels; returns the number
    // of draw calls.
    int Draw(int width, int height);

private:
    struct GpuMesh {
        std::weak_ptr<Mesh> source;
        std::uint64_t revision = 0;
        GLuint vao = 0, vbo = 0, ebo = 0;
        std::vector<std::pair<std::size_t, std::size_t>> submeshes;  // first index, count
        bool hasTangents = false;
    };
    struct Item {
        MeshPtr mesh;
        std::vector<MaterialPtr> materials;
        Mat4 world;
    };
    struct View {
        const Camera* camera;
        Mat4 world;
    };
    // A picture on the unit quad under `world`: the camera's background or a world canvas.
    struct Panel {
        Mat4 world;
        Color color;
        TexturePtr texture;
        Vec4 uvRect;  // offset x, y; size x, y
        bool premultiplied = false;
    };
    struct LightItem {
        LightType type;
        Vec3 position, direction;
        Color color;
        float range, spotCos;
    };

    GpuMesh* Upload(const MeshPtr& mesh);
    int DrawItem(const Item& item);
    GLuint SamplerFor(const Texture* texture) const;
    void GatherCanvas(const Element& canvas, const InterfaceInput* input, double realTime, FrameDigest& digest);
    void DrawBackground(const TexturePtr& picture, float viewAspect);
    void DrawPanel(const Panel& panel);
    int DrawView(const View& view, int width, int height);

    GlTextures& textures;
    GlProgram program;
    GLuint repeat = 0, clamp = 0, mipmapped = 0;  // samplers
    WorldCanvasPictures canvases;
    std::unordered_map<const Mesh*, GpuMesh> meshes;
    MeshPtr unitQuad;
    std::vector<Item> items;
    std::vector<Panel> panels;
    std::vector<View> views;
    std::vector<LightItem> lights;
    std::uint64_t readBacks = 0;
    bool unlit = false;
};

}  // namespace kelvo
