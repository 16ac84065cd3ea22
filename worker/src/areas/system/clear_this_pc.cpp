// clearThisPc (command, all topics): removes every record from this PC. The database is
// replaced by a new one holding the default organization with this PC's own values (the
// organization's accent, scanner and onboarding mark, the PC's settings keys, the next
// number of every document type) and its place in online sync: a PC of a syncing shop stays
// in it, records nothing, and its next run takes the shop's records whole in place of the
// default organization, keeping its series and its next numbers. Runs alone in the queue,
// after the checks of checkBeforeClear.
//
//   args:   {confirm: "CLEAR", onlyCopy: <bool>}
//   answer: {cleared: true}
//   errors: "permission.denied", "clear.confirm", "clear.safety_copy_needed",
//           "clear.offline", "clear.unsent", "clear.only_copy", "backup.safety_copy_failed",
//           "backup.restore_failed" (the data in use was put back)
#include <sqlite3.h>

#include "areas/system/backup_image.hpp"
#include "areas/system/clear_checks.hpp"
#include "areas/system/operations.generated.hpp"
#include "areas/system/services.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"
#include "data/safety_copy.hpp"

namespace vorn::areas::system {

using nlohmann::json;
namespace asio = boost::asio;

data::Bytes emptyShopKeepingThisPc(data::OperationContext& ctx) {
  data::Database& db = ctx.db();
  const LocalValues kept = readLocalValues(db);
  const SyncIdentity identity = readSyncIdentity(db);
  auto fresh = data::Database::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY |
                                                    SQLITE_OPEN_NOMUTEX);
  data::registerNameRules(fresh->raw());
  data::safePragmas(*fresh, false);
  data::runMigrations(fresh->raw());
  data::ensureOrganization(*fresh, data::FixedClock(ctx.now()));
  putLocalValues(*fresh, kept);
  resetSync(*fresh, identity, ShopRecords::kToTake);
  return data::exportDatabaseBytes(*fresh);
}

asio::awaitable<json> clearThisPc(Ctx& ctx, ClearThisPcArgs args) {
  co_await checkBeforeClear(ctx, args.confirm.value_or(""), args.onlyCopy, ClearKind::kThisPc);
  std::exception_ptr failure;
  try {
    const data::Bytes bytes = emptyShopKeepingThisPc(ctx);
    ctx.replaceDatabase(bytes);
  } catch (...) {
    failure = std::current_exception();
  }
  // The engine starts again either way: on the new database its records come back from
  // the shop; on the data put back it goes on as before.
  try {
    co_await restartSync(ctx);
  } catch (const std::logic_error&) {
    throw;
  } catch (...) {
    // A database that stayed closed has no engine to start.
  }
  announceWholeShop(ctx);
  if (failure) std::rethrow_exception(failure);
  json answer = json::object();
  answer["cleared"] = true;
  co_return answer;
}

}  // namespace vorn::areas::system
