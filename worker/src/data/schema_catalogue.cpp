/*
 * Answers questions about the application's tables from two constant arrays: one row per table,
 * and one pair per shared column flag. The lookups by table name go through a linear search of the
 * first array, and the topic lookup is built on the entry lookup. The check for attached objects
 * stands apart: it consults neither array and decides by name patterns alone. Nothing here changes
 * at run time, so the functions can be called in any order, and the views and pointers they return
 * stay valid for the whole program.
 */
#include "data/schema_catalogue.hpp"

#include <algorithm>

namespace vorn::data {

namespace {

// Rows are filled by position: name, owner number, owner, topic, flags. Owner and topic are both
// string views, so swapping them still compiles. The two are independent: stock_owner_move belongs
// to "Parties and partners" but announces "stock". The flags are OR-ed into one mask: organization
// holds 1 + 4 + 8 + 16 = 29, so has(kOrgId) tests 29 & 2 and gives false. An empty topic, as in
// the sync rows, makes tableTopic answer nothing.
constexpr TableEntry kTables[] = {
    {"organization", 16, "Settings", "organization", kId | kCreatedAt | kUpdatedAt | kVersion},
    {"document_sequence", 5, "Sales documents", "numbering", kOrgId},
    {"term_template", 16, "Settings", "terms", kId | kOrgId | kCreatedAt},
    {"custom_field", 16, "Settings", "customFields", kId | kOrgId | kCreatedAt},
    {"tax", 5, "Sales documents", "taxes",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kArchivedAt},
    {"tax_rate", 5, "Sales documents", "taxes", kId | kCreatedAt},
    {"document", 5, "Sales documents", "documents",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kVoidedAt | kDeletedAt | kCreatedBy |
         kSeq | kNumber | kNote},
    {"document_line", 5, "Sales documents", "documents", kId},
    {"document_line_tax", 5, "Sales documents", "documents", 0},
    {"party", 8, "Parties and partners", "parties",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kArchivedAt},
    {"party_category", 8, "Parties and partners", "parties", kId | kOrgId},
    {"partner", 8, "Parties and partners", "partners",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kArchivedAt | kNote},
    {"partner_entry", 8, "Parties and partners", "partners",
     kId | kOrgId | kCreatedAt | kVoidedAt | kNote},
    {"product", 7, "Products and stock", "products",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kArchivedAt},
    {"product_category", 7, "Products and stock", "products", kId | kOrgId},
    {"product_tax", 7, "Products and stock", "products", 0},
    {"stock_movement", 7, "Products and stock", "stock",
     kId | kOrgId | kCreatedAt | kVoidedAt | kNote},
    {"stock_cost", 7, "Products and stock", "stock", kOrgId | kCreatedAt},
    {"stock_cost_dirty", 7, "Products and stock", "stock", 0},
    {"stock_cost_meta", 7, "Products and stock", "stock", kOrgId},
    {"stock_owner_move", 8, "Parties and partners", "stock",
     kId | kOrgId | kCreatedAt | kVoidedAt | kNote},
    {"product_serial", 7, "Products and stock", "serials", kId | kOrgId | kCreatedAt | kUpdatedAt},
    {"serial_event", 7, "Products and stock", "serials", kId | kOrgId | kCreatedAt | kNote},
    {"document_line_serial", 7, "Products and stock", "documents", 0},
    {"product_batch", 7, "Products and stock", "stock",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kNote},
    {"stock_batch_move", 7, "Products and stock", "stock",
     kId | kOrgId | kCreatedAt | kVoidedAt | kNote},
    {"document_line_batch", 7, "Products and stock", "documents", 0},
    {"payment_method", 6, "Till, payments and returns", "paymentMethods",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kArchivedAt},
    {"payment", 6, "Till, payments and returns", "payments",
     kId | kOrgId | kCreatedAt | kReversedAt | kNote},
    {"credit_allocation", 6, "Till, payments and returns", "payments",
     kId | kOrgId | kCreatedAt | kReversedAt},
    {"recurring_invoice", 6, "Till, payments and returns", "recurring",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion},
    {"recurring_run", 6, "Till, payments and returns", "recurring", kId | kCreatedAt},
    {"expense_category", 13, "Expenses, payroll and staff", "expenses", kId | kOrgId},
    {"expense", 13, "Expenses, payroll and staff", "expenses",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kSeq | kNumber | kNote},
    {"expense_line", 13, "Expenses, payroll and staff", "expenses", kId | kNote},
    {"staff", 13, "Expenses, payroll and staff", "staff",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion},
    {"commission", 13, "Expenses, payroll and staff", "commission",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion},
    {"worker", 13, "Expenses, payroll and staff", "payroll",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kArchivedAt},
    {"attendance", 13, "Expenses, payroll and staff", "payroll",
     kOrgId | kCreatedAt | kUpdatedAt | kVersion | kNote},
    {"pay_item", 13, "Expenses, payroll and staff", "payroll",
     kId | kOrgId | kCreatedAt | kVoidedAt | kNote},
    {"pay_run", 13, "Expenses, payroll and staff", "payroll",
     kId | kOrgId | kCreatedAt | kVoidedAt},
    {"pc_build", 14, "Service work", "builds",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kCreatedBy | kSeq | kNumber | kNote},
    {"pc_build_part", 14, "Service work", "builds", kId | kNote},
    {"warranty_cover", 14, "Service work", "warranty", kId | kOrgId | kCreatedAt | kUpdatedAt},
    {"warranty_claim", 14, "Service work", "warranty",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kCreatedBy},
    {"warranty_claim_event", 14, "Service work", "warranty", kId | kOrgId | kCreatedAt | kNote},
    {"supplier_claim", 14, "Service work", "warranty", kId | kOrgId | kCreatedAt | kUpdatedAt},
    {"repair_job", 14, "Service work", "repairs",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kCreatedBy | kSeq | kNumber},
    {"repair_job_event", 14, "Service work", "repairs", kId | kOrgId | kBy | kNote},
    {"cctv_project", 14, "Service work", "cctv",
     kId | kOrgId | kCreatedAt | kUpdatedAt | kVersion | kCreatedBy | kSeq | kNumber | kNote},
    {"cctv_project_item", 14, "Service work", "cctv", kId},
    {"cctv_move", 14, "Service work", "cctv", kId | kOrgId | kCreatedAt | kVoidedAt | kBy | kNote},
    {"cctv_event", 14, "Service work", "cctv", kId | kOrgId | kBy | kNote},
    {"sync_state", 11, "Account, sign-in and sync", "", 0},
    {"sync_outbox", 11, "Account, sign-in and sync", "", 0},
    {"sync_inbox", 11, "Account, sign-in and sync", "", 0},
    {"sync_conflict", 11, "Account, sign-in and sync", "", 0},
};

// Each pair holds a single flag, never a combination. A flag added to the enum needs a pair here
// too; without one the code still compiles and commonColumnName returns an empty name for it.
constexpr std::pair<CommonColumn, std::string_view> kCommonColumnNames[] = {
    {kId, "id"},
    {kOrgId, "org_id"},
    {kCreatedAt, "created_at"},
    {kUpdatedAt, "updated_at"},
    {kVersion, "version"},
    {kArchivedAt, "archived_at"},
    {kVoidedAt, "voided_at"},
    {kReversedAt, "reversed_at"},
    {kDeletedAt, "deleted_at"},
    {kCreatedBy, "created_by"},
    {kBy, "by"},
    {kSeq, "seq"},
    {kNumber, "number"},
    {kNote, "note"},
};

}  // namespace

std::string_view commonColumnName(CommonColumn column) {
  for (const auto& [flag, name] : kCommonColumnNames) {
    // Equality, not a bit test: a mask such as kId | kOrgId, which is 3, matches no pair instead
    // of giving the name of its first flag.
    if (flag == column) return name;
  }
  // The empty view has a null data pointer, so a caller must check for it before treating the
  // result as a C string.
  return {};
}

// The span covers the array itself, without a copy, in the order of the rows above.
std::span<const TableEntry> schemaCatalogue() { return kTables; }

bool isAttachedObject(std::string_view name) {
  // The bare name and the name with a trailing underscore are tested separately, so "product_keys"
  // and "product_keys_x" match but "product_keysx" does not. The underscore keeps an unrelated
  // table that merely begins alike from being taken as attached. "kept_fill" matches only exactly.
  // No catalogue name fits these patterns: "warranty_cover", for instance, lacks the "_keys" part.
  // A new catalogue table must keep clear of them too.
  return name == "kept_fill" || name == "product_keys" || name.starts_with("product_keys_") ||
         name == "party_figures" || name.starts_with("party_figures_") ||
         name == "serial_keys" || name.starts_with("serial_keys_") ||
         name == "owner_holdings" || name.starts_with("owner_holdings_") ||
         name == "payment_vouchers" || name.starts_with("payment_vouchers_") ||
         name == "expense_keys" || name.starts_with("expense_keys_") ||
         name == "warranty_cover_keys" || name.starts_with("warranty_cover_keys_") ||
         name == "sync_pending" || name.starts_with("sync_pending_");
}

const TableEntry* findTable(std::string_view name) {
  // The comparison is exact and case-sensitive, so "Party" does not find "party". If a name were
  // listed twice, the first row would win.
  auto it = std::find_if(std::begin(kTables), std::end(kTables),
                         [&](const TableEntry& table) { return table.name == name; });
  // Points into the constant array: the caller must test for null but never frees it.
  return it == std::end(kTables) ? nullptr : &*it;
}

std::optional<std::string_view> tableTopic(std::string_view table) {
  const TableEntry* entry = findTable(table);
  // The null test has to come first, since the topic is read through the pointer. Both cases give
  // the same answer: "product_keys" has no row, while "sync_outbox" has one with an empty topic. A
  // caller that must tell them apart needs findTable.
  if (entry == nullptr || entry->topic.empty()) return std::nullopt;
  // The view refers to the catalogue's own literal, not to the argument, so it outlives the
  // caller's string: "stock_batch_move" gives "stock".
  return entry->topic;
}

}  // namespace vorn::data
