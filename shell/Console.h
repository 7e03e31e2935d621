#pragma once
// The on-screen log: every message received while the console is enabled, drawn over the top
// half of the screen with the newest line in view.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Log.h"
#include "platform/core/Math.h"

namespace kelvo {

class Console : public Component {
public:
    std::string output;
    std::string stack;
    Vec2 scroll{};

    void Receive(const std::string& message, const std::string& stackTrace, LogLevel level);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnGUI() override;

private:
    int subscription = 0;
};

}  // namespace kelvo
