#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumora::backend {

// NULL, an integer or text: the only column types the schema uses, so that the
// same statements run on SQLite and PostgreSQL.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;
using SqlRows = std::vector<SqlRow>;
using SqlParams = std::vector<SqlValue>;

enum class Dialect { Sqlite, Postgres };
enum class Access { Read, Write };

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A UNIQUE or PRIMARY KEY constraint refused a row.
class ConstraintViolation : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// Statements inside one transaction. Placeholders are written as '?'.
class SqlSession {
 public:
  virtual ~SqlSession() = default;
  virtual SqlRows query(std::string_view sql, const SqlParams& params = {}) = 0;
  // Returns the number of rows changed.
  virtual std::int64_t execute(std::string_view sql, const SqlParams& params = {}) = 0;
};

// How busy the connection pool is: connections lent out, open, allowed, and
// how often a caller had to wait for one.
struct PoolUse {
  int inUse = 0;
  int open = 0;
  int limit = 0;
  std::int64_t waits = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  // Runs work in one transaction on a pooled connection: committed when work
  // returns, rolled back when it throws (the exception passes on).
  virtual void transact(Access access, const std::function<void(SqlSession&)>& work) = 0;
  // For logs and error messages; never contains a password.
  virtual std::string describe() const = 0;
  virtual PoolUse poolUse() const { return {}; }
};

// A file path opens SQLite; "postgresql://..." or "postgres://..." opens
// PostgreSQL. Throws DatabaseError with a readable reason.
// preparedStatements: PostgreSQL statements are prepared once per
// connection, which a pooler in transaction mode (pgbouncer 1.18) cannot
// keep; SQLite always keeps its statements prepared.
std::unique_ptr<Database> openDatabase(const std::string& location, int poolSize,
                                       bool preparedStatements = false);

bool isPostgresUrl(std::string_view location);
// The location with any password in it replaced by "***".
std::string redactLocation(std::string_view location);

std::int64_t sqlInt(const SqlValue& value);
std::string sqlText(const SqlValue& value);
bool sqlIsNull(const SqlValue& value);

}  // namespace lumora::backend
