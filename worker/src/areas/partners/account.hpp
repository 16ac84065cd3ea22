// A partner's record and account. The account is never stored: it is read each time from
// the partner's live owner moves (sales, returns, stock given and taken back), the expenses
// it paid or is charged with, and its live
// entries (settlements and the opening balance). Runs on the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::partners {

struct AccountLine {
  std::string on;
  std::string kind;  // sale, sale_return, stock_cost, stock_back, expense_paid_by,
                     // expense_charged, paid_to_partner,
                     // received_from_partner, opening
  std::optional<std::string> ref;
  std::string text;
  data::Money dueToPartner = 0;
  data::Money owedByPartner = 0;
  std::string sourceId;
  std::optional<std::string> slipUri;
  // Of a sale line: its sale value, the shop's part, and what its customer has not paid.
  data::Money sale = 0;
  data::Money shopShare = 0;
  data::Money unpaid = 0;
  std::int64_t createdAt = 0;
  std::string id;  // the first part's or the entry's id, for the order
  data::Money effect() const { return dueToPartner - owedByPartner; }
};

struct Account {
  std::vector<AccountLine> lines;
  data::Money opening = 0;
  data::Money sales = 0;
  data::Money shopShare = 0;
  data::Money costs = 0;
  data::Money expenses = 0;
  data::Money paid = 0;
  data::Money received = 0;
  data::Money openingEntries = 0;
  data::Money balance = 0;
  data::Money unpaidByCustomers = 0;
};

// The account over all time, or over [from, to] (lines before `from` make the opening).
Account partnerAccount(data::OperationContext& ctx, const std::string& partnerId,
                       const std::optional<std::string>& from = std::nullopt,
                       const std::optional<std::string>& to = std::nullopt);
nlohmann::json accountJson(const Account& account);

// The partner as its form and page read it, or null when the organization has none.
nlohmann::json partnerRow(data::OperationContext& ctx, const std::string& id);

// The newest live opening entry as {amount, way, on}, or null.
nlohmann::json liveOpening(data::OperationContext& ctx, const std::string& partnerId);

// "payment.invalid_amount" unless a safe integer above 0 (or at least 0 when `zeroAllowed`).
data::Money amountArg(const nlohmann::json& value, bool zeroAllowed);

}  // namespace vorn::areas::partners
