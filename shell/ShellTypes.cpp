/*
 * Binds the shell's component classes to names in the type table, handing over their fields and
 * operations as member pointers. The compiler checks the pointers but not the strings, so renaming
 * a member in C++ leaves its registered name as it was.
 */
#include "shell/ShellTypes.h"

#include "platform/core/Registry.h"
#include "shell/Console.h"
#include "shell/LayoutHelpers.h"
#include "shell/Perehod.h"
#include "shell/RightMenuSlider.h"
#include "shell/SlidePage.h"

namespace kelvo {

void RegisterShellTypes() {
    Registry::Add<Perehod>("Perehod", [](TypeBuilder<Perehod>& t) {
        t.Operation("Per", &Perehod::Per).Operation("PerPod", &Perehod::PerPod);
    });
    Registry::Add<SlidePage>("SlidePage", [](TypeBuilder<SlidePage>& t) {
        // minSwipeDistX is registered, but SlidePage::Awake overwrites it, so a value set before
        // Awake does not last.
        t.Field("pages", &SlidePage::pages).Field("startPos", &SlidePage::startPos).Field("minSwipeDistX", &SlidePage::minSwipeDistX);
        t.Operation("SwipeLeft", &SlidePage::SwipeLeft).Operation("SwipeRight", &SlidePage::SwipeRight);
    });
    Registry::Add<RightMenuSlider>("RightMenuSlider", [](TypeBuilder<RightMenuSlider>& t) {
        t.Field("anim", &RightMenuSlider::anim).Field("bAnim", &RightMenuSlider::bAnim).Field("goTargets", &RightMenuSlider::goTargets);
        // IsOpen is left out here; SlidePage calls it directly in C++.
        t.Operation("Open", &RightMenuSlider::Open)
            .Operation("Close", &RightMenuSlider::Close)
            .Operation("OpenClose", &RightMenuSlider::OpenClose);
    });
    Registry::Add<ButtonLink>("ButtonLink", [](TypeBuilder<ButtonLink>& t) {
        // With an empty link the Link operation returns without opening or logging anything.
        t.Field("link", &ButtonLink::link);
        t.Operation("Link", &ButtonLink::Link);
    });
    Registry::Add<MainScript>("MainScript", [](TypeBuilder<MainScript>& t) { t.Field("canvas", &MainScript::canvas); });
    Registry::Add<WidthCreator>("WidthCreator", [](TypeBuilder<WidthCreator>& t) { t.Field("wi", &WidthCreator::wi); });
    Registry::Add<openCloseEditPanel>("openCloseEditPanel", [](TypeBuilder<openCloseEditPanel>& t) {
        t.Field("editPanel", &openCloseEditPanel::editPanel);
        t.Operation("OCEP", &openCloseEditPanel::OCEP);
    });
    Registry::Add<videoScale>("videoScale", [](TypeBuilder<videoScale>& t) {
        // Data only: both sides start at 1, which is a square proportion.
        t.Field("width", &videoScale::width).Field("height", &videoScale::height);
    });
    Registry::Add<Console>("Console", [](TypeBuilder<Console>& t) {
        // Receive is not an operation because the log subscription calls it.
        t.Field("output", &Console::output).Field("stack", &Console::stack).Field("scroll", &Console::scroll);
    });
}

}  // namespace kelvo
