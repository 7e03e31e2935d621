#pragma once
// The screen the client draws on: size, orientation and the power settings the app asks for.
namespace kelvo {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };
enum class SleepTimeout { SystemSetting, NeverSleep };

struct Screen {
    int width = 1080;
    int height = 1920;
    float dpi = 0;  // dots per inch of the display, when a window knows it
    // What the device is held as now, and what the app asks for.
    ScreenOrientation deviceOrientation = ScreenOrientation::Portrait;
    ScreenOrientation orientation = ScreenOrientation::Portrait;
    SleepTimeout sleepTimeout = SleepTimeout::SystemSetting;

    bool IsLandscape() const {
        return deviceOrientation == ScreenOrientation::LandscapeLeft ||
               deviceOrientation == ScreenOrientation::LandscapeRight;
    }
};

}  // namespace kelvo
