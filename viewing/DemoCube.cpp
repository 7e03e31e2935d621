/*
 * Builds the cube's FBX text and its PNG in memory and packs the two into one model bundle. A
 * table of face axes and a table of corner signs drive three number lists, for positions, polygon
 * indices and texture coordinates, which are set into an otherwise fixed text. The lists walk
 * faces and corners in the same order, so a change of order in one must be made in the others. The
 * texture's name stands both in the text and in the bundle and has to be the same in each.
 */
#include "viewing/DemoCube.h"

#include <array>

#include "platform/media/ImageCodec.h"
#include "viewing/ModelBundleFile.h"

namespace kelvo {
namespace {

// Holds a direction with parts of −1, 0 or 1, which keeps the written coordinates whole numbers.
struct Axis {
    int x, y, z;
};

// Each face as its outward normal n and two directions t, b with t × b = n: the corners
// n − t − b, n + t − b, n + t + b, n − t + b run counter-clockwise seen from outside.
constexpr std::array<std::array<Axis, 3>, 6> faces{{
    {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
    {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
    {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
    {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
}};
// The signs put on t and b, in the counter-clockwise order described above. Uvs reads the same
// table, which ties each texture corner to its position.
constexpr std::array<std::array<int, 2>, 4> corners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
// Half of the side of 100, so each coordinate comes out as −50 or 50.
constexpr int halfSide = 50;

// Calls `each` with a function that appends one number, putting a comma before all but the first:
// 50, −50, 50 become "50,-50,50".
template <class Each>
std::string Joined(Each&& each) {
    std::string text;
    each([&text](int value) {
        if (!text.empty()) text += ",";
        text += std::to_string(value);
    });
    return text;
}

// Writes 24 corners rather than 8, as each face has four of its own, which makes 72 numbers. The
// first corner of the first face has n = (1, 0, 0), t = (0, 1, 0), b = (0, 0, 1) and both signs
// −1, which gives 50, −50, −50.
std::string Vertices() {
    return Joined([](auto&& put) {
        for (const auto& [n, t, b] : faces)
            for (const auto& [u, v] : corners) {
                put(halfSide * (n.x + u * t.x + v * b.x));
                put(halfSide * (n.y + u * t.y + v * b.y));
                put(halfSide * (n.z + u * t.z + v * b.z));
            }
    });
}

// The four corners of each face, the last one written as −(index + 1) as the format marks a
// polygon's end.
std::string PolygonIndices() {
    // Face 0 gives 0, 1, 2, −4 and face 1 gives 4, 5, 6, −8. The extra 1 lets an index of 0 be
    // marked too, as −0 could not be told from 0.
    return Joined([](auto&& put) {
        for (int face = 0; face < 6; ++face)
            for (int corner = 0; corner < 4; ++corner) put(corner == 3 ? -(face * 4 + corner) - 1 : face * 4 + corner);
    });
}

// Turns the signs −1 and 1 into 0 and 1, so each face shows the whole texture: its corners get (0,
// 0), (1, 0), (1, 1) and (0, 1).
std::string Uvs() {
    return Joined([](auto&& put) {
        for (int face = 0; face < 6; ++face)
            for (const auto& [u, v] : corners) {
                put((u + 1) / 2);
                put((v + 1) / 2);
            }
    });
}

}  // namespace

std::string DemoCubeFbx() {
    const std::string texture = demoCubeTextureName;
    // The array lengths 72, 24 and 48 are fixed text and must match what the lists write: three,
    // one and two numbers for each of 24 corners. The ids 100 to 400 are repeated under
    // Connections, which ties geometry and material to the model and the texture to the material's
    // diffuse colour. The translation of 50 in y lifts the cube so that it stands on y = 0.
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n\tCreator: \"Kelvo demo cube\"\n}\n"
           "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
           "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
           "\t}\n}\n"
           "Definitions:  {\n\tVersion: 100\n\tCount: 5\n"
           "\tObjectType: \"Model\" {\n\t\tCount: 1\n\t}\n\tObjectType: \"Geometry\" {\n\t\tCount: 1\n\t}\n"
           "\tObjectType: \"Material\" {\n\t\tCount: 1\n\t}\n\tObjectType: \"Texture\" {\n\t\tCount: 1\n\t}\n}\n"
           "Objects:  {\n"
           "\tGeometry: 100, \"Geometry::Cube\", \"Mesh\" {\n"
           "\t\tVertices: *72 {\n\t\t\ta: " + Vertices() + "\n\t\t} \n"
           "\t\tPolygonVertexIndex: *24 {\n\t\t\ta: " + PolygonIndices() + "\n\t\t} \n"
           "\t\tGeometryVersion: 124\n"
           "\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
           "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
           "\t\t\tUV: *48 {\n\t\t\t\ta: " + Uvs() + "\n\t\t\t} \n\t\t}\n"
           "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
           "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
           "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t} \n\t\t}\n"
           "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
           "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
           "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
           "\t\t}\n\t}\n"
           "\tModel: 200, \"Model::Cube\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n"
           "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,50,0\n"
           "\t\t}\n\t\tShading: T\n\t\tCulling: \"CullingOff\"\n\t}\n"
           "\tMaterial: 300, \"Material::CubeSkin\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"lambert\"\n"
           "\t\tProperties70:  {\n\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",1,1,1\n\t\t}\n\t}\n"
           "\tTexture: 400, \"Texture::CubeSkin\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n"
           "\t\tTextureName: \"Texture::CubeSkin\"\n"
           "\t\tFileName: \"" + texture + "\"\n\t\tRelativeFilename: \"" + texture + "\"\n\t}\n"
           "}\n"
           "Connections:  {\n"
           "\t\n\t;Model::Cube, Model::RootNode\n\tC: \"OO\",200,0\n"
           "\t\n\t;Geometry::Cube, Model::Cube\n\tC: \"OO\",100,200\n"
           "\t\n\t;Material::CubeSkin, Model::Cube\n\tC: \"OO\",300,200\n"
           "\t\n\t;Texture::CubeSkin, Material::CubeSkin\n\tC: \"OP\",400,300, \"DiffuseColor\"\n"
           "}\n;Takes section\nTakes:  {\n\tCurrent: \"\"\n}\n";
}

std::string DemoCubeTexture() {
    // Makes four squares each way. Pixel (0, 0) has the sum 0 and is blue, (16, 0) has the sum 1
    // and is orange, and (16, 16) has the sum 2 and is blue again.
    constexpr int side = 64, square = 16;
    Picture picture(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            picture.At(x, y) = ((x / square + y / square) % 2) ? Rgba{240, 160, 20, 255} : Rgba{30, 90, 200, 255};
    const auto png = EncodePng(picture);
    // The string carries binary PNG data with zero bytes in it, so its size counts, not a
    // terminator.
    return {png.begin(), png.end()};
}

bool WriteDemoCubeBundle(const std::filesystem::path& archive) {
    return WriteModelBundle(archive, {"cube.fbx", DemoCubeFbx()}, {{demoCubeTextureName, DemoCubeTexture()}});
}

}  // namespace kelvo
