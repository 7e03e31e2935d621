/*
 * Joins the materials and textures of a document to the mesh slots of its nodes. The stages are
 * started first and collect records; connection passes, called with one connection index at a
 * time, then link them. GetLayeredTextures with an index builds the bindings, and SetTextures
 * looks them up through BindingFor, gives a slot its colours and queues slot and binding in the
 * loader on the root node. The bindings must therefore be built before SetTextures runs, and Clear
 * belongs after both because it drops the records they read.
 */
#include "fbx/engine/QuillMaterialStages.h"

#include <thread>

#include "fbx/engine/QuillTexture2D.h"
#include "platform/render/MeshRenderer.h"

namespace Brenn::Quill {

namespace {

// Version 6.1 connects textures to models.
constexpr PassKind TextureModelPass{"Texture", "Model", 2};

// The material property an "OP" connection line names: its quoted fourth field, or empty.
std::string_view ConnectionProperty(std::string_view line) {
    // The nested searches find the third quote, which opens the second quoted string: for
    // "OP",12,34, "DiffuseColor" the result is DiffuseColor. A line whose only quoted string is
    // its type has no third quote and gives an empty view. The result points into the line, so it
    // lives no longer than the line's text.
    std::size_t open = line.find('"', line.find('"', line.find('"') + 1) + 1);
    if (open == std::string_view::npos) return {};
    std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

// A null stage was never started and needs no wait. Otherwise the calling thread keeps yielding
// until the stage reports that it is done, so this blocks for as long as the stage runs.
template <class Stage>
void WaitDone(const std::unique_ptr<Stage>& stage) {
    while (stage && !stage->IsDone()) std::this_thread::yield();
}

}  // namespace

// The waits run in the destructor's body, before the members free the stages. The document has to
// stay alive until this returns.
QuillMaterialStages::~QuillMaterialStages() {
    WaitDone(umaterials);
    WaitDone(utextures);
    WaitDone(ulayeredTextures);
}

void QuillMaterialStages::GetMaterials(Quill& document) {
    umaterials = std::make_unique<QuillMaterials>();
    umaterials->Init(document.Setting(), document);
}

// Without a root node the stage stays null, and IsLayeredTexturesReady then answers true, so
// nobody waits for it. A loader already on the root node is reused with the settings it has; Init
// runs just for a newly added one.
void QuillMaterialStages::GetLayeredTextures(Quill& document) {
    kelvo::Element* root = document.GetRoot();
    if (!root) return;
    auto* existing = root->GetComponent<QuillTexture2D>();
    if (!existing) {
        existing = &root->AddComponent<QuillTexture2D>();
        existing->Init(document.Setting());
    }
    loader = kelvo::Ref<QuillTexture2D>(existing);
    ulayeredTextures = std::make_unique<QuillLayeredTextures>();
    ulayeredTextures->Init(document.Setting(), document);
}

void QuillMaterialStages::GetTextures(Quill& document) {
    utextures = std::make_unique<QuillTextures>();
    utextures->Init(document.Setting(), document);
}

int QuillMaterialStages::GetLayeredTextures(Quill& document, int i) {
    Connection connection;
    auto is = [&](const PassKind& kind) {
        return document.ReadConnection(i, kind, connection) == Quill::PassStep::Hit;
    };
    // The end of the connections is tested once here, against the first kind. After that the same
    // line is tried against the kinds in turn, and the first hit decides the branch.
    if (document.ReadConnection(i, TextureLayeredPass, connection) == Quill::PassStep::Stop) return 0;
    const bool v61 = document.IsVersion61();
    // Version 6.1 records are keyed by object name, later ones by numeric id. The lookups in this
    // pass go through this choice, except the model branch, which exists for 6.1 alone and uses
    // names directly.
    auto id = [&](std::string_view numeric, std::string_view name) { return v61 ? name : numeric; };
    if (is(TextureLayeredPass)) {
        const std::string_view layered = id(connection.parentId, connection.parentName);
        const std::string_view texture = id(connection.childId, connection.childName);
        // The texture stage learns the pair first; the layered-to-material branch below asks it
        // for a texture by the layered id. The layered stage gets a record only if the texture is
        // known.
        if (utextures) utextures->CreateTexture(layered, texture);
        const auto* record = utextures ? utextures->GetProperty(texture) : nullptr;
        if (ulayeredTextures && record) ulayeredTextures->CreateTexture(layered, *record);
        return 1;
    }
    if (is(LayeredMaterialPass)) {
        // The roles swap here: the layered texture is the child and the material the parent,
        // whereas in the branch above the layered texture was the parent.
        const std::string_view layered = id(connection.childId, connection.childName);
        const std::string_view material = id(connection.parentId, connection.parentName);
        if (ulayeredTextures)
            ulayeredTextures->CreateMaterial(layered, material,
                                             utextures ? utextures->GetTexture(layered) : std::nullopt);
        return 1;
    }
    if (is(TextureMaterialPass)) {
        const std::string_view property =
            v61 ? std::string_view{} : ConnectionProperty(document.Line(i + document.GetConnectionsIndex() + 1));
        if (utextures)
            utextures->CreateMaterial(id(connection.childId, connection.childName),
                                      id(connection.parentId, connection.parentName), property);
        return 1;
    }
    if (v61 && is(TextureModelPass)) {
        // The first texture of a 6.1 model is its colour map.
        const auto* record = utextures ? utextures->GetProperty(connection.childName) : nullptr;
        if (record && !record->filename.empty()) {
            // try_emplace returns the model's existing entry if there is one, so a second texture
            // meets a filled colour slot and changes neither file, scale nor offset.
            BindingMaterial& binding = modelTextures.try_emplace(std::string(connection.parentName)).first->second;
            if (!binding.binding.HasFile(MapKind::Color) && KindAllowed(MapKind::Color, document.Setting().textures)) {
                binding.binding.Bind(MapKind::Color, record->filename);
                binding.scale = record->scaling;
                binding.offset = record->offset;
            }
        }
        return 1;
    }
    // None of the kinds matched. A matching line returns 1 even when its records were missing.
    return 2;
}

// The order sets the precedence: a layered binding wins over a direct one, and the model's own
// binding is the last resort. That last map is filled for version 6.1 alone, so for other versions
// a material without a binding gives null.
const BindingMaterial* QuillMaterialStages::BindingFor(std::string_view materialId, std::string_view modelName) const {
    if (ulayeredTextures)
        if (const BindingMaterial* binding = ulayeredTextures->GetTextures(materialId)) return binding;
    if (utextures)
        if (const BindingMaterial* binding = utextures->GetTextures(materialId)) return binding;
    auto model = modelTextures.find(modelName);
    return model == modelTextures.end() ? nullptr : &model->second;
}

int QuillMaterialStages::SetTextures(Quill& document, int i, bool handTextures) {
    return document.Pass(i, MaterialPass, [&](const Connection& connection) {
        if (!umaterials) return;
        const std::string_view materialId = document.IsVersion61() ? connection.childName : connection.childId;
        const QuillMaterials::Properties70* material = umaterials->GetProperty(materialId);
        if (!material) return;
        // The root node is stored in the model map under the document's root name, so a connection
        // to the root has to be looked up by that name.
        const std::string_view nodeName = connection.parentIsRoot ? document.RootName() : connection.parentName;
        auto node = document.models.find(nodeName);
        if (node == document.models.end() || !node->second) return;
        auto* renderer = node->second->GetComponent<kelvo::MeshRenderer>();
        if (!renderer) return;
        kelvo::MaterialPtr slot;
        // The name "0" marks a slot that has no material yet. Renaming it below takes it out of
        // this search, so with two such slots the first connected material gets index 0 and the
        // next one index 1. Connection order thus decides which slot a material lands in.
        for (const auto& candidate : renderer->materials)
            if (candidate && candidate->name == "0") {
                slot = candidate;
                break;
            }
        if (!slot) return;
        const FBXSetting& setting = document.Setting();
        slot->name = material->name;
        slot->SetMainColor(material->diffuseColor);
        if (setting.textures.emissionmaps) slot->SetColor("_EmissionColor", material->emissiveColor);
        if (!handTextures) return;
        const BindingMaterial* binding = BindingFor(materialId, nodeName);
        if (!binding) return;
        slot->SetTextureScale("_MainTex", binding->scale);
        slot->SetTextureOffset("_MainTex", binding->offset);
        if (setting.materials.shaderType == ShaderType::Legacy && setting.textures.normalmaps) {
            slot->SetTextureScale("_BumpMap", binding->scale);
            slot->SetTextureOffset("_BumpMap", binding->offset);
        }
        if (!loader) return;
        // The loader keeps separate queues for embedded images and for files, so this choice must
        // agree with the queue that is applied later.
        if (IsEmbedded())
            loader->SetTexture_2(slot, binding->binding);
        else
            loader->SetTexture(slot, binding->binding);
    });
}

std::shared_ptr<const EmbeddedImages> QuillMaterialStages::EmbeddedTextures() const {
    return utextures ? utextures->EmbeddedTextures() : nullptr;
}

// The stage objects stay, emptied, so HasLayeredTextures keeps its answer after this.
void QuillMaterialStages::Clear() {
    if (umaterials) umaterials->Clear();
    if (utextures) utextures->Clear();
    if (ulayeredTextures) ulayeredTextures->Clear();
    modelTextures.clear();
}

}  // namespace Brenn::Quill
