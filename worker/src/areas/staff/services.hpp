// What other areas use of the staff area: who acts on this PC, and the agents' commissions as
// payroll and the reports read and pay them. The permission check itself reaches every
// operation through the context (OperationContext::requirePermission), which the worker
// fills with this area's access rule. Runs on the data worker thread, in the caller's
// transaction.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::staff {

// True while the shop uses no staff accounts, or while the owner's own session is open on
// this PC: what only the owner may do (replacing the shop's data) asks it.
bool ownerActs(data::OperationContext& ctx);

// The active partner the current staff member is linked to, while the shop uses staff
// accounts; empty otherwise. A partner's own staff may change that partner's products.
std::optional<std::string> linkedPartnerId(data::OperationContext& ctx);

// The owner's staff record, added when the shop has none: named after the organization's
// person name, else "Owner", with no PIN and no invite, so it opens no session. Answers its id.
std::string ensureOwnerRecord(data::OperationContext& ctx);

// --- The team online ---------------------------------------------------------------------------

// A member of the shop's team as the hosted API lists it.
struct TeamMember {
  std::string id;
  std::string name;
  std::optional<std::string> email;
  std::string role;  // "manager", "cashier" or "accountant"
  std::vector<std::string> permissions;
  std::string status;  // "active" or "suspended"
};

// Brings the staff rows in step with the team: an accepted invitation's placeholder (same
// e-mail, trimmed, any case) is linked to its member, or removed when the member has a row
// already; a member with an e-mail and no row gets one. Asks staff.manage of the person
// using the app ("permission.denied"). Answers how many rows changed. Runs in the caller's
// transaction.
std::int64_t linkTeamMembers(data::OperationContext& ctx, const std::vector<TeamMember>& members);

// --- Commission ------------------------------------------------------------------------------

// One commission as shown: only commissions of issued, undeleted invoices count. The base and
// amount follow the shop's commission method; the balance is what is left to pay, never
// below 0; the status is "unpaid" while nothing is paid, "paid" once the paid amount reaches
// the amount, else "partial".
struct CommissionEntry {
  std::string id;
  std::string documentId;
  std::optional<std::string> number;
  std::string issueDate;
  std::int64_t seq = -1;  // the invoice's sequence number, -1 for none
  std::string partyName;
  std::string staffId;
  std::string staffName;
  std::string kind;  // "percent" (value in basis points) or "amount"
  std::int64_t value = 0;
  data::Money base = 0;
  data::Money amount = 0;
  data::Money paid = 0;
  data::Money balance = 0;
  std::string status;
  std::optional<std::int64_t> paidAt;
  std::optional<std::string> lineId;    // none: the invoice's own commission
  std::optional<std::string> lineName;  // the line's description
};

struct CommissionFilter {
  std::optional<std::string> staffId;
  std::optional<std::string> from;  // invoice dates, both ends included
  std::optional<std::string> to;
  std::vector<std::string> statuses;  // "unpaid", "partial", "paid"; empty keeps all
};

// The commissions the current viewer may see, newest invoice first: while the shop uses
// staff accounts, a person without commission.viewAll sees only their own (nobody's without
// a session), and asking for another agent gets nothing.
std::vector<CommissionEntry> commissionsForViewer(data::OperationContext& ctx,
                                                const CommissionFilter& filter);
// What the commissions the viewer may see on invoices dated from `from` to `to` come to.
data::Money commissionTotal(data::OperationContext& ctx, const std::string& from,
                            const std::string& to);

// A commission still owed to its agent: the balance is above 0.
struct OwedCommission {
  std::string id;
  std::string documentId;
  std::optional<std::string> lineId;
  data::Money balance = 0;
};
// The agent's commissions with something left to pay on invoices dated up to `to` (and from
// `from` when given), oldest invoice first. Every agent's, whoever is viewing: payroll reads it.
std::vector<OwedCommission> commissionsOwed(data::OperationContext& ctx, const std::string& staffId,
                                            const std::string& to,
                                            const std::optional<std::string>& from = std::nullopt);

// Adds `delta` (negative: takes back) to a commission's paid amount, never below 0. Its
// paid_at becomes null at 0, else `at`, or stays when `at` is none. Answers the paid_at it
// had before, which a pay run keeps to put back when it is voided. "commission.not_found"
// for a commission of another shop or none.
std::optional<std::int64_t> addCommissionPaid(data::OperationContext& ctx, const std::string& id,
                                              data::Money delta, std::optional<std::int64_t> at);

// A commission a pay run paid, as the run keeps it in its details.
struct RunCommission {
  std::string id;
  std::string documentId;
  std::optional<std::string> lineId;
  data::Money amount = 0;
  std::optional<std::int64_t> paidAtBefore;
};
// Pays the agent everything owed up to `to` (commissionsOwed), each commission at `at`, and
// answers what was paid of each. Voiding the run takes each back with
// addCommissionPaid(id, -amount, paidAtBefore), which restores the earlier paid_at.
std::vector<RunCommission> payCommissionsOwed(data::OperationContext& ctx,
                                              const std::string& staffId, const std::string& to,
                                              std::int64_t at);

}  // namespace vorn::areas::staff
