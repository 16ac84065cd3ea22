/*
 * Answers a scan by exact key only, with no partial or name matching, as a plain array without
 * paging.
 */
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/serial_lookup_rows.hpp"

namespace vorn::areas::inventory {

// The serials whose key equals the scanned code, in stock first.
nlohmann::json serialLookupScan(Ctx& ctx, const SerialLookupScanArgs& args) {
  const std::string key = codeKey(foldCodeText(args.code));
  nlohmann::json rows = nlohmann::json::array();
  if (key.empty()) return rows;
  // Binds the shop, the key and the row limit as ?1 to ?3; matches past 500 are dropped without
  // notice.
  for (const data::Row& row : ctx.db().all(std::string(kLookupSelect) + "s.serial_key = ?2" + kLookupOrder,
                                           ctx.orgId(), key, 500)) {
    rows.push_back(lookupRow(row));
  }
  return rows;
}

}  // namespace vorn::areas::inventory
