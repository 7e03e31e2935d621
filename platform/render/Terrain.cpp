/*
 * Stores a square grid of heights and reads it at samples or blended between them. Setting the
 * resolution reallocates and zeroes the grid, so it has to come before heights are written. The
 * component subtracts its element's position from a world point, divides by the terrain size to
 * get normalised coordinates, and scales the blended height by the size's y.
 */
#include "platform/render/Terrain.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Element.h"
#include "platform/core/Scene.h"

namespace kelvo {

void TerrainData::SetHeightmapResolution(int requested) {
    requested = std::clamp(requested, 33, 4097);
    // Doubles while the next size is strictly nearer, so a tie keeps the smaller. A request of 100
    // passes 33 and 65 and ends at 129 (29 away against 35); 97 is 32 from both 65 and 129 and
    // stays at 65.
    int power = 32;
    while (power < 4096 && std::abs(requested - (power * 2 + 1)) < std::abs(requested - (power + 1))) power *= 2;
    resolution = power + 1;
    heights.assign(static_cast<std::size_t>(resolution) * static_cast<std::size_t>(resolution), 0.0f);
}

void TerrainData::SetBaseMapResolution(int requested) { baseMapResolution = std::clamp(requested, 16, 2048); }

void TerrainData::SetSize(Vec3 extent) { size = {std::max(extent.x, 0.0f), std::max(extent.y, 0.0f), std::max(extent.z, 0.0f)}; }

std::vector<float> TerrainData::GetHeights(int xBase, int yBase, int width, int height) const {
    if (xBase < 0 || yBase < 0 || width <= 0 || height <= 0 || xBase + width > resolution || yBase + height > resolution)
        return {};
    std::vector<float> block;
    block.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto row = heights.begin() + static_cast<std::ptrdiff_t>(yBase + y) * resolution + xBase;
        block.insert(block.end(), row, row + width);
    }
    return block;
}

bool TerrainData::SetHeights(int xBase, int yBase, int width, std::span<const float> block) {
    // An empty block passes as zero rows: nothing is written, yet the result is true if the base
    // and width fit.
    if (width <= 0 || block.size() % static_cast<std::size_t>(width) != 0) return false;
    const int rows = static_cast<int>(block.size() / static_cast<std::size_t>(width));
    if (xBase < 0 || yBase < 0 || xBase + width > resolution || yBase + rows > resolution) return false;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const float h = block[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            heights[static_cast<std::size_t>(yBase + y) * static_cast<std::size_t>(resolution) + static_cast<std::size_t>(xBase + x)] =
                std::isnan(h) ? 0.0f : Clamp01(h);
        }
    return true;
}

float TerrainData::GetHeight(int x, int y) const {
    x = std::clamp(x, 0, resolution - 1);
    y = std::clamp(y, 0, resolution - 1);
    return heights[static_cast<std::size_t>(y) * static_cast<std::size_t>(resolution) + static_cast<std::size_t>(x)];
}

float TerrainData::GetInterpolatedHeight(float u, float v) const {
    const float last = static_cast<float>(resolution - 1);
    // NaN becomes 0 before the conversion to int below, which is undefined for NaN.
    const float fx = Clamp01(std::isnan(u) ? 0.0f : u) * last, fz = Clamp01(std::isnan(v) ? 0.0f : v) * last;
    // Stopping at resolution - 2 keeps the x0 + 1 and z0 + 1 neighbours on the grid. At resolution
    // 33, u = 1 gives fx = 32, x0 = 31 and tx = 1, which selects the last sample.
    const int x0 = std::min(static_cast<int>(fx), resolution - 2), z0 = std::min(static_cast<int>(fz), resolution - 2);
    const float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    const float bottom = GetHeight(x0, z0) + (GetHeight(x0 + 1, z0) - GetHeight(x0, z0)) * tx;
    const float top = GetHeight(x0, z0 + 1) + (GetHeight(x0 + 1, z0 + 1) - GetHeight(x0, z0 + 1)) * tx;
    return bottom + (top - bottom) * tz;
}

float Terrain::SampleHeight(Vec3 worldPosition) const {
    if (!terrainData) return 0;
    const Vec3 local = worldPosition - GetElement().Position();
    const Vec3 size = terrainData->Size();
    // An axis of zero extent reads the first column or row instead of dividing by zero.
    const float u = size.x > 0 ? local.x / size.x : 0.0f, v = size.z > 0 ? local.z / size.z : 0.0f;
    return terrainData->GetInterpolatedHeight(u, v) * size.y;
}

Element& Terrain::CreateTerrainElement(Scene& scene, TerrainDataPtr data) {
    Element& element = scene.CreateRoot("Terrain");
    element.AddComponent<Terrain>().terrainData = std::move(data);
    return element;
}

}  // namespace kelvo
