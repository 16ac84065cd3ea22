// The statement layer: one open SQLite connection with a bounded cache of prepared
// statements, parameters bound by position or by name (never spliced into SQL text), rows
// read into typed values (or handed over one at a time as they are stepped), and
// transactions that nest as savepoints.
//
// A Database owns its connection and every cached statement; it is used by one thread at a
// time (the data worker thread for the shop's database) and is neither copied nor moved
// while statements are in use. A Statement is a light handle (the SQL text and its
// Database) that fetches the prepared statement from the cache on every call, so a
// statement evicted from the cache is never used after it was finalized.
#pragma once

#include <sqlite3.h>

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "data/sqlite_error.hpp"

namespace vorn::data {

// A bound parameter. Texts and byte arrays are borrowed for the length of one call.
using Param = std::variant<std::nullptr_t, std::int64_t, double, std::string_view,
                           std::span<const std::uint8_t>>;

// A value read from a row; owns its text and bytes.
using Value =
    std::variant<std::nullptr_t, std::int64_t, double, std::string, std::vector<std::uint8_t>>;

inline Param toParam(std::nullptr_t) { return nullptr; }
inline Param toParam(const Param& value) { return value; }
template <std::integral T>
Param toParam(T value) {
  return static_cast<std::int64_t>(value);
}
template <std::floating_point T>
Param toParam(T value) {
  return static_cast<double>(value);
}
inline Param toParam(std::string_view value) { return value; }
inline Param toParam(const std::string& value) { return std::string_view(value); }
inline Param toParam(const char* value) { return std::string_view(value); }
inline Param toParam(std::span<const std::uint8_t> value) { return value; }
inline Param toParam(const std::vector<std::uint8_t>& value) {
  return std::span<const std::uint8_t>(value);
}
template <class T>
Param toParam(const std::optional<T>& value) {
  return value ? toParam(*value) : Param(nullptr);
}
// A scalar JSON value as the page sends it: null, boolean (0/1), number, text or binary.
// Lists and objects are refused with std::invalid_argument.
Param toParam(const nlohmann::json& value);

// Parameters bound by name: each key binds the parameter named with "@", ":" or "$" before
// it, whichever the statement uses; keys the statement does not name are ignored.
struct Named {
  std::vector<std::pair<std::string_view, Param>> values;
  Named(std::initializer_list<std::pair<std::string_view, Param>> list) : values(list) {}
};

// One result row: its values in column order and the column names.
class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> values)
      : names_(std::move(names)), values_(std::move(values)) {}

  int size() const { return static_cast<int>(values_.size()); }
  const std::string& columnName(int index) const { return (*names_)[index]; }
  const Value& value(int index) const;
  const Value& value(std::string_view column) const;
  bool isNull(int index) const { return std::holds_alternative<std::nullptr_t>(value(index)); }

  // Typed reading: std::int64_t, int, bool, double, std::string, std::vector<std::uint8_t>,
  // or std::optional of one of them. A null read as a non-optional type, or a value of
  // another storage class, is a programming fault (std::logic_error naming the column).
  template <class T>
  T get(int index) const {
    return read<T>(value(index), columnName(index));
  }
  template <class T>
  T get(std::string_view column) const {
    return read<T>(value(column), column);
  }

  // The row as an object keyed by column name; bytes become JSON binary values.
  nlohmann::json toJson() const;

 private:
  template <class T>
  struct IsOptional : std::false_type {};
  template <class T>
  struct IsOptional<std::optional<T>> : std::true_type {};

  template <class T>
  static T read(const Value& value, std::string_view column) {
    if constexpr (IsOptional<T>::value) {
      if (std::holds_alternative<std::nullptr_t>(value)) return std::nullopt;
      return read<typename T::value_type>(value, column);
    } else if constexpr (std::is_same_v<T, bool>) {
      return readInteger(value, column) != 0;
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<T>(readInteger(value, column));
    } else if constexpr (std::is_same_v<T, double>) {
      return readReal(value, column);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return readText(value, column);
    } else {
      static_assert(std::is_same_v<T, std::vector<std::uint8_t>>, "unsupported column type");
      return readBytes(value, column);
    }
  }
  static std::int64_t readInteger(const Value& value, std::string_view column);
  static double readReal(const Value& value, std::string_view column);
  static std::string readText(const Value& value, std::string_view column);
  static std::vector<std::uint8_t> readBytes(const Value& value, std::string_view column);

  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Value> values_;
};

// The current row of a statement being stepped (Database::eachWith): its values read from
// SQLite when asked for, nothing copied but what the caller takes. It is valid only inside
// the call that receives it, and a text or bytes read as a view only until the next row.
class RowView {
 public:
  explicit RowView(sqlite3_stmt* stmt) : stmt_(stmt) {}

  int size() const { return sqlite3_column_count(stmt_); }
  std::string_view columnName(int index) const;
  bool isNull(int index) const { return type(index) == SQLITE_NULL; }
  // The value as an owned copy, as Row holds it.
  Value value(int index) const;

  // Typed reading as Row::get reads (the same types, the same faults), and besides
  // std::string_view and std::optional<std::string_view>, which borrow the text.
  template <class T>
  T get(int index) const {
    if constexpr (IsOptional<T>::value) {
      if (isNull(index)) return std::nullopt;
      return get<typename T::value_type>(index);
    } else if constexpr (std::is_same_v<T, bool>) {
      return readInteger(index) != 0;
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<T>(readInteger(index));
    } else if constexpr (std::is_same_v<T, double>) {
      return readReal(index);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      return readText(index);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return std::string(readText(index));
    } else {
      static_assert(std::is_same_v<T, std::vector<std::uint8_t>>, "unsupported column type");
      std::span<const std::uint8_t> bytes = readBytes(index);
      return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
  }

 private:
  template <class T>
  struct IsOptional : std::false_type {};
  template <class T>
  struct IsOptional<std::optional<T>> : std::true_type {};

  int type(int index) const;  // checks the index first
  std::int64_t readInteger(int index) const;
  double readReal(int index) const;
  std::string_view readText(int index) const;
  std::span<const std::uint8_t> readBytes(int index) const;

  sqlite3_stmt* stmt_;
};

struct RunResult {
  std::int64_t changes;          // rows changed by the statement
  std::int64_t lastInsertRowid;  // row id of the connection's last insert
};

enum class TxMode { kDeferred, kImmediate, kExclusive };

class Database;

// Parameters of one call: by position, or by name.
struct Bindings {
  std::span<const Param> positional;
  const Named* named = nullptr;
};

class Statement {
 public:
  Statement(Database& db, std::string sql) : db_(&db), sql_(std::move(sql)) {}

  const std::string& source() const { return sql_; }

  template <class... A>
  RunResult run(const A&... args);
  template <class... A>
  std::optional<Row> get(const A&... args);
  template <class... A>
  std::vector<Row> all(const A&... args);
  // True when the statement returns columns.
  bool reader();

 private:
  Database* db_;
  std::string sql_;
};

class Database {
 public:
  static constexpr std::size_t kStatementCacheSize = 200;

  // Opens the file with SQLite's open flags; throws SqliteError when it cannot be opened.
  static std::unique_ptr<Database> open(const std::string& path, int flags);
  // Takes ownership of an open connection.
  explicit Database(sqlite3* connection) : db_(connection) {}
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* raw() const { return db_; }
  bool isOpen() const { return db_ != nullptr; }
  bool inTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }
  std::size_t cachedStatements() const { return cache_.size(); }

  Statement prepare(std::string sql) { return Statement(*this, std::move(sql)); }

  // Shorthands for prepare(sql).run/get/all(args...).
  template <class... A>
  RunResult run(std::string_view sql, const A&... args) {
    auto params = collect(args...);
    return runWith(sql, bindingsOf(params, args...));
  }
  template <class... A>
  std::optional<Row> get(std::string_view sql, const A&... args) {
    auto params = collect(args...);
    return getWith(sql, bindingsOf(params, args...));
  }
  template <class... A>
  std::vector<Row> all(std::string_view sql, const A&... args) {
    auto params = collect(args...);
    return allWith(sql, bindingsOf(params, args...));
  }

  // Runs SQL text that may hold several statements and no parameters; not cached.
  void exec(std::string_view sql);
  // "PRAGMA " followed by `text`: every row, or the first value of the first row (null
  // when there is none).
  std::vector<Row> pragma(std::string_view text);
  Value pragmaValue(std::string_view text);

  // Runs `fn` inside a transaction and returns its result. Inside another transaction it
  // runs inside a savepoint instead: released on success, rolled back to on a throw, so an
  // inner failure undoes only the inner work. Whatever `fn` throws is thrown on.
  template <class Fn>
  auto transaction(Fn&& fn, TxMode mode = TxMode::kDeferred) -> decltype(fn()) {
    std::string savepoint = beginTransaction(mode);
    try {
      if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        commitTransaction(savepoint);
      } else {
        auto result = fn();
        commitTransaction(savepoint);
        return result;
      }
    } catch (...) {
      rollbackTransaction(savepoint);
      throw;
    }
  }

  // Finalizes every cached statement and closes the connection; later calls fail.
  void close();

  RunResult runWith(std::string_view sql, Bindings bindings);
  std::optional<Row> getWith(std::string_view sql, Bindings bindings);
  std::vector<Row> allWith(std::string_view sql, Bindings bindings);
  bool readerOf(std::string_view sql);

  // Steps through the rows of `sql` one at a time, handing each to `fn` as it comes instead
  // of gathering the whole result first. `fn` may run other statements, but not this one
  // while it is being stepped (std::logic_error); a throw from `fn` ends the reading and is
  // thrown on. Answers how many rows were handed over.
  std::size_t eachWith(std::string_view sql, Bindings bindings,
                       const std::function<void(const RowView&)>& fn);

 private:
  struct Cached {
    std::string sql;
    sqlite3_stmt* stmt;
    bool stepping = false;  // an eachWith is reading it: neither reused nor evicted
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>()(text);
    }
  };

  template <class... A>
  static auto collect(const A&... args) {
    if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, Named> && ...)) {
      return std::array<Param, 0>{};
    } else {
      return std::array<Param, sizeof...(A)>{toParam(args)...};
    }
  }
  template <std::size_t N, class... A>
  static Bindings bindingsOf(const std::array<Param, N>& params, const A&... args) {
    if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, Named> && ...)) {
      return Bindings{{}, &std::get<0>(std::tie(args...))};
    } else {
      return Bindings{std::span<const Param>(params), nullptr};
    }
  }

  sqlite3_stmt* statement(std::string_view sql);
  void bind(sqlite3_stmt* stmt, Bindings bindings);
  std::string beginTransaction(TxMode mode);
  void commitTransaction(const std::string& savepoint);
  void rollbackTransaction(const std::string& savepoint) noexcept;

  sqlite3* db_;
  std::list<Cached> cache_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Cached>::iterator, Hash, std::equal_to<>> index_;
  std::uint64_t savepoints_ = 0;

  friend class Statement;
};

template <class... A>
RunResult Statement::run(const A&... args) {
  return db_->run(sql_, args...);
}
template <class... A>
std::optional<Row> Statement::get(const A&... args) {
  return db_->get(sql_, args...);
}
template <class... A>
std::vector<Row> Statement::all(const A&... args) {
  return db_->all(sql_, args...);
}
inline bool Statement::reader() { return db_->readerOf(sql_); }

}  // namespace vorn::data
