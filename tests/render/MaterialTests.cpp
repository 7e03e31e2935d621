/*
 * Checks the shader table, the material properties addressed by name, the material slots of a
 * renderer, and the creation of render components from their type names.
 */
#include <gtest/gtest.h>

#include "platform/core/Element.h"
#include "platform/core/Registry.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTypes.h"

using namespace kelvo;

TEST(Shader, FoundByNameFromTheTable) {
    for (const char* name : {"Standard", "Diffuse", "Bumped Diffuse"}) {
        const Shader* s = Shader::Find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->name, name);
    }
    // Names are matched with their case, and an unknown name gives null.
    EXPECT_EQ(Shader::Find("diffuse"), nullptr);
    EXPECT_TRUE(Shader::Find("Bumped Diffuse")->HasTexture("_BumpMap"));
    EXPECT_FALSE(Shader::Find("Diffuse")->HasTexture("_BumpMap"));
}

TEST(Material, PropertiesAndTextureScaleOffset) {
    Material m;
    EXPECT_EQ(m.GetShader().name, "Standard");
    EXPECT_EQ(m.GetMainColor(), Color::White());
    // Writes the same property that GetColor("_Color") reads below.
    m.SetMainColor({0.5f, 0.5f, 0.5f, 1});
    m.SetColor("_EmissionColor", {1, 0, 0, 1});
    m.SetFloat("_Glossiness", 0.25f);
    m.SetTextureScale("_MainTex", {2, 3});
    m.SetTextureOffset("_MainTex", {0.5f, 0.25f});
    auto texture = std::make_shared<Texture>(2, 2);
    m.SetTexture("_BumpMap", texture);
    EXPECT_EQ(m.GetColor("_Color"), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(m.GetColor("_EmissionColor"), (Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(m.GetFloat("_Glossiness"), 0.25f);
    // A property that was never set reads as 0 and is no error.
    EXPECT_FLOAT_EQ(m.GetFloat("_Missing"), 0);
    EXPECT_EQ(m.GetTextureScale("_MainTex"), (Vec2{2, 3}));
    EXPECT_EQ(m.GetTextureOffset("_MainTex"), (Vec2{0.5f, 0.25f}));
    EXPECT_EQ(m.GetMainTexture(), nullptr);  // scale and offset alone set no texture
    EXPECT_EQ(m.GetTexture("_BumpMap"), texture);
    // Scale is kept apart from the texture: setting _BumpMap leaves its scale at 1, just as
    // setting the scale of _MainTex gave it no texture.
    EXPECT_EQ(m.GetTextureScale("_BumpMap"), (Vec2{1, 1}));
}

TEST(MeshRenderer, EverySlotHasAMaterialOfItsOwn) {
    auto e = std::make_shared<Element>("node");
    auto& r = e->AddComponent<MeshRenderer>();
    // New slots are filled with materials at once, so materials[0] can be used without assigning
    // one. If the slots shared one object, the name set on the first would show up on the second.
    r.SetSlots(3);
    ASSERT_EQ(r.SlotCount(), 3u);
    r.materials[0]->name = "0";
    EXPECT_NE(r.materials[0], r.materials[1]);
    EXPECT_EQ(r.materials[1]->name, "");
}

TEST(RenderTypes, ComponentsAreReachableByName) {
    RegisterRenderTypes();
    // Registering again has to be harmless, since several tests call this and may run in the same
    // process.
    RegisterRenderTypes();
    auto e = std::make_shared<Element>("node");
    for (const char* name : {"MeshFilter", "MeshRenderer", "BoxCollider", "SphereCollider", "MeshCollider"}) {
        ASSERT_NE(Registry::Find(name), nullptr) << name;
        // Creates the component from its name alone, as the scene builder needs; TypeName must
        // give the same name back.
        Component* c = e->AddComponent(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->TypeName(), name);
    }
}
