#pragma once

#include "apps/kelvo-service/Media.h"
#include "apps/kelvo-service/Settings.h"
#include "apps/kelvo-service/Store.h"

namespace kelvo::service {

inline constexpr const char* demoPassword = "kelvo-demo";
inline constexpr const char* demoLogin = "demo@kelvo.test";        // 1000 Р less one paid marker, referrer of friend
inline constexpr const char* demoFriendLogin = "friend@kelvo.test";  // 100 Р, one unpaid marker
inline constexpr const char* demoBlockedLogin = "blocked@kelvo.test";  // not active
inline constexpr const char* demoModelLogin = "model@kelvo.test";  // one paid marker showing a 3D model

// Adds the demo accounts, balances, referral and markers once; a data folder
// that already has them is left as it is.
void AddDemoData(Store& store, MediaStore& media, const Settings& settings);

}  // namespace kelvo::service
