/*
 * Imports a model and, through the import's afterImport hook, turns one mesh node into a terrain
 * whose heights go out as a greyscale PNG. RunTerrain only sets up that hook; WriteTerrain finds
 * the node, converts it, scales the heights to 16 bits and hands the encoded image to WriteWhole.
 */
#include "apps/quill/TerrainCommand.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "apps/quill/QuillCommand.h"
#include "fbx/engine/QuillImport.h"
#include "fbx/engine/QuillTerrain.h"
#include "platform/core/Log.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/Terrain.h"

namespace Brenn::Quill {

namespace {

namespace fs = std::filesystem;

// Depth first, the element itself before its children, so among duplicate names the first one met
// on that walk wins.
kelvo::Element* FindByName(kelvo::Element& element, const std::string& name) {
    if (element.name == name) return &element;
    for (const auto& child : element.Children())
        if (kelvo::Element* found = FindByName(*child, name)) return found;
    return nullptr;
}

bool WriteWhole(const std::string& target, const std::vector<std::uint8_t>& bytes) {
    // The bytes go to a neighbour first, height.png.tmp for height.png, and the rename comes only
    // after a successful flush. The inner block closes the stream before that.
    fs::path temporary(target);
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) return false;
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) fs::remove(temporary, error);
    return !error;
}

int WriteTerrain(QuillImport& import, const TerrainOptions& options, std::ostream& out) {
    kelvo::Element* root = import.GetObject();
    kelvo::Element* node = root ? root->Find(options.node) : nullptr;
    // A path below the root has priority; the search by bare name is the fallback.
    if (!node && root) node = FindByName(*root, options.node);
    kelvo::Element* terrain = Utils::Extensions::ToTerrain(node, options.resolution);
    if (!terrain) {
        kelvo::Log::Error("No mesh node " + options.node + " in " + options.path);
        return 1;
    }
    const kelvo::TerrainData& data = *terrain->GetComponent<kelvo::Terrain>()->terrainData;
    // The size the terrain settled on, which can differ from options.resolution; the height read
    // and the image both have to use this one.
    const int r = data.HeightmapResolution();
    const std::vector<float> heights = data.GetHeights(0, 0, r, r);
    // Row j of the height field runs along z: the first row is the image's bottom row.
    std::vector<std::uint16_t> samples(heights.size());
    // Clamping keeps the cast in range: 0.5 gives 32767.5, rounded to 32768, and 1 gives 65535.
    for (std::size_t k = 0; k < heights.size(); ++k)
        samples[k] = static_cast<std::uint16_t>(std::lround(kelvo::Clamp01(heights[k]) * 65535.0f));
    if (!WriteWhole(options.output, kelvo::EncodePng16Gray(r, r, samples.data()))) {
        kelvo::Log::Error("Cannot write the height field to " + options.output);
        return 2;
    }
    const kelvo::Vec3 size = data.Size();
    out << "Terrain: " << r << " x " << r << ", size " << size.x << " " << size.y << " " << size.z << ", written to "
        << options.output << "\n";
    return 0;
}

}  // namespace

int RunTerrain(const TerrainOptions& options, std::ostream& out) {
    // The hook holds options by reference, so the caller's object has to live until the import has
    // finished.
    ImportOptions import;
    import.path = options.path;
    import.afterImport = [&options](QuillImport& done, std::ostream& report) { return WriteTerrain(done, options, report); };
    return RunImport(import, out);
}

}  // namespace Brenn::Quill
