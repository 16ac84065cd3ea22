// taxList: the shop's taxes by lower-case name, each with its listed rates.
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/taxes.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

namespace {

// Turns stored taxes into the JSON records handed to callers. recordOf builds one record from a
// tax row and runs a second query for its rates, in ascending order; taxRecord uses it for a
// single id, and taxList for each row it finds. Both lookups are limited to the given shop.
json recordOf(data::Database& db, const data::Row& row) {
  json rates = json::array();
  for (const auto& rate : db.all("SELECT rate_bp FROM tax_rate WHERE tax_id = ?1 ORDER BY rate_bp",
                                 row.get<std::string>("id"))) {
    rates.push_back(rate.get<std::int64_t>(0));
  }
  return {{"id", row.get<std::string>("id")},
          {"orgId", row.get<std::string>("org_id")},
          {"name", row.get<std::string>("name")},
          {"rateBp", row.get<std::int64_t>("rate_bp")},
          {"inclusive", row.get<bool>("inclusive")},
          {"withholding", row.get<bool>("withholding")},
          {"defaultChecked", row.get<bool>("default_checked")},
          {"level", row.get<std::string>("level")},
          {"archivedAt", row.get<std::optional<std::int64_t>>("archived_at") ? json(row.get<std::int64_t>("archived_at")) : json()},
          {"createdAt", row.get<std::int64_t>("created_at")},
          {"updatedAt", row.get<std::int64_t>("updated_at")},
          {"version", row.get<std::int64_t>("version")},
          {"rates", std::move(rates)}};
}

}  // namespace

json taxRecord(data::Database& db, const std::string& orgId, const std::string& id) {
  // Archived taxes are found too. An id the shop does not have answers JSON null instead of
  // throwing, so a caller that needs a refusal must check for it.
  auto row = db.get("SELECT * FROM tax WHERE org_id = ?1 AND id = ?2", orgId, id);
  return row ? recordOf(db, *row) : json();
}

json taxList(data::Database& db, const std::string& orgId, bool archived) {
  json list = json::array();
  // With archived set, the archived taxes are listed along with the active ones, not instead of
  // them. The id settles the order of names that differ only in case.
  for (const auto& row : db.all(
           "SELECT * FROM tax WHERE org_id = ?1 AND (?2 OR archived_at IS NULL) ORDER BY lower(name), id",
           orgId, archived)) {
    list.push_back(recordOf(db, row));
  }
  return list;
}

nlohmann::json taxList(Ctx& ctx, const TaxListArgs& args) {
  return taxList(ctx.db(), ctx.orgId(), args.archived);
}

}  // namespace vorn::areas::documents
