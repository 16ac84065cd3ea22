// The commission rows read once for the page, the editor, payroll and the reports, and the
// reports' reads of them.
#include "areas/staff/commission_rows.hpp"

#include "areas/documents/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

// Reads commissions through one joined query and reckons base, amount, balance and status in C++
// for each row, since these depend on the shop's method and are not columns. Callers hand
// readCommissionRows their extra conditions and order, so a filter on the status has to run on the
// finished rows. viewerAgent decides whose commissions a viewer sees, and requireVisibleAgent,
// commissionsForViewer and, through that, commissionTotal build on it. The page order and the
// cursor belong together: a term changed in one must change in the other.
constexpr const char* kCommissionSelect =
    "SELECT c.id, c.document_id, d.number, d.issue_date, coalesce(d.seq, -1) AS seq, "
    "p.name AS party_name, c.staff_id, s.name AS staff_name, c.kind, c.value, c.paid_amount, "
    "c.paid_at, c.line_id, l.description AS line_name, "
    "CASE WHEN c.line_id IS NULL THEN d.subtotal ELSE l.amount END AS base_amount, "
    "CASE WHEN c.line_id IS NULL THEN d.discount_total ELSE l.discount END AS base_discount "
    "FROM commission c "
    "JOIN document d ON d.id = c.document_id "
    "JOIN party p ON p.id = d.party_id "
    "JOIN staff s ON s.id = c.staff_id "
    "LEFT JOIN document_line l ON l.id = c.line_id "
    "WHERE c.org_id = ? AND d.type = 'invoice' AND d.status = 'issued' AND d.deleted_at IS NULL";

// Zero is tested first, so a commission of nothing with nothing paid is unpaid although 0 >= 0. Of
// an amount of 500, 200 paid is partial and 500 or more is paid.
std::string commissionStatusOf(data::Money paid, data::Money amount) {
  if (paid == 0) return "unpaid";
  return paid >= amount ? "paid" : "partial";
}

json commissionTextOrNull(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

std::vector<CommissionEntry> readCommissionRows(data::OperationContext& ctx,
                                              const CommissionRead& read) {
  std::string sql = std::string(kCommissionSelect) + " " + read.where + " " + read.order;
  // The shop's id fills the placeholder inside the fixed query, so it is bound before the caller's
  // params; the limit stands last in the text and is bound last.
  std::vector<data::Param> bound{data::toParam(ctx.orgId())};
  for (const json& value : read.params) bound.push_back(data::toParam(value));
  if (read.limit) {
    sql += " LIMIT ?";
    bound.push_back(data::toParam(*read.limit));
  }
  // Asked once before the loop, so that all rows of one read are reckoned by the same method.
  const bool discounted = documents::commissionDiscounted(ctx);
  std::vector<CommissionEntry> rows;
  for (const data::Row& r : ctx.db().allWith(sql, data::Bindings{bound, nullptr})) {
    CommissionEntry row;
    row.id = r.get<std::string>("id");
    row.documentId = r.get<std::string>("document_id");
    row.number = r.get<std::optional<std::string>>("number");
    row.issueDate = r.get<std::string>("issue_date");
    row.seq = r.get<std::int64_t>("seq");
    row.partyName = r.get<std::string>("party_name");
    row.staffId = r.get<std::string>("staff_id");
    row.staffName = r.get<std::string>("staff_name");
    row.kind = r.get<std::string>("kind");
    row.value = r.get<std::int64_t>("value");
    row.paid = r.get<std::int64_t>("paid_amount");
    row.paidAt = r.get<std::optional<std::int64_t>>("paid_at");
    row.lineId = r.get<std::optional<std::string>>("line_id");
    row.lineName = r.get<std::optional<std::string>>("line_name");
    row.base = documents::commissionBase(discounted, r.get<std::int64_t>("base_amount"),
                                         r.get<std::int64_t>("base_discount"));
    row.amount = documents::commissionAmount(row.kind, row.value, row.base);
    // Should more be paid than the amount, say 300 of 200, the balance is 0 and not -100, and the
    // status is paid.
    row.balance = std::max<data::Money>(0, row.amount - row.paid);
    row.status = commissionStatusOf(row.paid, row.amount);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The id settles ties between commissions of one invoice, which share date and number; without it
// a page break between them could skip a row.
const std::vector<data::SortTerm>& commissionPageOrder() {
  static const std::vector<data::SortTerm> terms = {
      {"d.issue_date", data::SortDirection::kDesc},
      {"coalesce(d.seq, -1)", data::SortDirection::kDesc},
      {"c.id", data::SortDirection::kAsc},
  };
  return terms;
}

json commissionCursor(const CommissionEntry& row) {
  return {{"d", row.issueDate}, {"s", row.seq}, {"i", row.id}};
}

json commissionRowJson(const CommissionEntry& row) {
  return {{"documentId", row.documentId},
          {"number", commissionTextOrNull(row.number)},
          {"issueDate", row.issueDate},
          {"partyName", row.partyName},
          {"staffId", row.staffId},
          {"staffName", row.staffName},
          {"kind", row.kind},
          {"value", row.value},
          {"base", row.base},
          {"amount", row.amount},
          {"paid", row.paid},
          {"balance", row.balance},
          {"status", row.status},
          {"paidAt", row.paidAt ? json(*row.paidAt) : json(nullptr)},
          {"lineId", commissionTextOrNull(row.lineId)},
          {"lineName", commissionTextOrNull(row.lineName)},
          {"cursor", commissionCursor(row)}};
}

// The permission check answers by throwing, so a refusal is caught here and turned into the
// viewer's own staff id.
std::optional<std::string> viewerAgent(data::OperationContext& ctx) {
  try {
    ctx.requirePermission("commission.viewAll");
    return std::nullopt;
  } catch (const data::DomainError&) {
    return ctx.currentStaffId().value_or("");
  }
}

void requireVisibleAgent(data::OperationContext& ctx, const std::string& staffId) {
  const std::optional<std::string> agent = viewerAgent(ctx);
  if (agent && *agent != staffId) {
    throw data::DomainError("permission.denied", "Not allowed: commission.viewAll");
  }
}

std::vector<CommissionEntry> commissionsForViewer(data::OperationContext& ctx,
                                                const CommissionFilter& filter) {
  CommissionRead read;
  const std::optional<std::string> agent = viewerAgent(ctx);
  // Asking for another agent gives an empty list, not an error. Without this return the condition
  // below would put the viewer's own id in place of the one asked for and return the wrong agent's
  // rows.
  if (agent && filter.staffId && *filter.staffId != *agent) return {};
  if (agent || filter.staffId) {
    read.where += " AND c.staff_id = ?";
    read.params.push_back(agent ? *agent : *filter.staffId);
  }
  if (filter.from) {
    read.where += " AND d.issue_date >= ?";
    read.params.push_back(*filter.from);
  }
  if (filter.to) {
    read.where += " AND d.issue_date <= ?";
    read.params.push_back(*filter.to);
  }
  read.order = data::orderClause(commissionPageOrder());
  std::vector<CommissionEntry> rows = readCommissionRows(ctx, read);
  // No statuses given means that every status is kept.
  if (filter.statuses.empty()) return rows;
  std::erase_if(rows, [&](const CommissionEntry& row) {
    return std::find(filter.statuses.begin(), filter.statuses.end(), row.status) ==
           filter.statuses.end();
  });
  return rows;
}

data::Money commissionTotal(data::OperationContext& ctx, const std::string& from,
                            const std::string& to) {
  // The dates are compared as text, which orders year-month-day dates rightly; equal dates pass
  // and mean a single day.
  if (from > to) throw data::DomainError("date.invalid", "The start date is after the end date");
  data::Money total = 0;
  CommissionFilter filter;
  filter.from = from;
  filter.to = to;
  // Adds up amounts whether paid or not, and only of the commissions the viewer may see, so two
  // viewers can get different totals for the same days.
  for (const CommissionEntry& row : commissionsForViewer(ctx, filter)) {
    total += row.amount;
  }
  return total;
}

}  // namespace vorn::areas::staff
