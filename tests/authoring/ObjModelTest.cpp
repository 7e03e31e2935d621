// The OBJ/MTL loader on the shipped sample model, and the page's sample model when it is missing.
#include "platform/render/ObjModel.h"

#include <gtest/gtest.h>

#include <fstream>

#include "authoring/Main.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "tests/account/TempFolder.h"

namespace kelvo {
namespace {

// The folder comes from a build-time macro, so the path doesn't depend on the directory the tests
// are started in.
const std::filesystem::path sample = std::filesystem::path(KELVO_ASSETS_DIR) / "models" / "sample.obj";

TEST(ObjModel, SamplePyramidWithItsMaterials) {
    Engine engine;
    Element& parent = engine.ActiveScene().CreateRoot("holder");
    std::string error;
    Element* model = LoadObjModel(sample, parent, error);
    // The loader reports failure as a null element plus a reason, so the reason is printed here,
    // before the pointer is used.
    ASSERT_TRUE(model) << error;
    EXPECT_EQ(model->name, "sample");
    EXPECT_EQ(model->Parent(), &parent);
    const Mesh& mesh = *model->GetComponent<MeshFilter>()->mesh;
    EXPECT_EQ(mesh.TriangleCount(), 6u);  // the square base in two, four sides
    ASSERT_EQ(mesh.SubMeshCount(), 2u);
    // These are corner indices, not triangles: 6 of them make the two base triangles. The
    // submeshes and the materials share one order, so "base" comes first in both.
    EXPECT_EQ(mesh.Triangles(0).size(), 6u);
    const auto& materials = model->GetComponent<MeshRenderer>()->materials;
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0]->name, "base");
    EXPECT_FLOAT_EQ(materials[1]->GetMainColor().g, 0.6f);
    EXPECT_FLOAT_EQ(mesh.GetBounds().Size().y, 1);
    // Left-handed: the first corner (-0.5, 0, -0.5) has x turned over.
    EXPECT_EQ(mesh.Vertices()[0].x, 0.5f);
    // Faces keep facing out through the turn-over: the apex's normal points up, not down.
    for (std::size_t v = 0; v < mesh.VertexCount(); ++v)
        if (mesh.Vertices()[v].y == 1) {
            // Negating one axis mirrors the model and reverses the winding of its triangles, so
            // the corner order has to be swapped as well. Normals worked out from unswapped
            // corners would point down here.
            EXPECT_GT(mesh.Normals()[v].y, 0.99f);
        }
}

TEST(ObjModel, MissingOrEmptyFileGivesItsReason) {
    account::test::TempFolder folder;
    Engine engine;
    Element& parent = engine.ActiveScene().CreateRoot("holder");
    std::string error;
    EXPECT_FALSE(LoadObjModel(folder.path / "none.obj", parent, error));
    EXPECT_FALSE(error.empty());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the loader opens it. It holds one vertex and no face.
    std::ofstream(folder.path / "empty.obj") << "# nothing\nv 0 0 0\n";
    // Cleared so that the first failure's text can't pass for the second's.
    error.clear();
    EXPECT_FALSE(LoadObjModel(folder.path / "empty.obj", parent, error));
    EXPECT_NE(error.find("no faces"), std::string::npos);
    // Neither failure may leave a half-made element under the parent.
    EXPECT_EQ(parent.ChildCount(), 0u);
}

TEST(ObjModel, PageWithoutTheSampleModelSaysSo) {
    account::test::TempFolder folder;
    // The assets folder is an empty temporary one, so the page can't find its sample model.
    Engine engine{{.assetsFolder = folder.path}};
    Element& page = engine.ActiveScene().CreateRoot("page");
    Element& holder = page.CreateChild("_object");
    holder.SetActive(false);
    auto& main = page.AddComponent<Main>();
    main._object = Ref<Element>(&holder);
    std::vector<std::string> lines;
    // The callback writes into a local vector, so it must be unsubscribed before that vector goes
    // away. Comparing the whole vector later also shows that exactly one message was logged.
    const int subscription = Log::Subscribe([&](const std::string& m, const std::string&, LogLevel) { lines.push_back(m); });
    main.setObject();
    Log::Unsubscribe(subscription);
    EXPECT_EQ(lines, std::vector<std::string>{"File doesn't exist."});
    EXPECT_FALSE(holder.ActiveSelf());
    EXPECT_FALSE(main.loadedObject);
}

}  // namespace
}  // namespace kelvo
