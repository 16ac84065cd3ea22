#include "data/written_tables.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "data/schema_catalogue.hpp"

namespace vorn::data {

namespace {

// Every ON DELETE CASCADE or SET NULL of the schema, grouped by the parent table. The
// order within a group is the order the cascade is followed, and so the order in which the
// children's topics are announced after the parent's.
constexpr std::array<std::pair<std::string_view, std::string_view>, 29> kCascade = {{
    {"document", "document_line"},
    {"document", "commission"},
    {"document", "recurring_run"},
    {"document_line", "document_line_tax"},
    {"document_line", "document_line_serial"},
    {"document_line", "document_line_batch"},
    {"document_line", "commission"},
    {"party", "product"},
    {"party_category", "party"},
    {"product", "product_tax"},
    {"product_category", "product"},
    {"tax", "tax_rate"},
    {"tax", "product_tax"},
    {"expense", "expense_line"},
    {"expense", "pay_run"},
    {"recurring_invoice", "recurring_run"},
    {"pc_build", "pc_build_part"},
    {"repair_job", "repair_job_event"},
    {"cctv_project", "cctv_project_item"},
    {"cctv_project", "cctv_move"},
    {"cctv_project", "cctv_event"},
    {"stock_movement", "stock_cost"},
    {"staff", "pc_build"},
    {"staff", "document_line"},
    {"staff", "worker"},
    {"staff", "repair_job"},
    {"staff", "cctv_project_item"},
    {"warranty_cover", "warranty_claim"},
    {"warranty_claim", "supplier_claim"},
}};

void followCascade(std::string_view table, std::vector<std::string_view>& seen) {
  for (const auto& [parent, child] : kCascade) {
    if (parent != table) continue;
    if (std::find(seen.begin(), seen.end(), child) != seen.end()) continue;
    seen.push_back(child);
    followCascade(child, seen);
  }
}

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> deleteCascadeMap() {
  return kCascade;
}

std::vector<std::string_view> deleteCascade(std::string_view table) {
  std::vector<std::string_view> seen{table};
  followCascade(table, seen);
  seen.erase(seen.begin());
  return seen;
}

WriteTracker::~WriteTracker() { unwatch(); }

void WriteTracker::watch(sqlite3* db) {
  if (!sqlite3_compileoption_used("ENABLE_PREUPDATE_HOOK")) {
    throw std::runtime_error("SQLite was built without the pre-update hook");
  }
  unwatch();
  db_ = db;
  sqlite3_preupdate_hook(db_, &WriteTracker::onPreUpdate, this);
}

void WriteTracker::unwatch() {
  if (db_ != nullptr) sqlite3_preupdate_hook(db_, nullptr, nullptr);
  db_ = nullptr;
  lastTable_.clear();
}

void WriteTracker::onPreUpdate(void* self, sqlite3*, int op, const char* schema, const char* table,
                               sqlite3_int64, sqlite3_int64) {
  // Only the shop's own database counts; an attached file (a backup being read) does not.
  if (std::string_view(schema) != "main") return;
  static_cast<WriteTracker*>(self)->noteWrite(table, op == SQLITE_DELETE);
}

void WriteTracker::noteWrite(std::string_view table, bool deleted) {
  // A statement writes many rows of one table; the first row decides for all of them.
  if (table == lastTable_ && deleted == lastDeleted_) return;
  lastTable_.assign(table);
  lastDeleted_ = deleted;
  noteTable(table);
  if (deleted) {
    for (std::string_view child : deleteCascade(table)) noteTable(child);
  }
}

void WriteTracker::noteTable(std::string_view table) {
  std::optional<std::string_view> topic = tableTopic(table);
  if (!topic) return;
  if (std::find(topics_.begin(), topics_.end(), *topic) == topics_.end()) {
    topics_.push_back(*topic);
  }
}

std::vector<std::string> WriteTracker::takeWrittenTopics() {
  std::vector<std::string> topics(topics_.begin(), topics_.end());
  topics_.clear();
  lastTable_.clear();
  return topics;
}

}  // namespace vorn::data
