#pragma once
// The cabinet's shared operation pop-up and the delete routine that the marker list's items and
// the selection deleter both run through it.
#include <optional>
#include <string>

#include "platform/core/Element.h"
#include "platform/core/Ref.h"
#include "platform/ui/Controls.h"

namespace kelvo {

class MarkerPopup : public Component {
public:
    Ref<Element> loadPanel;
    Ref<Element> succsessText;  // carries the status Text
    Ref<Slider> sliderAdd;      // upload progress, 0 to 1

    template <class Builder>
    static void Describe(Builder& t) {
        t.Field("loadPanel", &MarkerPopup::loadPanel)
            .Field("succsessText", &MarkerPopup::succsessText)
            .Field("sliderAdd", &MarkerPopup::sliderAdd);
    }

protected:
    // The signed-in account's ID from the account file; nullopt when there is no file (or it
    // cannot be read, which is logged).
    static std::optional<std::string> AccountId();
    void SetStatus(const std::string& text);
    // Deletes one marker ID or several joined by ",", then reopens the markers list.
    Routine DeleteRoutine(std::string userId, std::string markerIds);
};

// The balance answer as a whole number; logs and gives nullopt when it is not one.
std::optional<int> BalanceOf(const std::string& answer);

}  // namespace kelvo
