// partyHub: a party's overview. Its open bills are those that take money in the party's
// direction (in from clients, out to suppliers), oldest first, without purchase-return
// offsets; its payments are its five newest vouchers of that direction.
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "areas/parties/share_texts.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

constexpr int kListedInText = 5;  // bills and payments a statement lists
// The statement text caps its payments by kListedInText as well, so raising this alone lengthens
// the payments array but not the text.
constexpr int kLatestPayments = 5;

}  // namespace

json partyHub(Ctx& ctx, const PartyHubArgs& args) {
  const std::string& kind = args.kind;
  // No id, an unknown id and a party of the other kind all give the same null answer.
  if (!args.id) return nullptr;
  json party = partyRow(ctx, *args.id);
  if (party.is_null() || party["kind"] != kind) return nullptr;
  const std::string& partyId = *args.id;
  const Figures figures = figuresOf(ctx, partyId);
  // This one value picks both the bill types and the vouchers below, which keeps the two lists on
  // the same side of the account.
  const std::string direction = kind == "client" ? "in" : "out";

  json bills = json::array();
  const std::vector<std::string> billTypes =
      direction == "in" ? std::vector<std::string>{"invoice", "purchase_return"}
                        : std::vector<std::string>{"purchase"};
  for (const payments::UnpaidDocument& bill : payments::unpaidDocuments(ctx, partyId, billTypes)) {
    const data::Money total = bill.total;
    const data::Money paid = bill.paid;
    const std::string& docId = bill.id;
    // The balance is derived here: a total of 1000 with 300 paid gives 700, and the statement text
    // prints that 700, not the total.
    bills.push_back({{"id", docId},
                     {"type", bill.type},
                     {"number", bill.number ? json(*bill.number) : json()},
                     {"issueDate", bill.issueDate},
                     {"total", total},
                     {"paid", paid},
                     {"balance", total - paid},
                     {"whatsapp", documentShare(ctx, docId)}});
  }

  json payments = json::array();
  for (const std::string& key :
       payments::latestVoucherKeys(ctx, partyId, direction, kLatestPayments)) {
    const std::optional<payments::StandingVoucher> voucher = payments::readVoucher(ctx, key);
    // A key that yields no voucher is skipped without a replacement, so fewer than kLatestPayments
    // entries may come back.
    if (!voucher) continue;
    json documents = json::array();
    for (const payments::StandingVoucher::Part& part : voucher->documents) {
      // Offset parts are left out while the voucher's amount stays whole, so the listed documents
      // need not add up to it.
      if (part.offset) continue;
      documents.push_back(
          {{"number", part.documentNumber ? json(*part.documentNumber) : json()},
           {"amount", part.amount}});
    }
    payments.push_back({{"key", voucher->key},
                        {"number", voucher->number},
                        {"paidOn", voucher->paidOn},
                        {"method", voucher->method ? json(*voucher->method) : json()},
                        {"amount", voucher->amount},
                        {"advance", voucher->advance},
                        {"documents", documents},
                        {"whatsapp", voucherShare(ctx, *voucher)}});
  }

  // The account statement.
  const auto entry = [](const json& number, const std::string& date, data::Money amount) {
    // A number that is not a string, such as the null of an unnumbered bill, prints as "No bill".
    return (number.is_string() ? number.get<std::string>() : std::string("No bill")) + " | " +
           data::formatDateText(date) + ": " + data::formatMoneyText(amount);
  };
  std::vector<std::string> body = {
      "Here is your account summary as of " + data::formatDateText(todayOf(ctx)) + ".", "",
      "Bills to settle"};
  if (bills.empty()) body.push_back("No bills waiting");
  for (std::size_t i = 0; i < bills.size() && i < kListedInText; ++i) {
    body.push_back(entry(bills[i]["number"], bills[i]["issueDate"], bills[i]["balance"]));
  }
  // Eight bills list five and then "and 3 more"; exactly five add no line. The size is unsigned,
  // so the subtraction relies on this test to keep it from wrapping.
  if (bills.size() > kListedInText)
    body.push_back("and " + std::to_string(bills.size() - kListedInText) + " more");
  // Without payments the whole section goes, heading included, whereas the bills heading stays and
  // gets a line saying there are none.
  if (!payments.empty()) {
    body.push_back("");
    body.push_back("Recent payments");
    for (std::size_t i = 0; i < payments.size() && i < kListedInText; ++i) {
      body.push_back(entry(payments[i]["number"], payments[i]["paidOn"], payments[i]["amount"]));
    }
  }
  body.push_back("");
  // The closing line uses the party's figures, not a sum of the bills above, which may be cut to
  // five.
  body.push_back(balanceLine(kind, figures.balance));

  return {{"party", party},
          {"figures",
           {{"balance", figures.balance}, {"unpaid", figures.unpaid}, {"total", figures.total}}},
          {"bills", bills},
          {"payments", payments},
          {"whatsapp",
           {{"phone", party["phone"]},
            {"text", framedShareText(ctx, party["name"].get<std::string>(), body)}}}};
}

}  // namespace vorn::areas::parties
