/*
 * Enters three component types in the registry under string names, two of them with fields and
 * operations that can be reached by name.
 */
#include "viewing/ContentTypes.h"

#include "platform/core/Registry.h"
#include "viewing/Coloring3D.h"
#include "viewing/TouchController.h"
#include "viewing/UnzipAndRead.h"

namespace kelvo {

// The static local runs the lambda on the first call only, so repeated calls register nothing
// twice.
void RegisterContentTypes() {
    static const bool registered = [] {
        // The strings are independent of the member pointers: renaming a member in C++ leaves its
        // registered name as it is, and changing a string breaks data that uses it.
        Registry::Add<TouchController>("TouchController", [](TypeBuilder<TouchController>& t) {
            t.Field("m_IsDraggable", &TouchController::m_IsDraggable)
                .Field("m_IsScalable", &TouchController::m_IsScalable)
                .Field("m_IsRotatable", &TouchController::m_IsRotatable)
                .Field("m_NoMarkerModeOn", &TouchController::m_NoMarkerModeOn)
                .Field("m_CurGesture", &TouchController::m_CurGesture)
                .Operation("TurnOff", &TouchController::TurnOff);
        });
        Registry::Add<Coloring3D>("Coloring3D", [](TypeBuilder<Coloring3D>& t) {
            t.Field("Camera", &Coloring3D::Camera)
                .Field("ImageTarget", &Coloring3D::ImageTarget)
                .Field("useStaticTex", &Coloring3D::useStaticTex)
                .Operation("SetStaticPic", &Coloring3D::SetStaticPic)
                .Operation("SetDynamicPic", &Coloring3D::SetDynamicPic);
        });
        // Registered by name alone, with no fields or operations listed.
        Registry::Add<UnzipAndRead>("UnzipAndRead");
        return true;
    }();
    (void)registered;
}

}  // namespace kelvo
