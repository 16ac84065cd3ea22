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
constexpr int kLatestPayments = 5;

}  // namespace

json partyHub(Ctx& ctx, const Args& args) {
  const std::string kind = checkedKind(args.value("kind", json()));
  const json id = args.value("id", json());
  if (!id.is_string()) return nullptr;
  json party = partyRow(ctx, id.get<std::string>());
  if (party.is_null() || party["kind"] != kind) return nullptr;
  const std::string partyId = id.get<std::string>();
  const Figures figures = figuresOf(ctx, partyId);
  const std::string direction = kind == "client" ? "in" : "out";

  json bills = json::array();
  for (const data::Row& row : ctx.db().all(
           "SELECT d.id, d.type, d.number, d.issue_date, d.total, COALESCE(v.paid, 0) AS paid "
           "FROM document d LEFT JOIN v_document_paid v ON v.document_id = d.id "
           "WHERE d.org_id = ?1 AND d.party_id = ?2 AND d.status = 'issued' AND d.deleted_at IS "
           "NULL "
           "AND d.type IN (SELECT value FROM json_each(?3)) AND d.total - COALESCE(v.paid, 0) > 0 "
           "ORDER BY d.issue_date, d.created_at, d.id",
           ctx.orgId(), partyId,
           direction == "in" ? R"(["invoice","purchase_return"])" : R"(["purchase"])")) {
    const data::Money total = row.get<std::int64_t>(4);
    const data::Money paid = row.get<std::int64_t>(5);
    const std::string docId = row.get<std::string>(0);
    bills.push_back({{"id", docId},
                     {"type", row.get<std::string>(1)},
                     {"number", row.isNull(2) ? json() : json(row.get<std::string>(2))},
                     {"issueDate", row.get<std::string>(3)},
                     {"total", total},
                     {"paid", paid},
                     {"balance", total - paid},
                     {"whatsapp", documentShare(ctx, docId)}});
  }

  json payments = json::array();
  for (const std::string& key : latestVoucherKeys(ctx, partyId, direction, kLatestPayments)) {
    const std::optional<Voucher> voucher = readVoucher(ctx, key);
    if (!voucher) continue;
    json documents = json::array();
    for (const Voucher::Settled& settled : voucher->documents) {
      documents.push_back({{"number", settled.number ? json(*settled.number) : json()},
                           {"amount", settled.amount}});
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
  if (bills.size() > kListedInText)
    body.push_back("and " + std::to_string(bills.size() - kListedInText) + " more");
  if (!payments.empty()) {
    body.push_back("");
    body.push_back("Recent payments");
    for (std::size_t i = 0; i < payments.size() && i < kListedInText; ++i) {
      body.push_back(entry(payments[i]["number"], payments[i]["paidOn"], payments[i]["amount"]));
    }
  }
  body.push_back("");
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
