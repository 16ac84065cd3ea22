#include "data/database_holder.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/error_record.hpp"
#include "data/organization.hpp"
#include "data/topics.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

DatabaseHolder::DatabaseHolder(asio::io_context& ioc, std::filesystem::path path,
                               const Clock& clock, const std::vector<Area>& areas,
                               OperationContext& ctx, MirrorAccess& mirror, Send send,
                               std::function<void()> releaseWaiting, Log log)
    : ioc_(ioc),
      clock_(clock),
      areas_(areas),
      ctx_(ctx),
      mirror_(mirror),
      send_(std::move(send)),
      releaseWaiting_(std::move(releaseWaiting)),
      log_(std::move(log)),
      pool_(std::move(path)) {}

void DatabaseHolder::prepareNewShop(std::span<const std::uint8_t> prepared) {
  if (db_ || opening_ || pool_.exists()) return;
  newShop_ = prepared.empty() ? newShopImage() : Bytes(prepared.begin(), prepared.end());
}

Database& DatabaseHolder::db() {
  if (!db_) throw std::logic_error("no database is attached");
  return *db_;
}

void DatabaseHolder::postState(json phase) {
  lastState_ = {{"kind", "state"}, {"state", std::move(phase)}};
  send_(lastState_);
}

// Opening

void DatabaseHolder::open(Road road) {
  if (opening_ || db_) return;
  opening_ = true;
  asio::co_spawn(ioc_, openRoad(road), asio::detached);
}

asio::awaitable<void> DatabaseHolder::openRoad(Road road) {
  std::exception_ptr failure;
  try {
    OpenContext ctx;
    ctx.pool = &pool_;
    ctx.mirror = &mirror_;
    ctx.report = [this](json phase) { postState(std::move(phase)); };
    ctx.log = [this](std::string_view line) { log_(std::string(line)); };
    ctx.recoverAnyway = road == Road::kRecoverAnyway;
    ctx.newShop = &newShop_;
    OpenedDatabase opened;
    if (road == Road::kStartEmpty) {
      opened = co_await startEmpty(ctx);
    } else {
      opened = co_await openDatabase(ctx);
    }
    newShop_ = Bytes();
    if (opened) {
      recoveredFrom_ = opened.recoveredFrom;
      attach(std::move(opened.db));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log_("The data could not be opened: " + describeError(failure));
    postState(storageErrorPhase(failure));
  }
  opening_ = false;
}

void DatabaseHolder::attach(std::unique_ptr<Database> opened) {
  // Every name comparison in SQL uses the worker's one rule (collation.hpp).
  registerNameRules(opened->raw());
  for (const Area& area : areas_) {
    if (!area.onAttach) continue;
    try {
      area.onAttach(*opened);
    } catch (...) {
      // What an area keeps beside the schema is made again by its first reader; the shop
      // opens without it rather than not at all.
      log_("onAttach of " + std::string(area.name) +
           " failed: " + describeError(std::current_exception()));
    }
  }
  std::string orgId = ensureOrganization(*opened, clock_);
  // At every open and after every replacement (a restore, an imported backup).
  try {
    keepStatistics(*opened);
  } catch (...) {
    log_("The planner's statistics could not be kept: " + describeError(std::current_exception()));
  }
  statistics_.attached(*opened);
  tracker_.watch(opened->raw());
  // Writes made while opening, migrating and creating the organization are never
  // announced.
  tracker_.takeWrittenTopics();
  db_ = std::move(opened);
  orgId_ = std::move(orgId);
  if (attachedOnce_) {
    // A replaced (or reopened) database takes the old one's place; the queue goes on.
    releaseWaiting_();
    return;
  }
  attachedOnce_ = true;
  for (const Area& area : areas_) {
    if (!area.onOpen) continue;
    try {
      area.onOpen(ctx_);
    } catch (...) {
      log_("onOpen of " + std::string(area.name) +
           " failed: " + describeError(std::current_exception()));
    }
  }
  if (recoveredFrom_) {
    // Every cached result is read again from the restored data; the page hears it before
    // any reply.
    ctx_.changed(std::vector<std::string>(allTopics().begin(), allTopics().end()));
  }
  releaseWaiting_();
}

void DatabaseHolder::afterCommand() {
  if (!db_) return;
  try {
    statistics_.afterWrites(*db_);
  } catch (...) {
    log_("The planner's statistics could not be kept: " + describeError(std::current_exception()));
  }
}

// Replacing

void DatabaseHolder::replace(std::span<const std::uint8_t> bytes) {
  if (db().inTransaction()) {
    throw std::logic_error("the database is replaced inside a transaction");
  }
  Bytes kept = exportDatabaseBytes(*db_);
  tracker_.unwatch();
  db_->close();
  db_.reset();
  LogLine logLine = [this](std::string_view line) { log_(std::string(line)); };
  std::unique_ptr<Database> fresh;
  try {
    pool_.replace(bytes);
    fresh = tryOpenForUse(pool_, logLine);
  } catch (...) {
    log_("The restored file could not be opened: " + describeError(std::current_exception()));
  }
  if (fresh) {
    attach(std::move(fresh));
    return;
  }
  std::unique_ptr<Database> back;
  try {
    pool_.replace(kept);
    back = tryOpenForUse(pool_, logLine);
  } catch (...) {
    // The database stays closed: the page must learn it, or it would wait for answers
    // that never come.
    postState(storageErrorPhase(std::current_exception()));
    throw;
  }
  if (back) {
    attach(std::move(back));
    throw DomainError("backup.restore_failed",
                      "The restored data failed its check, so the data in use was put back");
  }
  postState({{"phase", "storageError"}, {"text", kStorageFailedText}});
  throw DomainError("db.restore_back_failed",
                    "The data in use could not be put back; the safety copy holds it");
}

// Closing

void DatabaseHolder::lose(std::exception_ptr failure) {
  if (!db_) return;
  log_("The database can no longer write: " + describeError(failure));
  tracker_.unwatch();
  db_->close();
  db_.reset();
  postState(storageErrorPhase(failure));
}

void DatabaseHolder::close() {
  try {
    db_->pragma("wal_checkpoint(TRUNCATE)");
  } catch (...) {
    log_("The database could not be checkpointed: " + describeError(std::current_exception()));
  }
  tracker_.unwatch();
  db_->close();
  db_.reset();
}

void DatabaseHolder::drop() {
  tracker_.unwatch();
  db_.reset();
}

}  // namespace vorn::data
