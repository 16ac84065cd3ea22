/*
 * Builds the JSON of one expense from two queries: the expense with its partner's name first, and
 * its lines with their type names only once that row is found.
 */
#include "areas/expenses/expense_reads.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

json expenseRecord(data::OperationContext& ctx, const std::string& id) {
  auto& db = ctx.db();
  // The LEFT JOIN keeps an expense without a partner, and the org_id condition makes another
  // organization's expense read as missing.
  auto row = db.get(
      "SELECT e.id, e.number, e.expense_date, e.note, e.total, e.slip_uri, e.version, "
      "e.created_at, e.updated_at, e.partner_id, e.partner_way, p.name FROM expense e LEFT JOIN "
      "partner p ON p.id = e.partner_id WHERE e.org_id = ?1 AND e.id = ?2",
      ctx.orgId(), id);
  if (!row) return nullptr;
  auto text = [&](int i) { return row->isNull(i) ? json() : json(row->get<std::string>(i)); };
  json lines = json::array();
  // The lines carry no organization check of their own; the lookup above has settled that the id
  // belongs to this one. The rowid order returns them as writeExpense inserted them.
  for (const data::Row& line :
       db.all("SELECT l.id, l.category_id, c.name, l.amount, l.note FROM expense_line l JOIN "
              "expense_category c ON c.id = l.category_id WHERE l.expense_id = ?1 ORDER BY l.rowid",
              id)) {
    lines.push_back({{"id", line.get<std::string>(0)},
                     {"categoryId", line.get<std::string>(1)},
                     {"categoryName", line.get<std::string>(2)},
                     {"amount", line.get<std::int64_t>(3)},
                     {"note", line.isNull(4) ? json() : json(line.get<std::string>(4))}});
  }
  json partner = nullptr;
  // The name falls back to empty text when the id is set but the join finds no partner row.
  if (!row->isNull(9)) {
    partner = {{"partnerId", row->get<std::string>(9)},
               {"way", row->get<std::string>(10)},
               {"name", row->get<std::optional<std::string>>(11).value_or("")}};
  }
  return {{"id", row->get<std::string>(0)},
          {"number", row->get<std::string>(1)},
          {"expenseDate", row->get<std::string>(2)},
          {"note", text(3)},
          {"total", row->get<std::int64_t>(4)},
          {"slipUri", text(5)},
          {"version", row->get<std::int64_t>(6)},
          {"createdAt", row->get<std::int64_t>(7)},
          {"updatedAt", row->get<std::int64_t>(8)},
          {"lines", lines},
          {"partner", partner}};
}

}  // namespace vorn::areas::expenses
