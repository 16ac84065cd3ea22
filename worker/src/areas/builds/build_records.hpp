// The stored build and its parts as the builds area's operations read them, the pricing
// input they make, and the status rule that keeps a build's status and sale in line with
// the invoices and estimates made from it. Worker thread only, inside the caller's
// transaction.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "areas/builds/build_pricing.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::builds {

struct StoredBuild {
  std::string id;
  std::string number;
  std::string name;
  std::optional<std::string> partyId;
  std::string status;
  std::string builtOn;
  std::optional<std::string> note;
  nlohmann::json extras;  // null when nothing is set
  std::optional<Money> manualTotal;
  std::optional<std::string> discountKind;
  std::int64_t discountValue = 0;
  std::int64_t warrantyValue = 3;
  std::string warrantyUnit = "months";
  bool showPartPrices = true;
  std::optional<std::string> builtBy;
  std::int64_t version = 1;
  std::optional<std::string> soldDocumentId;
  std::optional<std::string> soldOn;
  std::optional<Money> soldPrice;
};

struct StoredPart {
  std::string id;
  std::int64_t position = 0;
  std::string productId;
  std::string description;
  Quantity qty = 1000;
  Money rate = 0;
  std::optional<std::int64_t> warrantyValue;
  std::optional<std::string> warrantyUnit;
  std::optional<std::string> note;
  std::optional<std::string> discountKind;
  std::int64_t discountValue = 0;
  nlohmann::json taxes;  // {ids, rates?} or null for the product's taxes
  std::vector<std::string> serialPicks;
};

// "build.not_found" for a build of another shop or none.
StoredBuild loadBuild(data::OperationContext& ctx, const std::string& id);
std::vector<StoredPart> loadParts(data::OperationContext& ctx, const std::string& buildId);

// A stored discount (kind and value) as the totals take it.
std::optional<documents::Discount> discountOf(const std::optional<std::string>& kind, std::int64_t value);
// A discount as the page sends it ({kind: percent, bp} or {kind: amount, minor}).
std::optional<documents::Discount> discountOfJson(const std::optional<nlohmann::json>& value);

// The taxes a part carries: its own list, else its product's.
std::vector<std::string> partTaxIds(data::OperationContext& ctx, const StoredPart& part);

// The pricing input of parts: each part's tax ids and rate overrides, and those taxes of the
// shop ("build.part_tax_not_found" for one the shop does not have).
PricingInput pricingInputOf(data::OperationContext& ctx, const StoredBuild& build,
                            const std::vector<StoredPart>& parts);

// "warranty.invalid" unless a whole value within its unit's limit.
void checkWarranty(std::int64_t value, const std::string& unit);

// The shop's default build warranty (`buildWarranty`: 1 to 4 digits, a space and a unit,
// within its unit's limit), else 3 months.
std::pair<std::int64_t, std::string> shopBuildWarranty(data::OperationContext& ctx);

// Today on the PC's calendar at the operation's instant.
std::string todayOf(data::OperationContext& ctx);

// The invoice that sells a build now: issued, not deleted, holding lines of the build that
// are not all fully returned; the newest by issue date, then creation. `other` leaves one
// invoice out of the search.
std::optional<std::string> saleInvoiceOf(data::OperationContext& ctx, const std::string& buildId,
                                         const std::string& other = "");

// Works the status and sale of a build out from its documents and writes them when they
// changed. A void build is left alone.
void refreshBuildStatus(data::OperationContext& ctx, const std::string& buildId);

}  // namespace vorn::areas::builds
