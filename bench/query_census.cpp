// The census of the worker's reads: every query operation of the catalogue, called with
// arguments that make it read the benchmark shop (bench_shop.hpp) as a page would, under
// SQLite's profile hook. It lists each statement that took over 5 ms and each statement
// whose plan reads a large table whole (EXPLAIN QUERY PLAN "SCAN <table>" without an
// index), and the operations it could not call. It runs twice on a working copy: first
// with the planner's statistics taken away (a file that never had them), then after the
// worker's open has kept them (statistics.hpp), and says what keeping them cost there.
//
// Usage: query_census [small]   ("small": a shop of a tenth of the size, built once too)
#include <sqlite3.h>
#include <unistd.h>

#include <boost/asio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "areas/all_areas.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/kept_table.hpp"
#include "data/collation.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"
#include "data/registry.hpp"
#include "data/statistics.hpp"

namespace {

namespace asio = boost::asio;
using nlohmann::json;
using namespace vorn;

// Builds a list of calls, fills in their record ids from the shop, runs each query operation twice
// on one connection and lets SQLite's profile hook collect the statements of the second run. The
// statement texts then go back to SQLite for their query plans, where table scans are picked out
// and matched with row counts taken at the start. Slow statements, scans, whole-call times and
// calls that could not be run are printed together at the end of a pass. The program makes two
// passes over the same working copy, and the second depends on the first having removed the
// statistics.
constexpr double kSlowMs = 5.0;
// A table counts as large from exactly this many rows, by the count taken before the pass makes
// its calls; scans of smaller tables are not listed.
constexpr std::int64_t kLargeRows = 10000;

double msSince(bench::Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
}

// One call of the census: a query with its arguments. "$name" texts anywhere in the
// arguments are replaced by ids read from the shop (facts()).
struct Call {
  // Looked up among the registry's queries. A name that is not found there does not stop the
  // census but is listed under the calls not made.
  const char* name;
  json args;
  // Tells apart several calls of one operation in the printed lists; when empty, the name is
  // printed without parentheses.
  const char* label = "";
};

// Arguments for the operations that need more than none; every other query is called with {}.
std::vector<Call> calls() {
  // One operation may stand here several times with different arguments, and each entry is run and
  // timed by itself. An operation named here gets no automatic call with empty arguments, so one
  // that should also be measured that way needs its own entry, as taxList has. A new "$name" used
  // here must also be given a value in facts(), or the call is skipped and reported.
  return {
      {"loadDocument", {{"id", "$invoice"}}},
      {"docConvertible", {{"id", "$estimate"}}},
      {"docDeliverable", {{"id", "$invoice"}}},
      {"docReturnable", {{"id", "$invoice"}}},
      {"docList", {{"tab", "invoices"}, {"inputs", json::object()}, {"after", nullptr}, {"limit", 50}}, "invoices by date"},
      {"docList", {{"tab", "invoices"}, {"inputs", {{"sort", "client"}}}, {"after", nullptr}, {"limit", 50}}, "invoices by client"},
      {"docList", {{"tab", "invoices"}, {"inputs", {{"search", "Quokka"}}}, {"after", nullptr}, {"limit", 50}}, "invoices searched"},
      {"docList", {{"tab", "purchases"}, {"inputs", json::object()}, {"after", nullptr}, {"limit", 50}}, "purchases"},
      {"docListGroups", {{"tab", "invoices"}, {"inputs", {{"sort", "client"}}}}},
      {"taxList", json::object()},
      {"editorLoad", {{"id", "$invoice"}, {"type", "invoice"}}, "an invoice"},
      {"editorLoad", {{"type", "invoice"}}, "a new invoice"},
      {"editorProducts", {{"search", "Quokka"}}},
      {"editorLineOwners", {{"ids", {"$product", "$heavy"}}}},
      {"editorProduct", {{"id", "$product"}}},
      {"editorScan", {{"code", "$barcode"}}},
      {"editorVariants", {{"parentId", "$product"}}},
      {"editorPartyCard", {{"id", "$client"}}},
      {"editorLineStock", {{"ids", {"$product", "$heavy"}}}},
      {"editorSerials", {{"productId", "$serialProduct"}}},
      {"editorFindSerial", {{"productId", "$serialProduct"}, {"code", "$serialCode"}}},
      {"editorBatches", {{"productId", "$batchProduct"}}},
      {"inventoryStatus", json::object(), "on hand now"},
      {"inventoryExport", {{"doc", "status"}}},
      {"inventoryStatus", {{"asOf", "2024-06-30"}}, "on hand at a past date"},
      {"lowStockList", json::object()},
      {"stockValueProducts", json::object()},
      {"stockValueYear", {{"year", 2025}}},
      {"inventoryProductOptions", {{"limit", 50}}},
      {"adjustStockProduct", {{"productId", "$heavy"}}},
      {"stockTakeBatchMatches", {{"search", "B"}}},
      {"stockTakeBatches", {{"productId", "$batchProduct"}}},
      {"stockTakeHeld", {{"batchIds", {"$batch"}}}},
      {"stockTakeFindBatch", {{"productId", "$batchProduct"}, {"batchNo", "$batchNo"}}},
      {"batchList", {{"productId", "$batchProduct"}}},
      {"batchDetail", {{"id", "$batch"}}},
      {"batchHistory", {{"batchId", "$batch"}}},
      {"serialList", {{"productId", "$serialProduct"}}},
      {"serialCounts", {{"productId", "$serialProduct"}}},
      {"serialCheck", {{"productId", "$serialProduct"}, {"serials", {"$serialCode"}}}},
      {"serialDetail", {{"id", "$serial"}}},
      {"serialLookup", {{"text", "$serialCode"}, {"limit", 20}}},
      {"serialLookupScan", {{"code", "$serialCode"}}},
      {"labelProducts", {{"limit", 50}}},
      {"labelProductsByIds", {{"ids", {"$product", "$heavy"}}}},
      {"labelScan", {{"code", "$barcode"}}},
      {"labelPurchaseLines", {{"documentId", "$purchase"}}},
      {"labelChecks", {{"productIds", {"$product", "$heavy"}}}},
      {"partyPage", {{"kind", "client"}, {"limit", 50}}, "clients by name"},
      {"partyPage", {{"kind", "client"}, {"sort", "balance"}, {"limit", 50}}, "clients by balance"},
      {"partyPage", {{"kind", "supplier"}, {"limit", 50}}, "suppliers by name"},
      {"partyHasArchived", {{"kind", "client"}}},
      {"partyForm", {{"id", "$client"}, {"kind", "client"}}},
      {"partyHub", {{"id", "$client"}, {"kind", "client"}}},
      {"partyExport", {{"kind", "client"}}},
      {"partyOptions", {{"kind", "client"}, {"search", "a"}, {"limit", 50}}},
      {"docWhatsapp", {{"id", "$invoice"}}},
      {"paymentSummary", {{"key", "$paymentKey"}}},
      {"productOwner", {{"id", "$product"}}},
      {"partnerList", json::object()},
      {"paymentPage", {{"direction", "in"}, {"limit", 50}}, "receipts"},
      {"paymentPage", {{"direction", "out"}, {"limit", 50}}, "payments out"},
      {"paymentTotals", {{"direction", "in"}}},
      {"paymentForm", {{"partyId", "$client"}}, "a new receipt"},
      {"paymentForm", {{"key", "$paymentKey"}}, "a voucher"},
      {"docDetail", {{"id", "$invoice"}}},
      {"imageList", {{"tab", "invoice"}}},
      {"posNumber", {{"kind", "invoice"}}},
      {"posProducts", {{"limit", 40}}, "first page"},
      {"posProducts", {{"search", "Quokka"}, {"limit", 40}}, "searched"},
      {"posProducts", {{"categoryId", "$category"}, {"limit", 40}}, "a category"},
      {"posCartStock", {{"productIds", {"$product", "$heavy"}}}},
      {"posCartTracking", {{"productIds", {"$product", "$heavy"}}}},
      {"billHtml", {{"id", "$invoice"}}},
      {"billBlocks", {{"id", "$invoice"}}},
      {"productList", {{"limit", 50}}, "by name"},
      {"productList", {{"sort", "stock"}, {"limit", 50}}, "by stock"},
      {"productList", {{"search", "Quokka"}, {"limit", 50}}, "searched"},
      {"productForm", {{"id", "$heavy"}}},
      {"productStock", {{"id", "$heavy"}}},
      {"variantList", {{"productId", "$product"}}},
      {"adjustStockScan", {{"code", "$barcode"}}},
      {"productScan", {{"code", "$barcode"}}},
      {"productByBarcode", {{"code", "$barcode"}}},
      {"productOptions", {{"search", "a"}, {"limit", 50}}},
      {"customFieldList", {{"scope", "product"}}},
      {"staffForm", json::object()},
      {"partnerForm", {{"id", "$partner"}}},
      {"partnerPage", {{"id", "$partner"}}},
      {"partnerStatementFile", {{"id", "$partner"}}},
      {"expenseList", {{"limit", 50}}, "expenses by date"},
      {"expenseList", {{"sort", "amount"}, {"categoryId", "$expenseType"}, {"limit", 50}}, "expenses of a type by amount"},
      {"expenseList", {{"search", "Café"}, {"limit", 50}}, "expenses searched"},
      {"expenseListSummary", {{"through", "2025-12-01"}}},
      {"expenseForm", {{"id", "$expense"}}},
      {"expenseDetail", {{"id", "$expense"}}},
      {"expensePartnerPage", {{"id", "$partner"}}},
      {"commissionPage", {{"limit", 50}}},
      {"commissionInvoices", {{"search", "Quokka"}, {"limit", 50}}},
      {"commissionTarget", {{"documentId", "$invoice"}}},
      {"payrollDay", {{"on", "2025-06-02"}}},
      {"payrollWorker", {{"id", "$worker"}}},
      {"payrollPay", {{"on", "2025-06-02"}}},
      {"payrollPreview", {{"workerId", "$worker"}, {"period", {{"from", "2025-05-01"}, {"to", "2025-05-31"}}}}},
      {"creditNotePage", {{"limit", 50}}, "credit notes by date"},
      {"creditNotePage", {{"sort", "client"}, {"limit", 50}}, "credit notes by client"},
      {"creditNotePage", {{"search", "Quokka"}, {"limit", 50}}, "credit notes searched"},
      {"creditNoteAdjustForm", {{"id", "$creditNote"}}},
      {"partyStatement", {{"kind", "client"}, {"id", "$client"}, {"limit", 50}}},
      {"partyStatementFile", {{"kind", "client"}, {"id", "$client"}}},
      {"partyInsight", {{"kind", "client"}, {"id", "$client"}, {"today", "2025-12-01"}, {"trend", {{"by", "month"}, {"count", 12}}}}},
      {"partyInsightFile", {{"kind", "client"}, {"id", "$client"}, {"today", "2025-12-01"}, {"trend", {{"by", "month"}, {"count", 12}}}}},
      {"returnSources", {{"kind", "sales"}, {"limit", 50}}, "sales by date"},
      {"returnSources", {{"kind", "purchase"}, {"sort", "total"}, {"limit", 50}}, "purchases by total"},
      {"returnScan", {{"kind", "sales"}, {"code", "$barcode"}}},
      {"returnChoose", {{"kind", "sales"}, {"id", "$invoice"}}},
      {"returnLoad", {{"kind", "sales"}, {"id", "$salesReturn"}}},
      {"recurringList", {{"status", "active"}}},
      {"recurringSchedule", {{"id", "$recurring"}}},
      {"productMoveCost", {{"productId", "$heavy"}, {"partnerId", "$partner"}, {"direction", "to"}}},
      {"editorCommissionAmount", {{"kind", "percent"}, {"value", "5"}, {"totals", {{"subtotal", 10000}, {"discountTotal", 0}}}}},
      {"payslip", {{"id", "$payRun"}, {"paper", "A4"}}},
      {"payslipBlocks", {{"id", "$payRun"}, {"roll", 80}}},
      {"claimPage", {{"limit", 50}}, "claims, all"},
      {"claimPage", {{"outcome", "open"}, {"limit", 50}}, "claims, open"},
      {"claimCover", {{"id", "$cover"}}},
      {"claimDetail", {{"id", "$claim"}}},
      {"claimReplacements", {{"productId", "$product"}, {"limit", 50}}},
      {"supplierClaimProducts", {{"limit", 50}}},
      {"supplierClaimUnits", {{"productId", "$product"}, {"limit", 50}}},
      {"supplierClaimForm", {{"productId", "$product"}}},
      {"supplierClaimDetail", {{"id", "$supplierClaim"}}},
      {"buildPage", {{"limit", 50}}},
      {"buildPartInfo", {{"productId", "$product"}}},
      {"buildDetail", {{"id", "$build"}}},
      {"buildSellForm", {{"id", "$build"}}},
      {"buildReturnable", {{"id", "$build"}}},
      {"buildPaymentPage", {{"id", "$build"}, {"limit", 50}}},
      {"repairPage", {{"status", "open"}, {"limit", 50}}, "repairs, open"},
      {"repairPage", {{"status", "all"}, {"search", "Quokka"}, {"limit", 50}}, "repairs searched"},
      {"repairByNumber", {{"code", "RJ-1"}}},
      {"repairJob", {{"id", "$repair"}}},
      {"repairPaper", {{"id", "$repair"}, {"doc", "jobcard"}, {"paper", "A4"}}},
      {"repairBlocks", {{"id", "$repair"}, {"doc", "receipt"}, {"roll", 80}}},
      {"repairSticker", {{"id", "$repair"}}},
      {"cctvPage", {{"limit", 50}}, "projects, active"},
      {"cctvPage", {{"status", "all"}, {"search", "Quokka"}, {"limit", 50}}, "projects searched"},
      {"cctvProject", {{"id", "$cctv"}}},
      {"cctvPreview", {{"id", "$cctv"}}},
      {"cctvPaymentPage", {{"id", "$cctv"}, {"limit", 50}}},
      {"cctvSentPaper", {{"id", "$cctv"}, {"paper", "A4"}}},
      {"cctvSentBlocks", {{"id", "$cctv"}, {"roll", 80}}},
  };
}

// Ids of the shop's records that the calls name.
std::map<std::string, std::string> facts(data::Database& db, const std::string& orgId) {
  std::map<std::string, std::string> f;
  // Each statement takes the shop's id as ?1 and gives its value in the first column. When there
  // is no row, or the value is NULL, the key stays out of the map; filled() then reports it as
  // missing, and the call is listed as not made rather than run with an empty id.
  auto one = [&](const char* key, const char* sql) {
    if (auto row = db.get(sql, orgId); row && !row->isNull(0)) f[key] = row->get<std::string>(0);
  };
  // Descending rowid takes the row with the highest rowid, usually the one inserted last; drafts
  // are passed over.
  one("$invoice", "SELECT id FROM document WHERE org_id = ?1 AND type = 'invoice' AND status <> 'draft' ORDER BY rowid DESC LIMIT 1");
  one("$estimate", "SELECT id FROM document WHERE org_id = ?1 AND type = 'estimate' ORDER BY rowid DESC LIMIT 1");
  one("$purchase", "SELECT id FROM document WHERE org_id = ?1 AND type = 'purchase' ORDER BY rowid DESC LIMIT 1");
  one("$category", "SELECT category_id FROM product WHERE org_id = ?1 AND category_id IS NOT NULL LIMIT 1");
  one("$batch", "SELECT id FROM product_batch WHERE org_id = ?1 LIMIT 1");
  one("$batchProduct", "SELECT product_id FROM product_batch WHERE org_id = ?1 LIMIT 1");
  one("$batchNo", "SELECT batch_no FROM product_batch WHERE org_id = ?1 LIMIT 1");
  one("$serial", "SELECT id FROM product_serial WHERE org_id = ?1 LIMIT 1");
  one("$serialProduct", "SELECT product_id FROM product_serial WHERE org_id = ?1 LIMIT 1");
  one("$serialCode", "SELECT serial FROM product_serial WHERE org_id = ?1 LIMIT 1");
  one("$partner", "SELECT id FROM partner WHERE org_id = ?1 LIMIT 1");
  one("$expense", "SELECT id FROM expense WHERE org_id = ?1 ORDER BY rowid DESC LIMIT 1");
  one("$expenseType", "SELECT id FROM expense_category WHERE org_id = ?1 LIMIT 1");
  one("$creditNote", "SELECT id FROM document WHERE org_id = ?1 AND type = 'credit_note' AND status = 'issued' ORDER BY rowid DESC LIMIT 1");
  one("$salesReturn", "SELECT id FROM document WHERE org_id = ?1 AND type = 'sales_return' ORDER BY rowid DESC LIMIT 1");
  one("$worker", "SELECT id FROM worker WHERE org_id = ?1 LIMIT 1");
  one("$recurring", "SELECT id FROM recurring_invoice WHERE org_id = ?1 LIMIT 1");
  one("$payRun", "SELECT id FROM pay_run WHERE org_id = ?1 LIMIT 1");
  one("$cover", "SELECT id FROM warranty_cover WHERE org_id = ?1 ORDER BY rowid DESC LIMIT 1");
  one("$claim", "SELECT id FROM warranty_claim WHERE org_id = ?1 LIMIT 1");
  one("$supplierClaim", "SELECT id FROM supplier_claim WHERE org_id = ?1 LIMIT 1");
  one("$build", "SELECT id FROM pc_build WHERE org_id = ?1 LIMIT 1");
  one("$repair", "SELECT id FROM repair_job WHERE org_id = ?1 LIMIT 1");
  one("$cctv", "SELECT id FROM cctv_project WHERE org_id = ?1 LIMIT 1");
  // Builds the key of a payment in one of two forms. Without a voucher number it is "p:" and the
  // payment's id. With one it is "v:", the direction and the number, so voucher 12 with direction
  // "in" gives "v:in:12"; the payment's own direction stands in when the voucher has none.
  // Reversed payments are left out.
  one("$paymentKey",
      "SELECT CASE WHEN voucher_no IS NULL THEN 'p:' || id ELSE 'v:' || coalesce(voucher_direction, direction) || ':' "
      "|| voucher_no END FROM payment WHERE org_id = ?1 AND kind = 'receipt' AND reversed_at IS NULL "
      "ORDER BY rowid DESC LIMIT 1");
  // These come from the functions of the benchmark shop instead of a query, so they are present in
  // the map even if the shop's tables lack such a row.
  f["$product"] = bench::productId(1);
  f["$heavy"] = bench::heavyId(0);
  f["$client"] = bench::clientId(1);
  f["$supplier"] = bench::supplierId(1);
  f["$barcode"] = bench::barcodeOf(1);
  return f;
}

// Walks the arguments recursively and returns a copy with the "$name" texts replaced, so {"ids":
// ["$product", "$heavy"]} comes back with two real ids. A name without a value stays as it is and
// is written to missing; with several of them the last one found is kept. The caller must start
// with missing empty and must not use the result when it is set.
json filled(const json& args, const std::map<std::string, std::string>& f, std::string& missing) {
  if (args.is_string()) {
    const std::string text = args.get<std::string>();
    // Plain texts such as "invoice" or a date pass through unchanged; only a leading dollar sign
    // marks a name.
    if (!text.starts_with("$")) return args;
    auto found = f.find(text);
    if (found == f.end()) {
      missing = text;
      return args;
    }
    return found->second;
  }
  if (args.is_array() || args.is_object()) {
    json out = args;
    // value refers into the copy, so the assignment changes out while the entry in the list of
    // calls keeps its names.
    for (auto& [key, value] : out.items()) value = filled(value, f, missing);
    return out;
  }
  return args;
}

// What the profile hook saw of one statement text during one call.
struct Seen {
  // Printed after the "x" beside a slow statement: a high number shows a statement repeated within
  // one call, for example once for each row of a page.
  int runs = 0;
  double maxMs = 0;
  double totalMs = 0;
};

// Each call has its own, and SQLite holds a bare pointer to it while the hook is set, so the hook
// must be removed before the object goes out of scope.
struct Profile {
  std::map<std::string, Seen> statements;  // by SQL text
};

// SQLite calls this as a statement finishes. For a profile event p is the statement and x points
// to its running time in nanoseconds; context is the Profile given when the hook was set.
int onTrace(unsigned type, void* context, void* p, void* x) {
  if (type != SQLITE_TRACE_PROFILE) return 0;
  auto* profile = static_cast<Profile*>(context);
  auto* stmt = static_cast<sqlite3_stmt*>(p);
  // Nanoseconds to milliseconds: 7,500,000 becomes 7.5.
  const double ms = static_cast<double>(*static_cast<sqlite3_int64*>(x)) / 1e6;
  // This is the text as prepared, with its parameters still in place, so runs with different bound
  // values add up under one entry. The same text can later be prepared again for its plan.
  const char* sql = sqlite3_sql(stmt);
  Seen& seen = profile->statements[sql ? sql : "?"];
  ++seen.runs;
  seen.totalMs += ms;
  seen.maxMs = std::max(seen.maxMs, ms);
  return 0;
}

// Folds each run of blanks, tabs and newlines into one space and cuts the result to width bytes,
// the three dots included: a text of 200 bytes at width 150 keeps 147 and gains "...". The width
// must be at least 3.
std::string oneLine(const std::string& sql, std::size_t width) {
  std::string out;
  bool space = false;
  for (char c : sql) {
    if (c == '\n' || c == '\t' || c == ' ') {
      // Only remembers that a gap was seen. The space is written when the next visible character
      // comes, so none appears at the end, and blanks before the first character are dropped.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  if (out.size() > width) out = out.substr(0, width - 3) + "...";
  return out;
}

// The tables a statement's plan reads whole: "SCAN <name>" without an index, the name
// taken back from an alias through the statement's FROM and JOIN clauses.
std::set<std::string> scannedTables(sqlite3* db, const std::string& sql,
                                    const std::map<std::string, std::int64_t>& tables) {
  std::set<std::string> out;
  sqlite3_stmt* plan = nullptr;
  // Asks for the plan only; the statement itself is not run and needs no bound values. It has to
  // be this connection, since the plan depends on its statistics and the text may use functions
  // registered on it. A text that cannot be prepared counts as having no scans.
  if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr) != SQLITE_OK) {
    sqlite3_finalize(plan);
    return out;
  }
  std::map<std::string, std::string> aliases;
  // The first group is the table and the second an optional alias, with or without AS: "JOIN party
  // p" gives party and p. The second group can also catch the keyword that follows a table without
  // an alias, which is sorted out below.
  static const std::regex kFrom(R"((?:FROM|JOIN)\s+([A-Za-z_][A-Za-z0-9_]*)(?:\s+(?:AS\s+)?([A-Za-z_][A-Za-z0-9_]*))?)",
                                std::regex::icase);
  for (std::sregex_iterator it(sql.begin(), sql.end(), kFrom), end; it != end; ++it) {
    const std::string table = (*it)[1];
    // Names that are not stored tables, such as those of a WITH clause, are left out.
    if (!tables.contains(table)) continue;
    aliases[table] = table;
    const std::string alias = (*it)[2];
    // Words that may follow a table name directly. In "FROM worker WHERE" the pattern takes WHERE
    // for an alias, and without this list it would be entered as another name for worker.
    static const std::set<std::string> kWords = {"WHERE", "JOIN", "LEFT", "INNER", "CROSS", "ON", "ORDER",
                                                 "GROUP", "LIMIT", "USING", "INDEXED", "NOT", "UNION",
                                                 "WINDOW", "HAVING", "SET", "VALUES", "NATURAL", "JOIN"};
    std::string upper = alias;
    // Keywords are compared in upper case because SQL may write them either way; the alias itself
    // is stored as written, since the plan repeats it in that form.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    if (!alias.empty() && !kWords.contains(upper)) aliases[alias] = table;
  }
  while (sqlite3_step(plan) == SQLITE_ROW) {
    // Column 3 of a query plan row is its readable detail; the columns before it number and link
    // the steps.
    const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
    if (!detail.starts_with("SCAN ")) continue;
    if (detail.find(" USING ") != std::string::npos) continue;  // an index, whole or covering
    // Drops the five characters of "SCAN " and keeps the next word: "SCAN d" gives "d", which the
    // map then turns back into its table.
    std::string name = detail.substr(5);
    name = name.substr(0, name.find(' '));
    auto found = aliases.find(name);
    const std::string table = found != aliases.end() ? found->second : name;
    auto size = tables.find(table);
    // A scan of a subquery or another name without a row count falls out here. The result is a
    // set, so a table scanned twice in one statement is reported once.
    if (size != tables.end() && size->second >= kLargeRows) out.insert(table);
  }
  sqlite3_finalize(plan);
  return out;
}

// The first pass, the statistics timing and the second pass all open the file through here, so
// their connections are prepared alike and a difference between the passes does not come from the
// setup. The caller owns the database and closes it before the same file is opened again.
std::unique_ptr<data::Database> openShop(const std::filesystem::path& file) {
  // As the worker opens a shop, without the integrity check (minutes at this size).
  auto db = data::DatabasePool(file).open();
  data::safePragmas(*db);
  data::runMigrations(db->raw());
  data::registerNameRules(db->raw());
  for (const data::Area& area : areas::allAreas()) {
    // An area may have nothing to do on attaching, and calling an empty function would throw.
    if (area.onAttach) area.onAttach(*db);
  }
  data::fillKeptTables(*db);
  data::ensureOrganization(*db, data::systemClock());
  return db;
}

// One statement of one call that went over the limit. The time is that of its slowest single run,
// not the sum, while runs counts every run within the call.
struct Finding {
  std::string call;
  double ms;
  int runs;
  std::string sql;
};

// Does one whole pass on an open shop and prints its lists under the title. A call that fails is
// noted and the pass goes on, so one broken operation does not hide the others. The database must
// have no transaction open on entry, because a failed call is answered with a rollback.
void census(const char* title, data::Database& db, const std::string& orgId) {
  data::Registry registry(areas::allAreas());
  std::map<std::string, std::int64_t> tables;
  for (const auto& row : db.all("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    const std::string name = row.get<std::string>(0);
    // Counted once at the start and used for every statement afterwards. The name is put in double
    // quotes so that a table named like a keyword still works.
    tables[name] = db.get("SELECT count(*) FROM \"" + name + "\"")->get<std::int64_t>(0);
  }
  const auto f = facts(db, orgId);
  std::vector<Call> list = calls();
  std::set<std::string> given;
  // Operations that already have calls of their own. The loop below adds every other query of the
  // catalogue with empty arguments, so a newly added query joins the census by itself; if it needs
  // arguments and throws, it shows up as not called.
  for (const Call& c : list) given.insert(c.name);
  for (const data::Area& area : registry.areas()) {
    for (const data::Operation& op : area.operations) {
      if (op.kind == data::OperationKind::kQuery && !given.contains(std::string(op.name))) {
        list.push_back({op.name.data(), json::object()});
      }
    }
  }
  std::vector<std::pair<std::string, std::string>> notCalled;
  std::vector<Finding> slow;
  std::vector<std::pair<std::string, std::string>> scans;  // call, table (rows): sql
  std::vector<std::pair<double, std::string>> byTime;
  int called = 0;
  std::set<std::string> namesCalled;
  // One context serves every call of the pass, so anything it keeps carries over from one call to
  // the next.
  bench::BenchContext ctx(db, orgId);
  for (const Call& c : list) {
    const data::RegistryEntry* entry = registry.query(c.name);
    const std::string label = std::string(c.name) + (*c.label ? std::string(" (") + c.label + ")" : "");
    if (!entry) {
      notCalled.push_back({label, "not a query of the catalogue"});
      continue;
    }
    std::string missing;
    const json args = filled(c.args, f, missing);
    // Checked before anything is run, since the filled arguments would still hold a "$name" text
    // where an id belongs.
    if (!missing.empty()) {
      notCalled.push_back({label, "the shop has no record for " + missing});
      continue;
    }
    // Runs the operation to its end whichever kind it is, so both kinds can be timed in the same
    // way. Exceptions of either kind reach the catch below.
    auto run = [&]() -> json {
      if (auto* sync = std::get_if<data::SyncRun>(&entry->operation->run)) return (*sync)(ctx, args);
      // An asynchronous operation gets an event loop of its own. run() returns once no work is
      // left, so the future is ready by then, and get() hands back the answer or throws what the
      // coroutine threw.
      asio::io_context ioc;
      auto future = asio::co_spawn(ioc, std::get<data::AsyncRun>(entry->operation->run)(ctx, args), asio::use_future);
      ioc.run();
      return future.get();
    };
    Profile profile;
    double ms = 0;
    try {
      run();  // the first call warms the page cache and whatever the area keeps
      // Set only after the warming call, so the profile holds the statements of the second call
      // alone. The mask asks for profile events and no others.
      sqlite3_trace_v2(db.raw(), SQLITE_TRACE_PROFILE, onTrace, &profile);
      const auto start = bench::Clock::now();
      run();
      ms = msSince(start);
      // Removed before the plans are read further down; otherwise those EXPLAIN statements would
      // be recorded in the very map that is being walked.
      sqlite3_trace_v2(db.raw(), 0, nullptr, nullptr);
    } catch (const std::exception& e) {
      // An exception jumps past the removal above, and the hook would keep pointing at a Profile
      // that ends with this round of the loop. When the warming call was the one that failed, no
      // hook is set and this changes nothing.
      sqlite3_trace_v2(db.raw(), 0, nullptr, nullptr);
      // A call may fail in the middle of a transaction. Left open, it would carry over into the
      // calls that follow.
      if (db.inTransaction()) db.exec("ROLLBACK");
      notCalled.push_back({label, oneLine(e.what(), 110)});
      continue;
    }
    // Counts calls, while the set beside it counts distinct operations: the four docList entries
    // add four here and one there.
    ++called;
    namesCalled.insert(c.name);
    byTime.push_back({ms, label});
    for (const auto& [sql, seen] : profile.statements) {
      // The limit applies to a single run. A statement run 20 times at 1 ms each is not listed
      // here, though its cost still shows in the time of the whole call.
      if (seen.maxMs > kSlowMs) slow.push_back({label, seen.maxMs, seen.runs, sql});
      for (const std::string& table : scannedTables(db.raw(), sql, tables)) {
        scans.push_back({label, table + " (" + std::to_string(tables[table]) + " rows): " + oneLine(sql, 150)});
      }
    }
  }
  std::printf("\n=== census: %s ===\n", title);
  // Counts the query operations of the catalogue by adding each comparison as 0 or 1. The gap
  // between this and the operations called is what the list of calls not made explains.
  int queries = 0;
  for (const data::Area& area : registry.areas())
    for (const data::Operation& op : area.operations) queries += op.kind == data::OperationKind::kQuery;
  std::printf("calls run: %d; query operations called: %zu of %d\n", called, namesCalled.size(), queries);
  // Slowest first, over all calls together, so the statements of one call may stand apart.
  std::sort(slow.begin(), slow.end(), [](const Finding& a, const Finding& b) { return a.ms > b.ms; });
  std::printf("statements over %.0f ms (%zu):\n", kSlowMs, slow.size());
  for (const Finding& s : slow)
    std::printf("  %9.1f ms  x%-5d %-42s %s\n", s.ms, s.runs, s.call.c_str(), oneLine(s.sql, 150).c_str());
  std::printf("full scans of tables of %lld rows or more (%zu):\n", static_cast<long long>(kLargeRows), scans.size());
  for (const auto& [call, what] : scans) std::printf("  %-42s %s\n", call.c_str(), what.c_str());
  // Sorting through reverse iterators puts the largest time first; equal times are ordered by
  // label, also in reverse.
  std::sort(byTime.rbegin(), byTime.rend());
  std::printf("slowest calls (whole call):\n");
  // Prints at most 15 calls, and fewer when the pass made fewer.
  for (std::size_t i = 0; i < byTime.size() && i < 15; ++i)
    std::printf("  %9.1f ms  %s\n", byTime[i].first, byTime[i].second.c_str());
  std::printf("not called (%zu):\n", notCalled.size());
  for (const auto& [call, why] : notCalled) std::printf("  %-42s %s\n", call.c_str(), why.c_str());
  std::fflush(stdout);
}

}  // namespace

// Makes both passes on a working copy, because dropping and gathering statistics changes the file.
// Each pass has its own scope, and the databases are closed before the folder is removed at the
// end.
int main(int argc, char** argv) {
  bench::ShopSize size;
  if (argc > 1 && std::string(argv[1]) == "small") {
    size.products = 10000;
    size.parties = 10000;
    size.documents = 100000;
  }
  const bench::ShopFacts shop = bench::ensureShop(size);
  if (shop.builtMs > 0) std::printf("built the benchmark shop in %.0f s\n", shop.builtMs / 1000);
  // The process id in the name keeps two censuses running at once from sharing a folder.
  const auto folder = std::filesystem::temp_directory_path() / ("vorn-query-census-" + std::to_string(::getpid()));
  const auto file = bench::workingCopy(shop, folder);
  std::printf("shop: %d products, %d parties, %d documents; %.0f MB\n", size.products, size.parties,
              size.documents, static_cast<double>(shop.bytes) / 1e6);
  {
    auto db = openShop(file);
    // Done after opening, so that nothing in the setup can bring the tables back before the pass.
    // Both go in one step, and IF EXISTS covers a file that has neither.
    db->exec("DROP TABLE IF EXISTS sqlite_stat1; DROP TABLE IF EXISTS sqlite_stat4");
    census("without statistics", *db, shop.orgId);
    // Closed before the next open, so the second part starts from a new connection without
    // anything the planner had loaded in this one.
    db->close();
  }
  {
    // The next open keeps them: first statistics, as at the first open of a file without.
    auto db = openShop(file);
    auto start = bench::Clock::now();
    // The first pass dropped the tables, so this measures gathering statistics from nothing.
    data::keepStatistics(*db);
    const double first = msSince(start);
    db->close();
    // Opened anew so that the second timing is that of a later start, on a file that already has
    // its statistics. The census below uses this connection.
    db = openShop(file);
    start = bench::Clock::now();
    data::keepStatistics(*db);
    const double again = msSince(start);
    std::printf("\nkeeping statistics at open (analysis_limit %d): %.1f ms the first time (none kept), "
                "%.1f ms at a later open\n",
                data::kAnalysisLimit, first, again);
    census("with statistics kept at open", *db, shop.orgId);
    // What PRAGMA optimize costs after a large write, on this connection that has now read
    // every table the census touched.
    start = bench::Clock::now();
    // Has to come after the census on the same connection: SQLite decides what to analyze partly
    // by which tables the connection has queried, so on a fresh one it might find little to do.
    db->exec("PRAGMA optimize");
    std::printf("\nPRAGMA optimize after the census's reads: %.1f ms\n", msSince(start));
    db->close();
  }
  std::filesystem::remove_all(folder);
}
