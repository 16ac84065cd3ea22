/*
 * Wraps one SQLite connection: cached prepared statements, typed parameters and rows, and nested
 * transactions. A query takes its statement from statement(), binds its values, steps, and leaves
 * the statement reset and unbound for the next use. Row holds copies that outlive the query, while
 * RowView reads straight from the statement and is valid only during eachWith()'s callback. SQLite
 * failures are thrown, except in rollbackTransaction(), which reports nothing. Transactions pass a
 * savepoint name from begin to commit or rollback, and an empty name stands for the outermost one.
 */
#include "data/database.hpp"

#include <iterator>
#include <stdexcept>

namespace vorn::data {

namespace {

// Only builds the exception; the readers throw it when a column holds another type than the one
// asked for.
std::logic_error columnFault(std::string_view column, std::string_view wanted) {
  return std::logic_error("column " + std::string(column) + " is not " + std::string(wanted));
}

// Resets a statement and clears its bindings when a call ends, however it ends. A failure
// of the reset itself only repeats the step's failure, which has been reported already.
class ResetGuard {
 public:
  // Create it before binding, so that a failure halfway through the bindings is cleaned up too.
  // Clearing matters because texts and blobs are bound without a copy, and the statement stays in
  // the cache after the caller's memory is gone.
  explicit ResetGuard(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~ResetGuard() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  ResetGuard(const ResetGuard&) = delete;
  ResetGuard& operator=(const ResetGuard&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

// Copies the column out, because SQLite's own pointers do not survive the next step or the reset.
Value columnValue(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: {
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
      // SQLite gives a null pointer for a blob of length zero; with a count of 0 the range is
      // empty and so is the vector.
      auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
      return std::vector<std::uint8_t>(bytes, bytes + sqlite3_column_bytes(stmt, column));
    }
    default:
      return nullptr;
  }
}

// Held by a shared pointer, so that the rows of one result share a single list of names.
std::shared_ptr<const std::vector<std::string>> columnNames(sqlite3_stmt* stmt) {
  auto names = std::make_shared<std::vector<std::string>>();
  int count = sqlite3_column_count(stmt);
  names->reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) names->emplace_back(sqlite3_column_name(stmt, i));
  return names;
}

Row readRow(sqlite3_stmt* stmt, const std::shared_ptr<const std::vector<std::string>>& names) {
  std::vector<Value> values;
  int count = sqlite3_column_count(stmt);
  values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values.push_back(columnValue(stmt, i));
  return Row(names, std::move(values));
}

}  // namespace

// Texts and binaries come back as views into `value`, which must therefore stay alive and
// unchanged until the statement has run.
Param toParam(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return nullptr;
    // SQLite has no boolean type, so true is bound as 1 and false as 0.
    case nlohmann::json::value_t::boolean:
      return static_cast<std::int64_t>(value.get<bool>() ? 1 : 0);
    case nlohmann::json::value_t::number_integer:
      return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
      auto number = value.get<std::uint64_t>();
      // SQLite integers are signed 64-bit. 9223372036854775807 still passes; one more would turn
      // negative in the cast below, so it is refused.
      if (number > static_cast<std::uint64_t>(INT64_MAX)) {
        throw std::invalid_argument("an integer parameter is out of range");
      }
      return static_cast<std::int64_t>(number);
    }
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    case nlohmann::json::value_t::string:
      return std::string_view(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::binary: {
      const auto& bytes = value.get_binary();
      return std::span<const std::uint8_t>(bytes.data(), bytes.size());
    }
    default:
      throw std::invalid_argument("a list or object cannot be bound as a parameter");
  }
}

const Value& Row::value(int index) const {
  if (index < 0 || index >= size()) throw std::out_of_range("no column " + std::to_string(index));
  return values_[static_cast<std::size_t>(index)];
}

// Names are compared exactly, letter case included. If two columns share a name, the first one is
// returned.
const Value& Row::value(std::string_view column) const {
  for (std::size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == column) return values_[i];
  }
  throw std::out_of_range("no column " + std::string(column));
}

// There is no conversion: a real such as 5.0 is refused, and so is null.
std::int64_t Row::readInteger(const Value& value, std::string_view column) {
  if (auto* number = std::get_if<std::int64_t>(&value)) return *number;
  throw columnFault(column, "an integer");
}

double Row::readReal(const Value& value, std::string_view column) {
  if (auto* number = std::get_if<double>(&value)) return *number;
  // Integers are accepted as numbers too, because a column meant for reals may hold whole values
  // stored as integers. Beyond 2^53 the conversion can round.
  if (auto* number = std::get_if<std::int64_t>(&value)) return static_cast<double>(*number);
  throw columnFault(column, "a number");
}

std::string Row::readText(const Value& value, std::string_view column) {
  if (auto* text = std::get_if<std::string>(&value)) return *text;
  throw columnFault(column, "a text");
}

std::vector<std::uint8_t> Row::readBytes(const Value& value, std::string_view column) {
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&value)) return *bytes;
  throw columnFault(column, "a byte array");
}

nlohmann::json Row::toJson() const {
  nlohmann::json object = nlohmann::json::object();
  for (std::size_t i = 0; i < values_.size(); ++i) {
    // Columns that share a name share one field, so the last of them stays, whereas value() by
    // name finds the first.
    nlohmann::json& field = object[(*names_)[i]];
    std::visit(
        [&field](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::nullptr_t>) {
            field = nullptr;
          } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
            field = nlohmann::json::binary(v);
          } else {
            field = v;
          }
        },
        values_[i]);
  }
  return object;
}

std::string_view RowView::columnName(int index) const {
  // Called only for its range check, which throws before SQLite is asked about a column that is
  // not there.
  type(index);
  return sqlite3_column_name(stmt_, index);
}

int RowView::type(int index) const {
  if (index < 0 || index >= size()) throw std::out_of_range("no column " + std::to_string(index));
  return sqlite3_column_type(stmt_, index);
}

Value RowView::value(int index) const {
  type(index);
  return columnValue(stmt_, index);
}

std::int64_t RowView::readInteger(int index) const {
  if (type(index) == SQLITE_INTEGER) return sqlite3_column_int64(stmt_, index);
  throw columnFault(sqlite3_column_name(stmt_, index), "an integer");
}

double RowView::readReal(int index) const {
  const int kind = type(index);
  if (kind == SQLITE_FLOAT) return sqlite3_column_double(stmt_, index);
  if (kind == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, index));
  throw columnFault(sqlite3_column_name(stmt_, index), "a number");
}

// The view points into SQLite's memory and ends with the next step or reset; copy the text to keep
// it beyond the callback.
std::string_view RowView::readText(int index) const {
  if (type(index) != SQLITE_TEXT) throw columnFault(sqlite3_column_name(stmt_, index), "a text");
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))};
}

std::span<const std::uint8_t> RowView::readBytes(int index) const {
  if (type(index) != SQLITE_BLOB) {
    throw columnFault(sqlite3_column_name(stmt_, index), "a byte array");
  }
  auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))};
}

std::unique_ptr<Database> Database::open(const std::string& path, int flags) {
  sqlite3* connection = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and the detailed code and
    // message live in it. The error is therefore built before the connection is closed, and the
    // plain result code serves only when there is none.
    SqliteError error(connection ? sqlite3_extended_errcode(connection) : rc,
                      connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc));
    sqlite3_close_v2(connection);
    throw error;
  }
  sqlite3_extended_result_codes(connection, 1);
  return std::make_unique<Database>(connection);
}

Database::~Database() { close(); }

// Statements are finalized before their connection is closed. A second call finds an empty cache
// and a null connection and does nothing, so closing by hand before the destructor runs is fine.
void Database::close() {
  for (Cached& cached : cache_) sqlite3_finalize(cached.stmt);
  index_.clear();
  cache_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// The cache is a list with the most recently used statement in front, and index_ finds entries by
// their exact SQL text; the same query with different spacing is a separate entry.
sqlite3_stmt* Database::statement(std::string_view sql) {
  if (db_ == nullptr) throwSqliteError(nullptr);
  if (auto found = index_.find(sql); found != index_.end()) {
    // Reusing a statement that is being stepped would reset it under its reader.
    if (found->second->stepping) throw std::logic_error("statement in use by a reader: " + std::string(sql));
    // splice() moves the list node without copying it, so the iterator kept in index_ stays valid.
    cache_.splice(cache_.begin(), cache_, found->second);
    return found->second->stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement of `sql` is compiled, as no pointer to the rest is asked for; scripts
  // of several statements go through exec().
  checkSqlite(db_, sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr));
  // SQLite reports success with no statement for a text that is empty or only a comment.
  if (stmt == nullptr) throw std::invalid_argument("no statement in: " + std::string(sql));
  cache_.push_front(Cached{std::string(sql), stmt});
  index_.emplace(cache_.front().sql, cache_.begin());
  if (cache_.size() > kStatementCacheSize) {
    // The oldest statement that no reader is stepping goes.
    auto oldest = std::prev(cache_.end());
    while (oldest->stepping && oldest != cache_.begin()) --oldest;
    if (!oldest->stepping) {
      index_.erase(oldest->sql);
      sqlite3_finalize(oldest->stmt);
      cache_.erase(oldest);
    }
  }
  return stmt;
}

namespace {

void bindOne(sqlite3* db, sqlite3_stmt* stmt, int index, const Param& param) {
  int rc = std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>) {
          return sqlite3_bind_null(stmt, index);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          return sqlite3_bind_int64(stmt, index, v);
        } else if constexpr (std::is_same_v<V, double>) {
          return sqlite3_bind_double(stmt, index, v);
        } else if constexpr (std::is_same_v<V, std::string_view>) {
          // SQLITE_STATIC means that SQLite keeps the pointer and makes no copy. The caller's
          // memory has to last until ResetGuard clears the bindings.
          return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
        } else {
          // An empty span may carry a null pointer, which SQLite would bind as NULL.
          static const std::uint8_t kNoBytes = 0;
          return sqlite3_bind_blob64(stmt, index, v.empty() ? &kNoBytes : v.data(), v.size(),
                                     SQLITE_STATIC);
        }
      },
      param);
  checkSqlite(db, rc);
}

}  // namespace

// When named values are given, positional ones are ignored. A parameter that gets no value is
// null, because the bindings were cleared after the last use.
void Database::bind(sqlite3_stmt* stmt, Bindings bindings) {
  if (bindings.named != nullptr) {
    for (const auto& [key, param] : bindings.named->values) {
      // The caller gives the bare name: "id" fills @id, :id and $id, whichever the SQL uses. A
      // name that the SQL does not have is passed over without an error.
      for (char prefix : {'@', ':', '$'}) {
        std::string name = prefix + std::string(key);
        int index = sqlite3_bind_parameter_index(stmt, name.c_str());
        if (index > 0) bindOne(db_, stmt, index, param);
      }
    }
    return;
  }
  for (std::size_t i = 0; i < bindings.positional.size(); ++i) {
    // SQLite counts parameters from 1. A value beyond the last parameter makes the bind fail, and
    // that is thrown.
    bindOne(db_, stmt, static_cast<int>(i + 1), bindings.positional[i]);
  }
}

RunResult Database::runWith(std::string_view sql, Bindings bindings) {
  sqlite3_stmt* stmt = statement(sql);
  ResetGuard reset(stmt);
  bind(stmt, bindings);
  int rc;
  // Rows, such as those of a RETURNING clause, are stepped over and dropped, so the statement runs
  // to its end.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throwSqliteError(db_);
  // Both numbers belong to the connection: after a statement that is no insert, update or delete,
  // they still tell of an earlier one.
  return RunResult{sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

std::optional<Row> Database::getWith(std::string_view sql, Bindings bindings) {
  sqlite3_stmt* stmt = statement(sql);
  ResetGuard reset(stmt);
  bind(stmt, bindings);
  // Steps once; further rows are never read, and the guard's reset ends the statement after the
  // first has been copied.
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) throwSqliteError(db_);
  return readRow(stmt, columnNames(stmt));
}

std::vector<Row> Database::allWith(std::string_view sql, Bindings bindings) {
  sqlite3_stmt* stmt = statement(sql);
  ResetGuard reset(stmt);
  bind(stmt, bindings);
  std::vector<Row> rows;
  // The names are read once and shared by the rows, while the values are copied for each.
  auto names = columnNames(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(readRow(stmt, names));
  if (rc != SQLITE_DONE) throwSqliteError(db_);
  return rows;
}

std::size_t Database::eachWith(std::string_view sql, Bindings bindings,
                               const std::function<void(const RowView&)>& fn) {
  sqlite3_stmt* stmt = statement(sql);
  // statement() has put it first; the mark keeps it from being reused or evicted by what
  // `fn` runs meanwhile, and the reset ends the reading however it ends.
  auto entry = cache_.begin();
  entry->stepping = true;
  // Declared before the ResetGuard, so it is destroyed after it: the statement is reset first and
  // only then free for reuse, also when `fn` throws.
  struct Release {
    std::list<Cached>::iterator entry;
    ~Release() { entry->stepping = false; }
  } release{entry};
  ResetGuard reset(stmt);
  bind(stmt, bindings);
  // The same view serves for each row and shows whatever row the statement stands on, so `fn` must
  // not keep it or the views it returns.
  const RowView row(stmt);
  std::size_t count = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    fn(row);
    ++count;
  }
  if (rc != SQLITE_DONE) throwSqliteError(db_);
  return count;
}

// Compiles the statement without running it. A result with columns makes it a reader, so an INSERT
// with RETURNING counts as one too.
bool Database::readerOf(std::string_view sql) { return sqlite3_column_count(statement(sql)) > 0; }

void Database::exec(std::string_view sql) {
  if (db_ == nullptr) throwSqliteError(nullptr);
  // Runs every statement in the text, stops at the first failure and drops any rows. The copy
  // supplies the closing zero byte that a string_view need not have.
  checkSqlite(db_, sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr));
}

std::vector<Row> Database::pragma(std::string_view text) {
  if (db_ == nullptr) throwSqliteError(nullptr);
  std::string sql = "PRAGMA " + std::string(text);
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(db_, sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr));
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(stmt, sqlite3_finalize);
  std::vector<Row> rows;
  if (stmt == nullptr) return rows;
  auto names = columnNames(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.push_back(readRow(stmt, names));
  if (rc != SQLITE_DONE) throwSqliteError(db_);
  return rows;
}

Value Database::pragmaValue(std::string_view text) {
  std::vector<Row> rows = pragma(text);
  if (rows.empty() || rows.front().size() == 0) return nullptr;
  return rows.front().value(0);
}

// Hand the returned string to commitTransaction() or rollbackTransaction(). Inside an open
// transaction `mode` has no effect, as a savepoint takes no mode of its own; with the counter at 0
// the first nested call returns "sp1".
std::string Database::beginTransaction(TxMode mode) {
  if (inTransaction()) {
    std::string savepoint = "sp" + std::to_string(++savepoints_);
    exec("SAVEPOINT " + savepoint);
    return savepoint;
  }
  switch (mode) {
    case TxMode::kDeferred:
      exec("BEGIN DEFERRED");
      break;
    case TxMode::kImmediate:
      exec("BEGIN IMMEDIATE");
      break;
    case TxMode::kExclusive:
      exec("BEGIN EXCLUSIVE");
      break;
  }
  return std::string();
}

// Releasing a savepoint only merges its changes into the enclosing transaction; they become
// permanent with the outermost COMMIT.
void Database::commitTransaction(const std::string& savepoint) {
  exec(savepoint.empty() ? std::string("COMMIT") : "RELEASE " + savepoint);
}

// Results are ignored and nothing is thrown, so it can run while another error is being handled
// without replacing that error.
void Database::rollbackTransaction(const std::string& savepoint) noexcept {
  if (db_ == nullptr) return;
  if (savepoint.empty()) {
    // A failed statement may already have ended the transaction.
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return;
  }
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so it is released as well. If
  // the whole transaction has already ended, the statement fails without harm.
  std::string sql = "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint;
  sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace vorn::data
