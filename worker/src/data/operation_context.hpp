// OperationContext: what every operation and area hook receives. One object for the life
// of a Worker, created when the first database is attached; it always refers to the
// database currently attached. Used on the data worker thread only.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "data/database.hpp"

namespace vorn::data {

using EventListener = std::function<void(const nlohmann::json& payload)>;

class OperationContext {
 public:
  virtual ~OperationContext() = default;

  // The open shop database. An operation that must write all or nothing runs its writes
  // in db().transaction(...); a command that is not long already runs inside one.
  virtual Database& db() = 0;
  // The id of the shop's organization (its oldest organization row).
  virtual const std::string& orgId() const = 0;
  // The organization row was replaced inside the open database (joining an online shop brings
  // the shop's own): the context reads the shop's organization id again.
  virtual void organizationReplaced() {}
  // The current instant, milliseconds since the Unix epoch, from the worker's clock.
  virtual std::int64_t now() const = 0;
  // Announces `topics` at once, joined with the topics of every table written since the
  // last announcement; posts nothing when that list is empty.
  virtual void changed(const std::vector<std::string>& topics) = 0;
  // Runs a host path with an argument list and resumes with its value; a failure is
  // thrown as the DomainError rebuilt from the host's error record. There is no
  // time-out. Calling it inside a transaction is a programming fault (std::logic_error):
  // a transaction is never held across an await.
  virtual boost::asio::awaitable<nlohmann::json> hostCall(std::string path,
                                                          nlohmann::json args) = 0;
  // Runs `job` on a thread of its own and resumes when it has ended, so that the worker
  // thread goes on with the queue meanwhile; the job's failure is thrown here. The job
  // touches nothing of the worker (no context, no database in use): it owns what it reads.
  // When the worker stops first, the job runs to its end and its outcome is dropped. This
  // default runs it in place, for the stand-ins of tests that have no worker thread.
  virtual boost::asio::awaitable<void> besideWorker(std::function<void()> job) {
    job();
    co_return;
  }
  // Listens to the page's events of `name`; the returned function removes the listener.
  virtual std::function<void()> onEvent(std::string name, EventListener listener) = 0;

  // For operations whose permission depends on their arguments (a document's kind): refuses
  // with "permission.denied" when the current staff member lacks `permission`; an empty
  // permission asks nothing. The loop checks an operation's declared permission itself. The
  // rule is the staff area's (data::Access); this default allows everything, as the rule
  // does while the shop has no staff accounts.
  virtual void requirePermission(std::string_view permission) {}
  // The staff member of the open staff session while the shop uses staff accounts, else
  // empty; `created_by` columns take it.
  virtual std::optional<std::string> currentStaffId() { return std::nullopt; }

  // The database as a whole.
  // The current database as an image (header bytes 18 and 19 set from 2 to 1).
  // Waits while the full check of the data in use runs, and throws when it did not pass:
  // what copies the data out to be kept (a backup) waits on it, so damage found by the
  // check never reaches a kept copy. A context with no file of its own has nothing to wait for.
  virtual boost::asio::awaitable<void> untilCheckedInFull() { co_return; }
  virtual std::vector<std::uint8_t> exportBytes() = 0;
  // Takes the safety copy now: the new mirror entry, or null when nothing changed since the
  // last copy; `force` copies anyway. A failure of the copy is thrown.
  virtual boost::asio::awaitable<nlohmann::json> mirrorNow(bool force) = 0;
  // Puts other bytes in place of the database, outside any transaction. When they fail
  // their check the data in use is put back and "backup.restore_failed" is thrown; when
  // even that fails, "db.restore_back_failed" and the database stays closed. The caller
  // announces its topics, also after a failure.
  virtual void replaceDatabase(std::span<const std::uint8_t> bytes) = 0;
  // The time of the mirror copy the open database was restored from at this start.
  virtual std::optional<std::int64_t> recoveredFrom() const = 0;
  // The areas' attach hooks (what they make beside the migrated schema at every attach), in
  // registry order. Each touches only the database it is given, so a copy of the list may run
  // on another thread over a database of its own: the backup inspection learns from an empty
  // shop which objects this build makes. None in a context without areas.
  virtual std::vector<std::function<void(Database& db)>> attachHooks() const { return {}; }

  // State an area keeps in memory between operations for the life of this worker (the
  // staff session, for one), one value per type, made on first use.
  template <class T>
  T& local() {
    std::shared_ptr<void>& slot = locals_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 protected:
  // Lets go of what the areas keep in memory. The worker does it before its io_context goes,
  // since that state may hold timers of it (the sync controller's).
  void dropLocals() { locals_.clear(); }

 private:
  std::map<std::type_index, std::shared_ptr<void>> locals_;
};

}  // namespace vorn::data
