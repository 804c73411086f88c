/*
 * Opens SQLite behind the Database interface.
 */
#pragma once

#include <memory>
#include <string>

#include "backend/database.h"

namespace lumora::backend {

// A poolSize below 1 becomes 1.
std::unique_ptr<Database> openSqliteDatabase(const std::string& path, int poolSize);

}  // namespace lumora::backend
