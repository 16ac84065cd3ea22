// The rules by which a document uses the shop's taxes and rates.
#include <algorithm>
#include <deque>
#include <set>

#include "areas/documents/taxes.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using data::Database;
using data::DomainError;
using nlohmann::json;

namespace {

struct StoredTax {
  std::string id;
  std::string name;
  std::int64_t rate;
  bool inclusive;
  bool withholding;
  std::string level;
  // True when archived_at holds a value.
  bool archived;
  // The further rates from tax_rate, beside the tax's own rate.
  std::set<std::int64_t> listed;

  // Its own rate or one of its listed rates.
  bool allows(const InputNumber& rate) const {
    // With an own rate of 1800 and listed rates 500 and 1200, the values 1800 and 500 pass and 900
    // does not. A number that is not whole fails whatever its value.
    return rate.whole && (rate.value == this->rate || listed.contains(rate.value));
  }
};

// A tax of another organisation is refused exactly like an unknown id. The listed rates are read
// by tax id alone, which is enough once the tax itself has matched the organisation.
StoredTax loadTax(Database& db, const std::string& orgId, const std::string& id) {
  auto row = db.get("SELECT name, rate_bp, inclusive, withholding, level, archived_at FROM tax "
                    "WHERE org_id = ?1 AND id = ?2",
                    orgId, id);
  if (!row) throw DomainError("document.invalid_reference", "Unknown tax " + id);
  StoredTax tax{id,
                row->get<std::string>(0),
                row->get<std::int64_t>(1),
                row->get<bool>(2),
                row->get<bool>(3),
                row->get<std::string>(4),
                !row->isNull(5),
                {}};
  for (const auto& rate : db.all("SELECT rate_bp FROM tax_rate WHERE tax_id = ?1", id)) {
    tax.listed.insert(rate.get<std::int64_t>(0));
  }
  return tax;
}

void refuseRateNotListed(const StoredTax& tax) {
  throw DomainError("tax.rate_not_listed", tax.name + " cannot be used at that rate");
}

}  // namespace

// Checks the taxes of a whole document and returns them with the rates its totals use. The checks
// run one after another over all lines, so their order decides which error a document with several
// faults reports.
std::vector<TotalsTax> checkDocumentTaxes(Database& db, const std::string& orgId,
                                          const std::vector<TaxUseLine>& lines,
                                          const std::vector<std::pair<std::string, InputNumber>>& documentRates) {
  for (const TaxUseLine& line : lines) {
    std::set<std::string> seen;
    for (const std::string& id : line.taxIds) {
      if (!seen.insert(id).second) {
        throw DomainError("document.duplicate_tax", "The same tax is applied twice to a line");
      }
    }
  }
  // Every tax named, in the order first met.
  std::deque<StoredTax> used;  // stable references while it grows
  // Loads each tax once and hands out the same record afterwards. The search is linear over the
  // taxes met so far.
  auto usedTax = [&](const std::string& id) -> const StoredTax& {
    for (const StoredTax& tax : used) {
      if (tax.id == id) return tax;
    }
    used.push_back(loadTax(db, orgId, id));
    return used.back();
  };
  // Loads the taxes of all lines first, so an unknown one is refused before any archive or rate
  // rule is applied.
  for (const TaxUseLine& line : lines) {
    for (const std::string& id : line.taxIds) usedTax(id);
  }
  for (const TaxUseLine& line : lines) {
    // A line that continues a source may carry archived taxes; other lines may only if they had
    // the same tax before.
    if (line.continuesSource) continue;
    for (const std::string& id : line.taxIds) {
      const StoredTax& tax = usedTax(id);
      const bool carriedBefore = line.previousTaxIds && line.previousTaxIds->contains(id);
      if (tax.archived && !carriedBefore) {
        throw DomainError("document.archived_reference", tax.name + " is archived");
      }
    }
  }
  for (const auto& [id, rate] : documentRates) {
    // A tax named only by a document rate joins the set here, and so counts in the level check and
    // in the result.
    const StoredTax& tax = usedTax(id);
    if (!tax.allows(rate)) refuseRateNotListed(tax);
  }
  // Comparing with the first tax is enough: if all equal it, they equal each other.
  if (!used.empty() && std::any_of(used.begin(), used.end(),
                                   [&](const StoredTax& tax) { return tax.level != used.front().level; })) {
    throw DomainError("document.tax_levels_mixed",
                      "A document cannot have taxes on the overall invoice and on each item both");
  }
  for (const TaxUseLine& line : lines) {
    for (const auto& [id, rate] : line.taxRates) {
      auto named = std::find(line.taxIds.begin(), line.taxIds.end(), id);
      // A rate for a tax the line does not use is ignored, not refused.
      if (named == line.taxIds.end()) continue;
      const StoredTax& tax = usedTax(id);
      // Only taxes of level "overall" are held to the listed rates here; on other levels a line
      // may carry a rate of its own.
      if (tax.level == "overall" && !tax.allows(rate)) refuseRateNotListed(tax);
    }
  }
  std::vector<TotalsTax> set;
  for (const StoredTax& tax : used) {
    // The tax's own rate stands unless the document names one: 1800 stored and 500 named gives
    // 500. Rates set on single lines do not enter this set.
    std::int64_t rate = tax.rate;
    for (const auto& [id, documentRate] : documentRates) {
      if (id == tax.id) rate = documentRate.value;
    }
    set.push_back({tax.id, rate, tax.inclusive, tax.withholding});
  }
  return set;
}

std::map<std::string, std::int64_t> documentRatesOf(Database& db, const std::string& documentId) {
  std::map<std::string, std::int64_t> rates;
  for (const auto& row : db.all("SELECT t.tax_id, t.rate_bp FROM document_line_tax t "
                                "JOIN document_line l ON l.id = t.line_id "
                                "WHERE l.document_id = ?1 AND t.rate_bp IS NOT NULL ORDER BY l.line_no",
                                documentId)) {
    rates[row.get<std::string>(0)] = row.get<std::int64_t>(1);
  }
  return rates;
}

// Keeps the rates that are still the tax's own or a listed one, the rule of StoredTax::allows put
// in SQL. The others are dropped without an error, so the result may be smaller than the input, or
// empty.
std::map<std::string, std::int64_t> validDocumentRates(Database& db, const std::string& orgId,
                                                       const std::map<std::string, std::int64_t>& rates) {
  std::map<std::string, std::int64_t> valid;
  for (const auto& [id, rate] : rates) {
    if (db.get("SELECT 1 FROM tax WHERE org_id = ?1 AND id = ?2 AND (rate_bp = ?3 OR EXISTS "
               "(SELECT 1 FROM tax_rate WHERE tax_id = tax.id AND rate_bp = ?3))",
               orgId, id, rate)) {
      valid[id] = rate;
    }
  }
  return valid;
}

// The stored rates of one line, for taxes of level "item" only; rates of other levels are left
// out.
std::map<std::string, std::int64_t> lineRatesOf(Database& db, const std::string& lineId) {
  std::map<std::string, std::int64_t> rates;
  for (const auto& row : db.all("SELECT t.tax_id, t.rate_bp FROM document_line_tax t JOIN tax ON tax.id = t.tax_id "
                                "WHERE t.line_id = ?1 AND t.rate_bp IS NOT NULL AND tax.level = 'item'",
                                lineId)) {
    rates[row.get<std::string>(0)] = row.get<std::int64_t>(1);
  }
  return rates;
}

// The taxes an editor can offer: those in use by the shop, plus archived ones that the document
// already uses, so that they can still be shown. A delivery note gets an empty list.
json editorTaxes(Database& db, const std::string& orgId, const std::set<std::string>& usedIds, bool deliveryNote) {
  json taxes = json::array();
  if (deliveryNote) return taxes;
  for (const json& tax : taxList(db, orgId, true)) {
    const bool archived = !tax["archivedAt"].is_null();
    if (archived && !usedIds.contains(tax["id"].get<std::string>())) continue;
    taxes.push_back({{"id", tax["id"]},
                     {"name", tax["name"]},
                     {"rateBp", tax["rateBp"]},
                     {"inclusive", tax["inclusive"]},
                     {"withholding", tax["withholding"]},
                     {"defaultChecked", archived ? false : tax["defaultChecked"].get<bool>()},
                     {"rates", tax["rates"]},
                     {"level", tax["level"]}});
  }
  return taxes;
}

}  // namespace vorn::areas::documents
