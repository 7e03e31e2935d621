/*
 * Checks that CheckScene returns no fault for a sound element tree and a text naming the element
 * and the problem for a damaged one. Each case builds a fresh Tree, spoils one thing in it and
 * compares the whole message, so a change of wording in the checker breaks these tests too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "fbx/engine/SceneCheck.h"
#include "platform/core/Element.h"
#include "platform/render/Animation.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"

using Brenn::Quill::CheckScene;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A root with one child "Node" holding a one-triangle mesh, a renderer with one material and an
// animation whose clip moves "Node".
struct Tree {
    // The members depend on their order: node is a child of root and renderer a component of node,
    // and C++ initialises members in the order they are declared.
    std::shared_ptr<kelvo::Element> root = std::make_shared<kelvo::Element>("Root");
    kelvo::Element& node = root->CreateChild("Node");
    kelvo::MeshPtr mesh = std::make_shared<kelvo::Mesh>();
    kelvo::MeshRenderer& renderer = node.AddComponent<kelvo::MeshRenderer>();
    std::shared_ptr<kelvo::AnimationClip> clip = std::make_shared<kelvo::AnimationClip>();

    Tree() {
        mesh->name = "Triangle";
        mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh->SetSubMeshCount(1);
        mesh->SetTriangles({0, 1, 2});
        mesh->RecalculateBounds();
        node.AddComponent<kelvo::MeshFilter>().mesh = mesh;
        renderer.materials = {std::make_shared<kelvo::Material>()};
        // The path "Node" leaves out the root, since the clip plays from the Animation on the root
        // itself. The binding case adds "Node/Gone" beside it, which leads to no element.
        clip->SetCurve("Node", "localPosition.x", kelvo::AnimationCurve({{0, 0}, {1, 1}}));
        root->AddComponent<kelvo::Animation>().AddClip(clip, "Take");
    }
};

}  // namespace

TEST(CheckScene, NamesTheFirstFault) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> spoil;
        std::string fault;  // empty: sound
    } cases[] = {
        {"sound", [](Tree&) {}, ""},
        {"position", [](Tree& t) { t.node.localPosition.y = NaN; }, "Root/Node: a non-finite transform"},
        {"rotation", [](Tree& t) { t.root->localRotation.w = std::numeric_limits<float>::infinity(); },
         "Root: a non-finite transform"},
        {"scale", [](Tree& t) { t.node.localScale.z = NaN; }, "Root/Node: a non-finite transform"},
        {"vertex", [](Tree& t) { t.mesh->SetVertices({{0, 0, 0}, {NaN, 0, 0}, {0, 1, 0}}); },
         "Root/Node: mesh \"Triangle\": a non-finite position"},
        {"slots", [](Tree& t) { t.renderer.SetSlots(2); }, "Root/Node: 2 material slots for 1 sub-meshes"},
        {"empty slot", [](Tree& t) { t.renderer.materials[0] = nullptr; }, "Root/Node: material slot 0 is empty"},
        {"binding", [](Tree& t) { t.clip->SetCurve("Node/Gone", "localScale.x", kelvo::AnimationCurve({{0, 1}})); },
         "Root: clip \"Take\" binds \"Node/Gone\", which names no element"},
    };
    for (const Case& c : cases) {
        Tree tree;
        c.spoil(tree);
        auto fault = CheckScene(*tree.root);
        // A sound tree yields an empty optional, which value_or turns into the empty text that the
        // first case expects.
        EXPECT_EQ(fault.value_or(""), c.fault) << c.what;
    }
}
