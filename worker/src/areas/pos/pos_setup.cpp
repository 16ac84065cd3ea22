// posSetup: what the till starts a sale with.
#include "areas/documents/services.hpp"
#include "areas/parties/services.hpp"
#include "areas/pos/operations.generated.hpp"

namespace vorn::areas::pos {

using nlohmann::json;

// Only reads, so the page may ask again at any time; the number is a preview.
json posSetup(Ctx& ctx, const PosSetupArgs&) {
  data::Database& db = ctx.db();
  const std::string& org = ctx.orgId();
  // The walk-in client is found by its place among the parties, never by its name.
  const std::string walkIn = parties::walkInClient(ctx);

  // Archived taxes are left out. The rest come oldest first, with the id settling equal times so
  // that the order is stable, and `rate` is passed on as the stored rate_bp integer, unconverted.
  json taxes = json::array();
  for (const data::Row& row : db.all("SELECT id, name, rate_bp, inclusive, withholding, default_checked "
                                     "FROM tax WHERE org_id = ?1 AND archived_at IS NULL "
                                     "ORDER BY created_at, id",
                                     org)) {
    taxes.push_back({{"id", row.get<std::string>(0)},
                     {"name", row.get<std::string>(1)},
                     {"rate", row.get<std::int64_t>(2)},
                     {"inclusive", row.get<bool>(3)},
                     {"withholding", row.get<bool>(4)},
                     {"defaultChecked", row.get<bool>(5)}});
  }
  // NOCASE sorts "apple" before "Banana", where plain byte order would put capitals first; the id
  // settles equal names.
  json categories = json::array();
  for (const data::Row& row :
       db.all("SELECT id, name FROM product_category WHERE org_id = ?1 ORDER BY name COLLATE NOCASE, id",
              org)) {
    categories.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  // Archived products do not count, so a shop that has only those gets false.
  const bool anyProduct =
      db.get("SELECT 1 FROM product WHERE org_id = ?1 AND archived_at IS NULL LIMIT 1", org).has_value();
  // Relies on the shop's organization row being there, as the result is used directly.
  const bool posMode = db.get("SELECT pos_mode FROM organization WHERE id = ?1", org)->get<bool>(0);

  // A missing walk-in client is sent as null rather than as empty text. The number is the one for
  // an invoice; posNumber gives it for another type.
  return {{"walkInId", walkIn.empty() ? json() : json(walkIn)},
          {"number", documents::previewDocumentNumber(db, org, "invoice")},
          {"taxes", std::move(taxes)},
          {"categories", std::move(categories)},
          {"anyProduct", anyProduct},
          {"posMode", posMode}};
}

}  // namespace vorn::areas::pos
