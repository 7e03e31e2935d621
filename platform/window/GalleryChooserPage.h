#pragma once
// The gallery picker's last fall-back in the window, where the desktop has no file chooser: a page
// over the whole interface listing the user's pictures or videos (Gallery::Files of the pictures
// or videos folder, newest first) under the request's title. A click on a row chooses its file;
// Cancel answers no path. A list longer than the page scrolls with the mouse wheel.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/core/Component.h"
#include "platform/os/GalleryPicker.h"

namespace kelvo {

class Engine;
class Text;

class GalleryChooserPage : public Component {
public:
    static constexpr int rowsPerWheelStep = 3;

    // Builds the page in the engine's persistent scene, so that it lies over every other page.
    static GalleryChooserPage& Open(Engine& engine, const GalleryRequest& request, GalleryPicker::PathAnswer answer);

    const std::vector<std::filesystem::path>& Entries() const { return entries; }
    // The entry the first row shows, and how many rows the page has.
    std::size_t FirstShown() const { return first; }
    std::size_t RowCount() const { return rows.size(); }
    // Moves the rows down the list by `steps` entries (up for negative steps), within its ends.
    void Scroll(int steps);
    // Answers with an entry, or with no path, and closes the page.
    void Choose(std::size_t entry);
    void Cancel();

protected:
    void Update() override;

private:
    void ShowRows();
    void Close(std::optional<std::string> path);

    std::vector<std::filesystem::path> entries;
    std::filesystem::path folder;
    std::vector<Element*> rows;
    Text* position = nullptr;
    std::size_t first = 0;
    GalleryPicker::PathAnswer answer;
};

// The chooser that opens the page in the current engine.
GalleryPicker::Chooser InAppChooser();

}  // namespace kelvo
