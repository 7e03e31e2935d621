#pragma once
// Opening web, "tel:" and "mailto:" links with the system's handler. Every link opened is
// recorded, so tests and the automation driver can read what the app opened.
#include <string>
#include <vector>

namespace kelvo {

class Links {
public:
    // Opens http, https, tel and mailto links; others are refused with a warning.
    static void Open(const std::string& url);
    static const std::vector<std::string>& Opened();
    static void ClearOpened();
    // Whether to hand links to the desktop's opener (xdg-open); off by default, so headless runs
    // and tests only record them.
    static void SetUseSystemOpener(bool on);
};

}  // namespace kelvo
