#pragma once
// The store client: buys the one top-up product and has the service credit the account for
// it. Its store state is static, shared by every instance in every scene.
//
// A "money_149" purchase is answered "pending" to the store and confirmed only once
// "userSetBalans" has been answered, so a credit that fails or a purchase made while signed out
// is not lost: it stays pending with the store (which keeps it across runs) and is credited, to
// the account then signed in, when the store next initialises (the next app run) or a scene
// starts (a sign-in ends with a scene load). The service's credit carries no purchase ID, so an
// answer lost after the service credited leads to a second credit later; that is preferred to
// losing the user's money.
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/os/Store.h"

namespace kelvo::IAP {

class InAppManager : public Component {
public:
    static inline StoreController* m_StoreController = nullptr;
    static inline ExtensionProvider* m_StoreExtensionProvider = nullptr;

    static constexpr const char* kProductIDConsumable = "money_149";
    static constexpr const char* kProductAppleID = "app_money_149";

    void Start() override;
    void Update() override;

    void BuyProductID(std::string productId);
    void RestorePurchases();

    // Store callbacks.
    static void OnInitialized(StoreController& controller, ExtensionProvider& extensions);
    static void OnInitializeFailed(InitializationFailureReason reason);
    static PurchaseProcessingResult ProcessPurchase(const Product& purchase);
    static void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason);

    static bool IsInitialized() { return m_StoreController && m_StoreExtensionProvider; }
    // Forgets the store state, as at a new run of the app (tests).
    static void ResetStoreClient();

private:
    static void InitializePurchasing();
    static void CreditPending();
    // Starts the credit step of a pending "money_149" purchase when signed in and not already
    // crediting it.
    static void Credit(const Product& purchase);
    static Routine CreditStep(std::string accountId, Product purchase, std::shared_ptr<int> inFlight);

    // The root of the scene this instance last saw start; empty once that scene is unloaded.
    Ref<Element> seenScene;
};

}  // namespace kelvo::IAP
