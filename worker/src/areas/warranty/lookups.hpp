// What the warranty lookups share: a cover read as the find and claim pages show it, and the
// filters of the customer claim list.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "areas/warranty/shapes.generated.hpp"
#include "data/database.hpp"

namespace vorn::areas::warranty {

// The columns of a cover with its invoice, customer, product, serial and build, its open
// claim and claim count, and its days left on `?1` (the day); the cover is `c`.
extern const std::string kCoverSelect;
// The same in two parts, for a reader that names the cover `c` otherwise: the columns, then
// the joins after the cover.
extern const char* const kCoverColumns;
extern const char* const kCoverJoins;
// One row of kCoverSelect as the pages read it.
nlohmann::json coverJson(const data::Row& row);

// The claim list's filters as bound values: ?1 organization, ?2 build, ?3 serial (claimed or
// given as replacement), ?4 customer, ?5 product, ?6 invoice, ?7 and ?8 the claim-date range,
// ?9 the search pattern; claimFilterSql is their WHERE over `w` (warranty_claim).
struct FilterValues {
  std::optional<std::string> buildId, serialId, partyId, productId, documentId, from, to, pattern;
};
FilterValues filterValues(const std::optional<ClaimFilters>& filters);
extern const char* const kClaimFilterSql;
// The joins kClaimFilterSql reads.
extern const char* const kClaimJoins;

}  // namespace vorn::areas::warranty
