/*
 * Moves single records of synced tables between SQLite rows and JSON, and rewrites settings text,
 * picture paths, triggers and batch quantities around such writes. A record id is split into parts
 * that are bound to a WHERE clause built over the same key columns, so both must follow the order
 * of the table's key list. Text is bound as a view, so whoever builds parameters keeps the JSON
 * alive until the statement has run. The two settings functions keep one rule together: local keys
 * are stripped on the way out, and on the way in they are taken only from this PC's text.
 */
#include "areas/sync/record_rows.hpp"

#include <algorithm>
#include <cctype>

#include "areas/system/services.hpp"

namespace vorn::areas::sync {

using nlohmann::json;

namespace {

struct PictureSpot {
  std::string_view table;
  std::string_view column;
};
// Pairs looked up by isPictureColumn. A column that is not listed goes out with its path as
// stored, because outgoingValue swaps the folder prefix only for these.
constexpr PictureSpot kPictureSpots[] = {
    {"organization", "logo_path"}, {"organization", "signature_path"}, {"product", "image_uri"},
    {"payment", "slip_uri"},       {"partner_entry", "slip_uri"},      {"expense", "slip_uri"},
    {"document", "images"},        {"repair_job", "photos"},
};

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Whether a trigger's SQL makes it a BEFORE trigger of `event` (ignoring case and spacing).
bool isBefore(const std::string& sql, std::string_view event) {
  // Runs of whitespace shrink to one space, so "before\n  delete on t" becomes "BEFORE DELETE ON
  // T" and the search finds it. Only the SQL is put in capitals, so `event` must already be.
  std::string flat;
  for (char c : upper(sql)) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!flat.empty() && flat.back() != ' ') flat += ' ';
    } else {
      flat += c;
    }
  }
  return flat.find("BEFORE " + std::string(event) + " ON") != std::string::npos;
}

}  // namespace

// Inner quotes are doubled, as SQL asks inside a quoted identifier: a"b becomes "a""b".
std::string quotedName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The first call for a table fills both maps; later ones answer from the cache, so a schema change
// is not seen by the same object. The reference stays valid while other tables are added, because
// map nodes do not move.
const std::vector<std::string>& TableColumns::of(data::Database& db, std::string_view table) {
  auto it = columns_.find(table);
  if (it != columns_.end()) return it->second;
  std::vector<std::string> names;
  for (const data::Row& row : db.pragma("table_info(" + quotedName(table) + ")")) {
    names.push_back(row.get<std::string>("name"));
  }
  sets_[std::string(table)] = std::set<std::string, std::less<>>(names.begin(), names.end());
  return columns_.emplace(std::string(table), std::move(names)).first->second;
}

bool TableColumns::has(data::Database& db, std::string_view table, std::string_view column) {
  // Called for its side effect: it makes sure the entry in sets_ exists, which the next line
  // dereferences unchecked.
  of(db, table);
  const auto& set = sets_.find(table)->second;
  return set.find(column) != set.end();
}

// A single-column key takes the id whole, even with a '|' in it. For a composite key the last part
// keeps any further bars and absent parts become empty text: with three key columns, "a|b|c|d"
// gives "a", "b", "c|d", and "a" gives "a", "", "".
std::vector<std::string> splitRecordId(const data::SyncTable& table, const std::string& rid) {
  if (!table.compositeKey()) return {rid};
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < table.key.size(); ++i) {
    const std::size_t bar = rid.find('|', start);
    if (bar == std::string::npos) break;
    parts.push_back(rid.substr(start, bar - start));
    start = bar + 1;
  }
  parts.push_back(rid.substr(start));
  while (parts.size() < table.key.size()) parts.emplace_back();
  return parts;
}

std::string keyWhere(const data::SyncTable& table, int firstParam) {
  std::string out;
  for (std::size_t i = 0; i < table.key.size(); ++i) {
    if (i > 0) out += " AND ";
    if (table.compositeKey()) {
      // A NULL key part is compared as empty text, which is what splitRecordId yields for a part
      // with nothing in it; a plain "=" would never match NULL.
      out += "coalesce(" + quotedName(table.key[i]) + ", '') = ?" + std::to_string(firstParam + i);
    } else {
      out += quotedName(table.key[i]) + " = ?" + std::to_string(firstParam + i);
    }
  }
  return out;
}

json readRecord(data::Database& db, const data::SyncTable& table, const std::string& rid) {
  // The parameters hold views into these strings, so `key` is filled completely first and lives
  // until the query is done.
  std::vector<json> key;
  for (const std::string& part : splitRecordId(table, rid)) key.emplace_back(part);
  const std::string sql = "SELECT rowid AS _rowid, * FROM " + quotedName(table.name) + " WHERE " + keyWhere(table, 1);
  std::vector<data::Param> params;
  for (const json& v : key) params.push_back(toParam(v));
  auto row = db.getWith(sql, data::Bindings{params, nullptr});
  return row ? row->toJson() : json(nullptr);
}

bool isScalar(const json& value) {
  return value.is_null() || value.is_string() || value.is_number() || value.is_boolean();
}

// Integers are compared as 64-bit values, since doubles would blur neighbours above 2^53; if
// either side is a float, both are compared as doubles, so 1 equals 1.0. Text "1" and the number 1
// differ.
bool sameValue(const json& local, const json& arriving) {
  if (local.is_null() || arriving.is_null()) return local.is_null() && arriving.is_null();
  if (arriving.is_boolean()) {
    return local.is_number_integer() && local.get<std::int64_t>() == (arriving.get<bool>() ? 1 : 0);
  }
  if (local.is_number() && arriving.is_number()) {
    if (local.is_number_integer() && arriving.is_number_integer()) {
      return local.get<std::int64_t>() == arriving.get<std::int64_t>();
    }
    return local.get<double>() == arriving.get<double>();
  }
  return local == arriving;
}

// Text comes back as a view into `value`, not a copy. Arrays, objects and other kinds bind as
// NULL, so callers that must not lose them check isScalar first.
data::Param toParam(const json& value) {
  if (value.is_null()) return nullptr;
  if (value.is_boolean()) return static_cast<std::int64_t>(value.get<bool>() ? 1 : 0);
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
  if (value.is_number_float()) return value.get<double>();
  if (value.is_string()) return std::string_view(value.get_ref<const std::string&>());
  return nullptr;
}

data::RunResult runWithValues(data::Database& db, const std::string& sql, const std::vector<json>& values) {
  std::vector<data::Param> params;
  params.reserve(values.size());
  for (const json& v : values) params.push_back(toParam(v));
  return db.runWith(sql, data::Bindings{params, nullptr});
}

bool isPictureColumn(std::string_view table, std::string_view column) {
  return std::any_of(std::begin(kPictureSpots), std::end(kPictureSpots),
                     [&](const PictureSpot& s) { return s.table == table && s.column == column; });
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` is found at every position, so the loop would keep inserting without end.
  if (from.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Steps over the inserted text, so a `to` that contains `from` is not replaced again: "aa"
    // with "a" to "ab" gives "abab".
    at += to.size();
  }
  return text;
}

json withoutLocalKeys(const json& settingsText) {
  if (!settingsText.is_string()) return settingsText;
  // Parsing without exceptions yields a discarded value for bad text, which is no object, so the
  // text goes back untouched.
  json settings = json::parse(settingsText.get<std::string>(), nullptr, false);
  if (!settings.is_object()) return settingsText;
  json kept = json::object();
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    if (!system::isLocalSettingsKey(it.key())) kept[it.key()] = it.value();
  }
  return kept.dump();
}

// The two passes take separate sets of keys, so neither overwrites the other. If only b is a local
// key, arriving {"a":1,"b":2} and local {"a":5,"b":7} give {"a":1,"b":7}.
json mergeSettings(const json& arrivingText, const json& localText) {
  json merged = json::object();
  if (arrivingText.is_string()) {
    json arriving = json::parse(arrivingText.get<std::string>(), nullptr, false);
    if (arriving.is_object()) {
      for (auto it = arriving.begin(); it != arriving.end(); ++it) {
        if (!system::isLocalSettingsKey(it.key())) merged[it.key()] = it.value();
      }
    }
  }
  if (localText.is_string()) {
    json local = json::parse(localText.get<std::string>(), nullptr, false);
    if (local.is_object()) {
      for (auto it = local.begin(); it != local.end(); ++it) {
        if (system::isLocalSettingsKey(it.key())) merged[it.key()] = it.value();
      }
    }
  }
  // Null survives only when there is no local key to keep; an arriving text without shared keys
  // gives "{}" instead.
  if (arrivingText.is_null() && merged.empty()) return nullptr;
  return merged.dump();
}

// An empty argument switches its filter off, so two empty ones take every trigger that has SQL.
// Calls add to saved_, and a trigger already dropped is no longer in sqlite_master to be saved
// twice.
void SetAsideTriggers::drop(data::Database& db, std::string_view table, std::string_view event) {
  for (const data::Row& row : db.all("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' "
                                     "AND sql IS NOT NULL ORDER BY name")) {
    const std::string name = row.get<std::string>(0);
    const std::string sql = row.get<std::string>(2);
    if (!table.empty() && row.get<std::string>(1) != table) continue;
    if (!event.empty() && !isBefore(sql, event)) continue;
    saved_.emplace_back(name, sql);
    db.exec("DROP TRIGGER " + quotedName(name));
  }
}

void SetAsideTriggers::dropAll(data::Database& db) { drop(db, "", ""); }

// The list is cleared only after every trigger is made, so a failure partway keeps it. The
// destructor restores nothing: without this call the triggers return only if the surrounding
// transaction is rolled back.
void SetAsideTriggers::restore(data::Database& db) {
  for (const auto& [name, sql] : saved_) db.exec(sql);
  saved_.clear();
}

// Moves of 10 and -3 plus a voided 5 give 7; a batch without moves gets 0, as sum over no rows is
// NULL. IS NOT also catches a NULL qty, and batches that are already right are not written.
void recomputeBatchQuantities(data::Database& db) {
  db.run(
      "UPDATE product_batch SET qty = coalesce((SELECT sum(m.qty) FROM stock_batch_move m WHERE m.batch_id = "
      "product_batch.id AND m.voided_at IS NULL), 0) WHERE qty IS NOT coalesce((SELECT sum(m.qty) FROM "
      "stock_batch_move m WHERE m.batch_id = product_batch.id AND m.voided_at IS NULL), 0)");
}

}  // namespace vorn::areas::sync
