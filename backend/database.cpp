/*
 * Picks the database engine from the form of the location string and converts column values whose
 * type may differ between engines. openDatabase() sends PostgreSQL URLs to one backend and treats
 * other non-empty text as an SQLite location. The sql helpers let callers read a value without
 * checking which variant it holds.
 */
#include "backend/database.h"

#include <fmt/format.h>

#include "backend/sqlite_database.h"
#ifdef LUMORA_WITH_POSTGRES
#include "backend/postgres_database.h"
#endif

namespace lumora::backend {

bool isPostgresUrl(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string redactLocation(std::string_view location) {
  if (!isPostgresUrl(location)) return std::string(location);
  std::size_t scheme = location.find("://") + 3;
  std::size_t at = location.find('@', scheme);
  if (at == std::string_view::npos) return std::string(location);
  std::size_t colon = location.find(':', scheme);
  // A colon after the '@' belongs to the port, not to a password: "u@h:5432/db" stays as it is,
  // while "u:pw@h/db" becomes "u:***@h/db".
  if (colon == std::string_view::npos || colon > at) return std::string(location);
  return fmt::format("{}***{}", location.substr(0, colon + 1), location.substr(at));
}

std::unique_ptr<Database> openDatabase(const std::string& location, int poolSize,
                                       bool preparedStatements) {
  if (location.empty()) throw DatabaseError("no database given");
  if (isPostgresUrl(location)) {
#ifdef LUMORA_WITH_POSTGRES
    return openPostgresDatabase(location, poolSize, preparedStatements);
#else
    (void)preparedStatements;
    throw DatabaseError("this build has no PostgreSQL support (libpqxx was not found)");
#endif
  }
  return openSqliteDatabase(location, poolSize);
}

// Text is parsed because PostgreSQL returns some numbers, such as a SUM over BIGINT, in a type
// that arrives here as text. NULL gives 0; text that does not start with a number makes std::stoll
// throw.
std::int64_t sqlInt(const SqlValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* s = std::get_if<std::string>(&value)) return std::stoll(*s);
  return 0;
}

// NULL and empty text both give an empty string; sqlIsNull() tells them apart.
std::string sqlText(const SqlValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  return {};
}

bool sqlIsNull(const SqlValue& value) {
  return std::holds_alternative<std::monostate>(value);
}

}  // namespace lumora::backend
