// The commission an invoice carries: one row per service line that names its technician,
// and the invoice's own commission that the editor sets. Runs in the caller's transaction
// on the worker thread.
#include <regex>

#include "areas/documents/services.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/money.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using data::Money;

namespace {

// A shop that has not stored this setting counts as having commission switched on.
bool commissionEnabled(data::OperationContext& ctx) {
  return settings::readSettings(ctx.db(), ctx.orgId()).value("commissionEnabled", true);
}

// The typed value: a percent with at most two decimals in basis points, or an amount.
std::int64_t readValue(const std::string& kind, const std::string& typed) {
  const std::string text(data::trimSpace(typed));
  std::int64_t value = 0;
  if (kind == "percent") {
    // Accepts one to six digits and at most two decimals, with no sign, so `12.5` passes while
    // `-3`, `.5` and `12.555` do not. The ceiling of 100 percent is not checked here but in
    // `checkCommissionValue`.
    static const std::regex percent(R"(^(\d{1,6})(?:\.(\d{1,2}))?$)");
    std::smatch m;
    if (!std::regex_match(text, m, percent))
      throw DomainError("commission.invalid_value", "Commission must be above 0");
    std::string decimals = m[2].matched ? m[2].str() : "";
    // Pads on the right so that the digits count as hundredths: `12.5` gives `50` and so 1250,
    // where an unpadded 5 would give 1205. With no decimals it gives `00`, as `std::stoll` throws
    // on an empty text.
    decimals.resize(2, '0');
    value = std::stoll(m[1].str()) * 100 + std::stoll(decimals);
  } else if (kind == "amount") {
    try {
      value = data::parseMoney(text);
    } catch (const DomainError&) {
      throw DomainError("commission.invalid_value", "Commission must be above 0");
    }
  } else {
    throw DomainError("commission.invalid_value", "Commission must be above 0");
  }
  // Catches zero, which both forms above can yield, `0.00` percent for one.
  if (value <= 0) throw DomainError("commission.invalid_value", "Commission must be above 0");
  return value;
}

}  // namespace

// Answers whether the base is the price after discount; a shop without the setting uses the full
// selling price.
bool commissionDiscounted(data::OperationContext& ctx) {
  return settings::readSettings(ctx.db(), ctx.orgId()).value("commissionMethod", "selling") ==
         "discounted";
}

// For an amount of 2360 with a discount of 32 the base is 2328 when discounted and 2360 otherwise.
// A discount larger than the amount gives 0, not a negative base.
Money commissionBase(bool discounted, Money amount, Money discount) {
  return discounted ? std::max<Money>(0, amount - discount) : amount;
}

// A percentage is held in basis points, so 1250 on a base of 8000 gives 1000. An amount is taken
// as it is, whatever the base, which is why `checkCommissionValue` limits it to the base first.
Money commissionAmount(std::string_view kind, std::int64_t value, Money base) {
  return kind == "percent" ? data::mulDiv(base, value, kCommissionPercentMaxBp) : value;
}

// The two kinds have different ceilings. On a base of 0 every fixed amount is refused, while a
// percentage passes and comes to 0.
void checkCommissionValue(std::string_view kind, std::int64_t value, Money base) {
  if (value <= 0) throw DomainError("commission.invalid_value", "Commission must be above 0");
  if (kind == "percent" && value > kCommissionPercentMaxBp) {
    throw DomainError("commission.percent_too_high", "A percentage commission is at most 100");
  }
  if (kind == "amount" && value > base) {
    throw DomainError("commission.amount_too_high", "Commission cannot be more than the sale");
  }
}

// Answers true while a pay run that is not voided lists this commission. Voiding the run takes it
// out of the query, and with it the block on changing the agent.
bool commissionHeldByPayRun(data::OperationContext& ctx, const std::string& commissionId) {
  // A pay run keeps the commissions it paid in its details; a details text that does not
  // parse holds none. Runs that paid no commission are not read.
  return ctx.db()
      .get(
          "SELECT 1 FROM pay_run r, json_each(CASE WHEN json_valid(r.details) THEN r.details "
          "ELSE '{}' END, '$.commissions') j "
          "WHERE r.org_id = ?1 AND r.voided_at IS NULL AND r.commission > 0 "
          "AND json_type(j.value) = 'object' AND json_extract(j.value, '$.id') = ?2 LIMIT 1",
          ctx.orgId(), commissionId)
      .has_value();
}

// Inserts the invoice's own commission or updates the one it has, and answers its id with the sum
// it comes to. Only kind and value are written to the row; the sum is worked out from the invoice
// each time. Drafts are accepted as well as issued invoices, cancelled ones are not.
SavedCommission saveInvoiceCommission(data::OperationContext& ctx, const std::string& invoiceId,
                                      const std::string& staffId, const std::string& kind,
                                      std::int64_t value) {
  auto& db = ctx.db();
  ctx.requirePermission("sales.create");
  auto doc = db.get(
      "SELECT type, status, subtotal, discount_total FROM document WHERE org_id = ?1 AND id = ?2 "
      "AND deleted_at IS NULL",
      ctx.orgId(), invoiceId);
  if (!doc) throw DomainError("document.not_found", "Invoice not found");
  if (doc->get<std::string>(0) != "invoice")
    throw DomainError("commission.invoice_only", "Commission is added on invoices");
  if (doc->get<std::string>(1) == "void")
    throw DomainError("commission.document_void", "This invoice is cancelled");
  // A null `line_id` marks the invoice's own commission; rows with a line belong to
  // `syncInvoiceCommission`.
  auto existing = db.get(
      "SELECT id, staff_id, kind, value, paid_amount FROM commission "
      "WHERE document_id = ?1 AND line_id IS NULL",
      invoiceId);
  auto staff =
      db.get("SELECT active FROM staff WHERE org_id = ?1 AND id = ?2", ctx.orgId(), staffId);
  if (!staff) throw DomainError("staff.not_found", "Staff member not found");
  // Someone turned off since may stay the agent of a commission they already have, but cannot be
  // given a new one.
  const bool sameAgent = existing && existing->get<std::string>(1) == staffId;
  if (!staff->get<bool>(0) && !sameAgent)
    throw DomainError("staff.inactive", "This person is turned off");
  // The switch stops new commissions only, so an existing one can still be corrected after the
  // feature is turned off.
  if (!existing && !commissionEnabled(ctx)) {
    throw DomainError("commission.disabled", "The Commission feature is switched off");
  }
  const Money base = commissionBase(commissionDiscounted(ctx), doc->get<std::int64_t>(2),
                                    doc->get<std::int64_t>(3));
  checkCommissionValue(kind, value, base);
  const Money amount = commissionAmount(kind, value, base);

  if (!existing) {
    const std::string id = data::newId();
    db.run(
        "INSERT INTO commission (id, org_id, document_id, staff_id, kind, value, created_at, "
        "updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
        id, ctx.orgId(), invoiceId, staffId, kind, value, ctx.now());
    return {id, amount};
  }
  const std::string id = existing->get<std::string>(0);
  // Going down to exactly the paid sum is allowed, as that leaves nothing overpaid.
  if (amount < existing->get<std::int64_t>(4)) {
    throw DomainError("commission.below_paid", "Commission cannot go below what was already paid");
  }
  if (!sameAgent && commissionHeldByPayRun(ctx, id)) {
    throw DomainError("payroll.commission_linked",
                      "Paid by a salary. Void the pay in Payroll first.");
  }
  // With nothing changed the row is not written, so its version and update time stay as they were.
  if (sameAgent && existing->get<std::string>(2) == kind &&
      existing->get<std::int64_t>(3) == value) {
    return {id, amount};
  }
  db.run(
      "UPDATE commission SET staff_id = ?2, kind = ?3, value = ?4, updated_at = ?5, version = "
      "version + 1 WHERE id = ?1",
      id, staffId, kind, value, ctx.now());
  return {id, amount};
}

// Takes the editor's typed commission, saves it through `saveInvoiceCommission` and, when asked,
// marks it paid in full. A commission with any payment on it is refused before the typed value is
// even read.
void setInvoiceCommission(data::OperationContext& ctx, const std::string& invoiceId,
                          const CommissionDraft& draft) {
  auto& db = ctx.db();
  ctx.requirePermission("sales.create");
  auto existing = db.get(
      "SELECT paid_amount FROM commission WHERE document_id = ?1 AND line_id IS NULL", invoiceId);
  // Changing a commission that is partly paid would leave the payment standing against a
  // different sum: the payment is taken back first, on the commission page.
  if (existing && existing->get<std::int64_t>(0) > 0) {
    throw DomainError("commission.paid",
                      "Part of this commission was paid. Reverse the payment first.");
  }
  const std::int64_t value = readValue(draft.kind, draft.value);
  const SavedCommission saved =
      saveInvoiceCommission(ctx, invoiceId, draft.staffId, draft.kind, value);
  // A commission that comes to 0 has nothing to pay out, so the second permission is not asked
  // for. When it is asked and refused, the commission has already been saved, and the caller's
  // rollback has to undo that.
  if (draft.payNow && saved.amount > 0) {
    // Paying out is the commission manager's; the editor offers it only to them.
    ctx.requirePermission("commission.manage");
    db.run("UPDATE commission SET paid_amount = ?2, paid_at = ?3 WHERE id = ?1", saved.id,
           saved.amount, ctx.now());
  }
}

// Brings the line commissions into step with the stored lines of an issued invoice and does
// nothing for other documents. The first pass removes rows whose line is gone or earns no
// commission now; the second updates or adds a row for each line that does. The invoice's own
// commission is touched by neither.
void syncInvoiceCommission(data::OperationContext& ctx, const std::string& invoiceId) {
  auto& db = ctx.db();
  auto doc = db.get("SELECT type, status FROM document WHERE id = ?1", invoiceId);
  if (!doc || doc->get<std::string>(0) != "invoice" || doc->get<std::string>(1) != "issued") return;

  // Rows of lines that carry no commission any more go, unless something was paid on them.
  for (const data::Row& row : db.all("SELECT c.id, c.paid_amount FROM commission c LEFT JOIN "
                                     "document_line l ON l.id = c.line_id "
                                     "WHERE c.document_id = ?1 AND c.line_id IS NOT NULL AND (l.id "
                                     "IS NULL OR l.service = 0 OR l.staff_id IS NULL "
                                     "OR l.commission_kind IS NULL OR l.commission_value <= 0)",
                                     invoiceId)) {
    if (row.get<std::int64_t>(1) > 0) {
      throw DomainError("commission.paid",
                        "Part of this commission was paid. Reverse the payment first.");
    }
    db.run("DELETE FROM commission WHERE id = ?1", row.get<std::string>(0));
  }

  const bool discounted = commissionDiscounted(ctx);
  // Filled at the first line that needs a new row and reused after that. While every line already
  // has its row the switch is not looked at, so invoices with commissions can still be saved once
  // the feature is off.
  std::optional<bool> enabled;
  for (const data::Row& line : db.all("SELECT id, staff_id, commission_kind, commission_value, "
                                      "amount, discount FROM document_line "
                                      "WHERE document_id = ?1 AND service = 1 AND staff_id IS NOT "
                                      "NULL AND commission_kind IS NOT NULL "
                                      "AND commission_value > 0 ORDER BY line_no",
                                      invoiceId)) {
    const std::string lineId = line.get<std::string>(0);
    const std::string staffId = line.get<std::string>(1);
    const std::string kind = line.get<std::string>(2);
    const std::int64_t value = line.get<std::int64_t>(3);
    const Money base =
        commissionBase(discounted, line.get<std::int64_t>(4), line.get<std::int64_t>(5));
    // Checked against the line as it now stands, so a fixed commission of 500 is refused once the
    // line's base falls to 400.
    checkCommissionValue(kind, value, base);
    auto existing = db.get(
        "SELECT id, staff_id, kind, value, paid_amount FROM commission WHERE line_id = ?1", lineId);
    if (existing) {
      // Comes before the test for unchanged values, because the line's price may have fallen while
      // kind and value stayed the same. With 10 percent of 5000 paid as 500, a line cut to 3000
      // would earn 300 and is refused.
      if (commissionAmount(kind, value, base) < existing->get<std::int64_t>(4)) {
        throw DomainError("commission.below_paid",
                          "Commission cannot go below what was already paid");
      }
      // Skips the write when agent, kind and value all agree, which leaves the version alone on a
      // repeated save.
      if (existing->get<std::string>(1) == staffId && existing->get<std::string>(2) == kind &&
          existing->get<std::int64_t>(3) == value) {
        continue;
      }
      // A salary paid this commission to its agent: the pay is voided before another agent
      // takes it.
      if (existing->get<std::string>(1) != staffId &&
          commissionHeldByPayRun(ctx, existing->get<std::string>(0))) {
        throw DomainError("payroll.commission_linked",
                          "Paid by a salary. Void the pay in Payroll first.");
      }
      db.run(
          "UPDATE commission SET staff_id = ?2, kind = ?3, value = ?4, updated_at = ?5, version = "
          "version + 1 "
          "WHERE id = ?1",
          existing->get<std::string>(0), staffId, kind, value, ctx.now());
      continue;
    }
    if (!enabled) enabled = commissionEnabled(ctx);
    if (!*enabled)
      throw DomainError("commission.disabled", "The Commission feature is switched off");
    db.run(
        "INSERT INTO commission (id, org_id, document_id, staff_id, line_id, kind, value, "
        "created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)",
        data::newId(), ctx.orgId(), invoiceId, staffId, lineId, kind, value, ctx.now());
  }
}

// An invoice without its own commission returns before the permission is asked, so the call has no
// effect there for anyone.
void removeInvoiceCommission(data::OperationContext& ctx, const std::string& invoiceId) {
  auto existing = ctx.db().get(
      "SELECT id, paid_amount FROM commission WHERE document_id = ?1 AND line_id IS NULL", invoiceId);
  if (!existing) return;
  ctx.requirePermission("sales.create");
  if (existing->get<std::int64_t>(1) > 0) {
    throw DomainError("commission.paid",
                      "Part of this commission was paid. Reverse the payment first.");
  }
  ctx.db().run("DELETE FROM commission WHERE id = ?1", existing->get<std::string>(0));
}

// Stops at the first line with a payment on its commission and changes nothing itself. It looks up
// by line id, so a payment on the invoice's own commission goes unnoticed here, and an empty list
// passes.
void checkCommissionUnpaid(data::OperationContext& ctx, const std::vector<std::string>& lineIds) {
  for (const std::string& lineId : lineIds) {
    if (ctx.db().get("SELECT 1 FROM commission WHERE line_id = ?1 AND paid_amount > 0", lineId)) {
      throw DomainError("commission.paid",
                        "Part of this commission was paid. Reverse the payment first.");
    }
  }
}

}  // namespace vorn::areas::documents
