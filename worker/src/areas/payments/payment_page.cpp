// paymentPage: one page of vouchers with the group totals the page shows as headers.
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_list.hpp"
#include "data/paging.hpp"

namespace vorn::areas::payments {

using nlohmann::json;

namespace {

json cursorOf(const VoucherListRow& row) {
  return {{"paidOn", row.paidOn},
          {"latestCreated", row.latestCreated},
          {"voucherNo", row.voucherNo},
          {"amount", row.amount},
          {"partyName", row.partyName},
          {"partyId", row.partyId},
          {"firstCreated", row.firstCreated},
          {"firstId", row.firstId}};
}

VoucherListRow fromCursor(const json& cursor) {
  VoucherListRow row;
  row.paidOn = cursor.value("paidOn", "");
  row.latestCreated = cursor.value("latestCreated", std::int64_t{0});
  row.voucherNo = cursor.value("voucherNo", "");
  row.amount = cursor.value("amount", Money{0});
  row.partyName = cursor.value("partyName", "");
  row.partyId = cursor.value("partyId", "");
  row.firstCreated = cursor.value("firstCreated", std::int64_t{0});
  row.firstId = cursor.value("firstId", "");
  return row;
}

}  // namespace

nlohmann::json paymentPage(Ctx& ctx, const Args& args) {
  const data::PageRequest page = data::pageRequest(args);
  const std::string sort = args.value("sort", "date");
  const std::vector<VoucherListRow> rows = listVouchers(ctx, args);
  const VoucherOrder before = voucherOrder(sort);
  auto start = rows.begin();
  if (page.after.is_object())
    start = std::upper_bound(rows.begin(), rows.end(), fromCursor(page.after), before);

  // Group totals over every listed voucher: by paid month in the date order, by party in
  // the client order.
  std::map<std::string, Money> groups;
  auto groupOf = [&](const VoucherListRow& row) -> std::optional<std::string> {
    if (sort == "client") return row.partyId;
    if (sort == "date" || (sort != "amount" && sort != "voucher")) return row.paidOn.substr(0, 7);
    return std::nullopt;
  };
  for (const VoucherListRow& row : rows) {
    if (auto group = groupOf(row)) groups[*group] += row.amount;
  }

  std::vector<json> out;
  for (auto it = start; it != rows.end() && static_cast<int>(out.size()) <= page.limit; ++it) {
    const auto group = groupOf(*it);
    out.push_back({{"key", it->key},
                   {"paidOn", it->paidOn},
                   {"partyId", it->partyId},
                   {"partyName", it->partyName},
                   {"voucherNo", it->voucherNo},
                   {"methodName", it->methodName ? json(*it->methodName) : json()},
                   {"note", it->note ? json(*it->note) : json()},
                   {"slipUri", it->slipUri ? json(*it->slipUri) : json()},
                   {"amount", it->amount},
                   {"advance", it->advance},
                   {"documents", it->documents},
                   {"groupTotal", group ? json(groups[*group]) : json()},
                   {"cursor", cursorOf(*it)}});
  }
  return data::pageOf(std::move(out), page.limit);
}

}  // namespace vorn::areas::payments
