// The shop's taxes: the settings operations that keep the `tax` and `tax_rate` rows, and
// the rules by which a document uses a tax at a rate. Worker thread only, inside the
// caller's transaction.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "areas/documents/document_totals.hpp"
#include "areas/documents/shapes.generated.hpp"
#include "data/database.hpp"

namespace vorn::areas::documents {

// The operations, with what they answer.
nlohmann::json taxList(data::Database& db, const std::string& orgId, bool archived);
nlohmann::json taxSave(data::Database& db, const std::string& orgId, std::int64_t now,
                       const std::optional<std::string>& id, const TaxInput& input);
void taxArchive(data::Database& db, const std::string& orgId, std::int64_t now, const std::string& id);
void taxRestore(data::Database& db, const std::string& orgId, std::int64_t now, const std::string& id);
// One stored tax as the operations answer it, or null when the shop has no such tax.
nlohmann::json taxRecord(data::Database& db, const std::string& orgId, const std::string& id);

// What checkDocumentTaxes reads of a document being saved.
struct TaxUseLine {
  std::vector<std::string> taxIds;
  std::vector<std::pair<std::string, InputNumber>> taxRates;
  bool continuesSource = false;  // the line carries a sourceLineId
  // The taxes the stored line this input continues carried before the edit; empty for a
  // new line.
  std::optional<std::set<std::string>> previousTaxIds;
};

// Checks a document's taxes and answers the tax set for the totals: each tax with the
// document-level rate when one is given, else its own.
std::vector<TotalsTax> checkDocumentTaxes(data::Database& db, const std::string& orgId,
                                          const std::vector<TaxUseLine>& lines,
                                          const std::vector<std::pair<std::string, InputNumber>>& documentRates);

// The stored non-null line rates of a document per tax (a later line's value wins).
std::map<std::string, std::int64_t> documentRatesOf(data::Database& db, const std::string& documentId);
// Keeps the rates the taxes still allow (their own rate or a listed one).
std::map<std::string, std::int64_t> validDocumentRates(data::Database& db, const std::string& orgId,
                                                       const std::map<std::string, std::int64_t>& rates);
// The stored non-null rates of a line's taxes of level `item`.
std::map<std::string, std::int64_t> lineRatesOf(data::Database& db, const std::string& lineId);
// The taxes the editor offers: none on a delivery note; else the active ones and the
// archived ones the document already uses.
nlohmann::json editorTaxes(data::Database& db, const std::string& orgId, const std::set<std::string>& usedIds,
                           bool deliveryNote);

}  // namespace vorn::areas::documents
