/*
 * Builds a full-page list of the user's picture or video files and answers the request with the
 * chosen path, or with none on Cancel. Open() reads the files once and creates just enough row
 * elements to fill the screen. Scrolling moves no elements: it changes first, the entry shown in
 * the top row, and ShowRows() rewrites the labels. Choose() and Cancel() both end in Close(),
 * which takes the page down and gives the answer at most once.
 */
#include "platform/window/GalleryChooserPage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/core/Element.h"
#include "platform/core/Engine.h"
#include "platform/core/Utf8.h"
#include "platform/os/Gallery.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/VerticalLayout.h"

namespace kelvo {
namespace {

constexpr float titleHeight = 200;   // above the list
constexpr float footerHeight = 200;  // below it: the position and Cancel
constexpr float rowHeight = 110;
constexpr float rowSpacing = 10;
constexpr Color background{0.09f, 0.09f, 0.11f, 1};
constexpr Color rowColor{0.95f, 0.95f, 0.97f, 1};
constexpr Color cancelColor{0.23f, 0.52f, 0.93f, 1};

// A child stretched across its parent's width, `height` tall, its top `top` below the parent's top.
Element& Band(Element& parent, std::string name, float top, float height) {
    Element& e = parent.CreateChild(std::move(name));
    e.rect.anchorMin = {0, 1};
    e.rect.anchorMax = {1, 1};
    e.rect.pivot = {0.5f, 1};
    e.rect.anchoredPosition = {0, -top};
    // The width is relative to the parent's, so -80 leaves a margin of 40 on each side.
    e.rect.sizeDelta = {-80, height};
    return e;
}

Text& AddText(Element& e, std::string text, int fontSize, TextAnchor alignment) {
    auto& t = e.AddComponent<Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.alignment = alignment;
    return t;
}

// A child covering its parent, `inset` narrower on each side.
Element& Label(Element& parent, float inset) {
    Element& label = parent.CreateChild("Label");
    label.rect.anchorMin = {0, 0};
    label.rect.anchorMax = {1, 1};
    label.rect.sizeDelta = {-2 * inset, 0};
    return label;
}

}  // namespace

GalleryChooserPage& GalleryChooserPage::Open(Engine& engine, const GalleryRequest& request,
                                             GalleryPicker::PathAnswer answer) {
    Element& root = engine.PersistentScene().CreateRoot("GalleryChooser");
    // The page's own background catches every click that misses its controls.
    root.AddComponent<Image>().color = background;
    auto& page = root.AddComponent<GalleryChooserPage>();
    page.answer = std::move(answer);
    const bool videos = request.kind == GalleryRequest::Kind::Video;
    page.folder = videos ? Gallery::VideosFolder() : Gallery::PicturesFolder();
    page.entries = Gallery::Files(page.folder, videos);

    AddText(Band(root, "Title", 40, titleHeight - 60), ToValidUtf8(request.title), 48, TextAnchor::MiddleLeft).bold = true;

    const float screenHeight = static_cast<float>(engine.GetScreen().height);
    // On a very low screen the list still keeps the height of one row.
    const float listHeight = std::max(rowHeight, screenHeight - titleHeight - footerHeight);
    Element& list = Band(root, "List", titleHeight, listHeight);
    auto& layout = list.AddComponent<VerticalLayout>();
    layout.spacing = rowSpacing;
    // The last row needs no spacing after it, so one spacing is added to the height before
    // dividing. A screen 1920 high leaves 1520 for the list: 1530 / 120 is 12.75, so 12 rows,
    // which take 1430.
    const auto fitting = static_cast<std::size_t>(std::max(1.0f, std::floor((listHeight + rowSpacing) / (rowHeight + rowSpacing))));
    for (std::size_t i = 0; i < std::min(fitting, page.entries.size()); ++i) {
        Element& row = list.CreateChild("Row" + std::to_string(i));
        row.rect.anchorMin = {0, 1};
        row.rect.anchorMax = {1, 1};
        row.rect.sizeDelta = {0, rowHeight};
        row.AddComponent<Image>().color = rowColor;
        // The listener holds the page weakly, so a button does not keep its own page alive, and a
        // click after the page is gone does nothing.
        std::weak_ptr<Component> self = page.SharedFromThis();
        row.AddComponent<Button>().onClick.AddListener([self, i] {
            if (auto alive = self.lock()) {
                auto& chooser = static_cast<GalleryChooserPage&>(*alive);
                // The entry is worked out at the click, since the row shows different files as
                // first changes.
                chooser.Choose(chooser.first + i);
            }
        });
        // Left empty for ShowRows(), which finds it by the child name that Label() gives.
        AddText(Label(row, 24), "", 36, TextAnchor::MiddleLeft).color = {0.12f, 0.12f, 0.14f, 1};
        page.rows.push_back(&row);
    }
    layout.Arrange();
    if (page.entries.empty()) {
        const std::string nothing = videos ? "No videos in " : "No pictures in ";
        AddText(Band(list, "Empty", 0, rowHeight), nothing + ToValidUtf8(page.folder.string()), 36, TextAnchor::MiddleCenter);
    }

    Element& footer = root.CreateChild("Footer");
    footer.rect.anchorMin = {0, 0};
    footer.rect.anchorMax = {1, 0};
    footer.rect.pivot = {0.5f, 0};
    footer.rect.sizeDelta = {-80, footerHeight};
    Element& position = footer.CreateChild("Position");
    position.rect.anchorMin = {0, 0.5f};
    position.rect.anchorMax = {0.5f, 0.5f};
    position.rect.sizeDelta = {0, 80};
    page.position = &AddText(position, "", 32, TextAnchor::MiddleLeft);
    Element& cancel = footer.CreateChild("Cancel");
    cancel.rect.anchorMin = cancel.rect.anchorMax = {1, 0.5f};
    cancel.rect.pivot = {1, 0.5f};
    cancel.rect.sizeDelta = {360, 120};
    cancel.AddComponent<Image>().color = cancelColor;
    std::weak_ptr<Component> self = page.SharedFromThis();
    cancel.AddComponent<Button>().onClick.AddListener([self] {
        if (auto alive = self.lock()) static_cast<GalleryChooserPage&>(*alive).Cancel();
    });
    AddText(Label(cancel, 0), "Cancel", 40, TextAnchor::MiddleCenter);
    // Comes last because it fills the row labels and the position text created above.
    page.ShowRows();
    return page;
}

// Keeps first between 0 and the last start that still fills every row, so ShowRows() can index
// entries without a check. With 30 files and 12 rows the limit is 18. The sum is signed, so that a
// step up from the top gives a negative number to clamp and does not wrap round.
void GalleryChooserPage::Scroll(int steps) {
    const std::size_t last = entries.size() - std::min(entries.size(), rows.size());
    const auto moved = static_cast<std::ptrdiff_t>(first) + steps;
    first = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(moved, 0, static_cast<std::ptrdiff_t>(last)));
    ShowRows();
}

// An index past the end is ignored and the page stays open.
void GalleryChooserPage::Choose(std::size_t entry) {
    if (entry < entries.size()) Close(entries[entry].string());
}

void GalleryChooserPage::Cancel() { Close(std::nullopt); }

void GalleryChooserPage::Update() {
    const float wheel = Engine::Current()->GetInput().MouseScrollDelta();
    // The wheel turned away from the user moves up the list.
    if (wheel != 0) Scroll(-static_cast<int>(std::lround(wheel)) * rowsPerWheelStep);
}

void GalleryChooserPage::ShowRows() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::filesystem::path& file = entries[first + i];
        if (auto* label = rows[i]->Find("Label")->GetComponent<Text>())
            label->text = ToValidUtf8(file.lexically_relative(folder).string());
    }
    // The range is shown only when there is something to scroll: with first at 12, 12 rows and 30
    // files it reads 13–24 of 30.
    if (position && entries.size() > rows.size())
        position->text = std::to_string(first + 1) + "–" + std::to_string(first + rows.size()) + " of " +
                         std::to_string(entries.size());
}

// An empty answer marks a page already closed, so a second click cannot answer twice. The callback
// is moved to a local before Destroy() and called after it, so the call uses nothing of the page
// and may itself open another chooser.
void GalleryChooserPage::Close(std::optional<std::string> path) {
    if (!answer) return;
    auto answered = std::exchange(answer, nullptr);
    GetElement().Destroy();
    answered(std::move(path));
}

// With no engine running there is nowhere to show a page, so the request is answered at once as if
// cancelled. Otherwise the call returns while the page is open and the answer comes later, from
// Close().
GalleryPicker::Chooser InAppChooser() {
    return [](const GalleryRequest& request, GalleryPicker::PathAnswer answer) {
        Engine* engine = Engine::Current();
        if (!engine) return answer(std::nullopt);
        GalleryChooserPage::Open(*engine, request, std::move(answer));
    };
}

}  // namespace kelvo
