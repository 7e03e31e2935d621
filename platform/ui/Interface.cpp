/*
 * Describes the interface components to the type registry, ties an InterfaceInput to an engine's
 * frame loop, and finds the elements under a screen point. InstallInterface registers the types
 * first, then hands the engine a pump that owns the input, while a list of weak references lets
 * FindInterfaceInput look it up by engine. RaycastAll sends both scenes' roots through Collect,
 * which gathers hits back to front, and then reverses them. The pointing function and the list of
 * inputs are function-local statics, shared by all engines in the process.
 */
#include "platform/ui/Interface.h"

#include <algorithm>

#include "platform/core/Registry.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BindingCodec.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InterfaceInput.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/VerticalLayout.h"

namespace kelvo {

// Lets Animator::parameters be registered as a plain field below, stored as a JSON object with one
// boolean per name.
template <>
struct FieldCodec<std::map<std::string, bool>> {
    static bool Read(const Json& j, std::map<std::string, bool>& out, const PathResolver&) {
        // Filled aside and moved into out at the end, so a refused value leaves out untouched. One
        // wrong entry refuses the whole object: {"open": true, "speed": 1} returns false.
        if (!j.is_object()) return false;
        std::map<std::string, bool> values;
        for (const auto& [k, v] : j.items()) {
            if (!v.is_boolean()) return false;
            values[k] = v.get<bool>();
        }
        out = std::move(values);
        return true;
    }
    static Json Write(const std::map<std::string, bool>& m) {
        // Starting from an object makes an empty map come out as {}, which Read accepts.
        Json j = Json::object();
        for (const auto& [k, v] : m) j[k] = v;
        return j;
    }
};

namespace {

template <class T>
void GraphicFields(TypeBuilder<T>& t) {
    t.Field("color", &T::color).Field("raycastTarget", &T::raycastTarget);
}

// Empty until SetWorldCanvasPointing fills it, so callers test it before the call.
WorldCanvasPointing& Pointing() {
    static WorldCanvasPointing pointing;
    return pointing;
}

// Depth first, each element before its children, which is drawing order. The point is passed by
// value: what a world canvas turns it into holds for that canvas's subtree only, and its siblings
// still get the screen point.
void Collect(Element& e, Vec2 point, std::vector<Element*>& hits) {
    if (!e.ActiveSelf()) return;
    if (e.GetComponent<WorldCanvas>() && Pointing()) {
        const auto onCanvas = Pointing()(e, point);
        // A miss drops the whole subtree, as its rectangles are laid out in the canvas's own space
        // and cannot be compared with a screen point.
        if (!onCanvas) return;
        point = *onCanvas;
    }
    // Nothing under a mask is reached outside it; nested masks intersect as the walk goes down.
    const bool inside = e.ScreenRect().Contains(point);
    if (ClipsChildren(e) && !inside) return;
    for (const auto& c : e.Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (g && g->raycastTarget && g->IsEnabled() && inside) {
            hits.push_back(&e);
            // An element is listed once, however many graphics it carries.
            break;
        }
    }
    // Reached even when the point is outside this element, if it does not clip: a child may extend
    // beyond its parent's rectangle.
    for (std::size_t i = 0; i < e.ChildCount(); ++i) Collect(*e.Child(i), point, hits);
}

}  // namespace

void RegisterUiTypes() {
    Registry::Add<Text>("Text", [](TypeBuilder<Text>& t) {
        GraphicFields(t);
        t.Field("text", &Text::text)
            .Field("fontSize", &Text::fontSize)
            .Field("alignment", &Text::alignment)
            .Field("bold", &Text::bold)
            .Field("bestFit", &Text::bestFit)
            .Field("minSize", &Text::minSize);
    });
    Registry::Add<Image>("Image", [](TypeBuilder<Image>& t) {
        GraphicFields(t);
        t.Field("sprite", &Image::sprite);
    });
    Registry::Add<RawImage>("RawImage", [](TypeBuilder<RawImage>& t) {
        GraphicFields(t);
        t.Field("uvRect", &RawImage::uvRect);
    });
    Registry::Add<WorldCanvas>("WorldCanvas");
    Registry::Add<Button>("Button", [](TypeBuilder<Button>& t) {
        t.Field("interactable", &Button::interactable).Field("bindings", &Button::bindings);
        t.Operation("Click", &Button::Click);
    });
    Registry::Add<InputField>("InputField", [](TypeBuilder<InputField>& t) {
        t.Field("text", &InputField::text)
            .Field("placeholder", &InputField::placeholder)
            .Field("contentType", &InputField::contentType)
            .Field("characterLimit", &InputField::characterLimit)
            .Field("interactable", &InputField::interactable)
            .Field("bindings", &InputField::bindings)
            .Field("submit", &InputField::submit);
    });
    Registry::Add<Slider>("Slider", [](TypeBuilder<Slider>& t) {
        t.Field("minValue", &Slider::minValue).Field("maxValue", &Slider::maxValue).Field("wholeNumbers", &Slider::wholeNumbers);
        t.Field("bindings", &Slider::bindings);
        // Goes through the setter, so a value set by name is clamped and announced like any other
        // change.
        t.Property("value", &Slider::Value, &Slider::SetValue);
    });
    Registry::Add<Toggle>("Toggle", [](TypeBuilder<Toggle>& t) {
        t.Property("isOn", &Toggle::IsOn, &Toggle::SetIsOn).Field("bindings", &Toggle::bindings);
    });
    Registry::Add<Dropdown>("Dropdown", [](TypeBuilder<Dropdown>& t) {
        t.Field("options", &Dropdown::options);
        t.Property("value", &Dropdown::Value, &Dropdown::SetValue).Field("bindings", &Dropdown::bindings);
    });
    Registry::Add<Animator>("Animator", [](TypeBuilder<Animator>& t) {
        t.Field("parameters", &Animator::parameters)
            .Field("slide", &Animator::slide)
            .Field("positionWhenTrue", &Animator::positionWhenTrue)
            .Field("positionWhenFalse", &Animator::positionWhenFalse);
    });
    Registry::Add<VerticalLayout>("VerticalLayout", [](TypeBuilder<VerticalLayout>& t) {
        t.Field("padding", &VerticalLayout::padding)
            .Field("spacing", &VerticalLayout::spacing)
            .Field("fitHeight", &VerticalLayout::fitHeight);
    });
    Registry::Add<ScrollRect>("ScrollRect", [](TypeBuilder<ScrollRect>& t) {
        t.Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
        t.Property("position", &ScrollRect::Position, &ScrollRect::SetPosition);
        t.Operation("ScrollBy", &ScrollRect::ScrollBy);
    });
    Registry::Add<RectMask>("RectMask");
    Registry::Add<CanvasScaler>("CanvasScaler", [](TypeBuilder<CanvasScaler>& t) {
        t.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
            .Field("referenceResolution", &CanvasScaler::referenceResolution);
    });
}

namespace {
// One interface input per engine; an entry whose engine is gone has expired with its pump.
std::vector<std::pair<Engine*, std::weak_ptr<InterfaceInput>>>& Installed() {
    static std::vector<std::pair<Engine*, std::weak_ptr<InterfaceInput>>> installed;
    return installed;
}
}  // namespace

void InstallInterface(Engine& engine) {
    RegisterUiTypes();
    auto input = std::make_shared<InterfaceInput>(engine);
    // The captured pointer is the only lasting owner: the input lives as long as the engine keeps
    // this pump.
    engine.AddFramePump([input] { input->Pump(); });
    auto& installed = Installed();
    // Leaves at most one entry per engine address, which also covers a new engine placed where a
    // destroyed one was.
    std::erase_if(installed, [&](const auto& entry) { return entry.first == &engine || entry.second.expired(); });
    installed.emplace_back(&engine, input);
}

// The pointer is borrowed from the engine's pump and must not outlive it. Null when nothing was
// installed for this engine.
InterfaceInput* FindInterfaceInput(Engine& engine) {
    for (const auto& [e, input] : Installed())
        if (e == &engine)
            if (auto alive = input.lock()) return alive.get();
    return nullptr;
}

void SetWorldCanvasPointing(WorldCanvasPointing pointing) { Pointing() = std::move(pointing); }

void WorldCanvas::Awake() { GetElement().rect.scaled = false; }

void WorldCanvas::OnDestroy() { GetElement().rect.scaled = true; }

std::vector<Element*> RaycastAll(Engine& engine, Vec2 screenPoint) {
    std::vector<Element*> hits;
    for (Scene* s : {&engine.ActiveScene(), &engine.PersistentScene()})
        for (const auto& root : s->Roots()) Collect(*root, screenPoint, hits);
    // For a parent P with children A and B all under the point, Collect gives P, A, B and the
    // caller gets B, A, P. Hits in the persistent scene, walked second, come before those in the
    // active one.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

}  // namespace kelvo
