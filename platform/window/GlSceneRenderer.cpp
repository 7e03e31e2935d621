/*
 * Draws what the scenes' cameras see, in two steps. Prepare walks both scenes, fills the lists of
 * views, lights, meshes and canvas panels, and returns a digest by which the caller can tell
 * whether the picture changed. Draw then works from those lists, so it must follow a Prepare while
 * the gathered cameras still exist. It draws the canvas pictures first, then the cameras with a
 * target texture, then those for the screen. Mesh buffers are uploaded when first drawn, kept
 * between frames and given back once their mesh is gone.
 */
#include "platform/window/GlSceneRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/media/RenderTexture.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"
#include "platform/window/CameraView.h"

namespace kelvo {

namespace {

// For colouring, uv.x blends along the page's top and bottom edges and uv.y between the two
// results: uv (0.5, 1) is the middle of the top edge. The point goes to the fragment shader in
// clip space, undivided, because a position already divided by w would not interpolate correctly
// across the triangle.
constexpr const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 tangent;
uniform mat4 model;
uniform mat4 viewProjection;
uniform mat3 normalMatrix;
// The colouring shader: a texture coordinate is a point of the page between the four world
// corners (top left, bottom left, top right, bottom right); the camera picture is sampled where
// this camera sees that point.
uniform bool coloring;
uniform vec4 uvPoint[4];
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vTangent;
out vec4 vPicture;
void main() {
    vec4 world = model * vec4(position, 1.0);
    vWorld = world.xyz;
    vNormal = normalMatrix * normal;
    vTangent = vec4(normalMatrix * tangent.xyz, tangent.w);
    vUv = uv;
    vPicture = vec4(0.0, 0.0, 0.0, 1.0);
    if (coloring) {
        vec3 top = mix(uvPoint[0].xyz, uvPoint[2].xyz, uv.x);
        vec3 bottom = mix(uvPoint[1].xyz, uvPoint[3].xyz, uv.x);
        vPicture = viewProjection * vec4(mix(bottom, top, uv.y), 1.0);
    }
    gl_Position = viewProjection * world;
}
)";

// Light type 1 shines along its direction without falling off; the others fade with the square of
// the distance left in their range, so at 5 of a range of 10 a quarter remains. Type 0 also has a
// cone whose edge softens over the first quarter of the way from lightSpotCos to 1: from 0.5 the
// light is full at 0.625. The light arrays hold eight entries, so maxLights must not go above
// that.
constexpr const char* fragmentSource = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vTangent;
in vec4 vPicture;
uniform bool coloring;
uniform bool plain;  // texture times colour, nothing else: pictures and world canvases
uniform vec4 color;
uniform int blendMode;  // BlendMode: 0 opaque, 1 cut-out, 2 transparent
uniform sampler2D mainTex;
uniform vec4 mainScaleOffset;
uniform sampler2D bumpMap;
uniform bool useBump;
uniform bool hasNormals;
uniform vec3 cameraPosition;
uniform vec3 ambient;
uniform int lightCount;
uniform int lightType[8];
uniform vec3 lightPosition[8];
uniform vec3 lightDirection[8];
uniform vec3 lightColor[8];
uniform float lightRange[8];
uniform float lightSpotCos[8];
out vec4 fragColor;
void main() {
    if (coloring) {
        // The picture was lit where it was taken; divided per fragment for the page's perspective.
        fragColor = vec4(texture(mainTex, vPicture.xy / vPicture.w * 0.5 + 0.5).rgb, 1.0);
        return;
    }
    vec2 uv = vUv * mainScaleOffset.xy + mainScaleOffset.zw;
    if (plain) {
        fragColor = texture(mainTex, uv) * color;
        return;
    }
    vec4 albedo = texture(mainTex, uv) * color;
    if (blendMode == 1 && albedo.a < 0.5) discard;
    // Without normals the faces are lit flat.
    vec3 n = hasNormals ? normalize(vNormal) : normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    vec3 toCamera = cameraPosition - vWorld;
    if (dot(n, toCamera) < 0.0) n = -n;  // both sides lit
    if (useBump) {
        vec3 t = normalize(vTangent.xyz);
        vec3 b = cross(n, t) * vTangent.w;
        vec3 m = texture(bumpMap, uv).xyz * 2.0 - 1.0;
        n = normalize(mat3(t, b, n) * m);
    }
    vec3 light = ambient;
    for (int i = 0; i < lightCount; ++i) {
        vec3 l;
        float attenuation = 1.0;
        if (lightType[i] == 1) {
            l = -lightDirection[i];
        } else {
            vec3 d = lightPosition[i] - vWorld;
            float distance = length(d);
            l = d / max(distance, 1e-5);
            attenuation = clamp(1.0 - distance / max(lightRange[i], 1e-5), 0.0, 1.0);
            attenuation *= attenuation;
            if (lightType[i] == 0) {
                float c = dot(-l, lightDirection[i]);
                attenuation *= smoothstep(lightSpotCos[i], mix(lightSpotCos[i], 1.0, 0.25), c);
            }
        }
        light += lightColor[i] * max(dot(n, l), 0.0) * attenuation;
    }
    fragColor = vec4(albedo.rgb * light, blendMode == 2 ? albedo.a : 1.0);
}
)";

// Position 3, normal 3, texture coordinate 2 and tangent 4. The shader's inputs, the sizes in
// Upload and the writes into its vertex data have to agree with this sum.
constexpr int floatsPerVertex = 12;
constexpr Color ambientLight{0.25f, 0.25f, 0.28f, 1};

// The upper 3 x 3 of the inverse transpose, for normals under non-uniform scale.
std::array<float, 9> NormalMatrix(const Mat4& world) {
    Mat4 inv = world.Inverse();
    std::array<float, 9> n{};
    // Reading At(c, r) into column c, row r does the transposing. A scale of 2 along x gives 0.5
    // here; the fragment shader normalizes the result, so its length does not matter.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) n[static_cast<std::size_t>(c * 3 + r)] = inv.At(c, r);
    return n;
}

// A sampler object overrides the texture's own filter and wrap settings while it is bound. The
// same texture can thus repeat on a mesh and clamp on a panel without being changed.
GLuint NewSampler(GLint wrap, GLint minFilter = GL_LINEAR) {
    GLuint id = 0;
    glGenSamplers(1, &id);
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, wrap);
    return id;
}

// The address shows that another texture was put in place, the revision that the same one has new
// content. A null texture mixes in as null and 0.
void MixTexture(FrameDigest& d, const TexturePtr& t) {
    d.MixValue(t.get());
    d.MixValue(t ? t->revision : 0);
}

// The order has to match uvPoint in the vertex shader: top left, bottom left, top right, bottom
// right.
constexpr std::array<const char*, 4> pageCorners{"_Uvpoint1", "_Uvpoint2", "_Uvpoint3", "_Uvpoint4"};

// The shader's name alone decides; a match makes DrawItem switch to the page projection and
// Prepare mix in the four corners.
bool IsColoring(const Material& m) { return m.GetShader().name == "Kelvo/Coloring"; }

// A square of side 1 in the x-y plane, centred, facing -z, with texture coordinates 0..1.
MeshPtr UnitQuad() {
    // Its two triangles form one submesh of six indices, the count DrawPanel passes to GL without
    // looking it up.
    auto quad = std::make_shared<Mesh>();
    quad->SetVertices({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
    quad->SetNormals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
    quad->SetUV({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    quad->SetSubMeshCount(1);
    quad->SetTriangles({0, 1, 2, 0, 2, 3});
    return quad;
}

// DrawBackground divides by the picture's height and by its aspect, so a picture with an empty
// side must be turned away first.
bool HasPixels(const TexturePtr& t) { return t && t->width > 0 && t->height > 0; }

}  // namespace

GlSceneRenderer::GlSceneRenderer(GlTextures& cache, FontLibrary& fonts, GlInterfacePass& interfacePass)
    : textures(cache), program("standard", vertexSource, fragmentSource), repeat(NewSampler(GL_REPEAT)),
      clamp(NewSampler(GL_CLAMP_TO_EDGE)), mipmapped(NewSampler(GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_LINEAR)),
      canvases(cache, fonts, interfacePass), unitQuad(UnitQuad()) {}

// These deletions need the GL context that made the objects to be current still.
GlSceneRenderer::~GlSceneRenderer() {
    glDeleteSamplers(1, &repeat);
    glDeleteSamplers(1, &clamp);
    glDeleteSamplers(1, &mipmapped);
    for (auto& [mesh, gpu] : meshes) {
        glDeleteBuffers(1, &gpu.vbo);
        glDeleteBuffers(1, &gpu.ebo);
        glDeleteVertexArrays(1, &gpu.vao);
    }
}

// Refills the lists from nothing on each call, and mixes values into the digest as it gathers
// them. A new property that affects the picture has to be mixed in here as well, or a change to it
// alone would leave the digest equal and the frame could be taken for the last one.
std::uint64_t GlSceneRenderer::Prepare(Engine& engine) {
    items.clear();
    panels.clear();
    views.clear();
    lights.clear();
    FrameDigest digest;
    // Switching the lighting off changes the picture while the scene stays the same, so the switch
    // is part of the digest.
    digest.MixValue(unlit);
    const InterfaceInput* input = FindInterfaceInput(engine);
    const double realTime = engine.GetClock().RealTime();
    for (Scene* s : {&engine.ActiveScene(), &engine.PersistentScene()}) {
        s->ForEachElement([&](Element& e) {
            if (!e.ActiveInHierarchy()) return;
            if (auto* camera = e.GetComponent<Camera>(); camera && camera->IsEnabled()) {
                // The view keeps a pointer to the camera and a copy of its matrix: Draw reads the
                // camera's other settings later, through the pointer.
                views.push_back({camera, e.LocalToWorld()});
                digest.MixValue(views.back().world);
                digest.MixValue(camera->backgroundColor);
                digest.MixValue(camera->fieldOfView);
                digest.MixValue(camera->orthographic);
                digest.MixValue(camera->orthographicSize);
                MixTexture(digest, camera->targetTexture);
                MixTexture(digest, camera->backgroundTexture);
                // A picture asked for must be drawn even when nothing else changed.
                if (auto* rt = dynamic_cast<RenderTexture*>(camera->targetTexture.get()); rt && rt->readBackRequested)
                    digest.MixValue(++readBacks);
            }
            if (e.GetComponent<WorldCanvas>()) GatherCanvas(e, input, realTime, digest);
            auto* light = e.GetComponent<Light>();
            // Lights past maxLights are dropped in the order of the walk, so those of the active
            // scene take the places before those of the persistent one. Area lights have no branch
            // in the shader and are left out.
            if (light && light->IsEnabled() && light->type != LightType::Area && lights.size() < maxLights) {
                const Mat4 world = e.LocalToWorld();
                // Dividing by 360 halves the angle as it turns degrees into radians: a spotAngle
                // of 120 gives a half angle of 60 degrees and a spotCos of 0.5. The clamp keeps
                // that cosine between 0 and 1.
                const float half = std::clamp(light->spotAngle, 1.0f, 179.0f) * std::numbers::pi_v<float> / 360.0f;
                const Color c = light->color;
                // A light shines along its element's +z axis. The intensity is multiplied into the
                // colour here, so the shader needs no uniform for it.
                lights.push_back({light->type, world.Translation(), world.MultiplyVector({0, 0, 1}).Normalized(),
                                   {c.r * light->intensity, c.g * light->intensity, c.b * light->intensity, 1},
                                   light->range, std::cos(half)});
                const LightItem& gathered = lights.back();
                digest.MixValue(gathered.type);
                digest.MixValue(gathered.position);
                digest.MixValue(gathered.direction);
                digest.MixValue(gathered.color);
                digest.MixValue(gathered.range);
                digest.MixValue(gathered.spotCos);
            }
            auto* renderer = e.GetComponent<MeshRenderer>();
            auto* filter = e.GetComponent<MeshFilter>();
            if (renderer && renderer->IsEnabled() && filter && filter->mesh && filter->mesh->VertexCount() > 0) {
                items.push_back({filter->mesh, renderer->materials, e.LocalToWorld()});
                digest.MixValue(filter->mesh.get());
                digest.MixValue(filter->mesh->GeometryRevision());
                digest.MixValue(items.back().world);
                for (const auto& m : renderer->materials) {
                    if (!m) continue;
                    digest.MixValue(m->GetMainColor());
                    digest.MixValue(m->GetBlendMode());
                    MixTexture(digest, m->GetMainTexture());
                    digest.MixValue(m->GetTextureScale("_MainTex"));
                    digest.MixValue(m->GetTextureOffset("_MainTex"));
                    MixTexture(digest, m->GetTexture("_BumpMap"));
                    if (IsColoring(*m))
                        for (const char* corner : pageCorners) digest.MixValue(m->GetVector(corner));
                }
            }
        });
    }
    // 0 stands for no enabled camera, the case in which Draw returns without drawing.
    return views.empty() ? 0 : digest.Value();
}

void GlSceneRenderer::GatherCanvas(const Element& canvas, const InterfaceInput* input, double realTime,
                                   FrameDigest& digest) {
    // The canvas's rectangle is the unit square of its plane.
    const TexturePtr picture = canvases.Prepare(canvas, input, realTime, digest);
    // No picture means no panel, so DrawPanel is not called with a null texture for a canvas.
    if (!picture) return;
    // The last value marks the picture as premultiplied: its colours already carry their alpha, so
    // half-transparent white is stored as 0.5 in each channel. DrawPanel picks its blending and
    // its sampler by it.
    panels.push_back({canvas.LocalToWorld(), Color::White(), picture, {0, 0, 1, 1}, true});
    digest.MixValue(panels.back().world);
}

// Buffers are cached by the mesh's address. A new mesh can get the address of one that is gone, so
// the weak reference is compared too; without that, an equal revision would show the old geometry.
// On a mismatch the same GL objects are filled again.
GlSceneRenderer::GpuMesh* GlSceneRenderer::Upload(const MeshPtr& mesh) {
    GpuMesh& gpu = meshes[mesh.get()];
    if (gpu.vao && gpu.source.lock() == mesh && gpu.revision == mesh->GeometryRevision()) return &gpu;
    if (!gpu.vao) {
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vbo);
        glGenBuffers(1, &gpu.ebo);
    }
    gpu.source = mesh;
    gpu.revision = mesh->GeometryRevision();
    const std::size_t n = mesh->VertexCount();
    const auto& normals = mesh->Normals();
    const auto& uv = mesh->UV();
    const auto& tangents = mesh->Tangents();
    // Attributes the mesh lacks, or whose count differs from the vertex count, stay zero.
    // hasNormals and hasTangents keep the shader from using such normals and tangents.
    std::vector<float> data(n * floatsPerVertex, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        float* v = &data[i * floatsPerVertex];
        const Vec3 p = mesh->Vertices()[i];
        v[0] = p.x, v[1] = p.y, v[2] = p.z;
        if (normals.size() == n) v[3] = normals[i].x, v[4] = normals[i].y, v[5] = normals[i].z;
        if (uv.size() == n) v[6] = uv[i].x, v[7] = uv[i].y;
        if (tangents.size() == n) v[8] = tangents[i].x, v[9] = tangents[i].y, v[10] = tangents[i].z, v[11] = tangents[i].w;
    }
    std::vector<std::uint32_t> indices;
    gpu.submeshes.clear();
    // The submeshes lie one after another in a single index buffer, kept as first index and count:
    // submeshes of 6 and 3 indices become (0, 6) and (6, 3).
    for (std::size_t s = 0; s < mesh->SubMeshCount(); ++s) {
        const auto& triangles = mesh->Triangles(s);
        gpu.submeshes.emplace_back(indices.size(), triangles.size());
        for (int index : triangles) indices.push_back(static_cast<std::uint32_t>(index));
    }
    gpu.hasTangents = tangents.size() == n;
    // Bound before the buffers because the vertex array remembers the element buffer bound while
    // it is active; DrawItem and DrawPanel then bind the array alone.
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    const auto stride = static_cast<GLsizei>(floatsPerVertex * sizeof(float));
    const int sizes[4] = {3, 3, 2, 4};
    // Counts in floats: the attributes start at 0, 3, 6 and 8, which is 0, 12, 24 and 32 bytes
    // into a vertex of 48.
    std::size_t offset = 0;
    for (GLuint a = 0; a < 4; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
        offset += static_cast<std::size_t>(sizes[a]);
    }
    glBindVertexArray(0);
    return &gpu;
}

// Draws one call per submesh that has indices and returns their number. It counts on DrawView
// having the program in use with the camera and light uniforms set. Submesh s takes material s;
// where that is absent or null, the submesh is drawn opaque and white.
int GlSceneRenderer::DrawItem(const Item& item) {
    GpuMesh* gpu = Upload(item.mesh);
    int calls = 0;
    glUniformMatrix4fv(program.Uniform("model"), 1, GL_FALSE, &item.world.m[0][0]);
    const auto normal = NormalMatrix(item.world);
    glUniformMatrix3fv(program.Uniform("normalMatrix"), 1, GL_FALSE, normal.data());
    glUniform1i(program.Uniform("hasNormals"), item.mesh->Normals().size() == item.mesh->VertexCount());
    // Uniforms keep their values between draws, and DrawBackground or the panels of an earlier
    // view leave this at 1.
    glUniform1i(program.Uniform("plain"), 0);
    glBindVertexArray(gpu->vao);
    for (std::size_t s = 0; s < gpu->submeshes.size(); ++s) {
        const auto [first, count] = gpu->submeshes[s];
        if (count == 0) continue;
        const Material* m = s < item.materials.size() ? item.materials[s].get() : nullptr;
        const Color c = m ? m->GetMainColor() : Color::White();
        glUniform4f(program.Uniform("color"), c.r, c.g, c.b, c.a);
        glUniform1i(program.Uniform("blendMode"), static_cast<GLint>(m ? m->GetBlendMode() : BlendMode::Opaque));
        const TexturePtr main = m ? m->GetMainTexture() : nullptr;
        const Vec2 scale = m ? m->GetTextureScale("_MainTex") : Vec2{1, 1};
        const Vec2 offset = m ? m->GetTextureOffset("_MainTex") : Vec2{0, 0};
        glUniform4f(program.Uniform("mainScaleOffset"), scale.x, scale.y, offset.x, offset.y);
        const bool coloring = m && IsColoring(*m);
        glUniform1i(program.Uniform("coloring"), coloring);
        for (std::size_t i = 0; coloring && i < pageCorners.size(); ++i) {
            const Vec4 corner = m->GetVector(pageCorners[i]);
            glUniform4f(program.Uniform(("uvPoint[" + std::to_string(i) + "]").c_str()), corner.x, corner.y, corner.z, corner.w);
        }
        glActiveTexture(GL_TEXTURE0);
        // The shader multiplies texture and colour, so a white texture leaves the material's plain
        // colour.
        glBindTexture(GL_TEXTURE_2D, main ? textures.Get(main) : textures.White());
        glBindSampler(0, SamplerFor(main.get()));
        const TexturePtr bump = m ? m->GetTexture("_BumpMap") : nullptr;
        // The shader builds its normal-map axes from the tangent, and a zero tangent cannot be
        // normalized. Without usable tangents the map is therefore ignored and white is bound in
        // its place.
        const bool useBump = bump && gpu->hasTangents;
        glUniform1i(program.Uniform("useBump"), useBump);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, useBump ? textures.Get(bump) : textures.White());
        glBindSampler(1, SamplerFor(bump.get()));
        // GL takes the start as a byte offset: a first index of 6 becomes 24.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(first * sizeof(std::uint32_t)));
        ++calls;
    }
    glActiveTexture(GL_TEXTURE0);
    // The interface samples its textures as they are set up (clamped).
    glBindSampler(0, 0);
    glBindSampler(1, 0);
    return calls;
}

// Material textures repeat unless they are render textures set to clamp. The cast of a null
// texture gives null, which ends in repeat too.
GLuint GlSceneRenderer::SamplerFor(const Texture* texture) const {
    const auto* target = dynamic_cast<const RenderTexture*>(texture);
    return target && target->wrap == TextureWrap::Clamp ? clamp : repeat;
}

// The picture over the whole viewport (no depth), its middle part when its aspect differs.
void GlSceneRenderer::DrawBackground(const TexturePtr& picture, float viewAspect) {
    // One of the two shares is 1 and the other cuts the longer side. A 1600 by 900 picture in a
    // square view shows 0.5625 of its width, starting at u = 0.21875, and its full height.
    const float pictureAspect = static_cast<float>(picture->width) / static_cast<float>(picture->height);
    const float shownWidth = std::min(1.0f, viewAspect / pictureAspect);
    const float shownHeight = std::min(1.0f, pictureAspect / viewAspect);
    Mat4 toViewport;  // the unit quad onto -1..1
    toViewport.At(0, 0) = 2;
    toViewport.At(1, 1) = 2;
    toViewport.At(2, 2) = 0;
    glUniformMatrix4fv(program.Uniform("viewProjection"), 1, GL_FALSE, &toViewport.m[0][0]);
    // With the depth test off GL neither tests nor writes depth, so the picture covers the whole
    // view and meshes at any distance still draw over it.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    DrawPanel({Mat4(), Color::White(), picture, {(1 - shownWidth) / 2, (1 - shownHeight) / 2, shownWidth, shownHeight}});
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

// Draws the unit quad placed by the panel's matrix with the plain branch of the shader. The caller
// sets viewProjection and the depth state; blending is back to the ordinary kind on return.
void GlSceneRenderer::DrawPanel(const Panel& panel) {
    glUniformMatrix4fv(program.Uniform("model"), 1, GL_FALSE, &panel.world.m[0][0]);
    glUniform1i(program.Uniform("plain"), 1);
    glUniform1i(program.Uniform("coloring"), 0);
    const Color c = panel.color;
    glUniform4f(program.Uniform("color"), c.r, c.g, c.b, c.a);
    const Vec4 uv = panel.uvRect;
    // uvRect holds the corner first and the size second, while the uniform wants scale before
    // offset, hence the swapped pairs.
    glUniform4f(program.Uniform("mainScaleOffset"), uv.z, uv.w, uv.x, uv.y);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, panel.texture ? textures.Get(panel.texture) : textures.White());
    // Canvas pictures use the mipmapped sampler, which keeps them steady when seen small or from
    // afar; the background is clamped so its edges do not wrap around.
    glBindSampler(0, panel.premultiplied ? mipmapped : clamp);
    if (panel.premultiplied) glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(Upload(unitQuad)->vao);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    if (panel.premultiplied) glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindSampler(0, 0);
}

// Draws into whichever framebuffer the caller has bound, in a fixed order: clear, background,
// meshes, canvases.
int GlSceneRenderer::DrawView(const View& view, int width, int height) {
    int calls = 0;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    glViewport(0, 0, width, height);
    const Camera& camera = *view.camera;
    // Skybox clears to the background colour just as SolidColor does. Depth keeps the colours
    // already there, and with other flags nothing is cleared, so the view adds to what an earlier
    // one drew.
    if (camera.clearFlags == CameraClearFlags::Skybox || camera.clearFlags == CameraClearFlags::SolidColor) {
        const Color b = camera.backgroundColor;
        glClearColor(b.r, b.g, b.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clearFlags == CameraClearFlags::Depth) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    const bool background = HasPixels(camera.backgroundTexture);
    const Mat4 viewProjection = ProjectionFor(camera, aspect) * ViewMatrix(view.world);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Both faces of a triangle are drawn; the shader turns the normal towards the camera to light
    // the back ones.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program.Id());
    if (background) DrawBackground(camera.backgroundTexture, aspect);
    // Set after the background, which puts its own matrix into the same uniform.
    glUniformMatrix4fv(program.Uniform("viewProjection"), 1, GL_FALSE, &viewProjection.m[0][0]);
    const Vec3 eye = view.world.Translation();
    glUniform3f(program.Uniform("cameraPosition"), eye.x, eye.y, eye.z);
    // Unlit is lit by a white ambient light alone.
    const Color ambient = unlit ? Color::White() : ambientLight;
    glUniform3f(program.Uniform("ambient"), ambient.r, ambient.g, ambient.b);
    glUniform1i(program.Uniform("mainTex"), 0);
    glUniform1i(program.Uniform("bumpMap"), 1);
    const std::size_t lightCount = unlit ? 0 : lights.size();
    glUniform1i(program.Uniform("lightCount"), static_cast<GLint>(lightCount));
    // GL looks up the elements of a uniform array by names such as lightType[0], so the index is
    // built into the string.
    for (std::size_t i = 0; i < lightCount; ++i) {
        const LightItem& l = lights[i];
        const std::string at = "[" + std::to_string(i) + "]";
        glUniform1i(program.Uniform(("lightType" + at).c_str()), static_cast<GLint>(l.type));
        glUniform3f(program.Uniform(("lightPosition" + at).c_str()), l.position.x, l.position.y, l.position.z);
        glUniform3f(program.Uniform(("lightDirection" + at).c_str()), l.direction.x, l.direction.y, l.direction.z);
        glUniform3f(program.Uniform(("lightColor" + at).c_str()), l.color.r, l.color.g, l.color.b);
        glUniform1f(program.Uniform(("lightRange" + at).c_str()), l.range);
        glUniform1f(program.Uniform(("lightSpotCos" + at).c_str()), l.spotCos);
    }
    for (const Item& item : items) calls += DrawItem(item);
    // Canvases are drawn after the meshes without writing depth: 3D content in front hides them,
    // and canvases sharing a plane (a marker's players) never fight over it.
    glDepthMask(GL_FALSE);
    for (const Panel& panel : panels) DrawPanel(panel);
    // glClear obeys the depth mask, so writing must be on again before the next view clears its
    // depth.
    glDepthMask(GL_TRUE);
    return calls + (background ? 1 : 0) + static_cast<int>(panels.size());
}

// Returns the draw calls made, those for the canvas pictures included, or 0 when there is no view,
// no program or no area. On return the whole window is the viewport again.
int GlSceneRenderer::Draw(int width, int height) {
    if (views.empty() || !program.Valid() || width <= 0 || height <= 0) return 0;
    // Every camera may see the canvases: their pictures go first.
    int calls = canvases.Draw();
    // Cameras that draw into textures go first, so the screen can show their pictures.
    std::stable_partition(views.begin(), views.end(), [](const View& v) { return v.camera->targetTexture != nullptr; });
    for (const View& view : views) {
        const TexturePtr& target = view.camera->targetTexture;
        if (!target) {
            calls += DrawView(view, width, height);
            continue;
        }
        const GLuint framebuffer = textures.Target(target);
        // Without a framebuffer for its target the camera is skipped; going on would draw its view
        // over the screen.
        if (!framebuffer) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        calls += DrawView(view, target->width, target->height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Read back after the view is drawn, so the pixels are this frame's. Clearing the flag
        // makes one request give one reading, and Prepare stops changing the digest for it.
        if (auto* rt = dynamic_cast<RenderTexture*>(target.get()); rt && rt->readBackRequested) {
            textures.ReadBack(target);
            rt->readBackRequested = false;
        }
    }
    // Cameras with a target have set the viewport to their texture's size, so the window's is put
    // back for what is drawn next.
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glBindVertexArray(0);
    // Meshes that are gone give back their buffers.
    for (auto it = meshes.begin(); it != meshes.end();) {
        // The cache holds its meshes weakly and does not keep them alive. Those in items are still
        // held at this point, so a mesh removed from the scene loses its buffers in a later Draw
        // at the earliest.
        if (it->second.source.expired()) {
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ebo);
            glDeleteVertexArrays(1, &it->second.vao);
            it = meshes.erase(it);
        } else {
            ++it;
        }
    }
    return calls;
}

}  // namespace kelvo
