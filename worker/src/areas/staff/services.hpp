// What other areas use of the staff area: who acts on this PC. The permission check itself
// reaches every operation through the context (OperationContext::requirePermission), which
// the worker fills with this area's access rule. Runs on the data worker thread.
#pragma once

#include <optional>
#include <string>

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

}  // namespace vorn::areas::staff
