#pragma once

#include "backend/database.h"

namespace lumora::backend {

// The newest schema version this build knows.
int latestSchemaVersion();

// Brings the schema up to date, one versioned step per transaction. Throws
// DatabaseError when the database was made by a newer build.
void migrate(Database& db);

int schemaVersion(Database& db);

}  // namespace lumora::backend
