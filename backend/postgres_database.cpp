#include "backend/postgres_database.h"
#include "backend/connection_pool.h"

#include <mutex>
#include <pqxx/pqxx>

#include <fmt/format.h>

namespace lumora::backend {
namespace {

// The shared statements use '?'; PostgreSQL numbers its parameters.
std::string numberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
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

constexpr pqxx::oid kInt8 = 20, kInt2 = 21, kInt4 = 23;

class Session final : public SqlSession {
 public:
  explicit Session(pqxx::work& work) : work_(work) {}

  SqlRows query(std::string_view sql, const SqlParams& params) override {
    return toRows(run(sql, params));
  }
  std::int64_t execute(std::string_view sql, const SqlParams& params) override {
    return static_cast<std::int64_t>(run(sql, params).affected_rows());
  }

 private:
  pqxx::result run(std::string_view sql, const SqlParams& params) {
    std::vector<std::string> texts(params.size());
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
      return work_.exec_params(numberPlaceholders(sql), pqxx::prepare::make_dynamic_params(values));
    } catch (const pqxx::broken_connection&) {
      throw;
    } catch (const pqxx::unique_violation& e) {
      throw ConstraintViolation(e.what());
    } catch (const pqxx::failure& e) {
      throw DatabaseError(e.what());
    }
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
};

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(std::string url, int poolSize)
      : url_(std::move(url)), pool_(poolSize, [this] { return connect(); }) {}

  Dialect dialect() const override { return Dialect::Postgres; }
  PoolUse poolUse() const override { return pool_.use(); }
  std::string describe() const override { return "PostgreSQL " + redactLocation(url_); }

  void transact(Access, const std::function<void(SqlSession&)>& work) override {
    std::unique_ptr<pqxx::connection> connection = pool_.acquire();
    bool healthy = true;
    try {
      pqxx::work transaction(*connection);
      Session session(transaction);
      work(session);
      transaction.commit();
    } catch (const pqxx::broken_connection& e) {
      healthy = false;
      pool_.release(nullptr);
      throw DatabaseError(fmt::format("lost the connection to PostgreSQL: {}", e.what()));
    } catch (const pqxx::failure& e) {
      pool_.release(std::move(connection));
      throw DatabaseError(e.what());
    } catch (...) {
      pool_.release(std::move(connection));
      throw;
    }
    if (healthy) pool_.release(std::move(connection));
  }

 private:
  std::unique_ptr<pqxx::connection> connect() {
    try {
      return std::make_unique<pqxx::connection>(url_);
    } catch (const std::exception& e) {
      throw DatabaseError(
          fmt::format("cannot connect to {}: {}", describe(), std::string_view(e.what())));
    }
  }

  std::string url_;
  ConnectionPool<pqxx::connection> pool_;
};

}  // namespace

std::unique_ptr<Database> openPostgresDatabase(const std::string& url, int poolSize) {
  return std::make_unique<PostgresDatabase>(url, poolSize < 1 ? 1 : poolSize);
}

}  // namespace lumora::backend
