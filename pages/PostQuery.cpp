/*
 * Posts one form field and logs the answer; Send moves the value into the coroutine, which
 * therefore does not depend on the caller's string.
 */
#include "pages/PostQuery.h"

#include "platform/core/Log.h"
#include "platform/net/Http.h"

namespace kelvo {

void PostQuery::Send(std::string value) { StartRoutine(Post(std::move(value))); }

Routine PostQuery::Post(std::string value) {
    Form form;
    form.AddField(api, std::move(value));
    auto request = Http().Post(url, std::move(form));
    co_await WaitFor(request);
    // The body is logged before the outcome is tested, so a failed request leaves two lines.
    Log::Info(request->Text());
    if (!request->Succeeded())
        Log::Info("Server does not respond : " + request->Error());
    else if (request->Text() == "response")
        Log::Info("Server responded correctly");
    else
        Log::Info("Server responded : " + request->Text());
}

}  // namespace kelvo
