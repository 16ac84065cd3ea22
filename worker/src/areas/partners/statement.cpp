/*
 * Turns a computed account into text a partner can read: a list of message lines, and a
 * four-column report with a running balance. Both forms take the balance from the account as
 * given; only the running balance and the two column totals are added up here. Amounts are seen
 * from the partner's side: above 0 the shop has to pay the partner, below 0 the partner owes the
 * shop.
 */
#include "areas/partners/statement.hpp"

#include "areas/inventory/services.hpp"
#include "areas/reports/services.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::partners {

namespace {

std::string money(data::Money amount) { return data::formatMoneyText(amount); }

// A kind with no case here comes out as "Opening Balance", so a new kind of account line needs its
// own case.
std::string kindText(const std::string& kind) {
  if (kind == "sale") return "Sale";
  if (kind == "sale_return") return "Sales Return";
  if (kind == "stock_cost") return "Stock Cost";
  if (kind == "stock_back") return "Stock Returned";
  if (kind == "expense_paid_by") return "Expense Paid by Partner";
  if (kind == "expense_charged") return "Expense Charged to Partner";
  if (kind == "paid_to_partner") return "Paid to Partner";
  if (kind == "received_from_partner") return "Received from Partner";
  return "Opening Balance";
}

// A zero gives an empty cell, so a line shows an amount only in the column it touches. The
// opening, running balance and totals call reportMoney directly and do print a zero.
std::string amountCell(data::Money amount) {
  return amount == 0 ? "" : reports::reportMoney(amount);
}

}  // namespace

std::vector<std::string> statementMessage(data::OperationContext& ctx, const Account& account) {
  std::vector<std::string> body = {
      "Here is your account summary as of " + data::formatDateText(inventory::todayOf(ctx)) + ".",
      ""};
  const auto figure = [&](const std::string& label, data::Money amount) {
    if (amount != 0) body.push_back(label + ": " + money(amount));
  };
  // The sign picks the label and the amount is printed without it: -2000 becomes "to receive from
  // you" with 2000. Zero adds neither line.
  if (account.openingEntries > 0) figure("Opening balance to pay you", account.openingEntries);
  if (account.openingEntries < 0)
    figure("Opening balance to receive from you", -account.openingEntries);
  figure("Your sales", account.sales);
  figure("Shop share of them", account.shopShare);
  figure("Stock cost charged", account.costs);
  figure("Expenses charged", account.expenses);
  figure("Paid to you", account.paid);
  figure("Received from you", account.received);
  figure("Customers have not paid yet", account.unpaidByCustomers);
  body.push_back("");
  // The sign is spoken in words here too: a balance of -5000 reads as 5000 due from the partner.
  if (account.balance == 0) {
    body.push_back("*Settled*");
  } else if (account.balance > 0) {
    body.push_back("*Total to pay you: " + money(account.balance) + "*");
  } else {
    body.push_back("*Total due from you: " + money(-account.balance) + "*");
  }
  return body;
}

data::ReportDoc statementDoc(const std::string& name, const Account& account) {
  data::ReportDoc doc;
  doc.title = name + " - Partner Statement";
  doc.columns = {{"particular", "Particular", "left"},
                 {"toPay", "To Pay Partner", "right"},
                 {"toReceive", "To Receive from Partner", "right"},
                 {"balance", "Balance to Pay Partner", "right"}};
  // Starts from the opening, then adds the effect of each line before its row is written, so a row
  // shows the balance after that line: 1000 followed by an effect of -5000 shows -4000.
  data::Money running = account.opening;
  doc.rows.push_back({"row", {"Opening Balance", "", "", reports::reportMoney(running)}});
  // These totals leave the opening out, so their difference is the movement of the lines and not
  // the balance.
  data::Money due = 0;
  data::Money owed = 0;
  for (const AccountLine& line : account.lines) {
    running += line.effect();
    due += line.dueToPartner;
    owed += line.owedByPartner;
    std::string particular = reports::reportDate(line.on) + " " + kindText(line.kind);
    if (line.ref) particular += " " + *line.ref;
    if (!line.text.empty()) particular += " (" + line.text + ")";
    doc.rows.push_back({"row",
                        {particular, amountCell(line.dueToPartner), amountCell(line.owedByPartner),
                         reports::reportMoney(running)}});
  }
  doc.rows.push_back(
      {"total", {"Total", reports::reportMoney(due), reports::reportMoney(owed), ""}});
  // Printed from the account and not from the running sum, so it matches the last row only while
  // the opening plus all effects equals the account's balance.
  doc.rows.push_back(
      {"summary", {"Balance to Pay Partner", "", "", reports::reportMoney(account.balance)}});
  return doc;
}

}  // namespace vorn::areas::partners
