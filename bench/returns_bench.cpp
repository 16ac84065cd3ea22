// Returns on the shared benchmark shop (a plain program, not a test): starting and issuing a
// return of a 200-line invoice, opening it in the form, a background save of that draft, the first page of the
// returnable invoices, and on a FIFO shop a sale of a long-history product whose open layers
// hold returned units beside the same units bought at 20. Each figure is the median of its
// runs, printed beside a raw reference doing the same with plain SQL on the same file in the
// same run; every write runs in a transaction that is rolled back, so each run starts from
// the same shop.
//
//   VORN_BENCH_DOCUMENTS=n returns_bench   (the shop's size, bench_shop.hpp)
#include <cstdio>
#include <filesystem>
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

// Runs `work` inside a transaction that is then rolled back.
void rolledBack(data::Database& db, const std::function<void()>& work) {
  db.exec("BEGIN IMMEDIATE");
  try {
    work();
  } catch (...) {
    db.exec("ROLLBACK");
    throw;
  }
  db.exec("ROLLBACK");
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

// The raw reference of an issue: the number taken, the lines' sums checked against the
// invoice's, one movement per line and the status set.
void rawIssue(data::Database& db, const std::string& orgId, const std::string& returnId) {
  db.all("SELECT l.id, (SELECT coalesce(sum(r.qty), 0) FROM document_line r JOIN document d ON d.id = r.document_id "
         "WHERE r.source_line_id = l.source_line_id AND d.status = 'issued') FROM document_line l WHERE l.document_id = ?1",
         returnId);
  db.run("INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, document_id, "
         "document_line_id, created_at) SELECT lower(hex(randomblob(16))), ?2, product_id, 'sale_return', qty, rate, "
         "'2026-01-11', document_id, id, 1 FROM document_line WHERE document_id = ?1",
         returnId, orgId);
  db.run("UPDATE document SET status = 'issued', number = 'SR-RAW' WHERE id = ?1", returnId);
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
  const Sample started = median(5, [&] {
    rolledBack(*db, [&] { returns::returnStart(ctx, argsOf<returns::ReturnStartArgs>(start)); });
  });
  const Sample rawStarted = median(5, [&] { rolledBack(*db, [&] { rawStart(*db, shop.orgId, invoice); }); });
  print("returnStart of 200 lines", started, rawStarted);

  // A draft kept for the save and the issue.
  std::string draft;
  db->transaction([&] { draft = returns::returnStart(ctx, argsOf<returns::ReturnStartArgs>(start)).get<std::string>(); });
  const json loadArgs = {{"kind", "sales"}, {"id", draft}};
  const json input = inputOfDraft(returns::returnLoad(ctx, argsOf<returns::ReturnLoadArgs>(loadArgs))["view"]["initial"]);
  // Opening the form: the editor's view of the draft with each source line's limit.
  const Sample loaded = median(5, [&] { returns::returnLoad(ctx, argsOf<returns::ReturnLoadArgs>(loadArgs)); });
  const Sample rawLoaded = median(5, [&] {
    db->all("SELECT l.*, (SELECT coalesce(sum(r.qty), 0) FROM document_line r JOIN document d ON d.id = r.document_id "
            "WHERE r.source_line_id = l.source_line_id AND d.status = 'issued') FROM document_line l "
            "WHERE l.document_id = ?1 ORDER BY l.line_no",
            draft);
  });
  print("returnLoad of 200 lines", loaded, rawLoaded);
  const Sample saved = median(5, [&] {
    rolledBack(*db, [&] {
      returns::returnSaveDraft(ctx, argsOf<returns::ReturnSaveDraftArgs>({{"id", draft}, {"input", input}}));
    });
  });
  const Sample rawSaved = median(5, [&] {
    rolledBack(*db, [&] {
      db->run("DELETE FROM document_line WHERE document_id = ?1", draft);
      rawStart(*db, shop.orgId, invoice);
    });
  });
  print("returnSaveDraft of 200 lines", saved, rawSaved);

  const Sample issued = median(5, [&] {
    rolledBack(*db, [&] {
      returns::returnIssue(ctx, argsOf<returns::ReturnIssueArgs>({{"id", draft}, {"input", input}}));
    });
  });
  const Sample rawIssued = median(5, [&] { rolledBack(*db, [&] { rawIssue(*db, shop.orgId, draft); }); });
  print("returnIssue of 200 lines", issued, rawIssued);

  // The first page of the returnable invoices, newest first.
  const Sample page = median(5, [&] {
    returns::returnSources(ctx, argsOf<returns::ReturnSourcesArgs>({{"kind", "sales"}, {"limit", 50}}));
  });
  const Sample rawPage = median(5, [&] {
    db->all("SELECT d.id, d.number, d.issue_date, p.name, d.total FROM document d LEFT JOIN party p ON p.id = d.party_id "
            "WHERE d.org_id = ?1 AND d.type = 'invoice' AND d.status = 'issued' AND d.deleted_at IS NULL "
            "ORDER BY d.issue_date DESC, d.created_at DESC, d.id DESC LIMIT 51",
            shop.orgId);
  });
  print("first page of returnSources", page, rawPage);

  // FIFO: a long-history product whose open layers hold returned units beside the same
  // units bought at 20; one sale posted through the ledger beside its raw continuation.
  const ShopSize size = shopSizeAsked();
  if (size.heavyProducts > 0) {
    db->run("UPDATE organization SET settings = json_set(settings, '$.inventoryValuation', 'fifo') WHERE id = ?1",
            shop.orgId);
    inventory::refreshCosts(ctx);
    const std::string heavy = heavyId(0);
    db->transaction([&] {
      inventory::MovementInput back;
      back.productId = heavy;
      back.kind = "sale_return";
      back.qty = 5000;
      back.unitCost = inventory::stockPosition(ctx, heavy).avgCost;
      back.occurredOn = "2026-01-12";
      inventory::MovementInput bought = back;
      bought.kind = "purchase";
      bought.unitCost = 20;
      inventory::postStock(ctx, {{}, {back, bought}, false});
    });
    auto sale = [&] {
      inventory::MovementInput out;
      out.productId = heavy;
      out.kind = "sale";
      out.qty = -1000;
      out.occurredOn = "2026-01-15";
      inventory::postStock(ctx, {{}, {out}, false});
    };
    const Sample sold = median(5, [&] { rolledBack(*db, sale); });
    const Sample rawSold = median(5, [&] {
      rolledBack(*db, [&] {
        db->all("SELECT qty, unit_cost FROM stock_movement WHERE product_id = ?1 AND voided_at IS NULL "
                "ORDER BY occurred_on, created_at, id",
                heavy);
        db->run("INSERT INTO stock_movement (id, org_id, product_id, kind, qty, occurred_on, created_at) "
                "VALUES (lower(hex(randomblob(16))), ?2, ?1, 'sale', -1000, '2026-01-15', 1)",
                heavy, shop.orgId);
      });
    });
    print("fifo sale over returned layers and layers at 20", sold, rawSold);
  }
  db->close();
  std::filesystem::remove_all(folder);
  return 0;
}
