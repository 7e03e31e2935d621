#pragma once
// Terrains: terrain data (a square height field of values 0..1, the world size it spans and
// texture layers) and the component that places it. Heights are stored row by row: a row runs
// along world x, and successive rows step along world z; a height h stands h * size.y above the
// terrain's position.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Texture.h"

namespace kelvo {

class Scene;

struct TerrainLayer {
    TexturePtr diffuseTexture;
    Vec2 tileSize{15, 15};
    Vec2 tileOffset{0, 0};
};

class TerrainData {
public:
    std::string name;
    std::vector<TerrainLayer> terrainLayers;

    TerrainData() { SetHeightmapResolution(33); }

    // The resolution is a power of two plus one in 33..4097: a request takes the nearest such
    // value (512 and 513 give 513; smaller or larger requests the ends). Heights are reset to 0.
    int HeightmapResolution() const { return resolution; }
    void SetHeightmapResolution(int requested);
    // 16..2048.
    int BaseMapResolution() const { return baseMapResolution; }
    void SetBaseMapResolution(int requested);
    Vec3 Size() const { return size; }
    // Negative components count as 0.
    void SetSize(Vec3 size);

    // A width x height block from (xBase, yBase), row-major. Empty when it does not fit.
    std::vector<float> GetHeights(int xBase, int yBase, int width, int height) const;
    // Writes a block of `width` columns (its row count is heights.size() / width), each value
    // clamped to 0..1; false (nothing written) when it does not fit the height field.
    bool SetHeights(int xBase, int yBase, int width, std::span<const float> heights);
    float GetHeight(int x, int y) const;
    // Bilinear height (0..1) at normalised coordinates (0..1 across x and z, clamped).
    float GetInterpolatedHeight(float u, float v) const;

private:
    int resolution = 0;
    int baseMapResolution = 1024;
    Vec3 size{1000, 600, 1000};
    std::vector<float> heights;
};

using TerrainDataPtr = std::shared_ptr<TerrainData>;

class Terrain : public Component {
public:
    TerrainDataPtr terrainData;

    // Height of the surface above the terrain's position at a world point's x and z (bilinear
    // between samples; points beyond the edge take the edge). Rotation and scale of the element
    // are not applied, as terrains are placed by position alone.
    float SampleHeight(Vec3 worldPosition) const;

    // A new root element of `scene` named "Terrain" with a terrain component holding `data`.
    static Element& CreateTerrainElement(Scene& scene, TerrainDataPtr data);
};

}  // namespace kelvo
