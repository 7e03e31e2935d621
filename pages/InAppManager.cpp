/*
 * Connects to the store and turns each pending top-up purchase into a service credit before
 * confirming it. The listener passes the store's callbacks to static methods, which set the
 * controller and extension pointers that the other calls check. Purchases come in through
 * ProcessPurchase or through the scan of pending ones when a scene starts, and both ways lead to
 * Credit. Credit starts a CreditStep, which asks the service, confirms the purchase and then opens
 * the balance page.
 */
#include "pages/InAppManager.h"

#include <exception>
#include <map>

#include "account/AccountFiles.h"
#include "account/Service.h"
#include "platform/core/Element.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "shell/SceneInScene.h"

namespace kelvo::IAP {
namespace {

// The listener the store keeps for the whole run; components come and go with their scenes.
class Listener final : public StoreListener {
public:
    void OnInitialized(StoreController& controller, ExtensionProvider& extensions) override {
        InAppManager::OnInitialized(controller, extensions);
    }
    void OnInitializeFailed(InitializationFailureReason reason) override { InAppManager::OnInitializeFailed(reason); }
    PurchaseProcessingResult ProcessPurchase(const Product& purchase) override {
        return InAppManager::ProcessPurchase(purchase);
    }
    void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) override {
        InAppManager::OnPurchaseFailed(product, reason);
    }
};

Listener listener;
// True from the Initialize call until its callback. IsInitialized is still false in that time, so
// without this flag a second instance would initialise the store again.
bool initializing = false;
// Transaction ID -> token held by its running credit step; expired once the step has ended.
std::map<std::string, std::weak_ptr<int>> crediting;

}  // namespace

void InAppManager::Start() {
    // Noted here so that Update does not scan the same scene a second time.
    seenScene = &Engine::Current()->ActiveScene().Root();
    // A store that initialises delivers its pending purchases to ProcessPurchase by itself.
    if (!m_StoreController) {
        InitializePurchasing();
        return;
    }
    CreditPending();
}

void InAppManager::Update() {
    // The reference empties when its scene is unloaded, so an instance that outlives a scene load
    // gets past this line once per new scene.
    if (seenScene) return;
    seenScene = &Engine::Current()->ActiveScene().Root();
    if (m_StoreController) CreditPending();
}

void InAppManager::CreditPending() {
    for (const auto& purchase : m_StoreController->PendingPurchases()) Credit(purchase);
}

void InAppManager::InitializePurchasing() {
    if (IsInitialized() || initializing) return;
    // Set before the call: a callback arriving inside Initialize clears the flag, and setting it
    // afterwards would block every later attempt.
    initializing = true;
    ProductDefinition product{kProductIDConsumable, ProductType::Consumable, {{"AppleAppStore", kProductAppleID}}};
    Store::Initialize(listener, {product});
}

void InAppManager::OnInitialized(StoreController& controller, ExtensionProvider& extensions) {
    initializing = false;
    m_StoreController = &controller;
    m_StoreExtensionProvider = &extensions;
    Log::Info("OnInitialized: Completed!");
}

void InAppManager::OnInitializeFailed(InitializationFailureReason reason) {
    initializing = false;
    Log::Info("OnInitializeFailed InitializationFailureReason:" + ReasonName(reason));
}

void InAppManager::BuyProductID(std::string productId) {
    try {
        if (!IsInitialized()) {
            Log::Info("BuyProductID FAIL. Not initialized.");
            return;
        }
        const Product* product = m_StoreController->FindProduct(productId);
        if (!product || !product->availableToPurchase) {
            Log::Info("BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase");
            return;
        }
        Log::Info("Purchasing product asychronously: '" + product->definition.id + "'");
        // The outcome does not come back here but through ProcessPurchase or OnPurchaseFailed.
        m_StoreController->InitiatePurchase(*product);
    } catch (const std::exception& e) {
        Log::Info(std::string("BuyProductID: FAIL. Exception during purchase. ") + e.what());
    }
}

PurchaseProcessingResult InAppManager::ProcessPurchase(const Product& purchase) {
    Log::Info("ProcessPurchase: PASS. Product: '" + purchase.definition.id + "'");
    // Other products have no credit to wait for, so the store may close them at once.
    if (purchase.definition.id != kProductIDConsumable) return PurchaseProcessingResult::Complete;
    Credit(purchase);
    return PurchaseProcessingResult::Pending;
}

void InAppManager::Credit(const Product& purchase) {
    // Needed besides the check in ProcessPurchase, because CreditPending hands over every pending
    // purchase whatever its product.
    if (purchase.definition.id != kProductIDConsumable) return;
    auto* engine = Engine::Current();
    if (!engine) return;
    // Signed out (no account file, or one without an ID): the purchase waits for a sign-in.
    auto account = account::AccountFiles().SignedInAccount();
    if (!account) return;
    // A new transaction gets an empty weak pointer, which counts as expired and lets the credit
    // start. While a step holds the token, a second call for the same transaction returns.
    auto& running = crediting[purchase.transactionId];
    if (!running.expired()) return;
    auto token = std::make_shared<int>(0);
    running = token;
    // The step becomes the token's only owner, so the token expires even if the routine is
    // destroyed before its answer comes.
    engine->StartRoutine(CreditStep(account->ID, purchase, std::move(token)));
}

// Takes its arguments by value, since the routine outlives the call and the caller's purchase may
// be gone when the answer arrives.
Routine InAppManager::CreditStep(std::string accountId, Product purchase, std::shared_ptr<int> inFlight) {
    auto answer = co_await account::Service().UserSetBalans(accountId);
    // Released before the answer is checked, so that a failed credit can be tried again.
    crediting.erase(purchase.transactionId);
    inFlight.reset();
    // A failed transfer leaves the purchase pending for the next try.
    if (!answer) co_return;
    // ResetStoreClient may have cleared the controller during the wait.
    if (m_StoreController) m_StoreController->ConfirmPendingPurchase(purchase);
    SceneInScene::pageName = "balans";
    if (auto* engine = Engine::Current()) engine->LoadScene(2);
}

void InAppManager::OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) {
    Log::Info("OnPurchaseFailed: FAIL. Product: '" + product.storeSpecificId +
              "', PurchaseFailureReason: " + ReasonName(reason));
}

void InAppManager::RestorePurchases() {
    if (!IsInitialized()) {
        Log::Info("RestorePurchases FAIL. Not initialized.");
        return;
    }
    const std::string platform = PlatformName();
    AppleExtensions* apple = m_StoreExtensionProvider->Apple();
    // Both must hold: one of the two Apple platform names and an Apple extension from the store.
    if ((platform != "IPhonePlayer" && platform != "OSXPlayer") || !apple) {
        Log::Info("RestorePurchases FAIL. Not supported on this platform. Current = " + platform);
        return;
    }
    Log::Info("RestorePurchases started ...");
    apple->RestoreTransactions([](bool result) {
        Log::Info(std::string("RestorePurchases continuing: ") + (result ? "True" : "False") +
                  ". If no further messages, no purchases available to restore.");
    });
}

void InAppManager::ResetStoreClient() {
    m_StoreController = nullptr;
    m_StoreExtensionProvider = nullptr;
    initializing = false;
    crediting.clear();
}

}  // namespace kelvo::IAP
