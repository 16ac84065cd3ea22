// commissionTarget: what the commission editor opens with: the invoice (or one of its
// lines), the base the shop's method reckons on it, the commission it carries and the
// active staff to choose the agent from.
#include "areas/documents/services.hpp"
#include "areas/staff/commission_rows.hpp"
#include "areas/staff/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

// Gathers what the editor shows without writing anything. The document is checked first, then the
// base figures are taken from the invoice and replaced by the line's when a line is asked for,
// then the commission already there is looked up through readCommissionRows. The agent's
// visibility can be checked only after that lookup, because the agent is known from the row found,
// and nothing is returned before it.
json commissionTarget(Ctx& ctx, const CommissionTargetArgs& args) {
  auto& db = ctx.db();
  auto doc = db.get(
      "SELECT d.type, d.number, p.name, d.total, d.subtotal, d.discount_total FROM document d "
      "JOIN party p ON p.id = d.party_id WHERE d.org_id = ?1 AND d.id = ?2 AND d.deleted_at IS NULL",
      ctx.orgId(), args.documentId);
  if (!doc) throw data::DomainError("document.not_found", "Invoice not found");
  if (doc->get<std::string>(0) != "invoice") {
    throw data::DomainError("commission.invoice_only", "Commission is added on invoices");
  }
  data::Money amount = doc->get<std::int64_t>(4);
  data::Money discount = doc->get<std::int64_t>(5);
  if (args.lineId) {
    // The line is matched with the document already checked for the shop, so the id of another
    // invoice's line is not found.
    auto line = db.get("SELECT amount, discount FROM document_line WHERE id = ?1 AND document_id = ?2",
                       *args.lineId, args.documentId);
    if (!line) throw data::DomainError("commission.not_found", "This invoice has no commission");
    amount = line->get<std::int64_t>(0);
    discount = line->get<std::int64_t>(1);
  }

  CommissionRead read;
  read.where = " AND c.document_id = ?";
  read.params = {args.documentId};
  if (args.lineId) {
    read.where += " AND c.line_id = ?";
    read.params.push_back(*args.lineId);
  } else {
    // The invoice's own commission is the row without a line. Without this condition the
    // commissions of its lines would be read too, and the first row could be one of those.
    read.where += " AND c.line_id IS NULL";
  }
  const std::vector<CommissionEntry> existing = readCommissionRows(ctx, read);
  if (!existing.empty()) requireVisibleAgent(ctx, existing.front().staffId);

  // In the query the comparison with 'owner' gives 1 or 0, so descending order puts owners first
  // and the others after them by name.
  json staff = json::array();
  for (const data::Row& row :
       db.all("SELECT id, name FROM staff WHERE org_id = ?1 AND active = 1 "
              "ORDER BY role = 'owner' DESC, name COLLATE vorn_name, id",
              ctx.orgId())) {
    staff.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  const bool discounted = documents::commissionDiscounted(ctx);
  const auto number = doc->get<std::optional<std::string>>(1);
  return {{"number", number ? json(*number) : json(nullptr)},
          {"partyName", doc->get<std::string>(2)},
          {"total", doc->get<std::int64_t>(3)},
          {"base", documents::commissionBase(discounted, amount, discount)},
          {"method", discounted ? "discounted" : "selling"},
          {"existing", existing.empty() ? json(nullptr) : commissionRowJson(existing.front())},
          {"staff", std::move(staff)}};
}

}  // namespace vorn::areas::staff
