#pragma once

#include "apps/kelvo-service/Sqlite.h"

namespace kelvo::service {

// Creates the tables on a new database and brings an older one up to date
// (the version lives in PRAGMA user_version).
void MigrateSchema(Db& db);

}  // namespace kelvo::service
