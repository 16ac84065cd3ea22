/*
 * Builds a large, repeatable shop database for the benchmarks and keeps it on disk, so later runs
 * copy the file instead of generating it again. ensureShop looks for a file named after the sizes;
 * if there is none, build fills a partial file, checks it, opens it once as a shop is opened and
 * renames it into place. Generator plans the stock movements first, packs them into documents with
 * their money day by day, then replays the costs. ensureCoveredShop derives a second kept file
 * with warranty covers, and workingCopy hands out a copy that may be changed.
 */
#include "bench_shop.hpp"

#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "areas/all_areas.hpp"
#include "areas/documents/document_totals.hpp"
#include "areas/inventory/costing.hpp"
#include "areas/inventory/stock_ledger.hpp"
#include "data/kept_table.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"
#include "data/statistics.hpp"
#include "data/worker.hpp"

namespace vorn::bench {

namespace {

namespace docs = areas::documents;
namespace inv = areas::inventory;
using Clock = std::chrono::steady_clock;

// Bumped whenever what the generator writes changes, so older kept files are not reused.
constexpr int kGeneratorVersion = 3;
// Five years of trade: 2021-01-01 to 2025-12-31.
constexpr int kDays = 1826;
// Days from 1970-01-01: 51 years of 365 days are 18,615, and the 13 leap days from 1972 to 2020
// make 18,628.
constexpr std::int64_t kFirstEpochDay = 18628;  // 2021-01-01
constexpr std::int64_t kDayMs = 86'400'000;

// The pick(20) calls in writeProducts and writeParties count on exactly 20 entries here and in
// kFamily; a shorter list would be read past its end.
const char* kWords[] = {"Apple",  "Bolt",   "Cable", "Drill", "Éclair", "Filter", "Glue",
                        "Hammer", "Ink",    "Jar",   "Knife", "Lamp",   "Mug",    "Nail",
                        "Oil",    "Pencil", "Quilt", "Rope",  "Soap",   "Tape"};
const char* kFamily[] = {"Ahmed", "Baker", "Costa", "Dubois", "Evans", "Fischer", "García",
                         "Haddad", "Ivanov", "Jansen", "Kowalski", "Lindqvist", "Moreau",
                         "Novak", "Okafor", "Perera", "Quinn", "Rossi", "Silva", "Tanaka"};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The CPU time of the whole process, all its threads together, so it can exceed the wall time.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A line on standard error as each stage of a build ends: the wall time since the build
// began and the process's CPU time so far (the wall time alone says little on a machine
// other work shares).
void stage(const char* what, Clock::time_point start) {
  std::fprintf(stderr, "  %-28s %9.0f ms (cpu %9.0f ms)\n", what, msSince(start), cpuMs());
}

// An unset and an empty variable both lead to the default folder.
std::filesystem::path keptFolder() {
  const char* dir = std::getenv("VORN_BENCH_DIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/var/tmp/vorn-bench");
}

// The name carries the generator's version and each size written below, so another size or version
// gets another file. A size that changes the rows but is missing from the name would let a file of
// different content be reused.
std::filesystem::path keptFile(const ShopSize& size) {
  char name[160];
  std::snprintf(name, sizeof name, "shop-v%d-%d-%d-%dx%d-%d-%d-%d.db", kGeneratorVersion,
                size.products, size.movementsPerProduct, size.heavyProducts, size.heavyMovements,
                size.parties, size.documents, size.expenses);
  return keptFolder() / name;
}

// Looks at the first character only, so "1" asks for the full check and "yes" does not.
bool fullCheckAsked() {
  const char* full = std::getenv("VORN_BENCH_FULL_CHECK");
  return full && *full == '1';
}

// Day `n` after 2021-01-01 as an ISO date.
std::string dayText(int n) {
  using namespace std::chrono;
  // Adds the days on the calendar's own day count, so months and leap years come out right: 0
  // gives 2021-01-01 and 1825 gives 2025-12-31.
  const year_month_day day{sys_days{year{2021} / January / 1} + days{n}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

// Pads with zeros to a fixed width, so that ids sort as text in the order of their numbers: 'd',
// 42 and 8 give "d00000042". This holds while the number fits the width.
std::string padded(char prefix, std::int64_t n, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%0*lld", prefix, width, static_cast<long long>(n));
  return text;
}
// The number is the document's index in docs_, so a row's id can be made again from the index at
// any time.
std::string documentRowId(std::int64_t n) { return padded('d', n, 8); }
std::string lineRowId(std::int64_t n) { return padded('l', n, 9); }
std::string movementRowId(std::int64_t n) { return padded('m', n, 9); }

// OK, DONE and ROW all count as success, so one check serves both preparing and stepping. It must
// run before another call on the same connection replaces the error text.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// A prepared statement that owns its handle. The binders answer the statement itself, so a row is
// written as one chain that ends in step(); parameters count from 1, as in SQLite.
class Statement {
 public:
  // The SQL pointer is kept, not its text, for the messages of step(), so the text must outlive
  // the statement; the callers pass literals. When preparing fails the constructor throws, and
  // SQLite leaves no handle to finalize.
  Statement(sqlite3* db, const char* sql) : db_(db), sql_(sql) {
    check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), db, sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same handle twice. With copying deleted there is no move either, so
  // a Statement has to be built where it will live.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& text(int i, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so a temporary string can be
    // bound and be gone before the step.
    sqlite3_bind_text(stmt_, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // This overload and the next are needed: a std::string or a literal converts equally well to a
  // string_view and to an optional string, and the call would be ambiguous.
  Statement& text(int i, const std::string& value) { return text(i, std::string_view(value)); }
  Statement& text(int i, const char* value) { return text(i, std::string_view(value)); }
  // An empty optional is bound as NULL; an empty string stays an empty string.
  Statement& text(int i, const std::optional<std::string>& value) {
    return value ? text(i, std::string_view(*value)) : null(i);
  }
  Statement& number(int i, std::int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  Statement& number(int i, std::optional<std::int64_t> value) {
    return value ? number(i, *value) : null(i);
  }
  Statement& null(int i) {
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  // Runs the row, then resets the statement for the next one. Clearing the bindings means that a
  // parameter not set for the next row is NULL and not the value of the row before.
  void step() {
    check(sqlite3_step(stmt_), db_, sql_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3* db_;
  const char* sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

enum class MoveKind : std::uint8_t { kPurchase, kSale, kSaleReturn, kPurchaseReturn };

const char* kindText(MoveKind kind) {
  switch (kind) {
    case MoveKind::kPurchase: return "purchase";
    case MoveKind::kSale: return "sale";
    case MoveKind::kSaleReturn: return "sale_return";
    case MoveKind::kPurchaseReturn: return "purchase_return";
  }
  return "";
}

// One movement of a product's planned history, and, once packed into a document, where it
// landed and what its replay made of it.
struct Move {
  // An index into productIds_, with day counted from 2021-01-01 as 0, the same index that dates_
  // and byDay_ use.
  std::int32_t product = 0;
  std::int32_t day = 0;
  MoveKind kind = MoveKind::kPurchase;
  // In thousandths of a unit, signed: 5000 is five units in, -1000 is one unit out.
  std::int64_t qty = 0;
  std::int64_t cost = -1;      // per whole unit; -1: none
  // The index counts within the product's own history, not in moves_; add productFirst_[product]
  // to reach the sale.
  std::int32_t returnOf = -1;  // a sale return: the index of the sale it returns
  // An index into docs_, and line the number behind lineRowId. Both stay -1, like seq, until
  // writeDocument places the movement.
  std::int32_t doc = -1;
  std::int64_t line = -1;
  std::int64_t rate = 0;       // the document line's rate
  std::int64_t seq = -1;       // its place in the order of writing (movement id, time written)
  std::int64_t created = 0;
  inv::ReplayStep step;
};

// Parties are referred to by their index in parties_: 0 is the walk-in client, then come the other
// clients, then the suppliers. randomClient and randomSupplier depend on this order.
struct Party {
  std::string id;
  bool client = true;
  std::int64_t expected = 0;        // opening + owed - advance, as booked here
  // Holds the indexes of invoices only, in the order they were written, which is why a credit note
  // meets the oldest first. An invoice can stand here and in later at once.
  std::vector<std::int32_t> open;   // its invoices with something left to pay
  std::vector<std::int32_t> later;  // invoices it will pay with its next voucher
};

// What the money steps need of a written document, so they need not read it back from the
// database. Its index in docs_ is also the number in its row id, and balance is what is left to
// pay.
struct Doc {
  std::int32_t party = 0;
  std::int64_t total = 0;
  std::int64_t balance = 0;
  std::uint8_t taxSet = 0;
};

// The tax sets a document takes, by index; delivery notes take none.
const std::vector<std::string> kTaxSets[] = {{}, {"vat"}, {"gst"}, {"vat", "wht"}};

// Writes all rows of the shop through one connection and keeps in memory what later steps need of
// earlier ones. The lists refer to one another by index, not by pointer, so they may grow while
// being filled.
class Generator {
 public:
  Generator(sqlite3* db, const ShopSize& size, std::string orgId)
      : db_(db), size_(size), orgId_(std::move(orgId)), random_(20211231) {
    // Goes 60 days past the last day of trade, because an invoice of day 1825 falls due on day
    // 1855 and writeDocument looks that date up here.
    for (int d = 0; d < kDays + 60; ++d) dates_.push_back(dayText(d));
  }

  // The order of the steps is fixed by what they leave behind: documents need products, parties
  // and planned movements; the replay needs the time and place each document gave its movements;
  // finishNumbers needs every number already handed out.
  BuildFigures run() {
    const auto start = Clock::now();
    readMethods();
    writeTaxes();
    writeProducts();
    writeParties();
    stage("products and parties", start);
    planMoves();
    stage("stock histories planned", start);
    packDocuments();
    stage("documents and money", start);
    replayAndWriteMoves();
    stage("movements and costs", start);
    writeExpenses();
    stage("expenses", start);
    finishNumbers();
    BuildFigures figures;
    // The counters start at 0 and give out each number once, so after the last row they are the
    // counts.
    figures.documents = docSeq_;
    figures.movements = static_cast<std::int64_t>(moves_.size());
    figures.payments = paymentSeq_;
    return figures;
  }

  // Every party's balance as booked while writing, for the check.
  std::unordered_map<std::string, std::int64_t> expectedBalances() const {
    std::unordered_map<std::string, std::int64_t> out;
    for (const Party& party : parties_) out.emplace(party.id, party.expected);
    return out;
  }

 private:
  // A number from 0 to n - 1; n must not be 0. All choices draw from one seeded sequence, so a
  // draw added or removed anywhere changes every row generated after it, which calls for a new
  // kGeneratorVersion.
  std::uint64_t pick(std::uint64_t n) { return random_() % n; }

  // Finds the payment methods by name and takes the shop's one existing party as the walk-in
  // client. The query takes whichever party comes first, so this has to run before writeParties
  // adds more.
  void readMethods() {
    sqlite3_stmt* read = nullptr;
    check(sqlite3_prepare_v2(db_, "SELECT id, name FROM payment_method WHERE org_id = ?1", -1,
                             &read, nullptr),
          db_, "methods");
    sqlite3_bind_text(read, 1, orgId_.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(read) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(read, 1));
      const std::string id = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
      if (name == "Cash") cash_ = id;
      if (name == "Bank") bank_ = id;
    }
    sqlite3_finalize(read);
    // Stops the build here, since later payments would otherwise carry an empty method id.
    if (cash_.empty() || bank_.empty()) throw std::runtime_error("the shop has no Cash or Bank");
    sqlite3_stmt* walkIn = nullptr;
    check(sqlite3_prepare_v2(db_, "SELECT id FROM party WHERE org_id = ?1 LIMIT 1", -1, &walkIn,
                             nullptr),
          db_, "walk-in");
    sqlite3_bind_text(walkIn, 1, orgId_.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(walkIn) != SQLITE_ROW) throw std::runtime_error("no walk-in client");
    walkIn_ = reinterpret_cast<const char*>(sqlite3_column_text(walkIn, 0));
    sqlite3_finalize(walkIn);
  }

  // Each tax goes into the table and into taxes_, which writeDocument hands to the totals, so the
  // amounts on the documents follow the rates stored. The ids must match those in kTaxSets.
  void writeTaxes() {
    Statement tax(db_,
                  "INSERT INTO tax (id, org_id, name, rate_bp, inclusive, withholding, "
                  "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0)");
    const TaxDef defs[] = {{"vat", "VAT", 1500, false, false},
                           {"gst", "GST", 800, true, false},
                           {"wht", "WHT", 200, false, true}};
    for (const TaxDef& def : defs) {
      tax.text(1, def.id).text(2, orgId_).text(3, def.name).number(4, def.rateBp)
          .number(5, def.inclusive).number(6, def.withholding).step();
      taxes_.push_back({def.id, def.rateBp, def.inclusive, def.withholding});
    }
  }

  // Writes the long-history products first, so that a product index below heavyProducts means a
  // long history; planMoves relies on that.
  void writeProducts() {
    Statement product(db_,
                      "INSERT INTO product (id, org_id, name, code, barcode, unit, sale_rate, "
                      "buy_rate, inventory_enabled, created_at, updated_at) VALUES (?1, ?2, ?3, "
                      "?4, ?5, 'Pcs', ?6, ?7, 1, 0, 0)");
    auto write = [&](const std::string& id, int n) {
      std::string name = std::string(kWords[pick(20)]) + " " + kWords[pick(20)] + " " +
                         std::to_string(n);
      // Puts the rare word on one product in every kRareEvery, from the middle of each stretch:
      // were it 100, on the numbers 50, 150, 250 and so on.
      if (n % kRareEvery == kRareEvery / 2) name = std::string(kRareWord) + " " + name;
      // The long-history products come first in name order, so the first list page holds them.
      if (id[0] == 'h') name = "Aardvark " + name;
      // The buying rate lies between 500 and 4499, and the sale rate is half as much again plus up
      // to 499, so it is always the higher one: 1000 sells at 1500 to 1999.
      const std::int64_t buy = 500 + static_cast<std::int64_t>(pick(4000));
      const std::int64_t sale = buy + buy / 2 + static_cast<std::int64_t>(pick(500));
      // The barcodes of the two groups start with different digits, 2 and 3, so they cannot meet.
      product.text(1, id).text(2, orgId_).text(3, name).text(4, "C" + std::to_string(n))
          .text(5, id[0] == 'p' ? barcodeOf(n) : "3" + std::to_string(100000000000 + n))
          .number(6, sale).number(7, buy).step();
      // The three lists grow together; the same index in each is the same product.
      productIds_.push_back(id);
      saleRates_.push_back(sale);
      buyRates_.push_back(buy);
    };
    // The numbers of the long-history products start at size_.products, above all numbers of the
    // second loop, so the codes made from them stay distinct.
    for (int n = 0; n < size_.heavyProducts; ++n) write(heavyId(n), size_.products + n);
    for (int n = 0; n < size_.products - size_.heavyProducts; ++n) write(productId(n), n);
  }

  void writeParties() {
    Statement party(db_,
                    "INSERT INTO party (id, org_id, kind, name, phone, email, opening_balance, "
                    "credit_limit, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                    "?8, 0, 0)");
    // One party in five is a supplier: 100 parties give 20 suppliers and 80 clients. Each group
    // has at least one member, because a draw from an empty group would divide by zero.
    const int suppliers = std::max(1, size_.parties / 5);
    const int clients = std::max(1, size_.parties - suppliers);
    // The walk-in client's row already exists, so it is only noted here, at index 0 and with an
    // expected balance of 0.
    parties_.push_back({walkIn_, true, 0, {}, {}});
    auto write = [&](bool client, int n) {
      const std::string id = client ? clientId(n) : supplierId(n);
      const std::string name = std::string(kFamily[pick(20)]) + (client ? " " : " Trading ") +
                               kWords[pick(20)] + " " + std::to_string(n);
      std::int64_t opening = 0;
      // One party in ten starts with a balance, from -500,000 to 1,499,990; about a quarter of
      // these are below zero.
      if (pick(10) == 0) opening = (static_cast<std::int64_t>(pick(200000)) - 50000) * 10;
      char phone[24];
      std::snprintf(phone, sizeof phone, "+1 555 %07d", n);
      // One party in three gets an e-mail address. The draw for the credit limit is made for
      // clients only, so a supplier uses up one number fewer of the random sequence.
      party.text(1, id).text(2, orgId_).text(3, client ? "client" : "supplier").text(4, name)
          .text(5, std::string(phone))
          .text(6, pick(3) == 0 ? std::optional<std::string>("p" + std::to_string(n) + "@mail.test")
                                : std::nullopt)
          .number(7, opening).number(8, client && pick(8) == 0 ? 5'000'000 : 0).step();
      // The expected balance begins at the opening balance just written; the money steps move it
      // from there, and checkShop compares the result.
      parties_.push_back({id, client, opening, {}, {}});
    };
    for (int n = 0; n < clients; ++n) write(true, n);
    for (int n = 0; n < suppliers; ++n) write(false, n);
    clients_ = clients;
  }

  std::int32_t randomClient() {
    // One sale in ten goes to the walk-in client (party 0).
    if (pick(10) == 0) return 0;
    // The other clients stand at 1 to clients_, right after the walk-in client.
    return 1 + static_cast<std::int32_t>(pick(static_cast<std::uint64_t>(clients_)));
  }
  // Suppliers come after the walk-in client and all clients: with 80 clients and 20 suppliers the
  // list has 101 entries, and the answer lies between 81 and 100.
  std::int32_t randomSupplier() {
    const auto suppliers = static_cast<std::uint64_t>(parties_.size()) - 1 - clients_;
    return 1 + clients_ + static_cast<std::int32_t>(pick(suppliers));
  }

  // Every product's history as a list of movements over the five years, in date order.
  void planMoves() {
    const int products = static_cast<int>(productIds_.size());
    // Counted before anything is planned, so that moves_ is reserved once and does not move in
    // memory while it grows.
    std::int64_t total = 0;
    for (int p = 0; p < products; ++p) {
      total += p < size_.heavyProducts ? size_.heavyMovements : size_.movementsPerProduct;
    }
    moves_.reserve(static_cast<std::size_t>(total));
    byDay_.assign(kDays, {});
    for (int p = 0; p < products; ++p) {
      const int count = p < size_.heavyProducts ? size_.heavyMovements : size_.movementsPerProduct;
      // A product's movements lie side by side in moves_, from productFirst_[p] up to
      // productFirst_[p + 1].
      const std::size_t first = moves_.size();
      std::int32_t lastSale = -1;  // its latest sale not yet returned
      for (int m = 0; m < count; ++m) {
        Move move;
        move.product = p;
        // Spreads the movements evenly over the years: four of them fall on days 0, 456, 913 and
        // 1369. As m stays below count, the day stays below kDays. The product is taken in 64
        // bits, where a long history cannot overflow it.
        move.day = static_cast<std::int32_t>(static_cast<std::int64_t>(m) * kDays / count);
        // The first movement is always a purchase, on day 0, so every history begins with stock
        // coming in.
        const std::uint64_t roll = m == 0 ? 0 : pick(100);
        // Of 100 rolls, 30 are purchases, two are returns of a sale, one is a return to a supplier
        // and 67 are sales. Rolls 30 and 31 with no sale to return go on to the next case and
        // become returns to a supplier.
        if (roll < 30) {
          move.kind = MoveKind::kPurchase;
          // Five to 24 whole units at a cost within a tenth of the buying rate: a rate of 1000
          // gives 900 to 1100.
          move.qty = 1000 * (5 + static_cast<std::int64_t>(pick(20)));
          move.cost = buyRates_[p] - buyRates_[p] / 10 + static_cast<std::int64_t>(pick(
                          static_cast<std::uint64_t>(buyRates_[p] / 5 + 1)));
        } else if (roll < 32 && lastSale >= 0 &&
                   moves_[first + static_cast<std::size_t>(lastSale)].day < move.day) {
          // The sale lies on an earlier day, so its document, line and rate are already known when
          // packDocuments reaches the return.
          move.kind = MoveKind::kSaleReturn;
          move.returnOf = lastSale;
          // Takes back the whole quantity of the sale. Forgetting the sale afterwards keeps it
          // from being returned twice.
          move.qty = -moves_[first + static_cast<std::size_t>(lastSale)].qty;
          lastSale = -1;
        } else if (roll < 33) {
          move.kind = MoveKind::kPurchaseReturn;
          move.qty = -1000;
        } else {
          move.kind = MoveKind::kSale;
          move.qty = -1000 * (1 + static_cast<std::int64_t>(pick(4)));
          lastSale = m;
        }
        // Taken before the movement is appended, so the present size is the index it is about to
        // get.
        byDay_[static_cast<std::size_t>(move.day)].push_back(
            static_cast<std::int32_t>(moves_.size()));
        moves_.push_back(move);
      }
      productFirst_.push_back(static_cast<std::int32_t>(first));
    }
    // One more entry marks the end of the last product, so every product's range can be read as a
    // pair of neighbours.
    productFirst_.push_back(static_cast<std::int32_t>(moves_.size()));
  }

  // One line of a document being written.
  struct LineDraft {
    // Empty for a service line, which has a description but no product.
    std::optional<std::int32_t> product;
    std::string description;
    std::int64_t qty = 0;
    std::int64_t rate = 0;
    // The id of the line that a return goes back to; checkProduct follows it from a return to its
    // sale.
    std::optional<std::string> sourceLine;
    // The index in moves_ of the movement this line carries, or -1 for a line that moves no stock,
    // such as one on an estimate.
    std::int32_t move = -1;
    bool discounted = false;
  };

  // The statements used for every document, prepared once for the whole run, since preparing them
  // again for each row would cost time over so many rows.
  struct Prepared {
    Statement document;
    Statement line;
    Statement lineTax;
    Statement payment;
    Statement allocation;
    Statement creditNote;
  };

  void packDocuments() {
    // Each member is built in place from its initializer, as a Statement can be neither copied nor
    // moved.
    Prepared st{
        Statement(db_,
                  "INSERT INTO document (id, org_id, type, seq, number, status, party_id, "
                  "issue_date, due_date, subtotal, discount_total, taxable_total, "
                  "inclusive_tax_total, exclusive_tax_total, withholding_total, shipping, total, "
                  "adjustment, discount_level, discount_kind, discount_value, "
                  "source_document_id, manual_status, created_at, updated_at) VALUES (?1, ?2, "
                  "?3, ?4, ?5, 'issued', ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
                  "?18, ?19, ?20, ?21, ?22, ?23, ?23)"),
        Statement(db_,
                  "INSERT INTO document_line (id, document_id, line_no, product_id, "
                  "description, unit, qty, rate, discount_kind, discount_value, amount, "
                  "discount, taxable, tax, net, source_line_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                  "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"),
        Statement(db_,
                  "INSERT INTO document_line_tax (line_id, tax_id, amount) VALUES (?1, ?2, ?3)"),
        Statement(db_,
                  "INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, "
                  "method_id, amount, paid_on, voucher_no, tendered, reversed_at, created_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"),
        Statement(db_,
                  "INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, "
                  "amount, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
        Statement(db_,
                  "INSERT INTO document (id, org_id, type, seq, number, status, party_id, "
                  "issue_date, subtotal, discount_total, taxable_total, inclusive_tax_total, "
                  "exclusive_tax_total, withholding_total, shipping, total, adjustment, "
                  "discount_level, source_document_id, created_at, updated_at) SELECT ?1, "
                  "org_id, 'credit_note', ?2, ?3, 'issued', party_id, issue_date, subtotal, "
                  "discount_total, taxable_total, inclusive_tax_total, exclusive_tax_total, "
                  "withholding_total, 0, total, adjustment, discount_level, id, ?4, ?4 FROM "
                  "document WHERE id = ?5")};
    // Points at a local of this method, so writeDocument, creditNote and pay can be called only
    // while it runs; the pointer is cleared at the end.
    st_ = &st;
    const double perDay = static_cast<double>(size_.documents) / kDays;
    std::vector<std::int32_t> purchases, sales, saleReturns, purchaseReturns;
    for (int d = 0; d < kDays; ++d) {
      day_ = d;
      // Every day's writing starts at 08:00 UTC and each document moves the clock on by 20 ms, so
      // times grow with the order of writing. Day 0 starts at 1,609,488,000,000.
      clock_ = (kFirstEpochDay + d) * kDayMs + 8 * 3'600'000;
      purchases.clear();
      sales.clear();
      saleReturns.clear();
      purchaseReturns.clear();
      // Splits the day by kind, because the kinds are written in a fixed order: purchases before
      // sales, then the returns, which need the rate and line of what they return.
      for (std::int32_t i : byDay_[static_cast<std::size_t>(d)]) {
        switch (moves_[static_cast<std::size_t>(i)].kind) {
          case MoveKind::kPurchase: purchases.push_back(i); break;
          case MoveKind::kSale: sales.push_back(i); break;
          case MoveKind::kSaleReturn: saleReturns.push_back(i); break;
          case MoveKind::kPurchaseReturn: purchaseReturns.push_back(i); break;
        }
      }
      // The day's list is in product order; without the shuffle a document would hold neighbouring
      // products only.
      std::shuffle(purchases.begin(), purchases.end(), random_);
      std::shuffle(sales.begin(), sales.end(), random_);
      for (std::size_t at = 0; at < purchases.size();) {
        // One to six lines a purchase, cut to what is left, so every movement of the day lands in
        // exactly one document.
        const std::size_t n = std::min<std::size_t>(1 + pick(6), purchases.size() - at);
        std::vector<LineDraft> lines;
        for (std::size_t k = 0; k < n; ++k) lines.push_back(moveLine(purchases[at + k]));
        writeDocument("purchase", randomSupplier(), std::nullopt, std::move(lines));
        at += n;
      }
      for (std::size_t at = 0; at < sales.size();) {
        const std::size_t n = std::min<std::size_t>(1 + pick(5), sales.size() - at);
        std::vector<LineDraft> lines;
        for (std::size_t k = 0; k < n; ++k) lines.push_back(moveLine(sales[at + k]));
        writeDocument("invoice", randomClient(), std::nullopt, std::move(lines));
        at += n;
      }
      for (std::int32_t i : saleReturns) {
        // These references stay valid while documents are written, since moves_ no longer grows
        // after planMoves.
        const Move& move = moves_[static_cast<std::size_t>(i)];
        const Move& sale = moves_[static_cast<std::size_t>(productFirst_[move.product] + move.returnOf)];
        LineDraft line = moveLine(i);
        // A return goes at the rate of its sale, not at the list price that moveLine set. The
        // movement's own rate is changed with it, so the two agree.
        line.rate = sale.rate;
        line.sourceLine = lineRowId(sale.line);
        moves_[static_cast<std::size_t>(i)].rate = sale.rate;
        // The return takes the client and the tax set of its sale, so the goods are credited under
        // the taxes they were sold with.
        const std::int32_t ret = writeDocument("sales_return", docs_[sale.doc].party,
                                               sale.doc, {line}, docs_[sale.doc].taxSet);
        creditNote(ret);
      }
      for (std::int32_t i : purchaseReturns) {
        const Move& move = moves_[static_cast<std::size_t>(i)];
        // Looks up the newest purchase written for this product. Today's purchases are already
        // written, so one of the same day can be the source.
        const auto bought = lastPurchase_.find(move.product);
        LineDraft line = moveLine(i);
        std::optional<std::int32_t> source;
        // Drawn in any case, and replaced by the supplier of the purchase when there is one.
        std::int32_t supplier = randomSupplier();
        if (bought != lastPurchase_.end()) {
          const Move& purchase = moves_[static_cast<std::size_t>(bought->second)];
          line.rate = purchase.rate;
          line.sourceLine = lineRowId(purchase.line);
          source = purchase.doc;
          supplier = docs_[purchase.doc].party;
        }
        moves_[static_cast<std::size_t>(i)].rate = line.rate;
        writeDocument("purchase_return", supplier, source, {line});
      }
      // Estimates, orders and delivery notes keep the count of documents even over the days.
      const auto wanted = static_cast<std::int64_t>(perDay * (d + 1));
      while (docSeq_ < wanted) writeFiller();
    }
    st_ = nullptr;
  }

  // Turns a planned movement into a document line. It also notes the line's rate in the movement,
  // where a later return will look for it.
  LineDraft moveLine(std::int32_t i) {
    Move& move = moves_[static_cast<std::size_t>(i)];
    LineDraft line;
    line.product = move.product;
    line.description = productIds_[move.product];
    // Lines carry the quantity without a sign; the type of document tells which way the goods go.
    line.qty = move.qty < 0 ? -move.qty : move.qty;
    // A purchase is billed at its planned cost, so the line's rate and the movement's unit cost
    // are the same number; the rest go at the product's sale rate.
    line.rate = move.kind == MoveKind::kPurchase ? move.cost : saleRates_[move.product];
    move.rate = line.rate;
    line.move = i;
    return line;
  }

  // Writes a document that moves no stock and takes no money. The list of ten gives four estimates
  // to two each of sale orders, purchase orders and delivery notes.
  void writeFiller() {
    static const char* kinds[] = {"estimate", "estimate", "estimate", "sale_order", "sale_order",
                                  "purchase_order", "purchase_order", "delivery_note",
                                  "delivery_note", "estimate"};
    const std::string type = kinds[pick(10)];
    const bool supplier = type == "purchase_order";
    std::vector<LineDraft> lines;
    const std::uint64_t count = 1 + pick(4);
    for (std::uint64_t k = 0; k < count; ++k) {
      LineDraft line;
      // One line in ten is a service, except on delivery notes. The draw comes first in the
      // condition, so it is made for every type.
      if (pick(10) == 0 && type != "delivery_note") {
        line.description = "Service visit";
        line.qty = 1000;
        line.rate = 2500 + static_cast<std::int64_t>(pick(5000));
      } else {
        const auto p = static_cast<std::int32_t>(pick(productIds_.size()));
        line.product = p;
        line.description = productIds_[p];
        line.qty = 1000 * (1 + static_cast<std::int64_t>(pick(6)));
        line.rate = supplier ? buyRates_[p] : saleRates_[p];
      }
      lines.push_back(std::move(line));
    }
    // Set 0 gives a delivery note no taxes, while -1 lets writeDocument draw the set.
    writeDocument(type, supplier ? randomSupplier() : randomClient(), std::nullopt,
                  std::move(lines), type == "delivery_note" ? 0 : -1);
  }

  // Writes one issued document with its lines, line taxes, movements' places and the money
  // it takes; answers its index.
  std::int32_t writeDocument(const std::string& type, std::int32_t party,
                             std::optional<std::int32_t> source, std::vector<LineDraft> lines,
                             int taxSet = -1) {
    // The new document's index in docs_ and the number in its id are the same value; this holds
    // because every number taken from docSeq_ is followed by one push_back to docs_.
    const auto index = static_cast<std::int32_t>(docSeq_++);
    const std::string id = documentRowId(index);
    const std::int64_t created = (clock_ += 20);
    Doc doc;
    doc.party = party;
    // A set passed in is kept, even set 0; a negative one means that one of the four sets is
    // drawn.
    doc.taxSet = static_cast<std::uint8_t>(taxSet >= 0 ? taxSet : static_cast<int>(pick(4)));

    docs::TotalsInput input;
    input.taxes = taxes_;
    // Chooses the discount: 0 to 4 by line, 5 to 14 a percentage on the whole, 15 to 17 an amount
    // on the whole, and no discount for the rest.
    const std::uint64_t style = pick(100);
    input.itemLevel = style < 5;
    std::optional<std::string> discountKind;
    std::int64_t discountValue = 0;
    if (style >= 5 && style < 15) {
      input.overallDiscount = docs::Discount{docs::DiscountKind::kPercent, docs::InputNumber::of(500)};
      discountKind = "percent";
      discountValue = 500;
    } else if (style >= 15 && style < 18) {
      input.overallDiscount = docs::Discount{docs::DiscountKind::kAmount, docs::InputNumber::of(100)};
      discountKind = "amount";
      discountValue = 100;
    }
    // A credit note carries its return's total with no shipping, so returns take none.
    const std::int64_t shipping = type != "sales_return" && pick(20) == 0 ? 500 : 0;
    // One document in fifty carries a small negative adjustment.
    const std::int64_t adjustment = pick(50) == 0 ? -3 : 0;
    input.shipping = docs::InputNumber::of(shipping);
    input.adjustment = docs::InputNumber::of(adjustment);
    // Builds the input for the totals from the drafts and marks the drafts that got a discount,
    // because the line rows below must store the same discount that was computed here.
    for (LineDraft& line : lines) {
      docs::TotalsLine totalsLine;
      totalsLine.rate = docs::InputNumber::of(line.rate);
      totalsLine.qty = docs::InputNumber::of(line.qty);
      totalsLine.taxIds = kTaxSets[doc.taxSet];
      if (input.itemLevel && pick(2) == 0) {
        totalsLine.discount = docs::Discount{docs::DiscountKind::kPercent, docs::InputNumber::of(1000)};
        line.discounted = true;
      }
      input.lines.push_back(std::move(totalsLine));
    }
    // The amounts come from the shop's own totals function and not from arithmetic of the
    // generator, so the rows hold what the shop would compute.
    const docs::DocumentTotals totals = docs::computeDocumentTotals(input);
    doc.total = totals.total;
    doc.balance = totals.total;

    // Every type counts by itself from 1, so the first invoice is INV1 and the first purchase
    // PUR1.
    const std::int64_t seq = ++typeSeq_[type];
    const std::string number = prefixOf(type) + std::to_string(seq);
    std::optional<std::string> due;
    // Only invoices and purchases fall due, 30 days after their issue; the others leave the column
    // NULL.
    if (type == "invoice" || type == "purchase") due = dates_[static_cast<std::size_t>(day_ + 30)];
    std::optional<std::string> manual;
    if (type == "estimate" && pick(8) == 0) manual = "expired";
    // The header goes in before its lines. The creation time is bound once and serves for both
    // created_at and updated_at.
    st_->document.text(1, id).text(2, orgId_).text(3, type).number(4, seq).text(5, number)
        .text(6, parties_[party].id).text(7, dates_[static_cast<std::size_t>(day_)]).text(8, due)
        .number(9, totals.subtotal).number(10, totals.discountTotal)
        .number(11, totals.taxableTotal).number(12, totals.inclusiveTaxTotal)
        .number(13, totals.exclusiveTaxTotal).number(14, totals.withholdingTotal)
        .number(15, totals.shipping).number(16, totals.total).number(17, totals.adjustment)
        .text(18, input.itemLevel ? "item" : "overall").text(19, discountKind)
        .number(20, discountValue)
        .text(21, source ? std::optional<std::string>(documentRowId(*source)) : std::nullopt)
        .text(22, manual).number(23, created).step();

    for (std::size_t i = 0; i < lines.size(); ++i) {
      const LineDraft& line = lines[i];
      const docs::LineTotals& sums = totals.lines[i];
      // Line ids run on over all documents, while the line number stored beside them starts again
      // at 1 in each.
      const std::int64_t lineSeq = lineSeq_++;
      const std::string lineId = lineRowId(lineSeq);
      st_->line.text(1, lineId).text(2, id).number(3, static_cast<std::int64_t>(i + 1))
          .text(4, line.product ? std::optional<std::string>(productIds_[*line.product])
                                : std::nullopt)
          .text(5, line.description).text(6, "Pcs").number(7, line.qty).number(8, line.rate)
          .text(9, line.discounted ? std::optional<std::string>("percent") : std::nullopt)
          .number(10, line.discounted ? 1000 : 0).number(11, sums.amount)
          .number(12, sums.discount).number(13, sums.taxable).number(14, sums.tax)
          .number(15, sums.net).text(16, line.sourceLine).step();
      // One row for each tax of the line; a line without taxes writes none.
      for (const auto& [taxId, amount] : sums.taxByTax) {
        st_->lineTax.text(1, lineId).text(2, taxId).number(3, amount).step();
      }
      // Tells the movement where it landed. replayAndWriteMoves later makes the row's ids and its
      // place in the ledger from these four values, and refuses a movement that was never given a
      // seq.
      if (line.move >= 0) {
        Move& move = moves_[static_cast<std::size_t>(line.move)];
        move.doc = index;
        move.line = lineSeq;
        move.seq = moveSeq_++;
        move.created = created;
        // Kept for the next return to a supplier, which takes its rate, line and supplier from
        // here.
        if (move.kind == MoveKind::kPurchase) lastPurchase_[move.product] = line.move;
      }
    }
    // Appended before the money step, which looks the document up by this index.
    docs_.push_back(doc);
    takeMoney(type, index, created);
    return index;
  }

  // An unknown type makes at() throw, so no document is written with a number that lacks its
  // prefix.
  static std::string prefixOf(const std::string& type) {
    static const std::unordered_map<std::string, std::string> prefixes = {
        {"invoice", "INV"},       {"sales_return", "SALESRET"}, {"credit_note", "CRN"},
        {"estimate", "EST"},      {"sale_order", "SALEORD"},    {"purchase", "PUR"},
        {"purchase_return", "PURRET"}, {"purchase_order", "PURORD"},
        {"delivery_note", "DN"}};
    return prefixes.at(type);
  }

  // The credit note of an issued sales return: its totals, no lines, no stock.
  void creditNote(std::int32_t ret) {
    // A credit note takes a document number like any other, so it too must end up in docs_ at this
    // index.
    const auto index = static_cast<std::int32_t>(docSeq_++);
    const std::int64_t created = (clock_ += 20);
    const std::string id = documentRowId(index);
    const std::int64_t seq = ++typeSeq_["credit_note"];
    // Copied from the return's row as written.
    st_->creditNote.text(1, id).number(2, seq).text(3, "CRN" + std::to_string(seq))
        .number(4, created).text(5, documentRowId(ret)).step();
    // Taken as a copy, since the push_back below may move the list and leave a reference pointing
    // nowhere.
    Doc note = docs_[static_cast<std::size_t>(ret)];
    note.balance = note.total;
    docs_.push_back(note);

    Party& party = parties_[static_cast<std::size_t>(note.party)];
    // Half of the credit notes are set against open invoices, two in ten are refunded in cash, and
    // the rest stay unused. A refund leaves the expected balance alone, since that balance counts
    // invoices and not credit notes.
    const std::uint64_t use = pick(10);
    if (use < 5) {
      // Adjusted against the client's open invoices, oldest first.
      std::int64_t left = note.total;
      // Spreads the credit over the invoices until it is used up: 700 against balances of 500 and
      // 400 pays the first and leaves 200 on the second. What finds no invoice stays on the note.
      for (std::int32_t invoice : party.open) {
        if (left <= 0) break;
        Doc& target = docs_[static_cast<std::size_t>(invoice)];
        const std::int64_t amount = std::min(left, target.balance);
        if (amount <= 0) continue;
        st_->allocation.text(1, padded('a', allocationSeq_++, 7)).text(2, orgId_).text(3, id)
            .text(4, documentRowId(invoice)).number(5, amount).number(6, created).step();
        // The invoice owes less, so the party does too; both must move by the same amount or
        // checkShop will find a difference.
        target.balance -= amount;
        party.expected -= amount;
        left -= amount;
      }
      // Done after the loop, because erasing from the list while walking it would invalidate the
      // walk.
      prune(party);
    } else if (use < 7 && note.total > 0) {
      // Refunded in money.
      pay(index, note.party, "out", "receipt", cash_, note.total, std::nullopt, std::nullopt,
          std::nullopt, created + 1);
    }
  }

  // Drops the party's invoices that have nothing left to pay.
  void prune(Party& party) {
    // Keeps the remaining invoices in their order, so the oldest still comes first.
    party.open.erase(std::remove_if(party.open.begin(), party.open.end(),
                                    [&](std::int32_t i) {
                                      return docs_[static_cast<std::size_t>(i)].balance <= 0;
                                    }),
                     party.open.end());
  }

  // Money in and money out are numbered apart; the first letter of the direction decides which
  // counter moves.
  std::string voucher(const char* direction) {
    return std::to_string(direction[0] == 'i' ? ++voucherIn_ : ++voucherOut_);
  }

  // Writes the payment row and nothing else. Balances are the caller's business: settle and
  // advance adjust them, while a reversed receipt or a refund is written without any change.
  void pay(std::optional<std::int32_t> doc, std::int32_t party, const char* direction,
           const char* kind, const std::optional<std::string>& method, std::int64_t amount,
           const std::optional<std::string>& voucherNo, std::optional<std::int64_t> tendered,
           std::optional<std::int64_t> reversedAt, std::int64_t created) {
    st_->payment.text(1, padded('y', paymentSeq_++, 8)).text(2, orgId_)
        .text(3, doc ? std::optional<std::string>(documentRowId(*doc)) : std::nullopt)
        .text(4, parties_[static_cast<std::size_t>(party)].id).text(5, direction)
        .text(6, kind).text(7, method).number(8, amount)
        .text(9, dates_[static_cast<std::size_t>(day_)]).text(10, voucherNo)
        .number(11, tendered).number(12, reversedAt).number(13, created).step();
  }

  // Money on a document that counts for its party's balance (an invoice or a purchase).
  void settle(std::int32_t index, const char* direction, const char* kind,
              const std::string& method, std::int64_t amount,
              const std::optional<std::string>& voucherNo, std::optional<std::int64_t> tendered,
              std::int64_t created) {
    Doc& doc = docs_[static_cast<std::size_t>(index)];
    // A receipt, told by its first letter, carries its method; a write-off moves no money and has
    // none.
    pay(index, doc.party, direction, kind, kind[0] == 'r' ? std::optional<std::string>(method)
                                                          : std::nullopt,
        amount, voucherNo, tendered, std::nullopt, created);
    // The document and its party go down together. An amount above the balance is not cut here, so
    // callers pass no more than what is due.
    doc.balance -= amount;
    parties_[static_cast<std::size_t>(doc.party)].expected -= amount;
  }

  // Money that belongs to no document. It lowers the expected balance in the same way as the query
  // in checkShop subtracts receipts without a document.
  void advance(std::int32_t party, const char* direction, std::int64_t amount,
               const std::string& voucherNo, std::int64_t created) {
    pay(std::nullopt, party, direction, "receipt", cash_, amount, voucherNo, std::nullopt,
        std::nullopt, created);
    parties_[static_cast<std::size_t>(party)].expected -= amount;
  }

  void takeMoney(const std::string& type, std::int32_t index, std::int64_t created) {
    // This reference holds for the whole method, since nothing called from here adds to docs_.
    Doc& doc = docs_[static_cast<std::size_t>(index)];
    Party& party = parties_[static_cast<std::size_t>(doc.party)];
    // One document in three is paid through the bank. The draw is made for every type, also for
    // those that take no money.
    const std::string& method = pick(3) == 0 ? bank_ : cash_;
    if (type == "invoice" || type == "purchase") {
      const char* direction = type == "invoice" ? "in" : "out";
      // Booked in full before any payment, so each payment below only has to subtract its own
      // amount.
      party.expected += doc.total;
      // Invoices left for later are paid by the party's next voucher, with this one's.
      if (!party.later.empty()) {
        // One voucher number is shared by all the earlier documents it pays.
        const std::string number = voucher(direction);
        for (std::int32_t earlier : party.later) {
          // Read again at the moment of paying, because a credit note may have covered part or all
          // of the invoice since it was put off.
          const std::int64_t due = docs_[static_cast<std::size_t>(earlier)].balance;
          if (due > 0) settle(earlier, direction, "receipt", method, due, number, std::nullopt, created + 2);
        }
        party.later.clear();
      }
      // Decides how the document is paid: below 65 in full, to 71 in part, to 79 later, to 82 in
      // full with 1000 on top, and at 83 or 84 not at all but with an advance of 2000. From 85 on
      // it stays unpaid. The walk-in client never pays later: for it, rolls 72 to 79 go on to the
      // case that pays in full with 1000 on top.
      const std::uint64_t roll = pick(100);
      // Nothing is due on such a document, so it gets no payment and does not join the open
      // invoices.
      if (doc.total <= 0) return;
      if (roll < 65) {
        const std::string number = voucher(direction);
        if (roll < 2) {
          // A receipt entered, then reversed and entered again under its number.
          pay(index, doc.party, direction, "receipt", method, doc.total, number, std::nullopt,
              created + 3, created + 1);
        }
        // On rolls 60 to 64 an invoice records 500 more handed over than due; the amount paid is
        // still the total.
        std::optional<std::int64_t> tendered;
        if (type == "invoice" && roll >= 60) tendered = doc.total + 500;
        settle(index, direction, "receipt", method, doc.total, number, tendered, created + 4);
      } else if (roll < 72) {
        // Pays a little more than half: of 101, 51 are paid and 50 stay due.
        settle(index, direction, "receipt", method, doc.total / 2 + 1, voucher(direction),
               std::nullopt, created + 4);
        // For three rolls of the seven the rest is written off, which brings the balance to 0; for
        // the other four it stays open.
        if (roll < 68) settle(index, direction, "writeoff", method, doc.balance, std::nullopt,
                              std::nullopt, created + 5);
      } else if (roll < 80 && doc.party != 0) {
        party.later.push_back(index);
      } else if (roll < 83) {
        // Paid more than due: the rest stays with the party as an advance.
        const std::string number = voucher(direction);
        settle(index, direction, "receipt", method, doc.total, number, std::nullopt, created + 4);
        advance(doc.party, direction, 1000, number, created + 4);
      }
      if (roll >= 83 && roll < 85 && doc.party != 0) {
        advance(doc.party, direction, 2000, voucher(direction), created + 6);
      }
      // Invoices that wait for the next voucher join this list too, so a credit note can reach
      // them before it comes.
      if (type == "invoice" && doc.balance > 0) party.open.push_back(index);
      // Paid invoices are cleared out only now and then, as the list grows past eight; until then
      // the code that reads it skips balances of 0.
      if (party.open.size() > 8) prune(party);
    } else if (type == "purchase_return") {
      // The supplier refunds most returns.
      if (pick(10) < 7 && doc.total > 0) {
        // Goes through pay and not settle, because a purchase return does not count in the
        // supplier's expected balance; only the document's own balance is cleared.
        pay(index, doc.party, "in", "receipt", method, doc.total, voucher("in"), std::nullopt,
            std::nullopt, created + 4);
        doc.balance = 0;
      }
    }
  }

  // Each product's movements in the order the ledger reads them (date, time written, id),
  // replayed under the shop's method (average) into its cost rows; then both written in
  // the order of their ids.
  void replayAndWriteMoves() {
    std::vector<std::int32_t> order;
    std::vector<inv::ReplayMovement> input;
    std::vector<std::int32_t> positionOf;  // a movement's place in its product's ledger order
    positionOf.assign(moves_.size(), -1);
    // Stops one short of the end, since the last entry only marks where the last product's
    // movements stop.
    for (std::size_t p = 0; p + 1 < productFirst_.size(); ++p) {
      order.clear();
      for (std::int32_t i = productFirst_[p]; i < productFirst_[p + 1]; ++i) order.push_back(i);
      // The same order in which checkProduct reads the rows: date, time written, id. The seq can
      // stand for the id because the ids are padded and sort like their numbers. Lines of one
      // document share a time, so there the seq decides.
      std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        const Move& x = moves_[static_cast<std::size_t>(a)];
        const Move& y = moves_[static_cast<std::size_t>(b)];
        return std::tie(x.day, x.created, x.seq) < std::tie(y.day, y.created, y.seq);
      });
      input.clear();
      for (std::size_t k = 0; k < order.size(); ++k) {
        const Move& move = moves_[static_cast<std::size_t>(order[k])];
        positionOf[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
        inv::ReplayMovement m;
        m.qty = move.qty;
        if (move.cost >= 0) m.unitCost = move.cost;
        if (move.returnOf >= 0) {
          // The sale lies on an earlier day, so it sorts before its return and its position is
          // already filled in.
          const std::size_t sale = static_cast<std::size_t>(
              positionOf[static_cast<std::size_t>(productFirst_[p] + move.returnOf)]);
          m.returnOf = sale;
          // Returned goods come back at the cost their sale recorded, as the ledger stood
          // when the return was written.
          const auto before = inv::replay(input, inv::CostMethod::kAverage);
          const std::int64_t sold = -input[sale].qty;
          // The cost of a whole unit from the value the sale took out: 3000 thousandths that took
          // out 2700 give 2700 * 1000 / 3000 = 900. It is kept from falling below 0, as a negative
          // cost means none.
          moves_[static_cast<std::size_t>(order[k])].cost =
              std::max<std::int64_t>(0, data::mulDiv(-before[sale].valueChange, 1000, sold));
          m.unitCost = moves_[static_cast<std::size_t>(order[k])].cost;
        }
        input.push_back(m);
      }
      // The last replay runs over the finished history, with the costs of the returns filled in,
      // and its steps become the cost rows.
      const auto steps = inv::replay(input, inv::CostMethod::kAverage);
      for (std::size_t k = 0; k < order.size(); ++k) {
        moves_[static_cast<std::size_t>(order[k])].step = steps[k];
      }
    }
    // Turns the order around, from seq to index in moves_, so that the rows can be written with
    // growing ids and each insert goes to the end of the table's key order.
    std::vector<std::int32_t> bySeq(moves_.size(), -1);
    for (std::size_t i = 0; i < moves_.size(); ++i) {
      // Without a seq there would be no valid place in bySeq and no document to point to.
      if (moves_[i].seq < 0) throw std::runtime_error("a planned movement found no document");
      bySeq[static_cast<std::size_t>(moves_[i].seq)] = static_cast<std::int32_t>(i);
    }
    Statement movement(db_,
                       "INSERT INTO stock_movement (id, org_id, product_id, document_id, "
                       "document_line_id, kind, qty, unit_cost, occurred_on, created_at) VALUES "
                       "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    Statement cost(db_,
                   "INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, "
                   "created_at, kind, qty, document_id, document_line_id, value_change, cogs, "
                   "on_hand, avg_cost, value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                   "?11, ?12, ?13, ?14)");
    for (std::int32_t i : bySeq) {
      const Move& move = moves_[static_cast<std::size_t>(i)];
      const std::string id = movementRowId(move.seq);
      const std::string docId = documentRowId(move.doc);
      const std::string lineId = lineRowId(move.line);
      const std::string& date = dates_[static_cast<std::size_t>(move.day)];
      const char* kind = kindText(move.kind);
      // A movement without a cost stores NULL in unit_cost, and not the -1 that stands for it in
      // memory.
      movement.text(1, id).text(2, orgId_).text(3, productIds_[move.product]).text(4, docId)
          .text(5, lineId).text(6, kind).number(7, move.qty)
          .number(8, move.cost >= 0 ? std::optional<std::int64_t>(move.cost) : std::nullopt)
          .text(9, date).number(10, move.created).step();
      // Only sales and their returns count as cost of goods sold, with the sign turned: a sale
      // that takes 2700 out of stock has 2700, its return -2700. Purchases and returns to
      // suppliers have 0.
      const bool cogs = move.kind == MoveKind::kSale || move.kind == MoveKind::kSaleReturn;
      cost.text(1, id).text(2, orgId_).text(3, productIds_[move.product]).text(4, date)
          .number(5, move.created).text(6, kind).number(7, move.qty).text(8, docId)
          .text(9, lineId).number(10, move.step.valueChange)
          .number(11, cogs ? -move.step.valueChange : 0).number(12, move.step.onHand)
          .number(13, move.step.avgCost).number(14, move.step.value).step();
    }
  }

  // The shop's expenses over the five years, in date order: one to three lines of the
  // expense types, a note from the words (the rare word in one of kRareEvery, an accented
  // word in one of 200), and one in twenty paid by or charged to one of the partners.
  void writeExpenses() {
    static const char* kTypes[] = {"Rent", "Électricité", "Water", "Fuel", "Transport", "Café",
                                   "Internet", "Phone", "Repairs", "Cleaning", "Stationery",
                                   "Postage", "Insurance", "Bank charges", "Advertising",
                                   "Packing", "Security", "Licences", "Training", "Meals",
                                   "Parking", "Uniforms", "Software", "Sundries"};
    Statement type(db_, "INSERT INTO expense_category (id, org_id, name) VALUES (?1, ?2, ?3)");
    for (std::size_t t = 0; t < std::size(kTypes); ++t) {
      type.text(1, expenseTypeId(static_cast<int>(t))).text(2, orgId_).text(3, kTypes[t]).step();
    }
    Statement partner(db_,
                      "INSERT INTO partner (id, org_id, name, created_at, updated_at) VALUES (?1, "
                      "?2, ?3, ?4, ?4)");
    // The partners take the first names of kFamily, so there can be no more than its 20.
    constexpr int kPartners = 12;
    for (int p = 0; p < kPartners; ++p) {
      partner.text(1, "xp" + std::to_string(p)).text(2, orgId_)
          .text(3, std::string(kFamily[p]) + " Partner").number(4, clock_).step();
    }
    Statement expense(db_,
                      "INSERT INTO expense (id, org_id, seq, number, expense_date, note, total, "
                      "partner_id, partner_way, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, "
                      "?6, ?7, ?8, ?9, ?10, ?10)");
    Statement line(db_,
                   "INSERT INTO expense_line (id, expense_id, category_id, amount, note) VALUES "
                   "(?1, ?2, ?3, ?4, NULL)");
    const std::int64_t count = size_.expenses;
    std::int64_t lineSeq = 0;
    for (std::int64_t n = 0; n < count; ++n) {
      const std::string id = padded('x', n, 9);
      // Spreads the expenses evenly over the days, in order: of 1000 expenses, number 500 falls on
      // day 913.
      const std::string& date = dates_[static_cast<std::size_t>(n * kDays / std::max<std::int64_t>(count, 1))];
      std::string note = std::string(kWords[pick(std::size(kWords))]) + " " + kWords[pick(std::size(kWords))];
      if (n % kRareEvery == kRareEvery / 2) note += std::string(" ") + kRareWord;
      if (pick(200) == 0) note += " Café crème";
      const std::uint64_t lines = 1 + pick(3);
      std::int64_t total = 0;
      // The lines are written before their expense, because its total is known only after the last
      // of them. This works since build switches foreign keys off for the load.
      for (std::uint64_t k = 0; k < lines; ++k) {
        const std::int64_t amount = 100 + static_cast<std::int64_t>(pick(500000));
        total += amount;
        line.text(1, padded('y', lineSeq++, 10)).text(2, id)
            .text(3, expenseTypeId(static_cast<int>(pick(std::size(kTypes))))).number(4, amount).step();
      }
      std::optional<std::string> partnerId, way;
      // Both columns are filled together or both stay NULL.
      if (pick(20) == 0) {
        partnerId = "xp" + std::to_string(pick(kPartners));
        way = pick(2) == 0 ? "paid_by" : "charged_to";
      }
      expense.text(1, id).text(2, orgId_).number(3, n + 1).text(4, "EXP" + std::to_string(n + 1))
          .text(5, date).text(6, note).number(7, total).text(8, partnerId).text(9, way)
          .number(10, kFirstEpochDay * kDayMs + n * 300'000).step();
    }
    // Expenses are numbered outside writeDocument, so their last number is noted here for
    // finishNumbers.
    typeSeq_["expense"] = count;
  }

  // Sets each type's next number to one past the last used, so that the first document added later
  // does not repeat a number: after INV12 comes 13. It updates rows that exist and adds none, so
  // it has to run after everything is numbered.
  void finishNumbers() {
    Statement sequence(db_,
                       "UPDATE document_sequence SET next_seq = ?1 WHERE org_id = ?2 AND "
                       "doc_type = ?3");
    for (const auto& [type, seq] : typeSeq_) {
      sequence.number(1, seq + 1).text(2, orgId_).text(3, type).step();
    }
  }

  struct TaxDef {
    const char* id;
    const char* name;
    std::int64_t rateBp;
    bool inclusive;
    bool withholding;
  };

  // Borrowed from build, which keeps the database open longer than the generator lives.
  sqlite3* db_;
  ShopSize size_;
  std::string orgId_;
  std::mt19937_64 random_;
  std::vector<std::string> dates_;
  std::string cash_, bank_, walkIn_;
  std::vector<docs::TotalsTax> taxes_;
  std::vector<std::string> productIds_;
  std::vector<std::int64_t> saleRates_, buyRates_;
  std::vector<Party> parties_;
  // Without the walk-in client, so it is also the index of the last client in parties_.
  std::int32_t clients_ = 0;
  std::vector<Move> moves_;
  std::vector<std::int32_t> productFirst_;
  std::vector<std::vector<std::int32_t>> byDay_;
  // From a product's index to the index in moves_ of its latest purchase.
  std::unordered_map<std::int32_t, std::int32_t> lastPurchase_;
  std::vector<Doc> docs_;
  // The last number given out for each type, whereas docSeq_ and its neighbours hold the next one
  // to give.
  std::unordered_map<std::string, std::int64_t> typeSeq_;
  Prepared* st_ = nullptr;
  int day_ = 0;
  std::int64_t clock_ = 0;
  std::int64_t docSeq_ = 0, lineSeq_ = 0, moveSeq_ = 0, paymentSeq_ = 0, allocationSeq_ = 0;
  std::int64_t voucherIn_ = 0, voucherOut_ = 0;
};

// The tables the generator fills: their triggers, and the indexes the rows reach in no
// particular order, are dropped while loading and made again after, in the order the
// schema made them. Indexes whose keys grow with the order of writing (document, line and
// date first, or empty for these rows) stay, and so do the partial ones (most rows skip
// them, or they sit on the small tables): keeping them costs an append per row, making
// them again a read of the whole table.
constexpr const char* kLoadedTables =
    "('product', 'party', 'tax', 'document', 'document_line', 'document_line_tax', "
    "'stock_movement', 'stock_cost', 'payment', 'credit_allocation')";
constexpr std::string_view kKeptWhileLoading[] = {
    "document_line_no_unique", "document_line_source_idx", "document_line_build_idx",
    "document_source_idx",     "document_org_type_issue_idx", "stock_movement_document_idx",
    "stock_cost_line_idx",     "stock_cost_date_idx",      "payment_document_idx",
    "payment_org_paid_on_idx", "payment_repair_job_idx",   "credit_allocation_credit_idx"};

// Reads the whole list first and drops afterwards, so the schema table is not changed while it is
// being read. What is returned is the SQL to run again, in the schema's order. Entries without SQL
// are left out: they are the indexes SQLite makes for its own constraints, which cannot be
// dropped.
std::vector<std::string> dropForLoad(data::Database& db) {
  std::vector<std::string> made;
  std::vector<std::pair<std::string, std::string>> drops;
  for (const data::Row& row :
       db.all(std::string("SELECT type, name, sql FROM sqlite_master WHERE type IN ('index', "
                          "'trigger') AND sql IS NOT NULL AND tbl_name IN ") +
              kLoadedTables + " ORDER BY rowid")) {
    const auto type = row.get<std::string>(0);
    const auto name = row.get<std::string>(1);
    const auto sql = row.get<std::string>(2);
    // A partial index is told by the WHERE in its text. The test applies to indexes only, so every
    // trigger is dropped, also one with a WHERE in it.
    if (type == "index" && (std::find(std::begin(kKeptWhileLoading), std::end(kKeptWhileLoading),
                                      name) != std::end(kKeptWhileLoading) ||
                            sql.find(" WHERE ") != std::string::npos)) {
      continue;
    }
    drops.emplace_back(type, name);
    made.push_back(sql);
  }
  for (const auto& [type, name] : drops) db.exec("DROP " + type + " \"" + name + "\"");
  return made;
}

// Compares one product's stored cost rows with a from-scratch replay of its stored
// movements, read as the ledger reads them; throws on the first difference.
void checkProduct(data::Database& db, const std::string& productId) {
  // The left joins keep a movement whose cost row is absent; it comes back with NULLs, and the
  // comparison below reports it instead of passing over it.
  const auto rows = db.all(
      "SELECT m.id, m.kind, m.qty, m.unit_cost, m.document_line_id, dl.source_line_id, "
      "c.value_change, c.cogs, c.on_hand, c.avg_cost, c.value FROM stock_movement m "
      "LEFT JOIN document_line dl ON dl.id = m.document_line_id "
      "LEFT JOIN stock_cost c ON c.movement_id = m.id "
      "WHERE m.product_id = ?1 AND m.voided_at IS NULL "
      "ORDER BY m.occurred_on, m.created_at, m.id",
      productId);
  std::vector<inv::ReplayMovement> input;
  // From a sale's document line to its position in the input. Rows come in ledger order, so by the
  // time a return is read its sale is already here.
  std::unordered_map<std::string, std::size_t> saleOfLine;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const data::Row& row = rows[i];
    inv::ReplayMovement m;
    m.qty = row.get<std::int64_t>(2);
    // The cost of a return is taken as stored and not worked out again; the replay then tests the
    // rows that follow from it.
    m.unitCost = row.get<std::optional<std::int64_t>>(3);
    const auto kind = row.get<std::string>(1);
    const auto line = row.get<std::optional<std::string>>(4);
    if (kind == "sale" && line) saleOfLine[*line] = i;
    if (kind == "sale_return") {
      if (auto source = row.get<std::optional<std::string>>(5)) {
        if (auto found = saleOfLine.find(*source); found != saleOfLine.end()) {
          m.returnOf = found->second;
        }
      }
    }
    // A plain sum beside the replay, for a second and independent look at the final stock.
    sum += m.qty;
    input.push_back(m);
  }
  const auto steps = inv::replay(input, inv::CostMethod::kAverage);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const data::Row& row = rows[i];
    const auto kind = row.get<std::string>(1);
    const std::int64_t cogs = kind == "sale" || kind == "sale_return" ? -steps[i].valueChange : 0;
    // The NULL test comes first, so the columns after it are read only when a cost row exists.
    if (row.isNull(6) || row.get<std::int64_t>(6) != steps[i].valueChange ||
        row.get<std::int64_t>(7) != cogs || row.get<std::int64_t>(8) != steps[i].onHand ||
        row.get<std::int64_t>(9) != steps[i].avgCost || row.get<std::int64_t>(10) != steps[i].value) {
      throw std::runtime_error("the stored costs of " + productId + " differ from a replay at " +
                               row.get<std::string>(0));
    }
  }
  // The first condition covers a product without movements, which has no last row to look at.
  if (!steps.empty() && steps.back().onHand != sum) {
    throw std::runtime_error("the last cost row of " + productId + " is not its movements' sum");
  }
}

// Recomputes a document's totals from its stored lines and header and compares them with
// what is stored.
void checkDocument(data::Database& db, const std::string& id,
                   const std::vector<docs::TotalsTax>& taxes) {
  auto head = db.get(
      "SELECT discount_level, discount_kind, discount_value, shipping, adjustment, total, "
      "subtotal, exclusive_tax_total, withholding_total FROM document WHERE id = ?1",
      id);
  docs::TotalsInput input;
  input.taxes = taxes;
  // The level is stored as text, and "item" is the only value that means discounts by line.
  input.itemLevel = head->get<std::string>(0) == "item";
  if (auto kind = head->get<std::optional<std::string>>(1)) {
    input.overallDiscount = docs::Discount{
        *kind == "percent" ? docs::DiscountKind::kPercent : docs::DiscountKind::kAmount,
        docs::InputNumber::of(head->get<std::int64_t>(2))};
  }
  input.shipping = docs::InputNumber::of(head->get<std::int64_t>(3));
  input.adjustment = docs::InputNumber::of(head->get<std::int64_t>(4));
  const auto lines = db.all(
      "SELECT l.id, l.qty, l.rate, l.discount_kind, l.discount_value, l.net, "
      "(SELECT group_concat(t.tax_id) FROM document_line_tax t WHERE t.line_id = l.id) "
      "FROM document_line l WHERE l.document_id = ?1 ORDER BY l.line_no",
      id);
  for (const data::Row& row : lines) {
    docs::TotalsLine line;
    line.qty = docs::InputNumber::of(row.get<std::int64_t>(1));
    line.rate = docs::InputNumber::of(row.get<std::int64_t>(2));
    // The kind is not looked at, since writeDocument gives lines percentage discounts only.
    if (row.get<std::optional<std::string>>(3)) {
      line.discount = docs::Discount{docs::DiscountKind::kPercent,
                                     docs::InputNumber::of(row.get<std::int64_t>(4))};
    }
    if (auto ids = row.get<std::optional<std::string>>(6)) {
      // The taxes arrive joined as text, such as "vat,wht". Looking for each id in turn is enough,
      // as none of the three contains another, and it gives the order in which kTaxSets lists
      // them.
      for (const std::string_view tax : {"vat", "gst", "wht"}) {
        if (ids->find(tax) != std::string::npos) line.taxIds.emplace_back(tax);
      }
    }
    input.lines.push_back(std::move(line));
  }
  const docs::DocumentTotals totals = docs::computeDocumentTotals(input);
  bool same = totals.total == head->get<std::int64_t>(5) &&
              totals.subtotal == head->get<std::int64_t>(6) &&
              totals.exclusiveTaxTotal == head->get<std::int64_t>(7) &&
              totals.withholdingTotal == head->get<std::int64_t>(8);
  // Stops at the first difference, and does not look at the lines at all if the header already
  // differs.
  for (std::size_t i = 0; same && i < lines.size(); ++i) {
    same = totals.lines[i].net == lines[i].get<std::int64_t>(5);
  }
  if (!same) throw std::runtime_error("the stored totals of document " + id + " differ");
}

// The cheap check: sampled products replayed from scratch, sampled documents' totals, and
// every party's balance as the balance rule reads the tables, against what was booked.
void checkShop(data::Database& db, const ShopSize& size,
               const std::unordered_map<std::string, std::int64_t>& expected,
               const std::vector<docs::TotalsTax>& taxes) {
  const bool full = fullCheckAsked();
  for (int n = 0; n < size.heavyProducts; ++n) checkProduct(db, heavyId(n));
  // Without the full check every 997th product is replayed: of 10,000 ordinary products that is
  // 11. The long histories are all checked in either case.
  const int productStep = full ? 1 : 997;
  for (int n = 0; n < size.products - size.heavyProducts; n += productStep) {
    checkProduct(db, productId(n));
  }
  const std::int64_t documents = db.get("SELECT count(*) FROM document")->get<std::int64_t>(0);
  const std::int64_t docStep = full ? 97 : 4999;
  // The numbers in the document ids run from 0 without gaps, so the count is enough to reach every
  // id by its number.
  for (std::int64_t n = 0; n < documents; n += docStep) {
    const auto row = db.get("SELECT type FROM document WHERE id = ?1", documentRowId(n));
    // Credit notes have a total but no lines of their own, so there is nothing to work their total
    // out from.
    if (row && row->get<std::string>(0) != "credit_note") checkDocument(db, documentRowId(n), taxes);
  }
  const auto counts = db.get(
      "SELECT (SELECT count(*) FROM stock_movement), (SELECT count(*) FROM stock_cost)");
  if (counts->get<std::int64_t>(0) != counts->get<std::int64_t>(1)) {
    throw std::runtime_error("movements and cost rows differ in number");
  }
  std::size_t seen = 0;
  // Works the balance out from the tables alone: the opening balance, plus what is unpaid on
  // issued invoices for a client or purchases for a supplier, less receipts that belong to no
  // document and were not reversed.
  for (const data::Row& row : db.all(
           "WITH paid AS (SELECT document_id, paid FROM v_document_paid), "
           "owed AS (SELECT d.party_id, SUM(d.total - coalesce(paid.paid, 0)) AS owed "
           "FROM document d JOIN party p ON p.id = d.party_id "
           "LEFT JOIN paid ON paid.document_id = d.id WHERE d.status = 'issued' AND d.type = "
           "CASE p.kind WHEN 'client' THEN 'invoice' ELSE 'purchase' END GROUP BY d.party_id), "
           "advance AS (SELECT party_id, SUM(amount) AS advance FROM payment WHERE document_id "
           "IS NULL AND kind = 'receipt' AND reversed_at IS NULL GROUP BY party_id) "
           "SELECT p.id, p.opening_balance + coalesce(owed.owed, 0) - coalesce(advance.advance, "
           "0) FROM party p LEFT JOIN owed ON owed.party_id = p.id LEFT JOIN advance ON "
           "advance.party_id = p.id")) {
    const auto found = expected.find(row.get<std::string>(0));
    if (found == expected.end() || found->second != row.get<std::int64_t>(1)) {
      throw std::runtime_error("the balance of party " + row.get<std::string>(0) +
                               " is not what was booked");
    }
    ++seen;
  }
  // The loop shows that every stored party was expected; equal counts then show that every
  // expected party is stored.
  if (seen != expected.size()) throw std::runtime_error("parties are missing");
  if (full) {
    // Foreign keys were off during the load, so this is the first time the references between the
    // rows are tested.
    if (!db.all("PRAGMA foreign_key_check").empty()) {
      throw std::runtime_error("a row points at nothing");
    }
  }
}

// Opens the file once as the worker opens a shop: its whole opening road and attach, so the
// file carries what the worker makes at open; then closes it the way the worker does. The
// road begins with SQLite's integrity check, minutes on a file of this size, so it is taken
// with the full check only.
void openAsTheWorker(const std::filesystem::path& file) {
  // These three are declared before the worker, so they are still alive while it shuts down and
  // may send its last messages to the sink.
  std::mutex mutex;
  std::condition_variable arrived;
  std::string phase;
  data::WorkerOptions options;
  options.databasePath = file;
  options.areas = areas::allAreas();
  options.log = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
  options.sink = [&](nlohmann::json message) {
    if (message["kind"] != "state") return;
    std::lock_guard lock(mutex);
    phase = message["state"].value("phase", "");
    arrived.notify_all();
  };
  {
    data::Worker worker(std::move(options));
    worker.post({{"kind", "start"}});
    std::unique_lock lock(mutex);
    // Waits through the phases on the way to open. Any other phase ends the wait, so a shop that
    // fails to open is reported below and does not hang the build.
    arrived.wait(lock, [&] {
      return phase != "" && phase != "opening" && phase != "migrating" && phase != "recovering";
    });
    if (phase != "open") throw std::runtime_error("the worker did not open the shop: " + phase);
  }
}

// The same open without the road's integrity check: the settings and migrations every
// opened database gets, then the attach (name rules, each area's onAttach, the shop's
// organization), the checkpoint and the close.
void openAsAnOpenedShop(const std::filesystem::path& file) {
  // Follows the order in which the tables come to be usable: settings, schema, name rules, then
  // what each area adds and the kept tables.
  auto db = data::DatabasePool(file).open();
  data::safePragmas(*db);
  data::runMigrations(db->raw());
  data::registerNameRules(db->raw());
  for (const data::Area& area : areas::allAreas()) {
    if (area.onAttach) area.onAttach(*db);
  }
  data::fillKeptTables(*db);
  data::ensureOrganization(*db, data::systemClock());
  // Brings everything from the write-ahead log into the main file, because the callers delete the
  // side files and rename the main one alone.
  db->pragma("wal_checkpoint(TRUNCATE)");
  db->close();
}

// Does all its work in a partial file beside the final name. If any step throws, the final name
// does not appear, and the next run starts over.
BuildFigures build(const ShopSize& size, const std::filesystem::path& file) {
  const auto start = Clock::now();
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path partial = file.string() + ".partial";
  // Clears what an interrupted build left behind; an old log or journal beside a new database
  // could be taken by SQLite as belonging to it.
  for (const char* side : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(partial.string() + side);
  }
  BuildFigures figures;
  {
    auto db = data::Database::open(partial.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    data::runMigrations(db->raw());
    data::registerNameRules(db->raw());
    const std::string orgId = data::ensureOrganization(*db, data::systemClock());
    stage("schema", start);
    // A throwaway file until it is complete: no journal, no syncs, and a cache that holds
    // the whole file (3 GB: pages are taken only as the file grows), so nothing is written
    // out and read back before the commit.
    db->exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -3145728; "
             "PRAGMA temp_store = MEMORY; PRAGMA foreign_keys = OFF; "
             "PRAGMA locking_mode = EXCLUSIVE; PRAGMA threads = 3");
    // All rows go into one transaction. With the journal off it cannot be rolled back, so a failed
    // load leaves a file that is of no use, which the next build deletes.
    db->exec("BEGIN");
    // Has to come before the first generated row: the triggers would otherwise run for each of
    // them.
    const std::vector<std::string> remake = dropForLoad(*db);
    std::unordered_map<std::string, std::int64_t> expected;
    std::vector<docs::TotalsTax> taxes;
    {
      // The block ends the generator's life before the indexes are made, which frees its lists and
      // finalizes its statements; the counts and balances are taken out first.
      Generator generator(db->raw(), size, orgId);
      const BuildFigures counts = generator.run();
      figures.documents = counts.documents;
      figures.movements = counts.movements;
      figures.payments = counts.payments;
      expected = generator.expectedBalances();
    }
    // Made again after the last row, each index from a full table in one go, before the checks
    // below query them.
    for (const std::string& sql : remake) db->exec(sql);
    stage("indexes and triggers", start);
    // The cost rows above are the replay of every product under the shop's method.
    db->run("DELETE FROM stock_cost_dirty");
    // The method named here has to be the one the generator replayed under, and the version that
    // of the costing code it used.
    db->run("INSERT OR REPLACE INTO stock_cost_meta (org_id, method, version) VALUES (?1, "
            "'average', ?2)",
            orgId, static_cast<std::int64_t>(inv::kCostVersion));
    db->exec("COMMIT");
    figures.writeMs = msSince(start);
    const auto checking = Clock::now();
    // Reads the taxes back from the table, so the check recomputes the totals from stored rates
    // and not from the generator's memory.
    for (const char* id : kTaxIds) {
      const auto row = db->get("SELECT rate_bp, inclusive, withholding FROM tax WHERE id = ?1", id);
      taxes.push_back({id, row->get<std::int64_t>(0), row->get<std::int64_t>(1) != 0,
                       row->get<std::int64_t>(2) != 0});
    }
    // A difference throws, and the partial file is not renamed, so no benchmark runs on a shop
    // whose figures do not agree.
    checkShop(*db, size, expected, taxes);
    figures.checkMs = msSince(checking);
    db->exec("PRAGMA journal_mode = DELETE");
    db->close();
  }
  const auto opening = Clock::now();
  if (fullCheckAsked()) {
    openAsTheWorker(partial);
  } else {
    openAsAnOpenedShop(partial);
  }
  figures.openMs = msSince(opening);
  // The database is closed by now, so its side files are no longer needed and must not stay under
  // the partial name.
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    std::filesystem::remove(partial.string() + side);
  }
  // The last step on the file: ensureShop only asks whether the name exists, so it may appear only
  // when the content is complete. Both names lie in the same folder, so this is a rename and not a
  // copy.
  std::filesystem::rename(partial, file);
  figures.totalMs = msSince(start);
  return figures;
}

}  // namespace

// These ids are not padded, so they do not sort by number as text: p10 comes before p2.
// writeProducts tells the two groups of products apart by the first letter.
std::string productId(int n) { return "p" + std::to_string(n); }
std::string heavyId(int n) { return "h" + std::to_string(n); }
std::string expenseTypeId(int n) { return "xt" + std::to_string(n); }
std::string clientId(int n) { return "c" + std::to_string(n); }
std::string supplierId(int n) { return "s" + std::to_string(n); }

// Twelve digits, the 2 and the number padded to eleven: 42 gives "200000000042".
std::string barcodeOf(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "2%011d", n);
  return text;
}

// Builds the shop if no file has the right name, and otherwise takes the file as it is, without
// checking it again. The build times are filled in only when it was built in this call.
ShopFacts ensureShop(const ShopSize& size) {
  ShopFacts facts;
  facts.file = keptFile(size);
  if (!std::filesystem::exists(facts.file)) {
    std::fprintf(stderr, "building the benchmark shop %s ...\n", facts.file.c_str());
    facts.built = build(size, facts.file);
    facts.builtMs = facts.built.totalMs;
  }
  facts.bytes = std::filesystem::file_size(facts.file);
  // Opened for reading only, to fetch the organization's id; the kept file itself stays unchanged.
  auto db = data::Database::open(facts.file.string(), SQLITE_OPEN_READONLY);
  facts.orgId = db->get("SELECT id FROM organization LIMIT 1")->get<std::string>(0);
  db->close();
  return facts;
}

// Bumped whenever what ensureCoveredShop writes changes.
constexpr int kCoversVersion = 1;

CoveredShop ensureCoveredShop(const ShopFacts& shop, int covers) {
  CoveredShop out;
  out.shop = shop;
  // Starts from the shop's own file name, so a new generator version or other sizes lead to a new
  // covered file as well, as do another number of covers and a new kCoversVersion.
  out.shop.file = shop.file.parent_path() / (shop.file.stem().string() + "-covers" + std::to_string(covers) + "-v" +
                                             std::to_string(kCoversVersion) + ".db");
  if (!std::filesystem::exists(out.shop.file)) {
    std::fprintf(stderr, "adding covers to the benchmark shop: %s ...\n", out.shop.file.c_str());
    const auto start = Clock::now();
    const std::filesystem::path partial = out.shop.file.string() + ".partial";
    for (const char* side : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(partial.string() + side);
    // Works on a copy, so the plain shop stays as it was for the benchmarks that use it.
    std::filesystem::copy_file(shop.file, partial);
    {
      auto db = data::Database::open(partial.string(), SQLITE_OPEN_READWRITE);
      db->exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -1048576; "
               "PRAGMA locking_mode = EXCLUSIVE");
      db->exec("BEGIN");
      // The newest product lines of issued invoices, one plain cover each, as an issue
      // writes them: the invoice's customer and date, a period of 6 to 24 months.
      db->run("INSERT INTO warranty_cover (id, org_id, kind, document_id, document_line_id, product_id, party_id, "
              "start_on, end_on, period_value, period_unit, status, created_at, updated_at) "
              "SELECT 'wc' || l.id, d.org_id, 'unit', d.id, l.id, l.product_id, d.party_id, d.issue_date, "
              "date(d.issue_date, '+' || (6 * (1 + l.line_no % 4)) || ' months'), 6 * (1 + l.line_no % 4), "
              "'months', 'active', d.created_at, d.created_at "
              "FROM document d JOIN document_line l ON l.document_id = d.id "
              "WHERE d.org_id = ?1 AND d.type = 'invoice' AND d.status = 'issued' AND d.deleted_at IS NULL "
              "AND l.product_id IS NOT NULL AND l.qty > 0 "
              "ORDER BY d.issue_date DESC, l.id DESC LIMIT ?2",
              shop.orgId, static_cast<std::int64_t>(covers));
      // One cover in 50 with a claim a month into its period: every other one still open
      // (its cover claimed), the rest repaired 40 days in; each with its history.
      db->run("INSERT INTO warranty_claim (id, org_id, document_id, document_line_id, cover_id, cover_end_on, "
              "product_id, party_id, claimed_on, issue, outcome, outcome_on, created_at, updated_at) "
              "SELECT 'wk' || substr(c.id, 3), c.org_id, c.document_id, c.document_line_id, c.id, c.end_on, "
              "c.product_id, c.party_id, date(c.start_on, '+1 month'), 'Stopped working', "
              "CASE WHEN c.rowid % 100 = 0 THEN 'open' ELSE 'repaired' END, "
              "CASE WHEN c.rowid % 100 = 0 THEN NULL ELSE date(c.start_on, '+40 days') END, "
              "c.created_at, c.created_at FROM warranty_cover c WHERE c.rowid % 50 = 0");
      // Runs after the claims are in, since it marks exactly the covers whose claim is still open.
      db->run("UPDATE warranty_cover SET status = 'claimed' WHERE id IN "
              "(SELECT cover_id FROM warranty_claim WHERE outcome = 'open')");
      // Ids are derived by changing the two letters in front: the claim wkl000000007 has the event
      // wel000000007 for its opening and wrl000000007 for its repair.
      db->run("INSERT INTO warranty_claim_event (id, org_id, claim_id, kind, occurred_on, note, created_at) "
              "SELECT 'we' || substr(id, 3), org_id, id, 'opened', claimed_on, issue, created_at FROM warranty_claim");
      // One millisecond later than the opening, so that the two events keep their order when
      // sorted by time.
      db->run("INSERT INTO warranty_claim_event (id, org_id, claim_id, kind, occurred_on, created_at) "
              "SELECT 'wr' || substr(id, 3), org_id, id, 'repaired', outcome_on, created_at + 1 FROM warranty_claim "
              "WHERE outcome = 'repaired'");
      db->exec("COMMIT");
      db->exec("PRAGMA journal_mode = DELETE");
      db->close();
    }
    // The statistics the worker keeps at open, now with the covers.
    openAsAnOpenedShop(partial);
    {
      // Opened once more after the shop has been attached and closed, so the statistics count the
      // tables as they will be used.
      auto db = data::Database::open(partial.string(), SQLITE_OPEN_READWRITE);
      data::keepStatistics(*db);
      db->close();
    }
    for (const char* side : {"-wal", "-shm", "-journal"}) std::filesystem::remove(partial.string() + side);
    std::filesystem::rename(partial, out.shop.file);
    out.builtMs = msSince(start);
  }
  out.shop.bytes = std::filesystem::file_size(out.shop.file);
  // The times copied from the plain shop belong to its own build, so they are cleared; the time
  // for adding the covers is in builtMs of the answer.
  out.shop.built = {};
  out.shop.builtMs = 0;
  auto db = data::Database::open(out.shop.file.string(), SQLITE_OPEN_READONLY);
  // Counted in the file and not taken from the number asked, because the shop may have fewer
  // matching invoice lines than that.
  out.coverCount = db->get("SELECT count(*) FROM warranty_cover")->get<std::int64_t>(0);
  db->close();
  return out;
}

std::filesystem::path workingCopy(const ShopFacts& shop, const std::filesystem::path& folder) {
  // Deletes the folder with everything in it, so a caller must pass one that is its own to lose.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / "vorn.db";
  // The main file is enough, as the kept shop was checkpointed and closed and has no log beside
  // it.
  std::filesystem::copy_file(shop.file, copy);
  return copy;
}

ShopSize shopSizeAsked() {
  ShopSize size;
  // An unset or empty variable leaves all sizes at their defaults. With a number, parties and
  // products follow it at a tenth, but not below 100: 5000 documents give 500 of each, 300 give
  // 100. The other sizes keep their defaults.
  if (const char* documents = std::getenv("VORN_BENCH_DOCUMENTS"); documents && *documents) {
    size.documents = std::atoi(documents);
    size.parties = std::max(size.documents / 10, 100);
    size.products = std::max(size.documents / 10, 100);
  }
  return size;
}

}  // namespace vorn::bench
