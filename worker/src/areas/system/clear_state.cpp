// clearState (query): what the clear-data page shows before anything is removed.
//
//   args:   {}
//   answer: {inShop: <this PC's shop syncs>, pending: <distinct records in the sync outbox>,
//            records: {products, clients, suppliers, documents, payments, expenses}}
//   The clients leave the walk-in client out.
#include "areas/system/operations.generated.hpp"
#include "areas/system/shop_rules.hpp"

namespace vorn::areas::system {

using nlohmann::json;

nlohmann::json clearState(Ctx& ctx, const ClearStateArgs&) {
  data::Database& db = ctx.db();
  auto count = [&](const std::string& sql) { return db.get(sql)->get<std::int64_t>(0); };
  json records = {
      {"products", count("SELECT count(*) FROM product")},
      {"clients", count("SELECT count(*) FROM party WHERE kind = 'client' AND id IS NOT " + walkInClientSql("main"))},
      {"suppliers", count("SELECT count(*) FROM party WHERE kind = 'supplier'")},
      {"documents", count("SELECT count(*) FROM document")},
      {"payments", count("SELECT count(*) FROM payment")},
      {"expenses", count("SELECT count(*) FROM expense")},
  };
  return {{"inShop", shopSyncs(db)}, {"pending", pendingRecords(db)}, {"records", std::move(records)}};
}

}  // namespace vorn::areas::system
