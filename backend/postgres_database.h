#pragma once

#include <memory>
#include <string>

#include "backend/database.h"

namespace lumora::backend {

// Only present when the build found libpqxx.
std::unique_ptr<Database> openPostgresDatabase(const std::string& url, int poolSize,
                                               bool preparedStatements);

}  // namespace lumora::backend
