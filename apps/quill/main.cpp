// quill: the FBX text importer on the command line.
#include <CLI/CLI.hpp>
#include <iostream>
#include <map>

#include "apps/quill/ExportCommand.h"
#include "apps/quill/QuillCommand.h"
#include "apps/quill/TerrainCommand.h"

namespace {

// What the commands that import share: the model and its textures, the worker limit and the
// scale.
struct ModelOptions {
    // Parse targets only. The zeros mean "not given" and ApplyTo never forwards them, so they
    // don't have to match the defaults named in the help texts.
    int threads = 0;
    float scale = 0;

    // CLI11 keeps references to the bound variables and fills them during the parse, so this
    // object and `options` must both stay alive and in place until then. Path, textures and the
    // all-maps flag land in `options` directly; the worker limit and the scale wait here for
    // ApplyTo.
    void AddTo(CLI::App& command, Brenn::Quill::ImportOptions& options) {
        command.add_option("PATH", options.path, "the .fbx file, or an http:// or https:// address of one")->required();
        command.add_option("--textures", options.textures,
                           "DIR|URL: the folder or web folder of the texture images (default: the model's folder)");
        command.add_option("--threads", threads,
                           "worker job limit (default 2); also the parts the read scans at once and the geometry workers (at most eight)")
            ->check(CLI::Range(1, 64));
        command.add_option("--scale", scale, "factor for positions and translations (default 0.01)");
        command.add_flag("--all-maps", options.allMaps,
                         "besides colour maps, load normal maps (and make tangents), height, occlusion and emission "
                         "maps (with emissive colours) and detail masks");
    }
    // Call it after the parse, with the same command that AddTo received, since the counts belong
    // to that command. An option left out leaves its optional empty, and RunImport then doesn't
    // touch the importer's own setting; an explicit value is passed on even when it equals the
    // default.
    void ApplyTo(const CLI::App& command, Brenn::Quill::ImportOptions& options) const {
        if (command.count("--threads")) options.threads = threads;
        if (command.count("--scale")) options.scale = scale;
    }
};

}  // namespace

int main(int argc, char** argv) {
    using Brenn::Quill::ColliderType;
    CLI::App app{"Quill: imports an FBX text (ASCII) file headless and reports what it built."};
    // Exactly one subcommand must be given, which is why the code after the parse can test for
    // export and terrain and treat whatever remains as import.
    app.require_subcommand(1);

    Brenn::Quill::ImportOptions options;
    CLI::App* import = app.add_subcommand(
        "import",
        "Import one file. Prints the load statistics and the final \"Status: \" line; exits with 0 "
        "when the status is Success and 1 otherwise.");
    // Each importing command has its own ModelOptions and its own ImportOptions, so their options
    // never share a variable.
    ModelOptions importModel;
    importModel.AddTo(*import, options);
    import->add_flag("--main-thread", options.mainThread, "parse on the frame loop instead of worker threads");
    import->add_flag("--check", options.check,
                     "check the imported tree (indices, per-vertex lists, transforms, material slots, clip "
                     "bindings); exit 1 naming the first fault");
    // The transformer replaces a matching name with its enumerator before conversion, ignoring
    // case, so "Box" and "box" both select ColliderType::Box.
    const std::map<std::string, ColliderType> colliders{
        {"none", ColliderType::None}, {"box", ColliderType::Box}, {"sphere", ColliderType::Sphere},
        {"mesh", ColliderType::Mesh}};
    ColliderType collider = ColliderType::None;
    import->add_option("--collider", collider, "collider per mesh node: none (default), box, sphere, mesh")
        ->transform(CLI::CheckedTransformer(colliders, CLI::ignore_case));
    import->add_option("--json", options.json,
                       "write a JSON summary (node tree, local transforms, meshes, materials, textures, lights, cameras, "
                       "clips) to FILE, or - "
                       "for standard output");

    // Shown and entered in MiB but kept in bytes: the default of 2^30 bytes shifted right by 20
    // appears as 1024. The upper bound of 2^30 MiB becomes 2^50 bytes when shifted back, which
    // still fits in 64 bits.
    std::uintmax_t maxSizeMiB = options.maxFileBytes >> 20;
    import->add_option("--max-size-mb", maxSizeMiB,
                       "refuse a local file larger than this many MiB with the status ExceedsMaximumSize, unread")
        ->capture_default_str()
        ->check(CLI::Range(std::uintmax_t{1}, std::uintmax_t{1} << 30));

    float sample = 0;
    import->add_option("--sample", sample,
                       "T: after the import, print every animated node's local transform at clip time T seconds");

    Brenn::Quill::TerrainOptions terrain;
    CLI::App* terrainCommand = app.add_subcommand(
        "terrain",
        "Import one file, turn a mesh node into a terrain and write its height field as a 16-bit greyscale PNG "
        "(the first image row is the terrain's first row along z). Exits with 0 when the image is written, 1 "
        "when the import fails or the node has no mesh, 2 when the image cannot be written.");
    terrainCommand->add_option("PATH", terrain.path, "the .fbx file, or an http:// or https:// address of one")->required();
    terrainCommand->add_option("NODE", terrain.node, "a path of node names below the root, or a node's name")->required();
    terrainCommand->add_option("--resolution", terrain.resolution,
                               "heightmap resolution (default 512; the terrain takes the nearest 2^n + 1, 33 to 4097)")
        ->check(CLI::Range(1, 4097));
    terrainCommand->add_option("--output", terrain.output, "the PNG file (default NODE's last name + \".png\")");

    Brenn::Quill::ExportOptions exportOptions;
    CLI::App* exportCommand = app.add_subcommand(
        "export",
        "Import one file and write what it built as glTF 2.0: OUT.glb holds everything, OUT.gltf gets OUT.bin and "
        "its images beside it. Exits with 0 when the import ended with Success and the file is written whole, 1 "
        "when the import fails, 2 when the file cannot be written.");
    ModelOptions exportModel;
    exportModel.AddTo(*exportCommand, exportOptions.import);
    exportCommand->add_option("OUT", exportOptions.output, "the .glb or .gltf file to write")->required();

    // On a parse error or a help request this macro returns from main with CLI11's exit code.
    // Everything below therefore sees complete, checked values.
    CLI11_PARSE(app, argc, argv);
    if (exportCommand->parsed()) {
        exportModel.ApplyTo(*exportCommand, exportOptions.import);
        return Brenn::Quill::RunExport(exportOptions, std::cout);
    }
    if (terrainCommand->parsed()) {
        // Needs the parsed NODE, so it can't be set as a default earlier. "Root/Hill" gives
        // "Hill.png"; without a slash rfind returns npos, adding 1 wraps to 0, and the whole name
        // is used.
        if (terrain.output.empty()) terrain.output = terrain.node.substr(terrain.node.rfind('/') + 1) + ".png";
        return Brenn::Quill::RunTerrain(terrain, std::cout);
    }
    // Time 0 is a valid sample, so the count, not the value, decides whether sampling was
    // requested.
    if (import->count("--sample")) options.sample = sample;
    importModel.ApplyTo(*import, options);
    if (import->count("--collider")) options.collider = collider;
    options.maxFileBytes = maxSizeMiB << 20;
    // The summary may go to standard output: the statistics then go to standard error.
    return Brenn::Quill::RunImport(options, options.json == "-" ? std::cerr : std::cout);
}
