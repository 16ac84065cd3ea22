// expensePartnerEntry: what the partner page's "Add Entry" records. An expense the partner
// paid or is charged with is an expense of one line (`expenses.manage`); money paid to or
// received from the partner is an entry of the partner ledger (`partners.manage`), never an
// expense.
#include <cmath>

#include "areas/expenses/expense_write.hpp"
#include "areas/expenses/operations.generated.hpp"
#include "areas/partners/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::expenses {

using nlohmann::json;

json expensePartnerEntry(Ctx& ctx, const ExpensePartnerEntryArgs& args) {
  // The page sends numbers; a whole one is an amount as the ledgers read it.
  json amount;
  if (args.amount) {
    const double given = *args.amount;
    amount = std::isfinite(given) && given == std::floor(given) && std::fabs(given) <= 9.0e15
                 ? json(static_cast<std::int64_t>(given))
                 : json(given);
  }
  if (args.kind == "paid_by" || args.kind == "charged_to") {
    ctx.requirePermission("expenses.manage");
    if (!args.categoryId || args.categoryId->empty()) {
      throw data::DomainError("expense.invalid_category", "Choose an expense type.");
    }
    ExpenseWrite write;
    write.date = args.on;
    write.note = args.note;
    write.lines.push_back({args.categoryId, std::nullopt, amount, std::nullopt});
    write.partner.emplace(ExpensePartnerWrite{args.partnerId, args.kind});
    write.slipUri = args.slipUri;
    return {{"kind", "expense"}, {"id", writeExpense(ctx, write).id}};
  }
  if (args.kind == "paid_to" || args.kind == "received_from") {
    // The partner ledger checks its own permission, amount, partner and method.
    partners::PartnerEntryInput entry;
    entry.partnerId = args.partnerId;
    entry.way = args.kind == "paid_to" ? "paid_to_partner" : "received_from_partner";
    entry.amount = amount;
    entry.on = args.on;
    entry.methodId = args.methodId;
    entry.note = args.note;
    entry.slipUri = args.slipUri;
    return {{"kind", "entry"}, {"id", partners::recordPartnerEntry(ctx, entry)}};
  }
  throw data::DomainError("payment.invalid_amount", "Enter an amount above 0.");
}

}  // namespace vorn::areas::expenses
