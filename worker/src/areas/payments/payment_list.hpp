// The payments list: standing receipts of one voucher direction grouped into vouchers by
// key, filtered, in one of four orders. Shared by paymentPage and paymentTotals; runs on
// the data worker thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "areas/payments/services.hpp"

namespace vorn::areas::payments {

struct VoucherListRow {
  std::string key;
  std::string paidOn;
  std::string partyId;
  std::string partyName;
  std::string voucherNo;  // an old receipt's position when it has none
  std::optional<std::string> methodName;
  std::optional<std::string> note;
  std::optional<std::string> slipUri;
  Money amount = 0;
  Money advance = 0;
  std::int64_t firstCreated = 0;
  std::int64_t latestCreated = 0;
  std::string firstId;
  nlohmann::json documents = nlohmann::json::array();
};

// The order of a sort ("date", "amount", "client" or "voucher"; "date" for anything else),
// total: remaining ties fall to the voucher's first row.
using VoucherOrder = std::function<bool(const VoucherListRow&, const VoucherListRow&)>;
VoucherOrder voucherOrder(const std::string& sort);

// The vouchers the filters keep, in the order of `sort` ("date" when none is given).
std::vector<VoucherListRow> listVouchers(data::OperationContext& ctx,
                                         const nlohmann::json& filters);

// The filters of paymentPage's or paymentTotals' arguments as the list reads them: the
// fields given, by name.
template <class Filters>
nlohmann::json filtersOf(const Filters& given) {
  nlohmann::json out = {{"direction", given.direction}, {"sort", given.sort}};
  const auto put = [&out](const char* key, const auto& field) {
    if (field) out[key] = *field;
  };
  put("search", given.search);
  put("partyId", given.partyId);
  put("methodId", given.methodId);
  put("minAmount", given.minAmount);
  put("maxAmount", given.maxAmount);
  put("from", given.from);
  put("to", given.to);
  return out;
}

// One page of the list ({rows, more}; args: the filters, `sort`, `after`, `limit`), read
// through SQL from only the rows the page needs. Each row's `cursor` lists its sort values.
nlohmann::json voucherPage(data::OperationContext& ctx, const nlohmann::json& args);
// {count, total} of the vouchers the filters keep, grouped in SQL.
nlohmann::json voucherTotals(data::OperationContext& ctx, const nlohmann::json& args);

}  // namespace vorn::areas::payments
