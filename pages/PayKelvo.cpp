#include "pages/PayKelvo.h"

#include "account/AccountFiles.h"
#include "account/Service.h"
#include "platform/core/Log.h"
#include "platform/os/Links.h"
#include "shell/SceneInScene.h"

namespace kelvo {

void PayKelvo::Pay(std::string p) {
    const account::AccountFiles files;
    if (!files.AccountFileExists()) return;
    // The handed-over UID is left in place: every later top-up of this run pays for it.
    if (!SceneInScene::uid.empty()) {
        uid = SceneInScene::uid;
        if (summ) summ->SetText("149");
    }
    auto record = files.ReadAccount();
    if (!record) {
        Log::Error(record.Error());
        return;
    }
    Links::Open(account::Service().TopUpLink(record->ID, p, summ ? summ->text : std::string(), uid));
}

}  // namespace kelvo
