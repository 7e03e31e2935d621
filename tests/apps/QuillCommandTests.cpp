// The quill command on real fixture files: statuses, node trees, transforms, meshes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Result {
    int exitCode = -1;
    std::string output;  // standard output
    json summary;        // the --json file, when written
};

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class QuillCommand : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quill-command-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    Result Run(const std::string& arguments, bool withJson = true) {
        Result r;
        const fs::path summary = folder / "summary.json";
        std::string command = Quote(QUILL_BINARY) + " " + arguments;
        if (withJson) command += " --json " + Quote(summary.string());
        FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
        if (!pipe) return r;
        std::array<char, 4096> chunk{};
        while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) r.output.append(chunk.data(), n);
        int status = ::pclose(pipe);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (withJson && fs::exists(summary)) {
            std::ifstream in(summary);
            r.summary = json::parse(in, nullptr, false);
        }
        return r;
    }

    Result Import(const std::string& fixture, const std::string& options = {}) {
        return Run("import " + Quote(std::string(QUILL_FIXTURES) + "/" + fixture) + " " + options);
    }

    fs::path folder;
};

const json* Child(const json& node, const std::string& name) {
    for (const auto& c : node["children"])
        if (c["name"] == name) return &c;
    return nullptr;
}

int CountNodes(const json& node, const std::function<bool(const json&)>& test) {
    int n = test(node) ? 1 : 0;
    for (const auto& c : node["children"]) n += CountNodes(c, test);
    return n;
}

void ExpectTriple(const json& v, double x, double y, double z) {
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0].get<double>(), x, 1e-6);
    EXPECT_NEAR(v[1].get<double>(), y, 1e-6);
    EXPECT_NEAR(v[2].get<double>(), z, 1e-6);
}

bool Went(const json& summary, const std::string& status) {
    for (const auto& s : summary["statuses"])
        if (s == status) return true;
    return false;
}

}  // namespace

// Every fixture imports: version 7 and 6.1 files end with Success; files with polygons of five
// or more corners pass through NGonsNotSupported and leave those geometries empty.
TEST_F(QuillCommand, EveryFixtureEndsWithSuccess) {
    struct Case {
        const char* file;
        bool ngons;
        int nodes;       // below the root
        int meshNodes;   // nodes with a mesh (empty ones included)
        int emptyMeshes;
    };
    const Case cases[] = {
        {"blender_279_default_6100_ascii.fbx", false, 3, 1, 0},
        {"max2009_blob_6100_ascii.fbx", false, 21, 17, 0},
        {"maya_textured_cube_6100_ascii.fbx", false, 1, 1, 0},
        {"maya_cone_6100_ascii.fbx", true, 1, 1, 1},
        {"maya_game_sausage_6100_ascii_combined.fbx", false, 5, 1, 0},
        {"maya_uv_set_tangents_6100_ascii.fbx", false, 1, 1, 0},
        {"maya_cube_7100_ascii.fbx", false, 1, 1, 0},
        {"maya_tangent_spline_7100_ascii.fbx", false, 1, 1, 0},
        {"marvelous_quad_7200_ascii.fbx", false, 1, 1, 0},
        {"duck.fbx", true, 3, 1, 1},
        {"jeep1.fbx", false, 7, 7, 0},
        {"ConcavePolygon.fbx", true, 1, 1, 1},
        {"box.FBX", false, 1, 1, 0},
        {"maya_cube_7400_ascii.fbx", false, 1, 1, 0},
        {"box_embedded_texture_fragmented.fbx", false, 1, 1, 0},
        {"maya_slime_7500_ascii.fbx", false, 16, 2, 0},
        {"maya_shared_textures_7500_ascii.fbx", false, 2, 2, 0},
        // Two LOD spheres share the name pSphere1 and so one node, which keeps the first sphere.
        {"maya_node_attribute_zoo_7500_ascii.fbx", false, 13, 2, 0},
        {"zbrush_d20_7500_ascii.fbx", false, 2, 2, 0},
        {"cubes_with_names.fbx", false, 3, 3, 0},
        {"maya_interpolation_modes_7500_ascii.fbx", false, 1, 1, 0},
        {"maya_material_chart_7700_ascii.fbx", false, 14, 12, 0},
        {"motionbuilder_lights_7700_ascii.fbx", false, 10, 1, 0},
        {"maya_ngon_gs_7700_ascii.fbx", true, 2, 2, 2},
        {"maya_duplicated_texture_7700_ascii.fbx", false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Result r = Import(c.file, "--check");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.output.find("\nStatus: Success\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("\nScene check: sound\n"), std::string::npos) << r.output;
        ASSERT_TRUE(r.summary.is_object());
        EXPECT_EQ(r.summary["status"], "Success");
        EXPECT_EQ(Went(r.summary, "NGonsNotSupported"), c.ngons);
        const json& root = r.summary["root"];
        ASSERT_TRUE(root.is_object());
        EXPECT_EQ(CountNodes(root, [](const json&) { return true; }) - 1, c.nodes);
        EXPECT_EQ(CountNodes(root, [](const json& n) { return n.contains("mesh"); }), c.meshNodes);
        EXPECT_EQ(CountNodes(root, [](const json& n) { return n.contains("mesh") && n["mesh"]["vertices"] == 0; }),
                  c.emptyMeshes);
    }
}

// cubes_with_names: Cube2 and Cube3 under the root; two model objects share the name Куб1, so
// one node Куб1 moves from Cube2 to Cube3 (its later connection) and takes the transform of the
// later object; of its two geometry connections the first gives the mesh.
TEST_F(QuillCommand, NamedCubesHierarchyAndTransforms) {
    Result r = Import("cubes_with_names.fbx");
    ASSERT_EQ(r.exitCode, 0);
    const json& root = r.summary["root"];
    EXPECT_EQ(root["name"], "cubes_with_names");
    ASSERT_EQ(root["children"].size(), 2u);
    const json* cube2 = Child(root, "Cube2");
    const json* cube3 = Child(root, "Cube3");
    ASSERT_TRUE(cube2 && cube3);
    EXPECT_TRUE((*cube2)["children"].empty());
    const json* kub = Child(*cube3, "Куб1");
    ASSERT_TRUE(kub);
    // (-x, y, z) * 0.01 of the file's "Lcl Translation"; scaling as in the file.
    ExpectTriple((*cube2)["position"], 0.0104023893373156, 0.00998288783259251, -0.0104375962988677);
    ExpectTriple((*cube2)["scale"], 10, 10, 10);
    ExpectTriple((*cube3)["position"], 0.010671176743957, 0.00998288783259251, 0.0939023469168045);
    ExpectTriple((*kub)["position"], -0.0104023893373156, -0.00998288783259251, 0.011806740271636);
    ExpectTriple((*kub)["scale"], 0.77384837213491, 0.77384837213491, 0.77384837213491);
    // Each cube: 6 quads split into 12 triangles, one material for all.
    for (const json* node : {cube2, cube3, kub}) {
        EXPECT_EQ((*node)["mesh"]["triangles"], 12);
        EXPECT_EQ((*node)["mesh"]["submeshes"], json::array({12}));
    }
    EXPECT_NE(r.output.find("Objects: 4\nMeshes: 4\n"), std::string::npos) << r.output;
}

// Six quads with the per-polygon materials 0,1,2,2,3,2: each quad's two triangles go to its
// material's sub-mesh, so the four sub-meshes hold 2, 2, 6 and 2 triangles, one slot each; the
// slots take the materials in the order of their connections.
TEST_F(QuillCommand, PerPolygonMaterialsGiveSubMeshesAndSlots) {
    Result r = Import("maya_duplicated_texture_7700_ascii.fbx");
    ASSERT_EQ(r.exitCode, 0);
    const json* cube = Child(r.summary["root"], "pCube1");
    ASSERT_TRUE(cube);
    const json& mesh = (*cube)["mesh"];
    EXPECT_EQ(mesh["triangles"], 12);
    EXPECT_EQ(mesh["submeshes"], json::array({2, 2, 6, 2}));
    ASSERT_EQ(mesh["materials"].size(), 4u);
    const char* names[] = {"lambert4", "lambert2", "lambert1", "lambert3"};
    for (std::size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(mesh["materials"][b]["name"], names[b]);
        EXPECT_EQ(mesh["materials"][b]["shader"], "Standard");
    }
}

// Version 6.1: the one-quad plane of 4 control points keeps 4 vertices (one normal, one UV per
// point) and 2 triangles; the Blender cube's x rotation of -90 degrees is a rotation about the
// right axis.
TEST_F(QuillCommand, Version61NodesAndMeshes) {
    Result plane = Import("maya_uv_set_tangents_6100_ascii.fbx");
    ASSERT_EQ(plane.exitCode, 0);
    const json* p = Child(plane.summary["root"], "pPlane1");
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)["mesh"]["vertices"], 4);
    EXPECT_EQ((*p)["mesh"]["triangles"], 2);

    Result blender = Import("blender_279_default_6100_ascii.fbx");
    ASSERT_EQ(blender.exitCode, 0);
    const json& root = blender.summary["root"];
    EXPECT_EQ(root["name"], "blender_279_default_6100_ascii");
    for (const char* name : {"Cube", "Lamp", "Camera"}) EXPECT_TRUE(Child(root, name)) << name;
    const json& q = (*Child(root, "Cube"))["rotation"];
    const double s = std::sin(-90.000009334538021 * 3.14159265358979323846 / 360);
    EXPECT_NEAR(q[0].get<double>(), s, 1e-5);
    EXPECT_NEAR(q[1].get<double>(), 0, 1e-6);
    EXPECT_NEAR(q[2].get<double>(), 0, 1e-6);
    EXPECT_NEAR(q[3].get<double>(), std::sqrt(1 - s * s), 1e-5);
    // Lamp: "Lcl Translation" 4.076245307922363, 5.903861999511719, -1.005453944206238.
    ExpectTriple((*Child(root, "Lamp"))["position"], -0.04076245307922363, 0.05903861999511719, -0.01005453944206238);
}

// 3ds Max writes its 6.1 UVs one per control point ("ByVertice") without an index: Box01 keeps
// one vertex per control point, 1,408, and every vertex has its UV.
TEST_F(QuillCommand, UVsByControlPointKeepTheVertices) {
    Result r = Import("max2009_blob_6100_ascii.fbx");
    ASSERT_EQ(r.exitCode, 0);
    const json* box = Child(r.summary["root"], "Box01");
    ASSERT_TRUE(box);
    EXPECT_EQ((*box)["mesh"]["vertices"], 1408);
    EXPECT_EQ((*box)["mesh"]["uvs"], 1408);
}

// motionbuilder_lights: the Cube is also linked to the SpotLook light's "LookAtProperty" (the
// spot aims at it); that link names a property, not a parent, so the Cube stays under the root,
// untransformed.
TEST_F(QuillCommand, AimTargetsKeepTheirParent) {
    Result r = Import("motionbuilder_lights_7700_ascii.fbx");
    ASSERT_EQ(r.exitCode, 0);
    const json* cube = Child(r.summary["root"], "Cube");
    ASSERT_TRUE(cube);
    ExpectTriple((*cube)["position"], 0, 0, 0);
    EXPECT_EQ((*cube)["rotation"], json::array({0.0, 0.0, 0.0, 1.0}));
    const json* spot = Child(r.summary["root"], "SpotLook");
    ASSERT_TRUE(spot);
    EXPECT_TRUE((*spot)["children"].empty());
}

// Names in 8-bit code pages or damaged files: the summary is still written, with U+FFFD for each
// byte that is not UTF-8, and the import's status alone decides the exit code.
TEST_F(QuillCommand, NamesThatAreNotUtf8ReachTheSummaryReplaced) {
    std::ifstream in(std::string(QUILL_FIXTURES) + "/cubes_with_names.fbx", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll("Cube2", "C\xFB\xFB" "e2");
    replaceAll("Mat_Red", "Mat_\xFB" "ed");
    const fs::path damaged = folder / "damaged.fbx";
    std::ofstream(damaged, std::ios::binary) << text;

    for (const char* target : {"file", "-"}) {
        SCOPED_TRACE(target);
        const bool toOutput = target == std::string("-");
        Result r = toOutput ? Run("import " + Quote(damaged.string()) + " --json -", false)
                            : Run("import " + Quote(damaged.string()));
        if (toOutput) r.summary = json::parse(r.output, nullptr, false);
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_TRUE(r.summary.is_object()) << r.output;
        EXPECT_EQ(r.summary["status"], "Success");
        EXPECT_TRUE(Child(r.summary["root"], "C\uFFFD\uFFFDe2"));
        bool replacedMaterial = false;
        for (const auto& material : r.summary["materials"]) replacedMaterial |= material["name"] == "Mat_\uFFFDed";
        EXPECT_TRUE(replacedMaterial);
    }
}

TEST_F(QuillCommand, ColliderChoice) {
    struct Case {
        const char* option;
        const char* collider;
    };
    for (Case c : {Case{"", "None"}, Case{"--collider none", "None"}, Case{"--collider box", "Box"},
                   Case{"--collider sphere", "Sphere"}, Case{"--collider mesh", "Mesh"}}) {
        SCOPED_TRACE(c.option);
        Result r = Import("maya_cube_7400_ascii.fbx", c.option);
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ((*Child(r.summary["root"], "pCube1"))["mesh"]["collider"], c.collider);
    }
}

// The same file with every way of running gives the same tree.
TEST_F(QuillCommand, ThreadingModesAgree) {
    const json reference = Import("max2009_blob_6100_ascii.fbx", "--main-thread").summary["root"];
    ASSERT_TRUE(reference.is_object());
    for (const char* option : {"", "--threads 1", "--threads 3", "--threads 4"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(Import("max2009_blob_6100_ascii.fbx", option).summary["root"], reference);
    }
}

TEST_F(QuillCommand, ScaleMultipliesTranslations) {
    Result r = Import("blender_279_default_6100_ascii.fbx", "--scale 1");
    ASSERT_EQ(r.exitCode, 0);
    ExpectTriple((*Child(r.summary["root"], "Lamp"))["position"], -4.076245307922363, 5.903861999511719, -1.005453944206238);
}

TEST_F(QuillCommand, FailuresEndWithTheirStatusAndExitNonZero) {
    {
        Result r = Run("import " + Quote((folder / "missing.fbx").string()));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("Status: FileNotFound\n"), std::string::npos) << r.output;
        EXPECT_TRUE(r.summary["root"].is_null());
    }
    {
        std::ofstream(folder / "binary.fbx", std::ios::binary) << std::string("Kaydara FBX Binary  \0\x1a\0", 23);
        Result r = Run("import " + Quote((folder / "binary.fbx").string()));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("Status: BinaryNotSupported\n"), std::string::npos) << r.output;
    }
}

TEST_F(QuillCommand, StatisticsLinesAndSummaryOnStandardOutput) {
    Result r = Run("import " + Quote(std::string(QUILL_FIXTURES) + "/maya_cube_7400_ascii.fbx") + " --json -", false);
    ASSERT_EQ(r.exitCode, 0);
    json summary = json::parse(r.output, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << r.output;
    EXPECT_EQ(summary["statistics"]["triangles"], 12);

    Result text = Import("maya_cube_7400_ascii.fbx");
    const std::string& out = text.output;
    for (const char* line : {"Objects: 2\n", "Meshes: 1\n", "Polygones: 12\n", "Materials: 1\n", "Textures: 0\n",
                             "Completed: 100%\n", "Status: Success\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    EXPECT_EQ(out.rfind("Loaded in ", 0) == std::string::npos, true);
    EXPECT_NE(out.find(" seconds\n"), std::string::npos);
}

// box.FBX (3ds Max): the material "03 - Default" of grey 0.588 with its embedded 512 x 512 PNG,
// named "..\..\..\Desktop\uv_test.png" relative and "C:\Users\...\uv_test.png" absolute; the
// summary lists the slot's colour map with its scale and offset and the decoded texture.
TEST_F(QuillCommand, MaterialsAndTexturesInTheSummary) {
    Result r = Import("box.FBX");
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.summary["materials"].size(), 1u);
    const json& material = r.summary["materials"][0];
    EXPECT_EQ(material["name"], "03 - Default");
    EXPECT_EQ(material["shader"], "Standard");
    ASSERT_EQ(material["color"].size(), 4u);
    EXPECT_NEAR(material["color"][0].get<double>(), 0.588235318660736, 1e-6);
    EXPECT_EQ(material["color"][3], 1.0);
    EXPECT_EQ(material["textures"]["_MainTex"],
              json({{"texture", "uv_test.png"}, {"scale", {1.0, 1.0}}, {"offset", {0.0, 0.0}}}));
    EXPECT_EQ(r.summary["textures"],
              json::array({{{"name", "uv_test.png"}, {"width", 512}, {"height", 512}, {"format", "DXT5"}, {"mipmaps", 10}}}));
    EXPECT_NE(r.output.find("Textures: 1\n"), std::string::npos);
}

TEST_F(QuillCommand, HelpDescribesTheImport) {
    Result r = Run("import --help", false);
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"PATH", "--threads", "--main-thread", "--scale", "--json", "--collider", "--textures", "--check"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}
