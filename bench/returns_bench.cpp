// Returns on the shared benchmark shop (a plain program, not a test): starting and issuing a
// return of a 200-line invoice, opening it in the form, a background save of that draft, the first page of the
// returnable invoices, and on a FIFO shop a sale of a long-history product whose open layers
// hold returned units beside the same units bought at 20. Each figure is the median of its
// runs, printed beside a raw reference doing the same with plain SQL on the same file in the
// same run; every write runs in a transaction that is rolled back, so each run starts from
// the same shop.
//
//   VORN_BENCH_DOCUMENTS=n returns_bench   (the shop's size, bench_shop.hpp)
//   VORN_BENCH_PROFILE=1 returns_bench     (also each operation's statements: how many ran
//                                           of each text and their time, from SQLite's
//                                           profile hook, in one extra run; =all lists
//                                           every text, not only the costliest)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/services.hpp"
#include "data/ids.hpp"

using namespace vorn;
using namespace vorn::areas;
using namespace vorn::bench;
using nlohmann::json;

namespace {

constexpr int kLines = 200;
constexpr int kRuns = 7;

// The median and the slowest of kRuns timings.
struct Spread {
  Sample median;
  Sample worst;
};

Spread spread(const std::function<void()>& work) {
  std::vector<Sample> samples;
  for (int i = 0; i < kRuns; ++i) samples.push_back(timeOnce(work));
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
  return {samples[samples.size() / 2], samples.back()};
}

void report(const char* what, const Spread& measured, const Spread& reference) {
  std::printf("%-50s median %8.3f worst %8.3f ms   reference median %7.3f worst %7.3f ms   (%.1fx)\n", what,
              measured.median.wall, measured.worst.wall, reference.median.wall, reference.worst.wall,
              measured.median.wall / reference.median.wall);
  std::fflush(stdout);
}

template <class Args>
Args argsOf(const json& j) {
  Args args;
  returns::fill(j, args);
  return args;
}

// What the return form saves for the draft it opened with: the editor's draft as input,
// the editor's own keys (line keys, codes, names of serial numbers and batches) left out.
json inputOfDraft(const json& draft) {
  json input = json::object();
  for (const char* key : {"partyId", "issueDate", "dueDate", "discountLevel", "overallDiscount", "shipping",
                          "adjustment", "note", "terms", "headNote", "footNote", "taxRates"}) {
    if (draft.contains(key)) input[key] = draft[key];
  }
  json lines = json::array();
  for (const json& l : draft["lines"]) {
    json line = json::object();
    for (const char* key : {"lineId", "productId", "description", "unit", "qty", "rate", "discount", "taxIds",
                            "taxRates", "sourceLineId", "serialIds", "partnerId"}) {
      if (l.contains(key)) line[key] = l[key];
    }
    lines.push_back(std::move(line));
  }
  input["lines"] = std::move(lines);
  return input;
}

// A committed, issued invoice of `lines` lines of ordinary products for client c1.
std::string invoiceOf(BenchContext& ctx, int lines) {
  std::string id;
  ctx.db().transaction([&] {
    documents::DraftInput input;
    input.type = "invoice";
    input.partyId = clientId(1);
    input.issueDate = "2026-01-10";
    input.discountLevel = "overall";
    input.lines.emplace();
    for (int i = 0; i < lines; ++i) {
      documents::DraftInputLine line;
      line.productId = productId(1000 + i);
      line.description = "Returned item " + std::to_string(i);
      line.qty = 3000;
      line.rate = 1500 + i;
      line.taxIds.emplace();
      input.lines->push_back(std::move(line));
    }
    id = documents::createDraftDocument(ctx, input);
    documents::issueDocument(ctx, id);
  });
  return id;
}

json startArgs(data::Database& db, const std::string& invoice) {
  json lines = json::array();
  for (const data::Row& row : db.all("SELECT id FROM document_line WHERE document_id = ?1 ORDER BY line_no", invoice)) {
    lines.push_back({{"sourceLineId", row.get<std::string>(0)}, {"qty", 1000}});
  }
  return {{"kind", "sales"}, {"sourceId", invoice}, {"lines", lines}};
}

// The raw reference of a start: the return's row and its lines copied from the invoice's.
void rawStart(data::Database& db, const std::string& orgId, const std::string& invoice) {
  const std::string id = data::newId();
  db.run("INSERT INTO document (id, org_id, type, status, party_id, issue_date, source_document_id, discount_level, "
         "created_at, updated_at) SELECT ?2, org_id, 'sales_return', 'draft', party_id, '2026-01-11', id, "
         "discount_level, 1, 1 FROM document WHERE id = ?1",
         invoice, id);
  db.run("INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, amount, "
         "taxable, net, source_line_id) SELECT lower(hex(randomblob(16))), ?2, line_no, product_id, description, unit, "
         "1000, rate, rate, rate, rate, id FROM document_line WHERE document_id = ?1",
         invoice, id);
  (void)orgId;
}

// The raw reference of an issue, the rows the operation reads and writes: the draft's
// lines written again as the page saved them, the lines' sums checked against the
// invoice's, the returned products' positions read, one movement and one cost row per line,
// the products' dirty marks cleared, the number taken, the status set and the credit note
// written.
void rawIssue(data::Database& db, const std::string& orgId, const std::string& returnId) {
  db.run("CREATE TEMP TABLE IF NOT EXISTS raw_lines AS SELECT * FROM document_line WHERE 0");
  db.run("DELETE FROM temp.raw_lines");
  db.run("INSERT INTO temp.raw_lines SELECT * FROM document_line WHERE document_id = ?1", returnId);
  db.run("DELETE FROM document_line WHERE document_id = ?1", returnId);
  db.run("INSERT INTO document_line SELECT * FROM temp.raw_lines");
  db.all("SELECT l.id, (SELECT coalesce(sum(r.qty), 0) FROM document_line r JOIN document d ON d.id = r.document_id "
         "WHERE r.source_line_id = l.source_line_id AND d.status = 'issued') FROM document_line l WHERE l.document_id = ?1",
         returnId);
  db.all("SELECT l.id, (SELECT on_hand FROM stock_cost c WHERE c.product_id = l.product_id "
         "ORDER BY c.occurred_on DESC, c.created_at DESC, c.movement_id DESC LIMIT 1) "
         "FROM document_line l WHERE l.document_id = ?1",
         returnId);
  db.run("INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, document_id, "
         "document_line_id, created_at) SELECT lower(hex(randomblob(16))), ?2, product_id, 'sale_return', qty, rate, "
         "'2026-01-11', document_id, id, 1 FROM document_line WHERE document_id = ?1",
         returnId, orgId);
  db.run("INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, created_at, kind, qty, document_id, "
         "document_line_id, value_change, cogs, on_hand, avg_cost, value) SELECT id, org_id, product_id, occurred_on, "
         "created_at, kind, qty, document_id, document_line_id, unit_cost, -unit_cost, qty, unit_cost, unit_cost "
         "FROM stock_movement WHERE document_id = ?1",
         returnId);
  db.run("DELETE FROM stock_cost_dirty WHERE product_id IN (SELECT product_id FROM document_line WHERE document_id = ?1)",
         returnId);
  db.run("UPDATE document SET status = 'issued', number = 'SR-RAW' WHERE id = ?1", returnId);
  db.run("INSERT INTO document (id, org_id, type, status, number, party_id, issue_date, source_document_id, subtotal, "
         "total, created_at, updated_at) SELECT lower(hex(randomblob(16))), org_id, 'credit_note', 'issued', 'CN-RAW', "
         "party_id, issue_date, id, subtotal, total, 1, 1 FROM document WHERE id = ?1",
         returnId);
}

}  // namespace

int main() {
  const ShopFacts shop = ensureShop(shopSizeAsked());
  std::printf("shop file: %s, %.1f MB\n", shop.file.c_str(), static_cast<double>(shop.bytes) / 1e6);
  const auto folder = std::filesystem::temp_directory_path() / "vorn-returns-bench";
  const auto file = workingCopy(shop, folder);
  auto db = openAsWorker(file);
  BenchContext ctx(*db, shop.orgId);

  const std::string invoice = invoiceOf(ctx, kLines);
  const json start = startArgs(*db, invoice);

  // Starting a return of every line, one unit each.
  const Spread started = spread([&] {
    rolledBack(*db, [&] { returns::returnStart(ctx, argsOf<returns::ReturnStartArgs>(start)); });
  });
  const Spread rawStarted = spread([&] { rolledBack(*db, [&] { rawStart(*db, shop.orgId, invoice); }); });
  report("returnStart of 200 lines", started, rawStarted);
  profile(*db, "returnStart", [&] {
    rolledBack(*db, [&] { returns::returnStart(ctx, argsOf<returns::ReturnStartArgs>(start)); });
  });

  // A draft kept for the save and the issue.
  std::string draft;
  db->transaction([&] { draft = returns::returnStart(ctx, argsOf<returns::ReturnStartArgs>(start)).get<std::string>(); });
  const json loadArgs = {{"kind", "sales"}, {"id", draft}};
  const json input = inputOfDraft(returns::returnLoad(ctx, argsOf<returns::ReturnLoadArgs>(loadArgs))["view"]["initial"]);
  // Opening the form: the editor's view of the draft with each source line's limit.
  const Spread loaded = spread([&] { returns::returnLoad(ctx, argsOf<returns::ReturnLoadArgs>(loadArgs)); });
  const Spread rawLoaded = spread([&] {
    db->all("SELECT l.*, (SELECT coalesce(sum(r.qty), 0) FROM document_line r JOIN document d ON d.id = r.document_id "
            "WHERE r.source_line_id = l.source_line_id AND d.status = 'issued') FROM document_line l "
            "WHERE l.document_id = ?1 ORDER BY l.line_no",
            draft);
  });
  report("returnLoad of 200 lines", loaded, rawLoaded);
  profile(*db, "returnLoad", [&] { returns::returnLoad(ctx, argsOf<returns::ReturnLoadArgs>(loadArgs)); });
  const Spread saved = spread([&] {
    rolledBack(*db, [&] {
      returns::returnSaveDraft(ctx, argsOf<returns::ReturnSaveDraftArgs>({{"id", draft}, {"input", input}}));
    });
  });
  const Spread rawSaved = spread([&] {
    rolledBack(*db, [&] {
      db->run("DELETE FROM document_line WHERE document_id = ?1", draft);
      rawStart(*db, shop.orgId, invoice);
    });
  });
  report("returnSaveDraft of 200 lines", saved, rawSaved);
  profile(*db, "returnSaveDraft", [&] {
    rolledBack(*db, [&] {
      returns::returnSaveDraft(ctx, argsOf<returns::ReturnSaveDraftArgs>({{"id", draft}, {"input", input}}));
    });
  });

  const Spread issued = spread([&] {
    rolledBack(*db, [&] {
      returns::returnIssue(ctx, argsOf<returns::ReturnIssueArgs>({{"id", draft}, {"input", input}}));
    });
  });
  const Spread rawIssued = spread([&] { rolledBack(*db, [&] { rawIssue(*db, shop.orgId, draft); }); });
  report("returnIssue of 200 lines", issued, rawIssued);
  profile(*db, "returnIssue", [&] {
    rolledBack(*db, [&] {
      returns::returnIssue(ctx, argsOf<returns::ReturnIssueArgs>({{"id", draft}, {"input", input}}));
    });
  });

  // The first page of the returnable invoices, newest first.
  const Spread page = spread([&] {
    returns::returnSources(ctx, argsOf<returns::ReturnSourcesArgs>({{"kind", "sales"}, {"limit", 50}}));
  });
  const Spread rawPage = spread([&] {
    // Only invoices with something left to return are sources, as the page lists them.
    db->all("SELECT d.id, d.number, d.issue_date, p.name, d.total FROM document d LEFT JOIN party p ON p.id = d.party_id "
            "WHERE d.org_id = ?1 AND d.type = 'invoice' AND d.status = 'issued' AND d.deleted_at IS NULL "
            "AND EXISTS (SELECT 1 FROM document_line l WHERE l.document_id = d.id AND l.qty > "
            "(SELECT coalesce(sum(r.qty), 0) FROM document_line r JOIN document rd ON rd.id = r.document_id "
            "WHERE r.source_line_id = l.id AND rd.type = 'sales_return' AND rd.status = 'issued' AND rd.deleted_at IS NULL)) "
            "ORDER BY d.issue_date DESC, d.created_at DESC, d.id DESC LIMIT 51",
            shop.orgId);
  });
  report("first page of returnSources", page, rawPage);

  // FIFO: a long-history product whose open layers hold returned units beside the same
  // units bought at 20, and another whose open layers are the same quantities all bought at
  // 20; one sale of each posted through the ledger, each beside its raw form: the newest cost
  // row read, the open layers walked from the newest stock-in until they hold what is on
  // hand (about 1,800 of the product's 3,000 stock-ins on the 100,000-document shop), the
  // movement and its cost row written: the rows the ledger reads and writes for a sale
  // posted as the newest.
  const ShopSize size = shopSizeAsked();
  if (size.heavyProducts > 1) {
    db->run("UPDATE organization SET settings = json_set(settings, '$.inventoryValuation', 'fifo') WHERE id = ?1",
            shop.orgId);
    inventory::refreshCosts(ctx);
    auto layered = [&](const std::string& product, const char* firstKind) {
      db->transaction([&] {
        inventory::MovementInput back;
        back.productId = product;
        back.kind = firstKind;
        back.qty = 5000;
        back.unitCost = std::string(firstKind) == "purchase" ? 20 : inventory::stockPosition(ctx, product).avgCost;
        back.occurredOn = "2026-01-12";
        inventory::MovementInput bought = back;
        bought.kind = "purchase";
        bought.unitCost = 20;
        inventory::postStock(ctx, {{}, {back, bought}, false});
      });
    };
    auto saleOf = [&](const std::string& product) {
      return [&, product] {
        inventory::MovementInput out;
        out.productId = product;
        out.kind = "sale";
        out.qty = -1000;
        out.occurredOn = "2026-01-15";
        inventory::postStock(ctx, {{}, {out}, false});
      };
    };
    auto rawSaleOf = [&](const std::string& product) {
      return [&, product] {
        auto last = db->get("SELECT occurred_on, created_at, movement_id, on_hand, avg_cost, value FROM stock_cost "
                            "WHERE product_id = ?1 ORDER BY occurred_on DESC, created_at DESC, movement_id DESC LIMIT 1",
                            product);
        // The open layers: the stock-ins from the newest down until they hold what is on hand.
        sqlite3_stmt* walk = nullptr;
        sqlite3_prepare_v2(db->raw(),
                           "SELECT c.qty, m.unit_cost, m.kind, dl.source_line_id FROM stock_cost c "
                           "JOIN stock_movement m ON m.id = c.movement_id "
                           "LEFT JOIN document_line dl ON dl.id = m.document_line_id "
                           "WHERE c.product_id = ?1 AND c.qty > 0 AND m.voided_at IS NULL "
                           "ORDER BY c.occurred_on DESC, c.created_at DESC, c.movement_id DESC",
                           -1, &walk, nullptr);
        sqlite3_bind_text(walk, 1, product.c_str(), -1, SQLITE_STATIC);
        std::int64_t wanted = last->get<std::int64_t>(3);
        std::vector<std::pair<std::int64_t, std::int64_t>> layers;
        while (wanted > 0 && sqlite3_step(walk) == SQLITE_ROW) {
          const std::int64_t qty = std::min(wanted, static_cast<std::int64_t>(sqlite3_column_int64(walk, 0)));
          layers.emplace_back(qty, sqlite3_column_int64(walk, 1));
          wanted -= qty;
        }
        sqlite3_finalize(walk);
        const std::string id = data::newId();
        db->run("INSERT INTO stock_movement (id, org_id, product_id, kind, qty, occurred_on, created_at) "
                "VALUES (?1, ?2, ?3, 'sale', -1000, '2026-01-15', 1)",
                id, shop.orgId, product);
        db->run("INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, created_at, kind, qty, "
                "value_change, cogs, on_hand, avg_cost, value) VALUES (?1, ?2, ?3, '2026-01-15', 1, 'sale', -1000, "
                "-20, 20, ?4 - 1000, 20, ?5 - 20)",
                id, shop.orgId, product, last->get<std::int64_t>(3), last->get<std::int64_t>(5));
      };
    };
    const std::string returned = heavyId(0);
    const std::string bought = heavyId(1);
    layered(returned, "sale_return");
    layered(bought, "purchase");
    const Spread sold = spread([&] { rolledBack(*db, saleOf(returned)); });
    const Spread rawSold = spread([&] { rolledBack(*db, rawSaleOf(returned)); });
    report("fifo sale over returned layers and layers at 20", sold, rawSold);
    profile(*db, "fifo sale over returned layers", [&] { rolledBack(*db, saleOf(returned)); });
    const Spread soldBought = spread([&] { rolledBack(*db, saleOf(bought)); });
    const Spread rawBought = spread([&] { rolledBack(*db, rawSaleOf(bought)); });
    report("fifo sale over layers all bought at 20", soldBought, rawBought);
    std::printf("returned layers beside bought layers: %.1fx (median)\n", sold.median.wall / soldBought.median.wall);
  }
  db->close();
  std::filesystem::remove_all(folder);
  return 0;
}
