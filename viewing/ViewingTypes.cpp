#include "viewing/ViewingTypes.h"

#include "viewing/VideoControlTypes.h"

namespace kelvo {

void RegisterViewingTypes() { RegisterVideoControlTypes(); }

}  // namespace kelvo
