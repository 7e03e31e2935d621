// import-model FILE.fbx: imports one FBX text file with Quill on a headless engine and prints the
// status, then each mesh with its vertex and triangle counts. Exit status 0 for Success.
#include <filesystem>
#include <iostream>

#include "fbx/engine/QuillImport.h"
#include "platform/core/Engine.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTypes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: import-model FILE.fbx\n";
        return 2;
    }
    const std::filesystem::path file = std::filesystem::absolute(argv[1]);

    kelvo::RegisterRenderTypes();
    kelvo::Engine engine(kelvo::EngineOptions{});
    auto& import = engine.ActiveScene().CreateRoot("Model").AddComponent<Brenn::Quill::QuillImport>();
    // The importer takes a folder (ending in "/") and the file name without ".fbx".
    import.setting.paths.urlModels = file.parent_path().string() + "/";
    import.setting.paths.urlTextures = import.setting.paths.urlModels;
    import.setting.paths.filename = file.stem().string();

    engine.RunFrame();  // the component starts
    import.Load();
    while (!import.IsDone()) engine.RunFrame();  // every import ends, whatever the file holds

    std::cout << "Status: " << Brenn::Quill::FBXStatusName(import.setting.Status) << "\n";
    if (const kelvo::Element* root = import.GetObject()) {
        for (const auto* filter : root->GetComponentsInChildren<kelvo::MeshFilter>(true)) {
            if (filter->mesh)
                std::cout << "mesh " << filter->mesh->name << ": " << filter->mesh->VertexCount() << " vertices, "
                          << filter->mesh->TriangleCount() << " triangles\n";
        }
    }
    return import.setting.Status == Brenn::Quill::FBXStatus::Success ? 0 : 1;
}
