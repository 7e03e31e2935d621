/*
 * Builds a synthetic FBX text file in one forward pass: header, object counts, objects, then the
 * connections that tie them together. Nothing is patched afterwards, so each count is computed
 * before the data it describes and has to match it. Objects are linked by numeric ids derived from
 * their index, which lets the object and connection sections agree without a shared table. Output
 * gathers in one buffered writer, where a single short write marks the whole run as failed. The
 * text goes to a temporary file that takes the final name once writing and closing have succeeded.
 */
#include "bench/quill/FbxGenerator.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Quill::Bench {

namespace {

// Collects text and hands it to the C stream in blocks of a little over 1 MiB, so the many short
// pieces don't each cost an fwrite. The stream stays the caller's: it must outlive the writer,
// which never closes it.
class Writer {
public:
    explicit Writer(std::FILE* f) : file(f) {}
    // Sends what is left, but a failure here can no longer be read, so callers flush and check
    // Ok() first.
    ~Writer() { Flush(); }
    // A copy would hold the same pending text and write it to the stream a second time.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Text(std::string_view s) {
        buffer.append(s);
        if (buffer.size() > (1u << 20)) Flush();
    }
    void Number(double v) {
        // %.15g drops trailing zeros, so 100.0 becomes 100; a long result such as
        // -1.23456789012345e-300 takes 22 characters and fits.
        char s[32];
        int n = std::snprintf(s, sizeof s, "%.15g", v);
        Text({s, static_cast<std::size_t>(n)});
    }
    void Integer(long long v) { Text(std::to_string(v)); }
    bool Ok() const { return ok; }

    void Flush() {
        // A short write clears ok for good, and the text is dropped either way, so later calls go
        // on without retrying.
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) ok = false;
        buffer.clear();
    }

private:
    std::FILE* file;
    std::string buffer;
    bool ok = true;
};

// Each kind of object has its own block of ids, distinct while indices stay below 1,000,000,000:
// mesh 5 is geometry 1000000005 and model 2000000005. Id 0 is left for the scene root.
constexpr long long GeometryId(int m) { return 1000000000LL + m; }
constexpr long long ModelId(int m) { return 2000000000LL + m; }
constexpr long long MaterialId(int k) { return 3000000000LL + k; }
constexpr long long TextureId(int k) { return 4000000000LL + k; }
constexpr long long VideoId(int k) { return 5000000000LL + k; }

// An 8 x 8 RGBA PNG in two Base64 strings, each padded on its own.
constexpr std::string_view PngHead = "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAYAAADED76LAAAAXklEQQ==";
// The head's padding would fall mid-stream if the texts were joined first, so each is decoded
// alone and the bytes are joined.
constexpr std::string_view PngTail = "VHicFcoxAQQxCACwKqkSlKCE8VWgBCUYuk+HbDnn/L5LkBTNsJxzBYKkaIa9L4RAkBTNsPFCCgRJ0QybL5RAkBTNsPVCCwRJ0QzbL4xAkBTNsPPCCgRJ0QzLH4oilEHvMt1WAAAAAElFTkSuQmCC";

// Writes the video object that carries the image, then the texture that names it under Media;
// their ids are linked later, in the connections.
void Texture(Writer& w, int k) {
    const std::string name = "tex" + std::to_string(k) + ".png";
    w.Text("	Video: ");
    w.Integer(VideoId(k));
    w.Text(", \"Video::tex");
    w.Integer(k);
    w.Text("\", \"Clip\" {\n\t\tType: \"Clip\"\n\t\tFilename: \"C:/maps/" + name + "\"\n\t\tRelativeFilename: \"maps\\" +
           name + "\"\n\t\tContent: ,\n \"");
    w.Text(PngHead);
    w.Text("\",\n \"");
    w.Text(PngTail);
    w.Text("\"\n\t}\n\tTexture: ");
    w.Integer(TextureId(k));
    w.Text(", \"Texture::tex");
    w.Integer(k);
    w.Text("\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tVersion: 202\n\t\tTextureName: \"Texture::tex");
    w.Integer(k);
    w.Text("\"\n\t\tProperties70:  {\n\t\t\tP: \"UseMaterial\", \"bool\", \"\", \"\",1\n\t\t}\n\t\tMedia: \"Video::tex");
    w.Integer(k);
    w.Text("\"\n\t\tFileName: \"C:/maps/" + name + "\"\n\t\tRelativeFilename: \"maps\\" + name + "\"\n\t}\n");
}

// A point of the curved grid and its normal.
struct Sample {
    double x, y, z, nx, ny, nz;
};

// Evaluates the surface at grid point (i, j), with n at least 1 because it divides. The result
// depends on the arguments alone, so Geometry can ask for a point again instead of storing it.
Sample At(int i, int j, int n, int mesh) {
    const double u = static_cast<double>(i) / n, v = static_cast<double>(j) / n;
    // The wave count grows with the mesh number, so meshes differ: mesh 0 spans 0.7 of a period,
    // mesh 30 a full one.
    const double a = 0.7 + 0.01 * mesh;
    Sample s{};
    s.x = 100.0 * u;
    s.z = 100.0 * v;
    s.y = 3.0 * std::sin(a * 6.283185307179586 * u) * std::cos(a * 6.283185307179586 * v);
    // Slopes of y along x and z; the division by 100 comes from the chain rule, as x = 100u and z
    // = 100v.
    const double dx = 3.0 * a * 6.283185307179586 / 100.0 * std::cos(a * 6.283185307179586 * u) * std::cos(a * 6.283185307179586 * v);
    const double dz = -3.0 * a * 6.283185307179586 / 100.0 * std::sin(a * 6.283185307179586 * u) * std::sin(a * 6.283185307179586 * v);
    // The unscaled normal is (-dx, 1, -dz), so its length is at least 1 and the divisions below
    // cannot hit zero.
    const double len = std::sqrt(dx * dx + 1 + dz * dz);
    s.nx = -dx / len;
    s.ny = 1 / len;
    s.nz = -dz / len;
    return s;
}

template <class F>
void Array(Writer& w, std::string_view name, long long count, F&& values) {
    // The count is written before values() runs, so the callback must write exactly that many
    // numbers. Names nested one level deeper bring their own leading tab.
    w.Text("\t\t");
    w.Text(name);
    w.Text(": *");
    w.Integer(count);
    w.Text(" {\n\t\t\ta: ");
    values();
    w.Text("\n\t\t} \n");
}

// The corners of an n x n grid of quads, row by row; a polygon index list marks each quad's last
// corner as -(index + 1).
void QuadCorners(Writer& w, int n, bool polygonEnds) {
    const int side = n + 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Matches the row-by-row order of the vertices. With n = 2, side is 3 and the quad at
            // i = 1, j = 1 has corners 4, 7, 8, 5.
            const int a = j * side + i;
            if (i || j) w.Text(",");
            w.Integer(a);
            w.Text(",");
            w.Integer(a + side);
            w.Text(",");
            w.Integer(a + side + 1);
            w.Text(",");
            // Corner 5 is written as -6 when it ends a polygon; the extra one keeps index 0
            // distinguishable, which a bare minus sign would not.
            w.Integer(polygonEnds ? -(a + 1) - 1 : a + 1);
        }
}

// Writes one mesh. For n = 10 the arrays hold 363 vertex numbers, 400 corner indices, 1200 normal
// numbers, 242 UV numbers and 400 UV indices.
void Geometry(Writer& w, int m, int n) {
    const int side = n + 1;
    w.Text("\tGeometry: ");
    w.Integer(GeometryId(m));
    w.Text(", \"Geometry::\", \"Mesh\" {\n");
    Array(w, "Vertices", 3LL * side * side, [&] {
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                Sample s = At(i, j, n, m);
                if (i || j) w.Text(",");
                w.Number(s.x);
                w.Text(",");
                w.Number(s.y);
                w.Text(",");
                w.Number(s.z);
            }
    });
    Array(w, "PolygonVertexIndex", 4LL * n * n, [&] {
        QuadCorners(w, n, true);
    });
    w.Text("\t\tGeometryVersion: 124\n\t\tLayerElementNormal: 0 {\n\t\t\tVersion: 102\n\t\t\tName: \"\"\n"
           "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"Direct\"\n");
    Array(w, "\tNormals", 12LL * n * n, [&] {
        bool first = true;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                for (auto [di, dj] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 0}}) {
                    Sample s = At(i + di, j + dj, n, m);
                    if (!first) w.Text(",");
                    first = false;
                    w.Number(s.nx);
                    w.Text(",");
                    w.Number(s.ny);
                    w.Text(",");
                    w.Number(s.nz);
                }
    });
    w.Text("\t\t}\n\t\tLayerElementUV: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"map1\"\n"
           "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n");
    // One UV per vertex in vertex order, so the UV indices are the corner indices without the end
    // marks.
    Array(w, "\tUV", 2LL * side * side, [&] {
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                if (i || j) w.Text(",");
                w.Number(static_cast<double>(i) / n);
                w.Text(",");
                w.Number(static_cast<double>(j) / n);
            }
    });
    Array(w, "\tUVIndex", 4LL * n * n, [&] {
        QuadCorners(w, n, false);
    });
    w.Text("\t\t}\n\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tName: \"\"\n"
           "\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n"
           "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t} \n\t\t}\n"
           "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
           "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
           "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
           "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
           "\t\t}\n\t}\n");
}

// Places the meshes in rows on a square-like layout; columns must be at least 1.
void Model(Writer& w, int m, int columns) {
    w.Text("\tModel: ");
    w.Integer(ModelId(m));
    w.Text(", \"Model::grid");
    w.Integer(m);
    w.Text("\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n"
           "\t\t\tP: \"RotationActive\", \"bool\", \"\", \"\",1\n"
           "\t\t\tP: \"InheritType\", \"enum\", \"\", \"\",1\n"
           "\t\t\tP: \"ScalingMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
           "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n"
           "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",");
    // Grids are 100 wide, so a step of 110 leaves a gap of 10 before rotation. With 6 columns,
    // mesh 32 lands at x = 220, z = 550.
    w.Number(110.0 * (m % columns));
    w.Text(",0,");
    w.Number(110.0 * (m / columns));
    w.Text("\n\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\",0,");
    w.Number(m % 360);
    w.Text(",0\n\t\t\tP: \"currentUVSet\", \"KString\", \"\", \"U\", \"map1\"\n\t\t}\n"
           "\t\tShading: T\n\t\tCulling: \"CullingOff\"\n\t}\n");
}

void Material(Writer& w, int k) {
    w.Text("\tMaterial: ");
    w.Integer(MaterialId(k));
    w.Text(", \"Material::material");
    w.Integer(k);
    w.Text("\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"lambert\"\n\t\tMultiLayer: 0\n\t\tProperties70:  {\n"
           "\t\t\tP: \"AmbientColor\", \"Color\", \"\", \"A\",0,0,0\n\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\",");
    // Red runs from 0.2 to 0.9 and repeats after eight materials, so material 9 gets 0.3 like
    // material 1.
    w.Number(0.2 + 0.1 * (k % 8));
    w.Text(",0.5,0.5\n\t\t\tP: \"DiffuseFactor\", \"Number\", \"\", \"A\",0.800000011920929\n\t\t}\n\t}\n");
}

// Writes an object-to-object link, child id before parent id, under a comment line that names both
// ends.
void Connection(Writer& w, std::string_view child, std::string_view parent, long long childId, long long parentId) {
    w.Text("\t\n\t;");
    w.Text(child);
    w.Text(", ");
    w.Text(parent);
    w.Text("\n\tC: \"OO\",");
    w.Integer(childId);
    w.Text(",");
    w.Integer(parentId);
    w.Text("\n");
}

}  // namespace

std::uint64_t WriteGridFile(const std::string& path, const GridFile& layout) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return 0;
    bool ok;
    {
        Writer w(file);
        // At least one material is needed, as meshes pick theirs with m % materials.
        const int materials = layout.materials < 1 ? 1 : layout.materials;
        w.Text("; FBX 7.4.0 project file\n; ----------------------------------------------------\n\n"
               "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n"
               "\tCreator: \"Quill benchmark generator\"\n}\n"
               "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
               "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n"
               "\t}\n}\n\n; Object definitions\n;------------------------------------------------------------------\n\n"
               "Definitions:  {\n\tVersion: 100\n\tCount: ");
        // One model and one geometry per mesh, the materials, and the global settings: 33 meshes
        // with 4 materials give 71.
        w.Integer(2LL * layout.meshes + materials + 1);
        w.Text("\n\tObjectType: \"GlobalSettings\" {\n\t\tCount: 1\n\t}\n\tObjectType: \"Model\" {\n\t\tCount: ");
        w.Integer(layout.meshes);
        w.Text("\n\t}\n\tObjectType: \"Geometry\" {\n\t\tCount: ");
        w.Integer(layout.meshes);
        w.Text("\n\t}\n\tObjectType: \"Material\" {\n\t\tCount: ");
        w.Integer(materials);
        w.Text("\n\t}\n}\n\n; Object properties\n;------------------------------------------------------------------\n\n"
               "Objects:  {\n");
        // Rounding up gives 33 meshes 6 columns, enough to keep the rows no more numerous than the
        // columns.
        int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(layout.meshes))));
        for (int m = 0; m < layout.meshes; ++m) Geometry(w, m, layout.quads);
        for (int m = 0; m < layout.meshes; ++m) Model(w, m, columns);
        for (int k = 0; k < materials; ++k) Material(w, k);
        if (layout.embeddedTextures)
            for (int k = 0; k < materials; ++k) Texture(w, k);
        w.Text("}\n\n; Object connections\n;------------------------------------------------------------------\n\n"
               "Connections:  {\n");
        for (int k = 0; layout.embeddedTextures && k < materials; ++k) {
            const std::string texture = "Texture::tex" + std::to_string(k);
            // Connection() cannot write this link: it is of kind OP and ends with the material
            // property that the texture feeds.
            w.Text("\t\n\t;" + texture + ", Material::material" + std::to_string(k) + "\n\tC: \"OP\",");
            w.Integer(TextureId(k));
            w.Text(",");
            w.Integer(MaterialId(k));
            w.Text(", \"DiffuseColor\"\n");
            Connection(w, "Video::tex" + std::to_string(k), texture, VideoId(k), TextureId(k));
        }
        // Each model hangs from the root, id 0, and receives its geometry and one material; with 4
        // materials, mesh 32 wraps round to material 0.
        for (int m = 0; m < layout.meshes; ++m) {
            const std::string model = "Model::grid" + std::to_string(m);
            Connection(w, model, "Model::RootNode", ModelId(m), 0);
            Connection(w, "Geometry::", model, GeometryId(m), ModelId(m));
            Connection(w, "Material::material" + std::to_string(m % materials), model, MaterialId(m % materials),
                       ModelId(m));
        }
        w.Text("}\n;Takes section\n;----------------------------------------------------\n\n"
               "Takes:  {\n\tCurrent: \"\"\n}\n");
        // Flushed here rather than in the destructor, so that Ok() covers the last block too.
        w.Flush();
        ok = w.Ok();
    }
    // fclose comes first in the condition so that the stream is closed even after a failed write;
    // it can also report errors from stdio's own buffer.
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    // A failed run never reaches the rename, so a file already at path stays as it was.
    if (ok) std::filesystem::rename(temporary, path, error);
    if (!ok || error) {
        std::filesystem::remove(temporary, error);
        return 0;
    }
    return std::filesystem::file_size(path, error);
}

}  // namespace Quill::Bench
