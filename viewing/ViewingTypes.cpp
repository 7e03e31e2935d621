#include "viewing/ViewingTypes.h"

#include "viewing/ContentTypes.h"
#include "viewing/VideoControlTypes.h"

namespace kelvo {

void RegisterViewingTypes() {
    RegisterVideoControlTypes();
    RegisterContentTypes();
}

}  // namespace kelvo
