// The quill command's lights, cameras, clips, --sample and terrain subcommand on real fixture
// files, against values worked out by hand from the files.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Fixture(const std::string& name) { return "'" + std::string(QUILL_FIXTURES) + "/" + name + "'"; }

// Standard output and exit code of `quill ARGUMENTS`.
std::pair<int, std::string> Quill(const std::string& arguments) {
    FILE* pipe = ::popen(("'" + std::string(QUILL_BINARY) + "' " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string output;
    std::array<char, 4096> chunk{};
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A 16-bit greyscale PNG's samples, rows as stored (first row first).
struct Gray16 {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = -1;
    std::vector<std::uint16_t> samples;
};

Gray16 ReadGray16(const fs::path& file) {
    Gray16 image;
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;  // made before the jump point, so a jump back skips no destructor
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, in);
        png_read_info(png, info);
        png_get_IHDR(png, info, &image.width, &image.height, &image.bitDepth, &image.colorType, nullptr, nullptr, nullptr);
        if (image.bitDepth == 16 && image.colorType == PNG_COLOR_TYPE_GRAY) {
            png_set_swap(png);  // host order on little-endian machines
            image.samples.resize(static_cast<std::size_t>(image.width) * image.height);
            rows.resize(image.height);
            for (png_uint_32 y = 0; y < image.height; ++y)
                rows[y] = reinterpret_cast<png_bytep>(image.samples.data() + static_cast<std::size_t>(y) * image.width);
            png_read_image(png, rows.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return image;
}

class QuillScene : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quill-scene-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    json Summary(const std::string& fixture, const std::string& options = {}) {
        const fs::path file = folder / "summary.json";
        auto [code, output] = Quill("import " + Fixture(fixture) + " --json '" + file.string() + "' " + options);
        EXPECT_EQ(code, 0) << output;
        std::ifstream in(file);
        return json::parse(in, nullptr, false);
    }

    fs::path folder;
};

const json* ByNode(const json& list, const std::string& node) {
    for (const auto& item : list)
        if (item["node"] == node) return &item;
    return nullptr;
}

}  // namespace

// Nine named lights, each on its own node; the producer cameras hang under views, not under the
// root, so no node carries them.
TEST_F(QuillScene, MotionBuilderLights) {
    const json summary = Summary("motionbuilder_lights_7700_ascii.fbx");
    const json& lights = summary["lights"];
    ASSERT_EQ(lights.size(), 9u);
    struct Case {
        const char* node;
        const char* type;
        double range;
        double red;
    } cases[] = {{"PointConstant", "Point", 100, 1},  {"PointLinear", "Point", 50, 0.2},
                 {"PointCubic", "Point", 200, 0.2},   {"SpotConstant", "Spot", 100, 1},
                 {"SpotCubic", "Spot", 130, 0.2},     {"SpotLook", "Spot", 100, 0.2}};
    for (const auto& c : cases) {
        const json* light = ByNode(lights, c.node);
        ASSERT_TRUE(light) << c.node;
        EXPECT_EQ((*light)["type"], c.type) << c.node;
        EXPECT_NEAR((*light)["range"].get<double>(), c.range, 1e-4) << c.node;
        EXPECT_NEAR((*light)["color"][0].get<double>(), c.red, 1e-6) << c.node;
        EXPECT_EQ((*light)["intensity"], 1.0) << c.node;
        EXPECT_EQ((*light)["spotAngle"], 30.0) << c.node;
        EXPECT_EQ((*light)["cullingMask"], 1) << c.node;
    }
    EXPECT_TRUE(summary["cameras"].empty());
    EXPECT_TRUE(summary["clips"].empty());
}

// The duck's camera: the file's 37.8492 degrees, disabled, facing the world point (0, 1, 0).
TEST_F(QuillScene, DuckCameraAndLight) {
    const json summary = Summary("duck.fbx");
    ASSERT_EQ(summary["cameras"].size(), 1u);
    const json& camera = summary["cameras"][0];
    EXPECT_EQ(camera["node"], "camera1");
    EXPECT_FALSE(camera["enabled"].get<bool>());
    EXPECT_NEAR(camera["fieldOfView"].get<double>(), 37.8492, 1e-4);
    ASSERT_EQ(summary["lights"].size(), 1u);
    EXPECT_EQ(summary["lights"][0]["type"], "Directional");
}

// maya_tangent_spline: the curve 0,6,6,8,-1.04,-1,2 on T d|X gives the keys 0, -0.06, 0.0104,
// -0.02 at 0, 2/30, 4/30 and 6/30 s; y and z stay at the node's defaults 0 and
// -0.0026268 × 0.01; the R and S nodes have no curves and bind nothing.
TEST_F(QuillScene, MayaClipAndSample) {
    const json summary = Summary("maya_tangent_spline_7100_ascii.fbx");
    ASSERT_EQ(summary["clips"].size(), 1u);
    const json& clip = summary["clips"][0];
    EXPECT_EQ(clip["name"], "Take 001");
    EXPECT_EQ(clip["wrapMode"], "Loop");
    EXPECT_TRUE(clip["playing"].get<bool>());
    EXPECT_DOUBLE_EQ(clip["length"].get<double>(), 1.0);  // the constant curves end at 1 s
    ASSERT_EQ(clip["bindings"].size(), 3u);
    EXPECT_EQ(clip["bindings"][0]["path"], "pCube1");
    EXPECT_EQ(clip["bindings"][0]["property"], "localPosition.x");
    EXPECT_EQ(clip["bindings"][0]["keys"], 4);

    auto [code, output] = Quill("import " + Fixture("maya_tangent_spline_7100_ascii.fbx") + " --sample 0.0666667");
    EXPECT_EQ(code, 0);
    std::istringstream lines(output);
    std::string line, sampled;
    while (std::getline(lines, line))
        if (line.starts_with("pCube1: ")) sampled = line;
    std::istringstream fields(sampled);
    std::string name, word;
    double px = 0, py = 0, pz = 0;
    fields >> name >> word >> px >> py >> pz;
    EXPECT_EQ(word, "position");
    EXPECT_NEAR(px, -0.06, 1e-5);
    EXPECT_NEAR(py, 0, 1e-9);
    EXPECT_NEAR(pz, -0.000026268, 1e-9);
}

// Version 6.1 takes are not read: the Blender file imports without lights, cameras or clips.
TEST_F(QuillScene, Version61ImportsNoAttributes) {
    const json summary = Summary("blender_279_default_6100_ascii.fbx", "--sample 0");
    EXPECT_EQ(summary["status"], "Success");
    EXPECT_TRUE(summary["lights"].empty());
    EXPECT_TRUE(summary["cameras"].empty());
    EXPECT_TRUE(summary["clips"].empty());
}

// The Maya cube, 0.01 on each side: every ray meets the top face, 0.0001 below the ray's start
// on a ray 0.0102 long, so every sample is 1 - 0.0001 / 0.0102 = 0.990196 (64893 of 65535).
TEST_F(QuillScene, TerrainOfTheCube) {
    const fs::path png = folder / "cube.png";
    auto [code, output] = Quill("terrain " + Fixture("maya_cube_7400_ascii.fbx") + " pCube1 --resolution 33 --output '" +
                                png.string() + "'");
    ASSERT_EQ(code, 0) << output;
    EXPECT_NE(output.find("Terrain: 33 x 33"), std::string::npos) << output;
    const Gray16 image = ReadGray16(png);
    EXPECT_EQ(image.bitDepth, 16);
    EXPECT_EQ(image.colorType, PNG_COLOR_TYPE_GRAY);
    ASSERT_EQ(image.width, 33u);
    ASSERT_EQ(image.height, 33u);
    for (std::uint16_t sample : image.samples) ASSERT_NEAR(sample, 64893, 2);

    EXPECT_EQ(Quill("terrain " + Fixture("maya_cube_7400_ascii.fbx") + " NoSuchNode --output '" + png.string() + "x'").first, 1);
    EXPECT_FALSE(fs::exists(png.string() + "x"));
    EXPECT_EQ(Quill("terrain " + Fixture("missing.fbx") + " pCube1").first, 1);
    EXPECT_EQ(Quill("terrain " + Fixture("maya_cube_7400_ascii.fbx") + " pCube1 --output '" +
                    (folder / "no" / "such" / "dir.png").string() + "'")
                  .first,
              2);
}
