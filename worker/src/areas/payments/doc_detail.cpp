// docDetail: one document as its page shows it: the document with its lines, its party, the
// shop's taxes, its payments, its balance or progress and the job it invoices.
#include <map>

#include "areas/documents/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using nlohmann::json;

namespace {

// A column's value as JSON: null, a number or a text.
[[maybe_unused]] nlohmann::json detailValue(const data::Value& value) {
  // At most one of these tests matches, since a variant holds one type at a time. Whole numbers
  // stay integers in the JSON and do not turn into floating point.
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* real = std::get_if<double>(&value)) return *real;
  return nullptr;
}

}  // namespace

// readDocument comes first because the later steps rely on the type, status, party id and lines it
// returns. Parts that do not apply to the document stay null, so the page gets the same set of
// keys for any type.
json docDetail(Ctx& ctx, const DocDetailArgs& args) {
  const std::string& id = args.id;
  json doc = documents::readDocument(ctx, id);
  // A page that asks for one type gets the not-found answer when the id belongs to another, for
  // example an invoice's id asked for as a purchase.
  if (args.type && doc["type"] != *args.type) {
    throw data::DomainError("document.not_found", "Document " + id + " not found");
  }
  const std::string kind = doc["type"].get<std::string>();
  const std::string status = doc["status"].get<std::string>();

  json party = nullptr;
  // The party id must be text here, as get throws on a JSON null. When no row matches, party stays
  // null.
  if (auto row = ctx.db().get("SELECT name, phone FROM party WHERE id = ?1",
                              doc["partyId"].get<std::string>())) {
    party = {{"name", detailValue(row->value(0))}, {"phone", detailValue(row->value(1))}};
  }
  json taxes = json::array();
  // These are all the shop's taxes, not just the ones on this document. The id settles the order
  // of taxes created at the same moment.
  for (const data::Row& row : ctx.db().all("SELECT id, name, rate_bp, inclusive, withholding FROM "
                                           "tax WHERE org_id = ?1 ORDER BY created_at, id",
                                           ctx.orgId())) {
    taxes.push_back({{"id", row.get<std::string>(0)},
                     {"name", row.get<std::string>(1)},
                     {"rateBp", row.get<std::int64_t>(2)},
                     {"inclusive", row.get<bool>(3)},
                     {"withholding", row.get<bool>(4)}});
  }
  // Adds up each tax over the lines: 600 on one line and 100 on another under the same tax id give
  // 700. A line without a taxes entry adds nothing.
  std::map<std::string, std::int64_t> byTax;
  for (const json& line : doc["lines"]) {
    for (const json& tax : line.value("taxes", json::array()))
      byTax[tax["taxId"]] += tax["amount"].get<std::int64_t>();
  }

  json payments = json::array();
  // Reversed payments are listed too and carry a flag. The left join keeps payments that have no
  // method, and rowid settles the order of those made on the same day at the same moment. The
  // column numbers used below follow this select list, so a column added in the middle shifts
  // them.
  for (const data::Row& row :
       ctx.db().all("SELECT p.id, p.kind, p.amount, p.paid_on, m.name, p.note, p.voucher_no, "
                    "p.slip_uri, p.tendered, "
                    "p.reversed_at IS NOT NULL FROM payment p LEFT JOIN payment_method m ON m.id = "
                    "p.method_id "
                    "WHERE p.document_id = ?1 ORDER BY p.paid_on, p.created_at, p.rowid",
                    id)) {
    json voucherNo = row.isNull(6) ? json() : json(row.get<std::string>(6));
    // Only a receipt that is not reversed is looked up; for other rows without a number, or when
    // readVoucher finds nothing, voucherNo stays null.
    if (voucherNo.is_null() && row.get<std::string>(1) == "receipt" && !row.get<bool>(9)) {
      // An old receipt without a number shows the number its place among them gives it.
      if (auto voucher = readVoucher(ctx, "p:" + row.get<std::string>(0)))
        voucherNo = voucher->number;
    }
    // Method name, note, slip and tendered may be null, so they go through detailValue; the other
    // columns are read as plain values.
    payments.push_back({{"id", row.get<std::string>(0)},
                        {"kind", row.get<std::string>(1)},
                        {"amount", row.get<std::int64_t>(2)},
                        {"paidOn", row.get<std::string>(3)},
                        {"methodName", detailValue(row.value(4))},
                        {"note", detailValue(row.value(5))},
                        {"voucherNo", voucherNo},
                        {"slipUri", detailValue(row.value(7))},
                        {"tendered", detailValue(row.value(8))},
                        {"reversed", row.get<bool>(9)}});
  }

  json balance = nullptr;
  // Drafts and void documents owe nothing to show, so their balance stays null, as it does for
  // types outside these four.
  if (status == "issued" && (kind == "invoice" || kind == "purchase" || kind == "sales_return" ||
                             kind == "purchase_return")) {
    const Balance figures = documentBalance(ctx, id);
    // The balance is tested before the paid amount, so a document with total 0 and nothing paid
    // counts as paid, not unpaid. With 400 paid and 600 still open it is partial.
    balance = {{"total", figures.total},
               {"paid", figures.paid},
               {"balance", figures.balance},
               {"status", figures.balance <= 0 ? "paid"
                          : figures.paid == 0  ? "unpaid"
                                               : "partial"}};
  }
  json progress = nullptr;
  // Only drafts are left out, so a void order still shows its progress, unlike the balance above,
  // which needs the issued status.
  if (status != "draft" &&
      (kind == "estimate" || kind == "sale_order" || kind == "purchase_order")) {
    progress = documents::orderProgressStatus(ctx, id);
  }
  json repair = nullptr;
  json cctv = nullptr;
  if (kind == "invoice") {
    // The comparison in the select yields 0 or 1, read below as the delivered flag. Both kinds of
    // job are looked up, independently of each other.
    if (auto row = ctx.db().get("SELECT id, number, status = 'delivered' FROM repair_job WHERE "
                                "invoice_document_id = ?1",
                                id)) {
      repair = {{"id", row->get<std::string>(0)},
                {"number", row->get<std::string>(1)},
                {"delivered", row->get<bool>(2)}};
    }
    if (auto row = ctx.db().get(
            "SELECT id, number FROM cctv_project WHERE invoice_document_id = ?1", id)) {
      cctv = {{"id", row->get<std::string>(0)}, {"number", row->get<std::string>(1)}};
    }
  }
  // Starting from an empty object gives a document without taxes {} and not null.
  json taxByTax = json::object();
  for (const auto& [taxId, amount] : byTax) taxByTax[taxId] = amount;
  // The document is moved into the answer, so nothing may read doc after this point;
  // documentOwnership takes the id instead.
  return {{"doc", std::move(doc)}, {"party", party},
          {"taxes", taxes},        {"taxByTax", taxByTax},
          {"payments", payments},  {"balance", balance},
          {"progress", progress},  {"ownership", partner_stock::documentOwnership(ctx, id)},
          {"repair", repair},      {"cctv", cctv}};
}

}  // namespace vorn::areas::payments
