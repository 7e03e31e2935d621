/*
 * Simulates an in-app store on the local machine, with scripted answers deciding how purchases
 * end. Initialize builds the product list and later reports to the listener, then delivers
 * purchases left open in the pending file. A purchase is written to that file, handed to the
 * listener, and leaves it when the listener answers complete or confirms it afterwards. Everything
 * shares one static state, and listener callbacks are queued through the engine when there is one.
 */
#include "platform/os/Store.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/os/Files.h"
#include "platform/os/ScriptedAnswers.h"

namespace kelvo {

// The returned reference points into this definition, either its map or its own id, so it is valid
// only while the definition lives and is unchanged.
const std::string& ProductDefinition::StoreSpecificId(const std::string& storeName) const {
    auto found = storeIds.find(storeName);
    return found == storeIds.end() ? id : found->second;
}

std::string ReasonName(InitializationFailureReason reason) {
    switch (reason) {
        case InitializationFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
        case InitializationFailureReason::NoProductsAvailable: return "NoProductsAvailable";
        case InitializationFailureReason::AppNotKnown: return "AppNotKnown";
    }
    return "Unknown";
}

std::string ReasonName(PurchaseFailureReason reason) {
    switch (reason) {
        case PurchaseFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
        case PurchaseFailureReason::ExistingPurchasePending: return "ExistingPurchasePending";
        case PurchaseFailureReason::ProductUnavailable: return "ProductUnavailable";
        case PurchaseFailureReason::SignatureInvalid: return "SignatureInvalid";
        case PurchaseFailureReason::UserCancelled: return "UserCancelled";
        case PurchaseFailureReason::PaymentDeclined: return "PaymentDeclined";
        case PurchaseFailureReason::DuplicateTransaction: return "DuplicateTransaction";
        case PurchaseFailureReason::Unknown: return "Unknown";
    }
    return "Unknown";
}

std::string PlatformName() {
#if defined(__APPLE__)
    return "OSXPlayer";
#elif defined(_WIN32)
    return "WindowsPlayer";
#else
    return "LinuxPlayer";
#endif
}

namespace {

// Every open transaction (delivered and not yet finished) in the pending file, oldest first.
struct OpenPurchase {
    std::string transactionId;
    std::string productId;
};

std::filesystem::path PendingPath() { return Files::DataFolder() / LocalStore::PendingFileName(); }

// A missing file simply means no open purchases, while text that is not a JSON array is logged and
// also gives an empty list. Entries lacking a string "transaction" or "product" are skipped, so
// one bad entry does not cost the others.
std::vector<OpenPurchase> ReadPending() {
    std::vector<OpenPurchase> open;
    auto text = Files::ReadText(PendingPath());
    if (!text) return open;
    // Exceptions are turned off here: malformed text gives a discarded value, which fails the
    // array check below.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_array()) {
        Log::Error("The store's pending purchases file is not readable: " + PendingPath().string());
        return open;
    }
    for (const auto& entry : json) {
        if (!entry.is_object()) continue;
        auto transaction = entry.find("transaction");
        auto product = entry.find("product");
        if (transaction == entry.end() || product == entry.end() || !transaction->is_string() || !product->is_string())
            continue;
        open.push_back({transaction->get<std::string>(), product->get<std::string>()});
    }
    return open;
}

// The whole list is written each time, replacing the file's earlier contents.
bool WritePending(const std::vector<OpenPurchase>& open) {
    auto json = nlohmann::json::array();
    for (const auto& p : open) json.push_back({{"transaction", p.transactionId}, {"product", p.productId}});
    if (Files::WriteAtomic(PendingPath(), json.dump() + "\n")) return true;
    Log::Error("Cannot write the store's pending purchases file " + PendingPath().string());
    return false;
}

class LocalApple final : public AppleExtensions {
public:
    // Consumables are not restored; the store reports a finished restore.
    void RestoreTransactions(std::function<void(bool)> done) override;
};

class LocalExtensions final : public ExtensionProvider {
public:
    AppleExtensions* Apple() override;
    LocalApple apple;
};

class LocalController final : public StoreController {
public:
    const Product* FindProduct(const std::string& id) const override;
    void InitiatePurchase(const Product& product) override;
    void ConfirmPendingPurchase(const Product& purchase) override;
    std::vector<Product> PendingPurchases() const override;
};

struct LocalState {
    LocalStore::Settings settings;
    StoreListener* listener = nullptr;
    std::vector<Product> products;
    // Mirrors the pending file once initialization has read it; code that changes this list writes
    // it back.
    std::vector<OpenPurchase> open;
    std::vector<std::string> confirmed;
    std::uint64_t generation = 0;  // callbacks queued before a Reset are dropped
    // Not put back by Reset, so transaction ids made in the same millisecond still differ within a
    // run.
    std::uint64_t nextTransaction = 1;
    LocalController controller;
    LocalExtensions extensions;
};

LocalState& State() {
    static LocalState s;
    return s;
}

// Store callbacks run on the frame thread in a later frame, as a real store's would.
void Later(std::function<void()> work) {
    auto& s = State();
    // The generation is captured when the work is queued and compared when it runs. Work queued at
    // generation 0 does nothing if a Reset has since made it 1. Without an engine the work runs at
    // once, before the caller continues.
    auto run = [generation = s.generation, work = std::move(work)] {
        if (State().generation == generation) work();
    };
    if (auto* engine = Engine::Current())
        engine->Post(std::move(run));
    else
        run();
}

// The pointer leads into the product list, so it must not be kept across Initialize or Reset,
// which clear that list.
const Product* FindById(const std::string& id) {
    for (const auto& p : State().products)
        if (p.definition.id == id) return &p;
    return nullptr;
}

// Works on a copy so that the catalogue's product does not pick up a transaction id.
Product Purchased(const Product& product, std::string transactionId) {
    Product purchase = product;
    purchase.transactionId = std::move(transactionId);
    return purchase;
}

// Closes a transaction the listener completed at once. Unlike ConfirmPendingPurchase, it adds
// nothing to the confirmed list.
void Forget(const std::string& transactionId) {
    auto& s = State();
    std::erase_if(s.open, [&](const OpenPurchase& p) { return p.transactionId == transactionId; });
    WritePending(s.open);
}

// Hands a purchase to the listener; the transaction stays open unless it answers "complete".
void Deliver(const Product& purchase) {
    auto& s = State();
    // With no listener the purchase stays open and in the file.
    if (!s.listener) return;
    if (s.listener->ProcessPurchase(purchase) == PurchaseProcessingResult::Complete) Forget(purchase.transactionId);
}

// The clock keeps ids from different runs apart and the counter separates those of one run: the
// first purchase at 5000 ms gives "local-5000-1", the next in that millisecond "local-5000-2".
std::string NewTransactionId() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return "local-" + std::to_string(ms) + "-" + std::to_string(State().nextTransaction++);
}

// No value means the purchase succeeds. An unrecognised word fails as Unknown rather than passing
// as a success.
std::optional<PurchaseFailureReason> FailureFor(const std::string& answer) {
    if (answer == "complete") return std::nullopt;
    if (answer == "fail") return PurchaseFailureReason::PaymentDeclined;
    if (answer == "cancel") return PurchaseFailureReason::UserCancelled;
    if (answer == "unavailable") return PurchaseFailureReason::PurchasingUnavailable;
    if (answer == "duplicate") return PurchaseFailureReason::DuplicateTransaction;
    return PurchaseFailureReason::Unknown;
}

void LocalApple::RestoreTransactions(std::function<void(bool)> done) {
    Later([done = std::move(done)] { done(true); });
}

AppleExtensions* LocalExtensions::Apple() {
    // Callers must expect null: the Apple part exists only while the configured store name is
    // "AppleAppStore".
    return State().settings.storeName == "AppleAppStore" ? &apple : nullptr;
}

const Product* LocalController::FindProduct(const std::string& id) const { return FindById(id); }

void LocalController::InitiatePurchase(const Product& product) {
    // The answer is taken now, not in the later callback, so answers match purchases in the order
    // they were started. With none prepared, the purchase counts as cancelled by the user. An
    // answer is used up even when the product turns out to be unavailable.
    const std::string answer = ScriptedAnswers::Take("purchase").value_or("cancel");
    // The callback may run after the caller's product is gone, so it holds its own copy.
    Product chosen = product;
    Later([chosen, answer] {
        auto& s = State();
        if (!s.listener) return;
        if (!chosen.availableToPurchase) {
            s.listener->OnPurchaseFailed(chosen, PurchaseFailureReason::ProductUnavailable);
            return;
        }
        if (auto failure = FailureFor(answer)) {
            s.listener->OnPurchaseFailed(chosen, *failure);
            return;
        }
        // The transaction is kept before the app hears of it, so a crash cannot lose it.
        auto purchase = Purchased(chosen, NewTransactionId());
        s.open.push_back({purchase.transactionId, purchase.definition.id});
        WritePending(s.open);
        Deliver(purchase);
    });
}

void LocalController::ConfirmPendingPurchase(const Product& purchase) {
    auto& s = State();
    const auto before = s.open.size();
    std::erase_if(s.open, [&](const OpenPurchase& p) { return p.transactionId == purchase.transactionId; });
    // An unknown id, or one already closed, changes nothing, so confirming twice records the
    // transaction once.
    if (s.open.size() == before) return;
    WritePending(s.open);
    s.confirmed.push_back(purchase.transactionId);
}

// Rebuilds full products from the stored ids. A transaction whose product is not in the current
// catalogue is left out here but stays open. The result is a separate list, so a delivery that
// closes a transaction can shrink the open list while a caller loops over this one.
std::vector<Product> LocalController::PendingPurchases() const {
    std::vector<Product> pending;
    for (const auto& p : State().open)
        if (const auto* product = FindById(p.productId)) pending.push_back(Purchased(*product, p.transactionId));
    return pending;
}

}  // namespace

void Store::Initialize(StoreListener& listener, std::vector<ProductDefinition> catalogue) {
    auto& s = State();
    // Only the address is kept, so the listener must outlive its use here, until Reset or another
    // Initialize replaces it.
    s.listener = &listener;
    s.products.clear();
    for (auto& definition : catalogue) {
        Product product;
        // Both lookups read the definition and must come before it is moved into the product.
        product.storeSpecificId = definition.StoreSpecificId(s.settings.storeName);
        product.availableToPurchase = std::find(s.settings.unavailableProducts.begin(), s.settings.unavailableProducts.end(),
                                                definition.id) == s.settings.unavailableProducts.end();
        product.definition = std::move(definition);
        s.products.push_back(std::move(product));
    }
    Later([] {
        auto& state = State();
        if (!state.listener) return;
        // A configured failure wins over an empty catalogue, and after either one the pending file
        // is not read.
        if (state.settings.initializationFailure) {
            state.listener->OnInitializeFailed(*state.settings.initializationFailure);
            return;
        }
        if (state.products.empty()) {
            state.listener->OnInitializeFailed(InitializationFailureReason::NoProductsAvailable);
            return;
        }
        state.open = ReadPending();
        // The listener gets its controller before any leftover purchase arrives, so it can already
        // confirm from within ProcessPurchase.
        state.listener->OnInitialized(state.controller, state.extensions);
        // Transactions left open by an earlier run come again, as real stores deliver them.
        for (const auto& purchase : state.controller.PendingPurchases()) Deliver(purchase);
    });
}

std::string Store::Name() { return State().settings.storeName; }

// Configure before Initialize: store-specific ids and availability are worked out there and do not
// follow later changes.
void LocalStore::Configure(Settings settings) { State().settings = std::move(settings); }

// Drops what is in memory but leaves the settings and the pending file alone. Initializing again
// therefore reads open purchases back and delivers them, much as after a restart.
void LocalStore::Reset() {
    auto& s = State();
    ++s.generation;
    s.listener = nullptr;
    s.products.clear();
    s.open.clear();
    s.confirmed.clear();
}

std::vector<std::string> LocalStore::Confirmed() { return State().confirmed; }

}  // namespace kelvo
