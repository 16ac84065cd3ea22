/*
 * Switches the session to another staff member after checking the PIN. The check, the failure
 * count and the session change run in one transaction. A wrong PIN comes back as a value and is
 * thrown only after the commit, while the other refusals throw inside, before anything is written.
 * The host is told the new last user at the end.
 */
#include <boost/asio/awaitable.hpp>

#include "data/pin_hash.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;


namespace {

constexpr int kMaxWrongPins = 5;
constexpr std::int64_t kLockoutMs = 300'000;

// The outcome of one try: the staff view, or the refusal to throw once the failure count
// is committed (a wrong PIN must count although the command fails).
struct Attempt {
  // Null when refusal is set.
  json view;
  std::optional<data::DomainError> refusal;
};

Attempt attempt(data::OperationContext& ctx, const std::string& id, const std::string& typed) {
  data::Database& db = ctx.db();
  StaffSession& s = session(ctx);
  if (s.facts && s.facts->ownPc) {
    throw data::DomainError("permission.denied", "Switch User is not offered on a staff PC");
  }
  auto row = db.get(
      "SELECT active, locked_until, pin_hash, failed_attempts FROM staff "
      "WHERE id = ?1 AND org_id = ?2",
      id, ctx.orgId());
  if (!row) throw data::DomainError("staff.not_found", "Staff member " + id + " not found");
  const std::int64_t now = ctx.now();
  const auto lockedUntil = row->get<std::optional<std::int64_t>>(1);
  if (!row->get<bool>(0)) throw data::DomainError("staff.inactive", "Staff member " + id + " is off");
  // Tested before the PIN, so even the right one is refused. The lock ends at the exact
  // millisecond: lockedUntil equal to now passes.
  if (lockedUntil && *lockedUntil > now) {
    throw data::DomainError("staff.locked", "PIN entry is locked for " + id);
  }
  const auto pinHash = row->get<std::optional<std::string>>(2);
  if (!pinHash) throw data::DomainError("staff.pin_not_set", "Staff member " + id + " has no PIN");
  if (!data::pinMatches(typed, *pinHash)) {
    // A lock time still stored here has run out, so counting starts again with n = 1.
    const std::int64_t failed = lockedUntil ? 0 : row->get<std::int64_t>(3);
    const std::int64_t n = 1 + failed;
    // With 3 failures stored, n is 4 and the PIN is just wrong. With 4 stored, n is 5 and the lock
    // runs until now + 300000 ms.
    if (n >= kMaxWrongPins) {
      db.run("UPDATE staff SET failed_attempts = 0, locked_until = ?2 WHERE id = ?1", id,
             now + kLockoutMs);
      return {json(), data::DomainError("staff.locked", "Too many wrong PINs for " + id)};
    }
    db.run("UPDATE staff SET failed_attempts = ?2, locked_until = NULL WHERE id = ?1", id, n);
    return {json(), data::DomainError("staff.wrong_pin", "Wrong PIN for " + id)};
  }
  db.run("UPDATE staff SET failed_attempts = 0, locked_until = NULL WHERE id = ?1", id);
  s.staffId = id;
  // Marks the start facts as used for this database, so resolveSession does not apply them after
  // this person leaves the session.
  s.resolvedFor = &db;
  return {*findStaff(db, ctx.orgId(), id), std::nullopt};
}

}  // namespace

boost::asio::awaitable<nlohmann::json> staffSwitch(Ctx& ctx, StaffSwitchArgs args) {
  const std::string id = args.id;
  Attempt result = ctx.db().transaction([&] { return attempt(ctx, id, args.pin); });
  if (result.refusal) throw *result.refusal;
  co_await rememberLastUser(ctx, id);
  co_return result.view;
}

}  // namespace vorn::areas::staff
