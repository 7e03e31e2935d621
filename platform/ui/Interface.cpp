#include "platform/ui/Interface.h"

#include <algorithm>

#include "platform/core/Registry.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/VerticalLayout.h"

namespace kelvo {

template <>
struct FieldCodec<ButtonBinding> {
    static bool Read(const Json& j, ButtonBinding& out, const PathResolver& r) {
        if (!j.is_object() || !j.contains("target") || !j["target"].is_string() || !j.contains("component") ||
            !j.contains("operation"))
            return false;
        out.targetPath = j["target"].get<std::string>();
        out.target = Ref<Element>(r.Resolve(out.targetPath));
        out.component = j.value("component", "");
        out.operation = j.value("operation", "");
        out.argument = j.value("argument", "");
        return static_cast<bool>(out.target);
    }
    static Json Write(const ButtonBinding& b) {
        return {{"target", b.targetPath}, {"component", b.component}, {"operation", b.operation}, {"argument", b.argument}};
    }
};

template <>
struct FieldCodec<std::map<std::string, bool>> {
    static bool Read(const Json& j, std::map<std::string, bool>& out, const PathResolver&) {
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

// A press and a release over the same control make a click, as on a touch screen.
class PointerHandler {
public:
    explicit PointerHandler(Engine& engine) : engine_(engine) {}

    void Pump() {
        Input& input = engine_.GetInput();
        if (input.GetMouseButtonDown(0)) pressed_ = Ref<Element>(ControlAt(input.MousePosition()));
        if (input.GetMouseButtonUp(0)) {
            Element* released = ControlAt(input.MousePosition());
            Element* pressed = pressed_.Get();
            pressed_.Reset();
            if (released && released == pressed) Activate(*released);
        }
    }

private:
    Element* ControlAt(Vec2 point) {
        auto hits = RaycastAll(engine_, point);
        if (hits.empty()) return nullptr;
        // The control is the nearest element with a button, toggle or field, up from the hit.
        for (Element* e = hits.front(); e && e->Parent(); e = e->Parent())
            if (e->GetComponent<Button>() || e->GetComponent<Toggle>() || e->GetComponent<InputField>()) return e;
        return nullptr;
    }

    static void Activate(Element& e) {
        if (auto* b = e.GetComponent<Button>(); b && b->IsActiveAndEnabled()) b->Click();
        if (auto* t = e.GetComponent<Toggle>(); t && t->IsActiveAndEnabled()) t->SetIsOn(!t->IsOn());
    }

    Engine& engine_;
    Ref<Element> pressed_;
};

void Collect(Element& e, Vec2 point, std::vector<Element*>& hits) {
    if (!e.ActiveSelf()) return;
    for (const auto& c : e.Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (g && g->raycastTarget && g->IsEnabled() && e.ScreenRect().Contains(point)) {
            hits.push_back(&e);
            break;
        }
    }
    for (std::size_t i = 0; i < e.ChildCount(); ++i) Collect(*e.Child(i), point, hits);
}

}  // namespace

void RegisterUiTypes() {
    Registry::Add<Text>("Text", [](TypeBuilder<Text>& t) {
        GraphicFields(t);
        t.Field("text", &Text::text).Field("fontSize", &Text::fontSize);
    });
    Registry::Add<Image>("Image", [](TypeBuilder<Image>& t) {
        GraphicFields(t);
        t.Field("sprite", &Image::sprite);
    });
    Registry::Add<RawImage>("RawImage", [](TypeBuilder<RawImage>& t) {
        GraphicFields(t);
        t.Field("uvRect", &RawImage::uvRect);
    });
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
            .Field("bindings", &InputField::bindings);
    });
    Registry::Add<Slider>("Slider", [](TypeBuilder<Slider>& t) {
        t.Field("minValue", &Slider::minValue).Field("maxValue", &Slider::maxValue).Field("wholeNumbers", &Slider::wholeNumbers);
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
        t.Field("padding", &VerticalLayout::padding).Field("spacing", &VerticalLayout::spacing);
    });
    Registry::Add<CanvasScaler>("CanvasScaler", [](TypeBuilder<CanvasScaler>& t) {
        t.Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
            .Field("referenceResolution", &CanvasScaler::referenceResolution);
    });
}

void InstallInterface(Engine& engine) {
    RegisterUiTypes();
    auto handler = std::make_shared<PointerHandler>(engine);
    engine.AddFramePump([handler] { handler->Pump(); });
}

std::vector<Element*> RaycastAll(Engine& engine, Vec2 screenPoint) {
    std::vector<Element*> hits;
    for (Scene* s : {&engine.ActiveScene(), &engine.PersistentScene()})
        for (const auto& root : s->Roots()) Collect(*root, screenPoint, hits);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

}  // namespace kelvo
