/*
 * Runs the shared '?' statements on PostgreSQL through libpqxx, one transaction per transact()
 * call on a pooled connection. Session turns parameters into text, runs the statement by prepared
 * name or directly, and converts the result to SqlRows. Prepared names live with their Connection,
 * so they last across transactions and vanish with it. libpqxx errors leave as DatabaseError or
 * ConstraintViolation, except that a broken connection first travels unchanged to transact(),
 * which must know not to reuse it.
 */
#include "backend/postgres_database.h"
#include "backend/connection_pool.h"

#include <cctype>
#include <mutex>
#include <pqxx/pqxx>
#include <unordered_map>

#include <fmt/format.h>

namespace lumora::backend {
namespace {

// The shared statements use '?'; PostgreSQL numbers its parameters.
std::string numberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  // A '?' inside a quoted literal is kept: "a = '?' AND b = ? AND c = ?" becomes "a = '?' AND b =
  // $1 AND c = $2". A doubled quote within a literal flips the flag twice and so leaves it right.
  bool quoted = false;
  int next = 1;
  for (char c : sql) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted) {
      out += '$';
      out += std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

// PostgreSQL's built-in type numbers for the integer columns that toRows() returns as numbers.
constexpr pqxx::oid kInt8 = 20, kInt2 = 21, kInt4 = 23;

// A connection and the statements it has prepared: parsing and planning a
// statement of a batch of rows costs the server more than running it.
struct Connection {
  explicit Connection(const std::string& url) : db(url) {}
  pqxx::connection db;
  std::unordered_map<std::string, std::string> prepared;  // our text -> name
};

// Statements whose texts are fixed in the code are few; past this many a
// connection prepares no more, should some text ever vary.
constexpr std::size_t kMostPrepared = 512;

// Only these can be prepared; schema changes run as they are.
bool preparable(std::string_view sql) {
  // Leading blanks and parentheses are skipped, so "(select ..." counts as SELECT. Six letters are
  // enough for the longest keywords, and "with x" still matches WITH.
  std::size_t start = sql.find_first_not_of(" \t\r\n(");
  if (start == std::string_view::npos) return false;
  std::string word;
  for (char c : sql.substr(start, 6))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word.starts_with("SELECT") || word.starts_with("INSERT") || word.starts_with("UPDATE") ||
         word.starts_with("DELETE") || word.starts_with("WITH");
}

// Lives inside one transact() call: it holds references to that call's transaction and connection
// and must not be kept beyond it.
class Session final : public SqlSession {
 public:
  Session(pqxx::work& work, Connection& connection, bool prepare)
      : work_(work), connection_(connection), prepare_(prepare) {}

  SqlRows query(std::string_view sql, const SqlParams& params) override {
    return toRows(run(sql, params));
  }
  std::int64_t execute(std::string_view sql, const SqlParams& params) override {
    return static_cast<std::int64_t>(run(sql, params).affected_rows());
  }

 private:
  pqxx::result run(std::string_view sql, const SqlParams& params) {
    // Sized up front because values points into these strings; growing the vector could move them
    // and leave the pointers dangling. Text parameters are pointed to where they lie in params.
    std::vector<std::string> texts(params.size());
    // Entries start as null pointers, which libpqxx sends as SQL NULL, so a monostate parameter
    // needs no branch below.
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (std::holds_alternative<std::int64_t>(params[i])) {
        texts[i] = std::to_string(std::get<std::int64_t>(params[i]));
        values[i] = texts[i].c_str();
      } else if (std::holds_alternative<std::string>(params[i])) {
        values[i] = std::get<std::string>(params[i]).c_str();
      }
    }
    try {
      if (const std::string* name = prepared(sql)) {
        return work_.exec_prepared(*name, pqxx::prepare::make_dynamic_params(values));
      }
      return work_.exec_params(numberPlaceholders(sql), pqxx::prepare::make_dynamic_params(values));
    } catch (const pqxx::broken_connection&) {
      // Must come before the pqxx::failure handler, its base class. Turned into a DatabaseError
      // here, it would reach the catch-all in transact() and the dead connection would go back to
      // the pool.
      throw;
    } catch (const pqxx::integrity_constraint_violation& e) {
      // Unique keys and references alike, as SQLite reports them.
      throw ConstraintViolation(e.what());
    } catch (const pqxx::failure& e) {
      throw DatabaseError(e.what());
    }
  }

  // The name of the statement, prepared on this connection on first use.
  const std::string* prepared(std::string_view sql) {
    std::string key(sql);
    auto found = connection_.prepared.find(key);
    if (found != connection_.prepared.end()) return &found->second;
    if (!prepare_ || connection_.prepared.size() >= kMostPrepared || !preparable(sql)) {
      return nullptr;
    }
    // Entries are not removed, so the map's size gives an unused name: "lumora_0", then
    // "lumora_1". The entry is added after prepare() succeeds, so a refused statement leaves none
    // behind.
    std::string name = fmt::format("lumora_{}", connection_.prepared.size());
    connection_.db.prepare(name, numberPlaceholders(sql));
    // Pointers to elements of an unordered_map stay valid when it grows.
    return &connection_.prepared.emplace(std::move(key), std::move(name)).first->second;
  }

  static SqlRows toRows(const pqxx::result& result) {
    SqlRows rows;
    rows.reserve(result.size());
    for (const auto& r : result) {
      SqlRow row;
      row.reserve(r.size());
      for (pqxx::row::size_type c = 0; c < r.size(); ++c) {
        const pqxx::field field = r[c];
        if (field.is_null()) {
          row.emplace_back(std::monostate{});
          continue;
        }
        pqxx::oid type = result.column_type(c);
        // Other types stay text, numeric sums included; sqlInt() parses those.
        if (type == kInt8 || type == kInt4 || type == kInt2) {
          row.emplace_back(field.as<std::int64_t>());
        } else {
          row.emplace_back(std::string(field.c_str(), field.size()));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  pqxx::work& work_;
  Connection& connection_;
  bool prepare_;
};

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(std::string url, int poolSize, bool preparedStatements)
      : url_(std::move(url)),
        prepare_(preparedStatements),
        pool_(poolSize, [this] { return connect(); }) {}

  Dialect dialect() const override { return Dialect::Postgres; }
  PoolUse poolUse() const override { return pool_.use(); }
  std::string describe() const override { return "PostgreSQL " + redactLocation(url_); }

  // The access mode is ignored: reads and writes run in the same kind of transaction. Once
  // acquire() has succeeded, each way out calls release() once.
  void transact(Access, const std::function<void(SqlSession&)>& work) override {
    std::unique_ptr<Connection> connection = pool_.acquire();
    bool healthy = true;
    try {
      // Declared inside the try block so that it is destroyed, and rolled back if not committed,
      // before a handler gives the connection back.
      pqxx::work transaction(connection->db);
      Session session(transaction, *connection, prepare_);
      work(session);
      transaction.commit();
    } catch (const pqxx::broken_connection& e) {
      healthy = false;
      // The pool gets null in place of the lost connection, which is destroyed with its prepared
      // names when this scope unwinds.
      pool_.release(nullptr);
      throw DatabaseError(fmt::format("lost the connection to PostgreSQL: {}", e.what()));
    } catch (const pqxx::failure& e) {
      pool_.release(std::move(connection));
      throw DatabaseError(e.what());
    } catch (...) {
      // Exceptions from work itself, and those Session has already translated, pass on unchanged;
      // the connection is still usable.
      pool_.release(std::move(connection));
      throw;
    }
    if (healthy) pool_.release(std::move(connection));
  }

 private:
  std::unique_ptr<Connection> connect() {
    try {
      return std::make_unique<Connection>(url_);
    } catch (const std::exception& e) {
      throw DatabaseError(
          fmt::format("cannot connect to {}: {}", describe(), std::string_view(e.what())));
    }
  }

  std::string url_;
  bool prepare_;
  // Declared last: its factory reads url_ through this, so url_ has to be built before the pool
  // and outlive it.
  ConnectionPool<Connection> pool_;
};

}  // namespace

std::unique_ptr<Database> openPostgresDatabase(const std::string& url, int poolSize,
                                               bool preparedStatements) {
  // A size of 0 or below becomes 1, so that there is a connection to lend.
  return std::make_unique<PostgresDatabase>(url, poolSize < 1 ? 1 : poolSize, preparedStatements);
}

}  // namespace lumora::backend
