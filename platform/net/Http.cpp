#include "platform/net/Http.h"

#include "platform/core/Engine.h"

namespace kelvo {

HttpClient& Http() {
    static HttpClient client;
    // The pump owns a token; when its engine goes away with its pumps, the token expires and the
    // next call registers with whichever engine is current then.
    struct PumpToken {};
    static std::weak_ptr<PumpToken> token;
    static Engine* pumped = nullptr;
    Engine* engine = Engine::Current();
    if (engine && (token.expired() || engine != pumped)) {
        auto fresh = std::make_shared<PumpToken>();
        token = fresh;
        pumped = engine;
        engine->AddFramePump([fresh] { client.Poll(); });
    }
    return client;
}

}  // namespace kelvo
