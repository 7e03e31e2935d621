#pragma once

#include "apps/kelvo-service/Form.h"
#include "apps/kelvo-service/Settings.h"
#include "apps/kelvo-service/Store.h"

namespace kelvo::service {

// The web top-up page with its built-in demo payment provider: the page shows
// the amount and a pay button whose form posts back to `payPath`; the post
// credits the balance and, when the link named a marker, pays for it. Without
// the demo provider (Settings::demoPayments) the page says that no payment
// provider is configured, and nothing is ever credited.
class TopUpPage {
public:
    static constexpr const char* payPath = "/pay/demo";

    TopUpPage(const Settings& pageSettings, Store& accounts) : settings(pageSettings), store(accounts) {}

    // The query keys "api", "public_key", "user_id", "pay", "summ", "uid".
    Answer Show(const Form& query);
    // The field "payment" names the top-up made by Show; each one is credited once.
    Answer Pay(const Form& form);

private:
    const Settings& settings;
    Store& store;
};

// The page the referral link opens: a registration form that carries the referrer.
Answer RegisterPage(const Form& query);

}  // namespace kelvo::service
