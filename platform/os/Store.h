#pragma once
// The store purchasing service: a product catalogue, initialisation with a listener, purchases,
// and the pending-and-confirm cycle of real stores. A purchase the listener answers "pending" to
// stays open with the store (and is delivered again at the next initialisation) until the app
// confirms it with ConfirmPendingPurchase; only then is it finished.
//
// All callbacks arrive on the frame thread. The listener must outlive the store's use of it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo {

enum class ProductType { Consumable, NonConsumable, Subscription };

struct ProductDefinition {
    std::string id;
    ProductType type = ProductType::Consumable;
    // Store name ("AppleAppStore", "GooglePlay", ...) -> that store's own ID for the product.
    std::map<std::string, std::string> storeIds;

    // The ID the named store knows the product by: its own when one is given, else `id`.
    const std::string& StoreSpecificId(const std::string& storeName) const;
};

struct Product {
    ProductDefinition definition;
    std::string storeSpecificId;
    bool availableToPurchase = false;
    // Set on a purchase delivered to ProcessPurchase: the store's ID of that transaction.
    std::string transactionId;
};

enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };
enum class PurchaseFailureReason {
    PurchasingUnavailable,
    ExistingPurchasePending,
    ProductUnavailable,
    SignatureInvalid,
    UserCancelled,
    PaymentDeclined,
    DuplicateTransaction,
    Unknown
};
enum class PurchaseProcessingResult { Complete, Pending };

std::string ReasonName(InitializationFailureReason reason);
std::string ReasonName(PurchaseFailureReason reason);

class StoreController {
public:
    virtual ~StoreController() = default;
    // Null when the catalogue has no product with that ID.
    virtual const Product* FindProduct(const std::string& id) const = 0;
    // The outcome arrives later through the listener: ProcessPurchase or OnPurchaseFailed.
    virtual void InitiatePurchase(const Product& product) = 0;
    // Finishes a purchase the listener answered "pending" to (product with its transactionId).
    virtual void ConfirmPendingPurchase(const Product& purchase) = 0;
    // Purchases answered "pending" and not yet confirmed, oldest first.
    virtual std::vector<Product> PendingPurchases() const = 0;
};

// Apple's store extension: replays past purchases through ProcessPurchase.
class AppleExtensions {
public:
    virtual ~AppleExtensions() = default;
    virtual void RestoreTransactions(std::function<void(bool)> done) = 0;
};

class ExtensionProvider {
public:
    virtual ~ExtensionProvider() = default;
    // Null outside Apple's stores.
    virtual AppleExtensions* Apple() = 0;
};

class StoreListener {
public:
    virtual ~StoreListener() = default;
    virtual void OnInitialized(StoreController& controller, ExtensionProvider& extensions) = 0;
    virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
    virtual PurchaseProcessingResult ProcessPurchase(const Product& purchase) = 0;
    virtual void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) = 0;
};

class Store {
public:
    // Configures the catalogue and initialises the store service; the outcome arrives through
    // the listener on a later frame. Purchases left pending by an earlier run are then delivered
    // to ProcessPurchase again.
    static void Initialize(StoreListener& listener, std::vector<ProductDefinition> catalogue);
    // The name of the store in use ("LocalStore" unless the local store is told otherwise).
    static std::string Name();
};

// The platform's name as the store code reports it ("LinuxPlayer", "IPhonePlayer", ...).
std::string PlatformName();

// The local store backend: the store of desktop and headless runs. What it answers is set by a
// test or the automation driver:
//  - a purchase takes a scripted "purchase" answer: "complete" (delivered to ProcessPurchase),
//    "fail" (PaymentDeclined), "cancel" (UserCancelled), "unavailable" (PurchasingUnavailable),
//    "duplicate" (DuplicateTransaction); no answer counts as "cancel";
//  - Configure sets the store name, an initialisation failure and the products not available.
// Pending purchases are kept in "store-pending.json" in the data folder, written atomically, so
// they survive a restart.
class LocalStore {
public:
    struct Settings {
        std::string storeName = "LocalStore";
        std::optional<InitializationFailureReason> initializationFailure;
        std::vector<std::string> unavailableProducts;
    };
    static void Configure(Settings settings);
    // Forgets the listener, the catalogue and the confirmed list (not the pending file): the next
    // Initialize starts over, as in a new run of the app.
    static void Reset();
    static std::string PendingFileName() { return "store-pending.json"; }
    // Purchases confirmed since the last Reset (transaction IDs), oldest first.
    static std::vector<std::string> Confirmed();
};

}  // namespace kelvo
