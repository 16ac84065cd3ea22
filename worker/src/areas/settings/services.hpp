// What other areas use of the settings area: the shop's settings as read, the two writes
// (the shop write, which needs settings.manage, and this PC's device write), the
// organization as the pages read it and the stored field names. Runs on the data worker
// thread inside the caller's transaction; each write opens a savepoint of its own.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::settings {

// The organization's settings with every key present, invalid or missing values replaced
// by their defaults; "organization.not_found" when the row is missing.
nlohmann::json readSettings(data::Database& db, const std::string& orgId);

// The shop write: needs settings.manage, then applies `patch` (an object, in its key order)
// through the validating write step and answers the settings read back. Refusing device
// keys is the caller's rule.
nlohmann::json shopWrite(data::OperationContext& ctx, const nlohmann::json& patch);
// The device write: only "desktop…" keys, no permission; entries equal to the stored
// values are dropped, and nothing is written when none is left.
nlohmann::json deviceWrite(data::OperationContext& ctx, const nlohmann::json& patch);

// The organization row as operations answer it: every column but the settings text by its
// lowerCamelCase name, flags as booleans, the hidden lists and bill options parsed.
nlohmann::json organizationView(data::Database& db, const std::string& orgId);

// The stored field names: only the 40 keys with non-empty text values, trimmed and cut to
// 30 characters; anything unreadable counts as none.
nlohmann::json readFieldLabels(std::string_view stored);

}  // namespace vorn::areas::settings
