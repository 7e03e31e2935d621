/*
 * Makes six authoring components known to the Registry, each under a string name with a lambda
 * that describes it. The lambda fills a TypeBuilder with pairs of a name and a member pointer:
 * Field for data, Operation for methods. RegisterAuthoringTypes is the single entry point and runs
 * the two groups one after the other.
 */
#include "authoring/AuthoringTypes.h"

#include "authoring/DragAndDrop.h"
#include "authoring/EditMyReal.h"
#include "authoring/Main.h"
#include "authoring/OperationWithTargets.h"
#include "authoring/PayTarget.h"
#include "authoring/RotateImage.h"
#include "platform/core/Registry.h"

namespace kelvo {

namespace {

// The compiler checks the member pointers but not the strings beside them. Each string repeats the
// member's spelling, odd ones such as succsessText and joystic1 included, so a rename in C++
// leaves the registered name as it was until it is changed here too.
void RegisterNewMarkerTypes() {
    Registry::Add<DragAndDrop>("DragAndDrop", [](TypeBuilder<DragAndDrop>& t) {
        t.Field("isDrag", &DragAndDrop::isDrag);
        // MouseDown and MouseDrag are not listed: DragAndDrop::Update calls them directly with the
        // pointer position.
        t.Operation("MouseClick", &DragAndDrop::MouseClick)
            .Operation("Dviz", &DragAndDrop::Dviz)
            .Operation("Scale", &DragAndDrop::Scale);
    });
    Registry::Add<Main>("Main", [](TypeBuilder<Main>& t) {
        // Main.cpp reads i and bs but does not assign them, so their values have to come from
        // outside that code.
        t.Field("image", &Main::image)
            .Field("video", &Main::video)
            .Field("_object", &Main::_object)
            .Field("joystic1", &Main::joystic1)
            .Field("joystic2", &Main::joystic2)
            .Field("panelImage", &Main::panelImage)
            .Field("panelVideo", &Main::panelVideo)
            .Field("panelPod1", &Main::panelPod1)
            .Field("panelPod2", &Main::panelPod2)
            .Field("buttonImg", &Main::buttonImg)
            .Field("buttonVideo", &Main::buttonVideo)
            .Field("loadPanel", &Main::loadPanel)
            .Field("succsessText", &Main::succsessText)
            .Field("sliderAdd", &Main::sliderAdd)
            .Field("bs", &Main::bs)
            .Field("loadedObject", &Main::loadedObject)
            .Field("imgUrl", &Main::imgUrl)
            .Field("rotAll", &Main::rotAll)
            .Field("i", &Main::i);
        // Parameters differ between operations: GetPanel, FileSelected, ImagePicked and
        // CameraShotComplete take a string, the others none. The coroutines behind them, such as
        // videoPrepare and AddTargetIE, are started from within Main and have no entry.
        t.Operation("GetPanel", &Main::GetPanel)
            .Operation("SetImage", &Main::SetImage)
            .Operation("RecordImage", &Main::RecordImage)
            .Operation("SetVideo", &Main::SetVideo)
            .Operation("RecordVideo", &Main::RecordVideo)
            .Operation("AddTarget", &Main::AddTarget)
            .Operation("AddTargetAndPay", &Main::AddTargetAndPay)
            .Operation("Play", &Main::Play)
            .Operation("FileSelected", &Main::FileSelected)
            .Operation("ImagePicked", &Main::ImagePicked)
            .Operation("CameraShotComplete", &Main::CameraShotComplete)
            .Operation("setObject", &Main::setObject);
    });
    Registry::Add<RotateImage>("RotateImage", [](TypeBuilder<RotateImage>& t) {
        t.Field("main", &RotateImage::main);
        t.Operation("Rotate", &RotateImage::Rotate);
    });
}

void RegisterMarkerManagementTypes() {
    Registry::Add<EditMyReal>("EditMyReal", [](TypeBuilder<EditMyReal>& t) {
        // The base class gets the same builder first and adds its own description, so EditMyReal
        // and OperationWithTargets list only what they add themselves. PayTarget below makes no
        // such call.
        MarkerPopup::Describe(t);
        t.Field("id", &EditMyReal::id)
            .Field("toggle", &EditMyReal::toggle)
            .Field("buy", &EditMyReal::buy)
            .Field("panel", &EditMyReal::panel)
            .Field("buttonBuy", &EditMyReal::buttonBuy)
            .Field("textBuy", &EditMyReal::textBuy);
        t.Operation("UpClose", &EditMyReal::UpClose)
            .Operation("DeleteTargets", &EditMyReal::DeleteTargets)
            .Operation("BuyTarget", &EditMyReal::BuyTarget);
    });
    Registry::Add<OperationWithTargets>("OperationWithTargets", [](TypeBuilder<OperationWithTargets>& t) {
        MarkerPopup::Describe(t);
        t.Field("toggles", &OperationWithTargets::toggles);
        t.Operation("DeleteTargets", &OperationWithTargets::DeleteTargets);
    });
    Registry::Add<PayTarget>("PayTarget", [](TypeBuilder<PayTarget>& t) {
        t.Field("uid", &PayTarget::uid)
            .Field("user_id", &PayTarget::user_id)
            .Field("balans", &PayTarget::balans)
            .Field("popup", &PayTarget::popup)
            .Field("button", &PayTarget::button);
        t.Operation("Pay", &PayTarget::Pay);
    });
}

}  // namespace

void RegisterAuthoringTypes() {
    RegisterNewMarkerTypes();
    RegisterMarkerManagementTypes();
}

}  // namespace kelvo
