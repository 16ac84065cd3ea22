// A party's statement: every issued document and standing payment of the party in date
// order with a running balance, and the same as the report document that is printed and
// exported. Runs on the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::parties {

struct LedgerEntry {
  std::string date;
  std::string source;  // "document" or "payment"
  std::optional<std::string> docType;
  std::optional<std::string> paymentKind;
  std::optional<std::string> reference;
  std::optional<std::string> documentId;
  std::optional<std::string> paymentId;
  std::optional<std::string> methodName;
  std::optional<std::string> note;
  bool advance = false;
  data::Money debit = 0;
  data::Money credit = 0;
  data::Money balance = 0;
};

struct Ledger {
  std::string partyId;
  std::string name;
  std::string kind;
  std::string from;  // empty for an open end
  std::string to;
  data::Money opening = 0;
  std::vector<LedgerEntry> entries;
  data::Money debitTotal = 0;
  data::Money creditTotal = 0;
  data::Money closing = 0;
};

// The two ends of a range (each a date, or none for an open end) as texts, empty for an open
// end: "date.invalid" for a date that is not a real day or a start after the end.
std::pair<std::string, std::string> statementRange(const std::optional<std::string>& from,
                                                   const std::optional<std::string>& to);

// The statement of `party` (its row as partyRow answers it) for the days from `from` to `to`
// (either may be empty for an open end).
Ledger partyStatementOf(data::OperationContext& ctx, const nlohmann::json& party,
                           const std::string& from, const std::string& to);

// The party's balance after the last entry dated on or before `day` (the opening balance
// without any), for each of `days` (ascending).
std::vector<data::Money> balancesAt(data::OperationContext& ctx, const nlohmann::json& party,
                                    const std::vector<std::string>& days);

nlohmann::json statementJson(const Ledger& statement);
data::ReportDoc statementDoc(const Ledger& statement);
nlohmann::json reportDocJson(const data::ReportDoc& doc);

}  // namespace vorn::areas::parties
