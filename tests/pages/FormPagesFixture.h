#pragma once
// The menu scene's profile, balance, director and contacts pages against the reference service
// (store credit on), with a fresh store for each test as in a new run of the app.
#include <stdexcept>
#include <string>

#include "account/Config.h"
#include "account/Service.h"
#include "pages/InAppManager.h"
#include "platform/core/Element.h"
#include "platform/net/Http.h"
#include "platform/os/Store.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "tests/pages/PagesFixture.h"
#include "tests/pages/ScriptedService.h"

namespace kelvo::test {

class FormPagesFixture : public PagesFixture {
protected:
    void ConfigureService(service::Settings& settings) override {
        settings.storeCredit = true;
        // Enough workers that the client's idle keep-alive connections never hold them all.
        settings.threads = 16;
    }

    void SetUp() override {
        NewStoreRun({});
        PagesFixture::SetUp();
    }
    void TearDown() override {
        PagesFixture::TearDown();
        NewStoreRun({});
    }

    // Forgets the store client and the local store's state (not its pending file), as a new run
    // of the app does; the settings take effect at the next initialisation.
    static void NewStoreRun(LocalStore::Settings settings) {
        IAP::InAppManager::ResetStoreClient();
        LocalStore::Reset();
        LocalStore::Configure(std::move(settings));
    }

    // Starts the menu scene signed in as the demo account, and lets the requests of its start
    // finish.
    void StartSignedIn() {
        WriteSignedIn(demoLogin);
        StartClient(2);
        SettleScene();
        RunUntil([] { return Http().InFlight() == 0; });
    }

    // Shows a page of the menu scene (Canvas/Pages/NAME) as the page switching does.
    Element& OpenPage(const std::string& name) {
        Element* page = Find("Canvas/Pages/" + name);
        if (!page) throw std::runtime_error("no page " + name);
        page->SetActive(true);
        GetEngine().RunFrame();
        return *page;
    }

    // Sends every later action of the client to the scripted service.
    void UseScripted(const ScriptedService& scripted) {
        account::KelvoConfig config = account::Service().Config();
        config.serviceBase = scripted.Url();
        account::UseService(config);
    }

    template <class T>
    T& ComponentAt(const std::string& path) {
        Element* e = Find(path);
        T* c = e ? e->GetComponent<T>() : nullptr;
        if (!c) throw std::runtime_error("nothing of the kind at " + path);
        return *c;
    }
    std::string FieldText(const std::string& path) { return ComponentAt<InputField>(path).text; }
    Color Tint(const std::string& path) { return ComponentAt<Image>(path).color; }

    std::size_t SendFailures() const { return CountLogStartingWith("Error on sending the score: ", LogLevel::Error); }
};

}  // namespace kelvo::test
