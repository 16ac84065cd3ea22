// paymentForm: the party, the voucher number, the voucher being edited and the documents it
// may pay, for the payment form.
#include "areas/documents/services.hpp"
#include "areas/payment_methods/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_rules.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;
using nlohmann::json;

namespace {

json text(const data::Row& row, int i) {
  return row.isNull(i) ? json() : json(row.get<std::string>(i));
}

// An old receipt without a number is shown numbered by its place among them.
std::string positionOf(data::OperationContext& ctx, const std::string& id) {
  // The comparison includes the receipt itself, so the earliest one gets 1, and rowid settles
  // equal created_at values. Reversed receipts are counted too, so reversing one does not renumber
  // the others. listVouchers numbers by the same order and conditions; both must change together
  // or the form and the list would show different numbers.
  return std::to_string(
      ctx.db()
          .get("SELECT count(*) FROM payment p, payment self WHERE self.id = ?2 AND p.org_id = ?1 "
               "AND p.kind = 'receipt' AND p.voucher_no IS NULL AND (p.created_at, p.rowid) <= "
               "(self.created_at, self.rowid) "
               "AND NOT EXISTS (SELECT 1 FROM document d WHERE d.id = p.document_id AND d.type = "
               "'credit_note')",
               ctx.orgId(), id)
          ->get<std::int64_t>(0));
}

}  // namespace

nlohmann::json paymentForm(Ctx& ctx, const PaymentFormArgs& args) {
  auto& db = ctx.db();
  std::string partyId = args.partyId.value_or(std::string());
  std::optional<VoucherRows> editing;
  // A key takes precedence over args.partyId: the party then comes from the voucher's first row,
  // whatever the caller sent along.
  if (const std::optional<std::string> key = trimmedText(args.key)) {
    editing = voucherRows(ctx, *key);
    if (editing->rows.empty()) throw DomainError("payment.gone", "This payment no longer exists.");
    partyId = editing->rows.front().get<std::string>(2);
  }
  auto party =
      db.get("SELECT id, name, kind, phone, contact_name FROM party WHERE org_id = ?1 AND id = ?2",
             ctx.orgId(), partyId);
  if (!party) throw DomainError("party.not_found", "Party not found");
  // An edited voucher keeps its own direction even if the party's kind would suggest the other
  // one. For a new voucher a supplier gives "out" and every other kind gives "in".
  const std::string direction = editing                                    ? editing->direction
                                : party->get<std::string>(2) == "supplier" ? "out"
                                                                           : "in";

  json voucher = nullptr;
  std::vector<std::string> voucherIds;
  std::string voucherNo;
  if (editing) {
    const data::Row& first = editing->rows.front();
    // The position is only shown. When the edit is saved, paymentEdit gives such a receipt the
    // next voucher number instead.
    voucherNo =
        editing->voucherNo ? *editing->voucherNo : positionOf(ctx, first.get<std::string>(0));
    json allocations = json::array();
    Money amount = 0;
    Money advance = 0;
    json slip = nullptr;
    for (const data::Row& row : editing->rows) {
      voucherIds.push_back(row.get<std::string>(0));
      auto stored = db.get("SELECT amount, direction, paid_on, note FROM payment WHERE id = ?1",
                           row.get<std::string>(0));
      const Money part = stored->get<std::int64_t>(0);
      // A row running against the voucher's direction is an offset and lowers the amount. An "out"
      // voucher with 1000 on a purchase and 300 "in" on its return has an amount of 1000 - 300 =
      // 700.
      const bool offset = stored->get<std::string>(1) != direction;
      amount += offset ? -part : part;
      if (row.isNull(1)) {
        advance += part;
      } else {
        allocations.push_back(
            {{"documentId", row.get<std::string>(1)}, {"amount", part}, {"offset", offset}});
      }
      if (slip.is_null()) slip = text(row, 4);
    }
    // Date, note and method are read from the first row alone and stand for the whole voucher,
    // while the slip is the first one found on any row.
    auto stored = db.get("SELECT paid_on, note, method_id FROM payment WHERE id = ?1",
                         first.get<std::string>(0));
    voucher = {{"key", args.key.value_or(std::string())},
               {"voucherNo", voucherNo},
               {"amount", amount},
               {"advance", advance},
               {"paidOn", stored->get<std::string>(0)},
               {"note", text(*stored, 1)},
               {"methodId", text(*stored, 2)},
               {"slipUri", slip},
               {"allocations", allocations}};
  } else {
    // This number is for display: paymentRecord passes no number to recordVoucher, so the one
    // shown here is not carried into the save.
    voucherNo = documents::nextVoucherNumber(db, ctx.orgId(), direction);
  }

  // The documents the voucher may pay: those with something left, and those it pays now.
  json open = json::array();
  // One of two fixed lists is joined into the SQL text, while the organisation and party are
  // bound. A purchase return appears in both, as money the supplier pays back or as an offset to
  // what the shop pays.
  const char* types =
      direction == "in" ? "('invoice', 'purchase_return')" : "('purchase', 'purchase_return')";
  for (const data::Row& row :
       // Each document's own payments and allocations, as documentBalance sums them: the
       // paid view groups every payment of the shop before it can be filtered.
       db.all(std::string("SELECT d.id, d.type, d.number, d.issue_date, d.total, "
                          "coalesce((SELECT sum(amount) FROM payment WHERE document_id = d.id "
                          "AND reversed_at IS NULL), 0) + coalesce((SELECT sum(amount) FROM "
                          "credit_allocation WHERE invoice_id = d.id AND reversed_at IS NULL), 0) "
                          "FROM document d WHERE d.org_id = ?1 AND d.party_id = ?2 "
                          "AND d.status = 'issued' AND d.deleted_at IS NULL AND d.type IN ") +
                  types + " ORDER BY d.issue_date, d.created_at, d.id",
              ctx.orgId(), partyId)) {
    const std::string id = row.get<std::string>(0);
    Money mine = 0;
    // Finds what the edited voucher itself pays on this document. Its rows still stand while the
    // form is open, so the paid sum above includes them. For a new voucher voucherIds is empty and
    // the result is 0.
    for (const std::string& paymentId : voucherIds) {
      auto part =
          db.get("SELECT amount FROM payment WHERE id = ?1 AND document_id = ?2", paymentId, id);
      if (part) mine += part->get<std::int64_t>(0);
    }
    const Money earlier = row.get<std::int64_t>(5) - mine;
    // A document covered by other payments is left out, unless this voucher pays on it. With a
    // total of 1000, 700 paid and all 700 from this voucher, earlier is 0 and the document stays,
    // ready to be allocated again.
    if (row.get<std::int64_t>(4) - earlier <= 0 && mine == 0) continue;
    const bool offset = direction == "out" && row.get<std::string>(1) == "purchase_return";
    // "open" carries the document's full total and "paid" what other payments cover, so what this
    // voucher may still pay is the difference between the two.
    open.push_back({{"id", id},
                    {"type", row.get<std::string>(1)},
                    {"number", text(row, 2)},
                    {"issueDate", row.get<std::string>(3)},
                    {"open", row.get<std::int64_t>(4)},
                    {"paid", earlier},
                    {"offset", offset}});
  }
  // Offsets go first; the stable partition keeps the date order of the query within both groups.
  std::stable_partition(open.begin(), open.end(),
                        [](const json& doc) { return doc["offset"].get<bool>(); });

  // Archived methods are left out, so the methodId of an edited voucher may have no entry in this
  // list.
  json methods = json::array();
  for (const data::Row& row :
       db.all("SELECT id, name, kind FROM payment_method WHERE org_id = ?1 AND archived_at IS NULL "
              "ORDER BY lower(name), id",
              ctx.orgId())) {
    methods.push_back({{"id", row.get<std::string>(0)},
                       {"name", row.get<std::string>(1)},
                       {"kind", row.get<std::string>(2)}});
  }
  const std::optional<std::string> preselected = payment_methods::preselectedPaymentMethod(ctx);
  return {{"party",
           {{"id", partyId},
            {"name", party->get<std::string>(1)},
            {"kind", party->get<std::string>(2)},
            {"phone", text(*party, 3)},
            {"contactName", text(*party, 4)}}},
          {"direction", direction},
          {"voucherNo", voucherNo},
          {"voucher", voucher},
          {"documents", open},
          {"methods", methods},
          {"defaultMethodId", preselected ? json(*preselected) : json()},
          {"paymentModeEnabled",
           settings::readSettings(db, ctx.orgId()).value("paymentModeEnabled", true)}};
}

}  // namespace vorn::areas::payments
