// `quill export` on real fixture files: exit codes and whole files, the round trip of what the
// import built (node names, counts of nodes, meshes, triangles, materials, textures and animation
// channels), the space conversion (glTF holds the file's own right-handed coordinates, with
// faces counter-clockwise) and the image formats.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/ImageCodec.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Wraps a word in single quotes for the shell, so blanks and other special characters reach the
// command unchanged. A quote inside closes the string, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Fixture(const std::string& name) { return std::string(QUILL_FIXTURES) + "/" + name; }

// The exit code of `quill ARGUMENTS`; its standard output goes to `output`.
int Quill(const std::string& arguments, const std::string& output = "/dev/null") {
    // The redirection target is quoted like the arguments, so it may hold blanks too. Error output
    // is dropped, so tests see only the exit code and what lands in `output`.
    const int status = std::system((Quote(QUILL_BINARY) + " " + arguments + " >" + Quote(output) + " 2>/dev/null").c_str());
    // std::system returns a wait status, not the exit code, so the code has to be unpacked. A
    // shell that did not exit normally gives -1, which no test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives nullopt, while an empty one gives an empty vector, so callers
// check the size before they index.
std::optional<std::vector<std::uint8_t>> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes in the host's order, which must be little-endian to match the .glb layout.
// memcpy allows any alignment; the caller makes sure that at + 4 lies within the bytes.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t w = 0;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

// A glTF file read back: its JSON and its binary buffer.
struct Gltf {
    json doc;
    // Stays empty when the container has no BIN chunk.
    std::vector<std::uint8_t> bin;

    const std::uint8_t* View(const json& accessor) const {
        const json& view = doc["bufferViews"][accessor["bufferView"].get<int>()];
        return bin.data() + view.value("byteOffset", 0) + accessor.value("byteOffset", 0);
    }
    // The bytes of image `index`, which a .glb keeps in a buffer view.
    std::vector<std::uint8_t> ImageBytes(int index) const {
        const json& view = doc["bufferViews"][doc["images"][index]["bufferView"].get<int>()];
        const std::uint8_t* start = bin.data() + view.value("byteOffset", 0);
        return {start, start + view["byteLength"].get<std::size_t>()};
    }
    std::vector<float> Floats(int index) const {
        const json& accessor = doc["accessors"][index];
        const std::map<std::string, int> sizes{{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}};
        std::vector<float> out(accessor["count"].get<std::size_t>() * sizes.at(accessor["type"]));
        std::memcpy(out.data(), View(accessor), out.size() * 4);
        return out;
    }
    std::vector<std::uint32_t> Indices(int index) const {
        const json& accessor = doc["accessors"][index];
        std::vector<std::uint32_t> out(accessor["count"].get<std::size_t>());
        const bool shorts = accessor["componentType"] == 5123;
        for (std::size_t k = 0; k < out.size(); ++k) {
            if (shorts) {
                std::uint16_t s = 0;
                std::memcpy(&s, View(accessor) + 2 * k, 2);
                out[k] = s;
            } else {
                std::memcpy(&out[k], View(accessor) + 4 * k, 4);
            }
        }
        return out;
    }
};

// A .glb: header, JSON chunk, optional BIN chunk; nullopt when the container is malformed.
std::optional<Gltf> ReadGlb(const fs::path& path) {
    const auto bytes = ReadBytes(path);
    // The size test comes first because the Word calls after it read up to byte 20: 12 bytes of
    // header and the 8-byte head of the first chunk. The length in the header must equal the
    // file's size, so a cut-off file is refused.
    if (!bytes || bytes->size() < 20 || Word(*bytes, 0) != 0x46546C67 || Word(*bytes, 4) != 2 ||
        Word(*bytes, 8) != bytes->size())
        return std::nullopt;
    const std::uint32_t jsonLength = Word(*bytes, 12);
    // The length is widened before the addition, so a huge value cannot wrap around and pass the
    // test.
    if (Word(*bytes, 16) != 0x4E4F534A || 20 + std::size_t{jsonLength} > bytes->size()) return std::nullopt;
    Gltf gltf;
    // With exceptions off, bad JSON gives a discarded value instead of a throw. The Gltf is still
    // returned, which is why the round trip also checks is_object().
    gltf.doc = json::parse(bytes->begin() + 20, bytes->begin() + 20 + jsonLength, nullptr, false);
    const std::size_t bin = 20 + jsonLength;
    // The second chunk starts right after the JSON, with its length, its type and then its data.
    // For a jsonLength of 1000 the length is at byte 1020, the type at 1024 and the data from
    // 1028.
    if (bin + 8 <= bytes->size() && Word(*bytes, bin + 4) == 0x004E4942)
        gltf.bin.assign(bytes->begin() + static_cast<std::ptrdiff_t>(bin + 8),
                        bytes->begin() + static_cast<std::ptrdiff_t>(bin + 8 + Word(*bytes, bin)));
    return gltf;
}

class QuillExport : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time out of
        // each other's folders.
        folder = fs::temp_directory_path() / ("quill-export-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // `flags` are further options of both commands, such as "--all-maps".
    int Export(const std::string& fixture, const fs::path& out, const std::string& flags = "") {
        return Quill("export " + flags + " " + Quote(Fixture(fixture)) + " " + Quote(out.string()));
    }
    json Summary(const std::string& fixture, const std::string& flags = "") {
        const fs::path file = folder / "summary.json";
        if (Quill("import " + flags + " " + Quote(Fixture(fixture)) + " --json " + Quote(file.string())) != 0)
            return nullptr;
        std::ifstream in(file);
        return json::parse(in, nullptr, false);
    }
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    void ForEachExport(const std::string& flags, const std::function<void(const json&, const Gltf&)>& check);

    fs::path folder;
};

// What the import summary holds, counted as the export must show it.
struct Counts {
    std::vector<std::string> names;  // node names, depth first
    int meshes = 0;                  // nodes whose mesh has triangles
    int tangentMeshes = 0;           // of those, the ones with normals and tangents on every vertex
    long triangles = 0;
    std::set<std::string> textures;  // texture names on exported maps of drawn slots
    int materials = 0;               // slot materials of sub-meshes with triangles
    int channels = 0;                // animated (node, position / rotation / scale) pairs
};

Counts CountSummary(const json& summary) {
    Counts c;
    std::size_t material = 0;
    std::function<void(const json&)> walk = [&](const json& node) {
        c.names.push_back(node["name"]);
        if (node.contains("mesh")) {
            const json& mesh = node["mesh"];
            if (mesh["triangles"].get<long>() > 0) ++c.meshes;
            if (mesh["triangles"].get<long>() > 0 && mesh["tangents"] == mesh["vertices"] && mesh["normals"] == mesh["vertices"])
                ++c.tangentMeshes;
            c.triangles += mesh["triangles"].get<long>();
            for (std::size_t b = 0; b < mesh["materials"].size(); ++b, ++material) {
                if (b >= mesh["submeshes"].size() || mesh["submeshes"][b] == 0) continue;
                ++c.materials;
                for (const char* property : {"_MainTex", "_BumpMap", "_OcclusionMap", "_EmissionMap"}) {
                    const json& textures = summary["materials"][material]["textures"];
                    if (textures.contains(property) && textures[property]["texture"].is_string())
                        c.textures.insert(textures[property]["texture"].get<std::string>());
                }
            }
        }
        for (const json& child : node["children"]) walk(child);
    };
    walk(summary["root"]);
    for (const json& clip : summary["clips"]) {
        std::set<std::string> animated;
        for (const json& binding : clip["bindings"]) {
            const std::string property = binding["property"];
            animated.insert(binding["path"].get<std::string>() + "\n" + property.substr(0, property.find('.')));
        }
        c.channels += static_cast<int>(animated.size());
    }
    return c;
}

// The same counts from the glTF; the nodes that only carry a camera or a light are left out of
// the names, as the engine keeps those on the node itself.
Counts CountGltf(const Gltf& gltf) {
    Counts c;
    const json& nodes = gltf.doc["nodes"];
    std::function<void(int)> walk = [&](int index) {
        const json& node = nodes[index];
        if (!node.contains("camera") && !node.contains("extensions")) c.names.push_back(node["name"]);
        if (node.contains("mesh"))
            for (const json& primitive : gltf.doc["meshes"][node["mesh"].get<int>()]["primitives"])
                c.triangles += gltf.doc["accessors"][primitive["indices"].get<int>()]["count"].get<long>() / 3;
        for (const json& child : node.value("children", json::array())) walk(child.get<int>());
    };
    walk(gltf.doc["scenes"][0]["nodes"][0].get<int>());
    c.meshes = static_cast<int>(gltf.doc.value("meshes", json::array()).size());
    for (const json& mesh : gltf.doc.value("meshes", json::array()))
        if (mesh["primitives"][0]["attributes"].contains("TANGENT")) ++c.tangentMeshes;
    c.materials = static_cast<int>(gltf.doc.value("materials", json::array()).size());
    for (const json& texture : gltf.doc.value("textures", json::array())) c.textures.insert(texture["name"]);
    for (const json& animation : gltf.doc.value("animations", json::array()))
        c.channels += static_cast<int>(animation["channels"].size());
    return c;
}

}  // namespace

TEST_F(QuillExport, ExitsWithItsStatusAndLeavesNoHalfFile) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;  // relative to the test folder
        int exitCode;
    };
    const Case cases[] = {
        {"writes a .glb", Fixture("maya_cube_7400_ascii.fbx"), "cube.glb", 0},
        {"import fails", Fixture("no-such-model.fbx"), "missing.glb", 1},
        {"not glTF", Fixture("maya_cube_7400_ascii.fbx"), "cube.obj", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        EXPECT_EQ(Quill("export " + Quote(c.input) + " " + Quote((folder / c.output).string())), c.exitCode);
        if (c.exitCode == 0) {
            EXPECT_TRUE(ReadGlb(folder / c.output));
            EXPECT_EQ(Listing(), std::vector<std::string>{c.output});
        } else {
            EXPECT_TRUE(Listing().empty());
        }
    }
    // A target that cannot be written (a folder stands there) fails whole.
    fs::create_directories(folder / "taken.glb");
    EXPECT_EQ(Export("maya_cube_7400_ascii.fbx", folder / "taken.glb"), 2);
    EXPECT_TRUE(fs::is_empty(folder / "taken.glb"));
    EXPECT_EQ(Listing(), std::vector<std::string>{"taken.glb"});
    // A failed import leaves an earlier export as it was.
    std::ofstream(folder / "kept.glb") << "earlier";
    EXPECT_EQ(Export("no-such-model.fbx", folder / "kept.glb"), 1);
    EXPECT_EQ(ReadBytes(folder / "kept.glb"), (std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    // So does a write that stops partway: under a file size limit of some 50 to 100 KB the JSON
    // goes in and the buffer's later parts (written on several threads) are refused.
    const std::string limited = "trap '' XFSZ; ulimit -f 100; " + Quote(QUILL_BINARY) + " export " +
                                Quote(Fixture("maya_slime_7500_ascii.fbx")) + " " +
                                Quote((folder / "kept.glb").string()) + " >/dev/null 2>&1";
    const int status = std::system(limited.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_EQ(ReadBytes(folder / "kept.glb"), (std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"kept.glb", "taken.glb"}));
}

// The .gltf form: the buffer and the images are files beside it, named after it and reached by
// relative URIs that stay valid when the name holds a blank.
TEST_F(QuillExport, GltfWritesItsBufferAndImagesBesideIt) {
    ASSERT_EQ(Export("maya_shared_textures_7500_ascii.fbx", folder / "shared model.gltf"), 0);
    std::ifstream in(folder / "shared model.gltf");
    const json doc = json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    ASSERT_EQ(doc.value("buffers", json::array()).size(), 1u);
    EXPECT_EQ(doc["buffers"][0]["uri"], "shared%20model.bin");
    // The sizes must be equal, so the .bin file holds the buffer and no padding beyond it.
    EXPECT_EQ(fs::file_size(folder / "shared model.bin"), doc["buffers"][0]["byteLength"].get<std::uintmax_t>());
    ASSERT_FALSE(doc.value("images", json::array()).empty());
    for (std::size_t k = 0; k < doc["images"].size(); ++k) {
        const std::string file = "shared model_" + std::to_string(k) + ".png";
        EXPECT_EQ(doc["images"][k]["uri"], "shared%20model_" + std::to_string(k) + ".png");
        const auto bytes = ReadBytes(folder / file);
        ASSERT_TRUE(bytes && bytes->size() > 8) << file;
        EXPECT_EQ((*bytes)[1], 'P');  // a PNG signature
    }
    // The two others are the .gltf and the .bin: one image makes three files in all.
    EXPECT_EQ(Listing().size(), doc["images"].size() + 2);  // nothing temporary left
}

// Each mesh's part of the buffer is made on whichever of the import's threads takes it: the file
// is the same for any number of them.
TEST_F(QuillExport, SameFileWhateverTheThreads) {
    for (const char* fixture : {"max2009_blob_6100_ascii.fbx", "jeep1.fbx"}) {
        SCOPED_TRACE(fixture);
        std::optional<std::vector<std::uint8_t>> first;
        for (const int threads : {1, 2, 4}) {
            SCOPED_TRACE(threads);
            const fs::path out = folder / ("threads " + std::to_string(threads) + ".glb");
            ASSERT_EQ(Export(fixture, out, "--all-maps --threads " + std::to_string(threads)), 0);
            ASSERT_TRUE(ReadGlb(out));
            const auto bytes = ReadBytes(out);
            if (!first) first = bytes;
            else EXPECT_TRUE(bytes == first);
        }
    }
}

// Every fixture that imports with meshes, imported with `flags` and exported to .glb.
void QuillExport::ForEachExport(const std::string& flags, const std::function<void(const json&, const Gltf&)>& check) {
    int exported = 0;
    for (const auto& entry : fs::directory_iterator(QUILL_FIXTURES)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".fbx" && entry.path().extension() != ".FBX") continue;
        SCOPED_TRACE(file + " " + flags);
        const json summary = Summary(file, flags);
        ASSERT_TRUE(summary.is_object());
        if (CountSummary(summary).meshes == 0) continue;
        ASSERT_EQ(Export(file, folder / "out.glb", flags), 0);
        const auto gltf = ReadGlb(folder / "out.glb");
        ASSERT_TRUE(gltf && gltf->doc.is_object());
        check(summary, *gltf);
        ++exported;
    }
    EXPECT_GE(exported, 20);
}

// With the colour maps alone (the default) and with every kind of map, which brings tangents.
TEST_F(QuillExport, RoundTripOfEveryFixtureWithMeshes) {
    for (const std::string flags : {"", "--all-maps"}) {
        int withTangents = 0;
        ForEachExport(flags, [&](const json& summary, const Gltf& gltf) {
            const Counts expected = CountSummary(summary), actual = CountGltf(gltf);
            EXPECT_EQ(actual.names, expected.names);
            EXPECT_EQ(actual.meshes, expected.meshes);
            EXPECT_EQ(actual.tangentMeshes, expected.tangentMeshes);
            EXPECT_EQ(actual.triangles, expected.triangles);
            EXPECT_EQ(actual.materials, expected.materials);
            EXPECT_EQ(actual.textures, expected.textures);
            EXPECT_EQ(actual.channels, expected.channels);
            withTangents += actual.tangentMeshes;
        });
        EXPECT_EQ(withTangents > 0, flags == "--all-maps");
    }
}

// Each slot material keeps its colours, and each of its maps lands in its glTF place: the colour
// map as base colour texture, the normal, occlusion and emission maps as theirs.
TEST_F(QuillExport, MaterialsKeepTheirColoursAndEachMapItsPlace) {
    std::set<std::string> places;  // the glTF places seen holding a texture
    ForEachExport("--all-maps", [&](const json& summary, const Gltf& gltf) {
        std::map<std::string, json> byName;
        for (const json& material : summary["materials"]) byName.emplace(material["name"].get<std::string>(), material);
        for (const json& material : gltf.doc.value("materials", json::array())) {
            SCOPED_TRACE(material["name"].get<std::string>());
            ASSERT_TRUE(byName.contains(material["name"]));
            const json& engine = byName.at(material["name"]);
            EXPECT_EQ(material["pbrMetallicRoughness"]["baseColorFactor"], engine["color"]);
            const json emission = engine.value("emissionColor", json::array({0.0, 0.0, 0.0, 1.0}));
            EXPECT_EQ(material.value("emissiveFactor", json::array({0.0, 0.0, 0.0})),
                      json::array({emission[0], emission[1], emission[2]}));
            const std::pair<const char*, json::json_pointer> maps[] = {
                {"_MainTex", "/pbrMetallicRoughness/baseColorTexture/index"_json_pointer},
                {"_BumpMap", "/normalTexture/index"_json_pointer},
                {"_OcclusionMap", "/occlusionTexture/index"_json_pointer},
                {"_EmissionMap", "/emissiveTexture/index"_json_pointer}};
            for (const auto& [property, place] : maps) {
                const json name = engine["textures"].value(property, json::object()).value("texture", json());
                const json index = material.value(place, json());
                EXPECT_EQ(index.is_null(), name.is_null()) << property;
                if (name.is_null() || index.is_null()) continue;
                EXPECT_EQ(gltf.doc["textures"][index.get<int>()]["name"], name) << property;
                places.insert(place.to_string());
            }
        }
    });
    EXPECT_EQ(places.size(), 4u);  // the fixtures bind every kind the export writes
}

// The file's coordinates are right-handed like glTF's: a node keeps the file's translation (times
// the import scale), and every face of a closed cube turns counter-clockwise toward its normals.
TEST_F(QuillExport, SpaceIsTheFilesOwnAndFacesTurnCounterClockwise) {
    ASSERT_EQ(Export("cubes_with_names.fbx", folder / "cubes.glb"), 0);
    const auto cubes = ReadGlb(folder / "cubes.glb");
    ASSERT_TRUE(cubes);
    const json* cube2 = nullptr;
    for (const json& node : cubes->doc["nodes"])
        if (node["name"] == "Cube2") cube2 = &node;
    ASSERT_TRUE(cube2);
    // Lcl Translation -1.04023893373156, 0.998288783259251, -1.04375962988677 in the file.
    const double expected[] = {-0.0104023893373156, 0.00998288783259251, -0.0104375962988677};
    // The import summary has the same position with x positive, as the engine's space is mirrored
    // along x; the export has to undo that mirroring.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((*cube2)["translation"][k].get<double>(), expected[k], 1e-7);

    for (const char* fixture : {"maya_cube_7400_ascii.fbx", "box.FBX", "jeep1.fbx"}) {
        SCOPED_TRACE(fixture);
        ASSERT_EQ(Export(fixture, folder / "model.glb"), 0);
        const auto gltf = ReadGlb(folder / "model.glb");
        ASSERT_TRUE(gltf);
        int agreeing = 0, faces = 0;
        for (const json& mesh : gltf->doc["meshes"]) {
            for (const json& primitive : mesh["primitives"]) {
                const auto p = gltf->Floats(primitive["attributes"]["POSITION"]);
                const auto n = gltf->Floats(primitive["attributes"]["NORMAL"]);
                const auto indices = gltf->Indices(primitive["indices"]);
                for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
                    // Positions and normals are packed by threes, so vertex 5 starts at float 15.
                    const std::uint32_t a = 3 * indices[k], b = 3 * indices[k + 1], c = 3 * indices[k + 2];
                    const double e1[] = {p[b] - p[a], p[b + 1] - p[a + 1], p[b + 2] - p[a + 2]};
                    const double e2[] = {p[c] - p[a], p[c + 1] - p[a + 1], p[c + 2] - p[a + 2]};
                    // The cross product of the two edges points to the side from which the corners
                    // a, b, c run counter-clockwise.
                    const double face[] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                           e1[0] * e2[1] - e1[1] * e2[0]};
                    // The sum of the three corner normals stands for their average; only its
                    // direction matters for the sign below.
                    const double normal[] = {n[a] + n[b] + n[c], n[a + 1] + n[b + 1] + n[c + 1], n[a + 2] + n[b + 2] + n[c + 2]};
                    ++faces;
                    if (face[0] * normal[0] + face[1] * normal[1] + face[2] * normal[2] > 0) ++agreeing;
                }
            }
        }
        // Without any face the next check would compare 0 with 0 and pass.
        ASSERT_GT(faces, 0);
        // Whole-number division rounds the limit down: of 12 faces, 1140 / 100 gives 11, so one
        // may disagree. A face without area has a product of 0 and counts as disagreeing.
        EXPECT_GE(agreeing, faces * 95 / 100) << agreeing << " of " << faces;
    }
}

// Lights and cameras keep their kind and angles; each sits on a child node turned to glTF's -z.
TEST_F(QuillExport, LightsAndCamerasKeepTheirKindsAndAngles) {
    for (const char* fixture : {"motionbuilder_lights_7700_ascii.fbx", "maya_node_attribute_zoo_7500_ascii.fbx"}) {
        SCOPED_TRACE(fixture);
        const json summary = Summary(fixture);
        ASSERT_TRUE(summary.is_object());
        ASSERT_EQ(Export(fixture, folder / "lights.glb"), 0);
        const auto gltf = ReadGlb(folder / "lights.glb");
        ASSERT_TRUE(gltf);
        const json lights = gltf->doc.value("/extensions/KHR_lights_punctual/lights"_json_pointer, json::array());
        const json cameras = gltf->doc.value("cameras", json::array());
        // Lights of any other type are not expected in the glTF, so they add nothing to the
        // expected list.
        const std::map<std::string, std::string> kinds{
            {"Point", "point"}, {"Directional", "directional"}, {"Spot", "spot"}};
        std::vector<std::string> expectedKinds, actualKinds;
        std::vector<double> spotAngles, outerAngles, fields;
        for (const json& light : summary["lights"]) {
            if (kinds.contains(light["type"])) expectedKinds.push_back(kinds.at(light["type"]));
            // The engine gives the full cone in degrees, glTF the half angle in radians: 30
            // degrees become 15, or about 0.2618.
            if (light["type"] == "Spot") spotAngles.push_back(light["spotAngle"].get<double>() / 2 * M_PI / 180);
        }
        for (const json& light : lights) {
            actualKinds.push_back(light["type"]);
            if (light["type"] == "spot") outerAngles.push_back(light["spot"]["outerConeAngle"].get<double>());
        }
        EXPECT_FALSE(expectedKinds.empty());
        // The order is compared too, so the export must write the lights in the summary's order.
        // The angles below are paired by index and rely on it.
        EXPECT_EQ(actualKinds, expectedKinds);
        ASSERT_EQ(outerAngles.size(), spotAngles.size());
        for (std::size_t k = 0; k < spotAngles.size(); ++k) EXPECT_NEAR(outerAngles[k], spotAngles[k], 1e-6);

        // Both sides hold the full vertical angle, so only the unit changes: 60 degrees are about
        // 1.0472.
        for (const json& camera : summary["cameras"]) fields.push_back(camera["fieldOfView"].get<double>() * M_PI / 180);
        ASSERT_EQ(cameras.size(), fields.size());
        for (std::size_t k = 0; k < fields.size(); ++k)
            EXPECT_NEAR(cameras[k]["perspective"]["yfov"].get<double>(), fields[k], 1e-6);

        std::size_t holders = 0;
        for (const json& node : gltf->doc["nodes"]) {
            if (!node.contains("camera") && !node.contains("extensions")) continue;
            ++holders;
            // The quaternion (x, y, z, w) = (0, 1, 0, 0) is a half turn about y, which takes the
            // engine's forward +z to -z.
            EXPECT_EQ(node["rotation"], json::array({0.0, 1.0, 0.0, 0.0}));
        }
        // Each light and each camera needs a holder of its own; two on one node would make this
        // count too small.
        EXPECT_EQ(holders, lights.size() + cameras.size());
    }
}

// The animation moves the nodes as the engine's clip does: at a sample time, every animated
// node's glTF translation, rotation and scale are the engine's (printed by `quill import --sample`)
// in glTF's space.
TEST_F(QuillExport, AnimationSamplesAreTheEnginesCurves) {
    const std::string fixture = "maya_slime_7500_ascii.fbx";
    const fs::path printed = folder / "sample.txt";
    ASSERT_EQ(Quill("import " + Quote(Fixture(fixture)) + " --sample 0.5", printed.string()), 0);
    ASSERT_EQ(Export(fixture, folder / "slime.glb"), 0);
    const auto gltf = ReadGlb(folder / "slime.glb");
    ASSERT_TRUE(gltf);
    ASSERT_EQ(gltf->doc.value("animations", json::array()).size(), 1u);
    const json& animation = gltf->doc["animations"][0];
    const json& nodes = gltf->doc["nodes"];

    // The glTF node at a path of names below the root ("" is the root).
    auto find = [&](const std::string& path) -> std::optional<int> {
        int index = gltf->doc["scenes"][0]["nodes"][0];
        std::stringstream names(path);
        for (std::string name; !path.empty() && std::getline(names, name, '/');) {
            std::optional<int> next;
            for (const json& child : nodes[index].value("children", json::array()))
                if (nodes[child.get<int>()]["name"] == name) next = child.get<int>();
            if (!next) return std::nullopt;
            index = *next;
        }
        return index;
    };
    // The value of channel `path` of node `node` at 0.5 s: the samples are at the clip's frame
    // rate (30), so 0.5 s is sample 15.
    auto sampled = [&](int node, const std::string& path) -> std::vector<float> {
        for (const json& channel : animation["channels"]) {
            if (channel["target"]["node"] != node || channel["target"]["path"] != path) continue;
            const json& sampler = animation["samplers"][channel["sampler"].get<int>()];
            const auto times = gltf->Floats(sampler["input"]);
            const auto values = gltf->Floats(sampler["output"]);
            // The number of floats per sample: 3 for translation and scale, 4 for rotation. With a
            // width of 4, sample 15 is floats 60 to 63.
            const std::size_t width = values.size() / times.size();
            // An ASSERT cannot stand here, as it returns without a value and this lambda returns a
            // vector.
            EXPECT_NEAR(times[15], 0.5f, 1e-6f);
            return {values.begin() + static_cast<std::ptrdiff_t>(15 * width),
                    values.begin() + static_cast<std::ptrdiff_t>(16 * width)};
        }
        // A node without such a channel gives an empty vector, which the size checks below turn
        // into a failure.
        return {};
    };

    std::ifstream in(printed);
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(": position ");
        // The command prints its other lines to the same output; only those with a position
        // describe a node.
        if (colon == std::string::npos) continue;
        SCOPED_TRACE(line);
        std::string path = line.substr(0, colon), word;
        // A name without a slash is first looked up as a child of the root and is taken for the
        // root only when no child has it.
        if (path.find('/') == std::string::npos && !find(path)) path.clear();  // the root prints its name
        std::istringstream values(line.substr(colon + 2));
        float p[3], r[4], sc[3];
        // `word` takes in the three labels in turn, since the stream starts just after the colon
        // and its blank.
        values >> word >> p[0] >> p[1] >> p[2] >> word >> r[0] >> r[1] >> r[2] >> r[3] >> word >> sc[0] >> sc[1] >> sc[2];
        const auto node = find(path);
        ASSERT_TRUE(node);
        const auto t = sampled(*node, "translation"), q = sampled(*node, "rotation"), s = sampled(*node, "scale");
        ASSERT_EQ(t.size(), 3u);
        ASSERT_EQ(q.size(), 4u);
        ASSERT_EQ(s.size(), 3u);
        // Mirroring along x negates the x of a position, so (1, 2, 3) becomes (-1, 2, 3). For a
        // rotation it negates y and z and keeps x and w; scale is the same in both spaces.
        const float expectedT[] = {-p[0], p[1], p[2]}, expectedQ[] = {r[0], -r[1], -r[2], r[3]};
        // q and -q are one rotation.
        const float sign = q[0] * expectedQ[0] + q[1] * expectedQ[1] + q[2] * expectedQ[2] + q[3] * expectedQ[3] < 0 ? -1 : 1;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t[k], expectedT[k], 1e-4f);
            EXPECT_NEAR(s[k], sc[k], 1e-4f);
        }
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(sign * q[k], expectedQ[k], 1e-4f);
        ++checked;
    }
    // Makes sure that the printed lines were recognised; with none matched, the loop would check
    // nothing.
    EXPECT_EQ(checked, 8);
}

// A texture's scale and offset reach glTF as a texture transform that samples the same texels:
// the engine samples uv * scale + offset with v up, glTF its v-down coordinate transformed.
TEST_F(QuillExport, TextureScaleAndOffsetSampleTheSameTexels) {
    // The fixture with a scale of (2, 3) and an offset of (0.25, 0.5) on its textures.
    std::ifstream source(Fixture("marvelous_quad_7200_ascii.fbx"));
    std::ofstream changed(folder / "scaled.fbx");
    for (std::string line; std::getline(source, line);) {
        changed << line << "\n";
        // The two properties are added after every UVSet line, so each texture that has one gets
        // the same transform.
        if (line.find("P: \"UVSet\"") != std::string::npos)
            changed << "\t\t\tP: \"Translation\", \"Vector\", \"\", \"A\",0.25,0.5,0\n"
                    << "\t\t\tP: \"Scaling\", \"Vector\", \"\", \"A\",2,3,1\n";
    }
    // Writes out what is still buffered before the command opens the file.
    changed.close();
    const fs::path summaryFile = folder / "scaled.json";
    ASSERT_EQ(Quill("import " + Quote((folder / "scaled.fbx").string()) + " --json " + Quote(summaryFile.string())), 0);
    std::ifstream summaryIn(summaryFile);
    // The value is copied, since the parsed document is a temporary that ends with this statement.
    const json main = json::parse(summaryIn)["materials"][0]["textures"]["_MainTex"];
    ASSERT_TRUE(main["texture"].is_string());
    const double scaleV = main["scale"][1], offsetV = main["offset"][1];
    ASSERT_EQ(main["scale"], json::array({2.0, 3.0}));

    ASSERT_EQ(Quill("export " + Quote((folder / "scaled.fbx").string()) + " " + Quote((folder / "scaled.glb").string())), 0);
    const auto gltf = ReadGlb(folder / "scaled.glb");
    ASSERT_TRUE(gltf);
    const json used = gltf->doc.value("extensionsUsed", json::array());
    EXPECT_NE(std::find(used.begin(), used.end(), "KHR_texture_transform"), used.end());
    const json transform = gltf->doc.value(
        "/materials/0/pbrMetallicRoughness/baseColorTexture/extensions/KHR_texture_transform"_json_pointer, json::object());
    ASSERT_TRUE(transform.contains("scale") && transform.contains("offset"));
    EXPECT_EQ(transform["scale"], main["scale"]);
    const double glScaleV = transform["scale"][1], glOffsetV = transform["offset"][1];
    // Only v changes direction between the two sides, so the offset along u passes through as it
    // is.
    EXPECT_EQ(transform["offset"][0], main["offset"][0]);
    const json& primitive = gltf->doc["meshes"][0]["primitives"][0];
    const auto uv = gltf->Floats(primitive["attributes"]["TEXCOORD_0"]);
    ASSERT_FALSE(uv.empty());
    // The coordinates alternate u and v, so the odd places are the v values.
    for (std::size_t k = 1; k < uv.size(); k += 2) {
        const double t = uv[k], v = 1 - t;  // glTF's v runs down, the engine's up
        // Texel rows counted from the image's top, as each side samples them.
        const double engineRow = 1 - (v * scaleV + offsetV), gltfRow = t * glScaleV + glOffsetV;
        // The rows must match without wrapping, which fixes the offset at 1 - scale - offset. For
        // a scale of 3 and an offset of 0.5 that is -2.5: at t = 0.5 the engine's row is 1 - (1.5
        // + 0.5) = -1 and glTF's is 1.5 - 2.5 = -1.
        ASSERT_NEAR(gltfRow, engineRow, 1e-5) << "texture coordinate " << k / 2;
    }
}

// Every colour map reaches glTF as PNG or JPEG: a JPEG file stays JPEG, PNG, TGA and DDS files
// become PNG through the engine's decoders, at their own size and with their own colours.
TEST_F(QuillExport, ImagesArePngOrJpegWhateverTheSourceFile) {
    // 8 x 8 DXT1: four blocks of pure red (colour 0 red, colour 1 black, every index 0).
    std::vector<std::uint8_t> dds(128, 0);
    dds[0] = 'D', dds[1] = 'D', dds[2] = 'S', dds[3] = ' ';
    dds[4] = 124;
    dds[12] = 8, dds[16] = 8;  // height, width
    dds[84] = 'D', dds[85] = 'X', dds[86] = 'T', dds[87] = '1';
    for (int block = 0; block < 4; ++block) dds.insert(dds.end(), {0x00, 0xF8, 0, 0, 0, 0, 0, 0});
    struct Case {
        std::string file;
        std::optional<std::vector<std::uint8_t>> bytes;
        const char* mimeType;
        int side;  // of the PNG; 0 for JPEG
    };
    const Case cases[] = {
        {"colours.png", ReadBytes(Fixture("textures/checkerboard_diffuse.png")), "image/png", 128},
        {"colours.jpg", ReadBytes(Fixture("jeep1.jpg")), "image/jpeg", 0},
        {"colours.tga", ReadBytes(Fixture("duckCM.tga")), "image/png", 512},
        {"colours.dds", dds, "image/png", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(c.bytes);
        // The textured cube with its colour map replaced by this file, beside the model.
        std::ofstream(folder / c.file, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes->data()),
                                                                static_cast<std::streamsize>(c.bytes->size()));
        std::ifstream source(Fixture("maya_textured_cube_6100_ascii.fbx"));
        std::ofstream model(folder / "cube.fbx");
        for (std::string line; std::getline(source, line);) {
            for (std::size_t at; (at = line.find("checkerboard_diffuse.png")) != std::string::npos;)
                line.replace(at, std::strlen("checkerboard_diffuse.png"), c.file);
            model << line << "\n";
        }
        model.close();
        ASSERT_EQ(Quill("export " + Quote((folder / "cube.fbx").string()) + " " + Quote((folder / "cube.glb").string())), 0);
        const auto gltf = ReadGlb(folder / "cube.glb");
        ASSERT_TRUE(gltf);
        const json texture = gltf->doc.value("/materials/0/pbrMetallicRoughness/baseColorTexture"_json_pointer, json());
        ASSERT_TRUE(texture.is_object());
        const int image = gltf->doc["textures"][texture["index"].get<int>()]["source"];
        EXPECT_EQ(gltf->doc["images"][image]["mimeType"], c.mimeType);
        const std::vector<std::uint8_t> bytes = gltf->ImageBytes(image);
        if (c.side == 0) {
            ASSERT_GE(bytes.size(), 3u);
            EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}));
            continue;
        }
        const std::optional<kelvo::Picture> picture = kelvo::DecodePng(bytes);
        EXPECT_EQ(picture ? picture->Width() : 0, c.side);
        EXPECT_EQ(picture ? picture->Height() : 0, c.side);
        if (!picture || !c.file.ends_with(".dds")) continue;
        const auto pixels = picture->Pixels();
        for (std::size_t k = 0; k < pixels.size(); ++k) {
            const kelvo::Rgba p = pixels[k];
            ASSERT_EQ((std::vector<int>{p.r, p.g, p.b, p.a}), (std::vector<int>{255, 0, 0, 255})) << "pixel " << k;
        }
    }
}
