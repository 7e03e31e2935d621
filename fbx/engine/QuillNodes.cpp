/*
 * Builds the node tree of an import and places its nodes. SetModels handles one connection at a
 * time, finding or making the parent and then the child, and records both by name in the
 * document's model map. That map is the shared state: SetLclTransform finds its nodes there, so it
 * has to follow the whole connection pass.
 */
#include "fbx/engine/QuillNodes.h"

#include <string>

#include "fbx/reader/QuillStads.h"
#include "fbx/stages/QuillModel.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"

namespace Brenn::Quill {

namespace {

// The importer's own scene comes first, then the engine's active scene.
kelvo::Element& CreateTopNode(kelvo::Element& importer, std::string name) {
    kelvo::Scene* scene = importer.GetScene();
    if (!scene && kelvo::Engine::Current()) scene = &kelvo::Engine::Current()->ActiveScene();
    if (scene) return scene->CreateRoot(std::move(name));
    // An importer outside any scene: its own top element holds the nodes.
    kelvo::Element* top = &importer;
    while (top->Parent()) top = top->Parent();
    return top->CreateChild(std::move(name));
}

kelvo::Element* Node(Quill& document, std::string_view name) {
    auto found = document.models.find(name);
    return found == document.models.end() ? nullptr : found->second.Get();
}

// The root node shows the file name but is stored under the document's root name. Lookups must use
// the stored name, not the one on the node.
kelvo::Element& MakeParent(Quill& document, std::string_view name, kelvo::Element& importer) {
    const bool isRoot = name == document.RootName();
    kelvo::Element& node =
        CreateTopNode(importer, isRoot ? document.Setting().paths.filename : std::string(name));
    if (isRoot) {
        node.SetPosition(importer.Position());
        node.SetRotation(importer.Rotation());
        node.localScale = importer.localScale;
    }
    document.models.insert_or_assign(std::string(name), kelvo::Ref<kelvo::Element>(&node));
    QuillStads::AddObject();
    return node;
}

}  // namespace

int SetModels(Quill& document, int i, kelvo::Element& importer) {
    return document.Pass(i, ModelPass, [&](const Connection& connection) {
        // Version 7 roots have the object id 0, whatever name the writer gives them
        // ("RootNode", "Scene_Root").
        const bool toRoot = connection.parentIsRoot || (!document.IsVersion61() && connection.parentId == "0");
        const std::string_view parentName = toRoot ? document.RootName() : connection.parentName;
        kelvo::Element* parent = Node(document, parentName);
        if (!parent) parent = &MakeParent(document, parentName, importer);
        // A child may exist already because an earlier line named it as a parent. If B under A
        // comes before A under the root, the first line makes A at the top and B below it, and the
        // second moves A, with B, under the root.
        if (kelvo::Element* child = Node(document, connection.childName)) {
            child->SetParent(parent, true);  // refuses to put a node under its own subtree
            return;
        }
        kelvo::Element& child = parent->CreateChild(std::string(connection.childName));
        document.models.insert_or_assign(std::string(connection.childName), kelvo::Ref<kelvo::Element>(&child));
        QuillStads::AddObject();
    });
}

void SetLclTransform(Quill& document) {
    const QuillModel* models = document.Models();
    if (!models) return;
    for (const auto& record : models->Records()) {
        kelvo::Element* node = Node(document, record.name);
        // A model object that no connection mentioned has no node and is skipped.
        if (!node) continue;
        node->localPosition = record.LclPosition;
        node->localRotation = record.LclRotation;
        node->localScale = record.LclScaling;
    }
}

}  // namespace Brenn::Quill
