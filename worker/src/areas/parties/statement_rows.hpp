// A party's statement: every issued document and standing payment of the party in date
// order with a running balance, read a page at a time, and the same as the report document
// that is printed and exported. A statement of a long-standing client runs to tens of
// thousands of entries, so nothing here reads them all at once: the figures of a range
// (opening, totals, closing, the balance brought forward to a page) are sums in SQL, and
// the entries are read after a key in the statement's order. Runs on the data worker
// thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::parties {

// An entry's place in the statement's order: by date, documents before payments on a day,
// then by creation instant, then by id.
struct StatementKey {
  std::string date;
  int source = 0;  // 0 a document, 1 a payment
  std::int64_t created = 0;
  std::string id;
};

struct LedgerEntry {
  StatementKey key;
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

// The statement of a range without its entries.
struct StatementFrame {
  std::string partyId;
  std::string name;
  std::string kind;
  std::string from;  // empty for an open end
  std::string to;
  data::Money opening = 0;
  data::Money debitTotal = 0;
  data::Money creditTotal = 0;
  data::Money closing = 0;
};

// The two ends of a range (each a date, or none for an open end) as texts, empty for an open
// end: "date.invalid" for a date that is not a real day or a start after the end.
std::pair<std::string, std::string> statementRange(const std::optional<std::string>& from,
                                                   const std::optional<std::string>& to);

// The frame of `party`'s statement (its row as partyRow answers it) for the days from `from`
// to `to` (either may be empty for an open end), in one pass over the party's entries. With
// `after`, `balanceAfter` receives the running balance just after the entry at that key: the
// opening plus every listed entry up to and including it.
StatementFrame statementFrame(data::OperationContext& ctx, const nlohmann::json& party,
                              const std::string& from, const std::string& to,
                              const StatementKey* after = nullptr,
                              data::Money* balanceAfter = nullptr);

// Up to `limit` entries of the range that come after `after` (from the first when null), each
// with its running balance counted on from `balance`, the balance before the first of them.
std::vector<LedgerEntry> statementEntries(data::OperationContext& ctx, const nlohmann::json& party,
                                          const std::string& from, const std::string& to,
                                          const StatementKey* after, int limit, data::Money balance);

// The party's balance after the last entry dated on or before `day` (the opening balance
// without any), for each of `days` (ascending), in one pass over the party's entries.
std::vector<data::Money> balancesAt(data::OperationContext& ctx, const nlohmann::json& party,
                                    const std::vector<std::string>& days);

// The cells of an entry's row in the report: particular, debit, credit, balance.
std::vector<std::string> entryCells(const LedgerEntry& entry);
// An entry as the pages read it, with its row's cells and the cursor of the page after it.
nlohmann::json entryJson(const LedgerEntry& entry);
// The statement's figures without its entries: party, opening, totals and closing.
nlohmann::json frameJson(const StatementFrame& frame);

// The report document of the statement: its title, subtitle, columns and the opening row.
// The caller adds a row per entry (entryCells), then closeStatementDoc adds the total and
// balance rows.
data::ReportDoc statementDoc(const StatementFrame& frame);
void closeStatementDoc(data::ReportDoc& doc, const StatementFrame& frame);
nlohmann::json reportDocJson(const data::ReportDoc& doc);

}  // namespace vorn::areas::parties
