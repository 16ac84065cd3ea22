/*
 * Works out who is using the app and describes that person to the page. resolveSession sets
 * staffId in the in-memory session from the start facts and the staff table. sessionView then
 * reads the session back against the database, and linkedPartnerId takes its answer from that
 * view. Callers resolve first, since sessionView itself changes nothing.
 */
#include "areas/staff/staff_session.hpp"

#include "areas/staff/permissions.hpp"
#include "areas/staff/services.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/collation.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

bool isActiveMember(data::Database& db, const std::string& orgId, const std::string& id) {
  return db.get("SELECT 1 FROM staff WHERE id = ?1 AND org_id = ?2 AND active = 1", id, orgId)
      .has_value();
}

// On a staff member's own PC: the first active non-owner whose e-mail, else whose member
// id, is the signed-in account's.
std::optional<std::string> ownPcPerson(data::Database& db, const std::string& orgId,
                                       const StartFacts& facts) {
  auto rows = db.all(
      "SELECT id, email, member_id FROM staff WHERE org_id = ?1 AND active = 1 "
      "AND role <> 'owner' ORDER BY created_at, id",
      orgId);
  const std::string email = data::foldName(facts.email);
  if (!email.empty()) {
    for (const auto& row : rows) {
      auto stored = row.get<std::optional<std::string>>(1);
      if (stored && data::foldName(*stored) == email) return row.get<std::string>(0);
    }
  }
  // Reached also when an e-mail was given but matched nobody. Member ids are compared exactly,
  // without folding.
  if (!facts.memberId.empty()) {
    for (const auto& row : rows) {
      if (row.get<std::optional<std::string>>(2) == facts.memberId) return row.get<std::string>(0);
    }
  }
  return std::nullopt;
}

}  // namespace

bool resolveSession(data::OperationContext& ctx, bool mayCreateOwner) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  StaffSession& s = session(ctx);
  const std::optional<std::string> before = s.staffId;
  auto changed = [&] { return s.staffId != before; };

  if (s.facts && s.facts->ownPc) {
    // Looked up anew on each call, so a person whose row is turned off or no longer matches loses
    // the session here.
    s.staffId = ownPcPerson(db, orgId, *s.facts);
    return changed();
  }
  if (!staffModeOn(db, orgId)) return changed();
  // A person already in the session is only checked, never replaced in the same call.
  if (s.staffId) {
    if (!isActiveMember(db, orgId, *s.staffId)) s.staffId.reset();
    return changed();
  }
  // The facts count once per database connection: a session emptied after that stays empty instead
  // of being filled from them again.
  if (!s.facts || s.resolvedFor == &db) return changed();
  s.resolvedFor = &db;
  if (s.facts->lastUserId && isActiveMember(db, orgId, *s.facts->lastUserId)) {
    s.staffId = s.facts->lastUserId;
    return changed();
  }
  if (s.facts->ownerAccount) {
    // Without leave to create, an existing active owner is taken and no row is written.
    if (mayCreateOwner) {
      s.staffId = ensureOwner(db, orgId, ctx.now());
    } else if (auto owner = db.get(
                   "SELECT id FROM staff WHERE org_id = ?1 AND role = 'owner' AND active = 1 "
                   "ORDER BY created_at, id LIMIT 1",
                   orgId)) {
      s.staffId = owner->get<std::string>(0);
    }
  }
  return changed();
}

std::optional<std::string> linkedPartnerId(data::OperationContext& ctx) {
  const json partner = sessionView(ctx)["linkedPartnerId"];
  if (!partner.is_string()) return std::nullopt;
  return partner.get<std::string>();
}

json sessionView(data::OperationContext& ctx) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const StaffSession& s = session(ctx);
  const bool ownPc = s.facts && s.facts->ownPc;
  const bool mode = staffModeOn(db, orgId);
  json active = nullptr;
  json linkedPartnerId = nullptr;
  if (s.staffId) {
    if (auto view = findStaff(db, orgId, *s.staffId); view && (*view)["active"] == true) {
      active = *view;
      const json& partner = (*view)["partnerId"];
      // Tests the real staff mode, not the reported one: on an own PC with staff mode off, "mode"
      // is true but the partner stays null. An archived partner is left out too, although the
      // staff row may keep its id.
      if (mode && partner.is_string() &&
          db.get("SELECT 1 FROM partner WHERE id = ?1 AND org_id = ?2 AND archived_at IS NULL",
                 partner.get<std::string>(), orgId)) {
        linkedPartnerId = partner;
      }
    }
  }
  return {{"mode", mode || ownPc}, {"ownPc", ownPc}, {"active", active},
          {"linkedPartnerId", linkedPartnerId}};
}

}  // namespace vorn::areas::staff
