#pragma once
// A content button of a recognised marker: a press plays its entry's video in the marker's
// player, laid out for the entry and with the entry's link button, from the local cache when a
// complete copy is there and otherwise streamed while the download fills the cache; the pressed
// button shows as the selected one.
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Texture.h"
#include "platform/ui/Graphic.h"
#include "viewing/VideoCache.h"

namespace kelvo {

class DataTargetInput : public Component {
public:
    float scaleX = 1, scaleY = 1;
    float positionX = 0, positionY = 0;
    std::string url;
    std::string nameTh;  // the last segment of `url`: the name of its cache file
    std::string buttonLink;
    std::string buttonText;
    Ref<Element> quad;  // the marker player
    bool transparent = false;
    Ref<RawImage> rawImage;
    // The picture of the selected button; a plain highlight unless the template gives one.
    TexturePtr texture;

    void PlayThisVideo();
    // The size the server reports for `address`, asked beside the frame loop.
    std::shared_ptr<SizeQuery> GetFileSize(const std::string& address) const;
    // Downloads the video into its cache file, then plays the saved file. Carried by the engine
    // for the player: it ends when the player is destroyed, not when the button is hidden.
    static Routine loadVideoFromThisURL(Ref<Element> player, std::string address, std::string fileName, bool inGallery);
    static Routine playThisURLInVideo(Ref<Element> player, std::string source, bool inGallery);

protected:
    void Awake() override;

private:
    Routine Press();
    void MarkSelected();
};

}  // namespace kelvo
