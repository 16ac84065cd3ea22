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

// The payroll write: only the keys "payrollOffWeekdays" and "payrollHolidays", each optional,
// through the validating write step. It asks no permission (the payroll operation that calls
// it asks payroll.manage) and raises the payroll's own keys before the write step's: off days
// are made distinct, and seven or more, or a day outside 0 to 6, is "payroll.off_days_invalid";
// holidays are made distinct, and more than 400, or one that is not a real day, is
// "payroll.holidays_invalid". Both are stored sorted. Answers the settings read back.
nlohmann::json payrollDaysWrite(data::OperationContext& ctx, const nlohmann::json& patch);

// The report write: only the keys "reportFavourites" and "reportPrefs", through the
// validating write step (a text over the key's length is "settings.invalid"), with the
// caller's own permission (the report areas ask reports.view). Any other key is
// "settings.unknown". Answers the settings read back.
nlohmann::json reportSettingsWrite(data::OperationContext& ctx, const nlohmann::json& patch);

// The organization row as operations answer it: every column but the settings text by its
// lowerCamelCase name, flags as booleans, the hidden lists and bill options parsed.
nlohmann::json organizationView(data::Database& db, const std::string& orgId);

// The stored field names: only the 40 keys with non-empty text values, trimmed and cut to
// 30 characters; anything unreadable counts as none.
nlohmann::json readFieldLabels(std::string_view stored);

// The writes of the settings page that the document editor also makes on the spot, with the
// same checks and answers as the settings operations; the permission is the caller's.
// Terms: {id (none for a new one), text, isDefault}, answering the term.
nlohmann::json saveTerm(data::OperationContext& ctx, const nlohmann::json& input);
void deleteTerm(data::OperationContext& ctx, const std::string& id);
// Every term, the flagged ones first, each group in order of creation.
nlohmann::json listTerms(data::Database& db, const std::string& orgId);
// Custom fields: {id (none for a new one), label, scope ("item", else "invoice")}.
void saveCustomField(data::OperationContext& ctx, const nlohmann::json& input);
void deleteCustomField(data::OperationContext& ctx, const std::string& id);
// The custom fields of a scope in order of creation: {id, label, scope}.
nlohmann::json listCustomFields(data::OperationContext& ctx, const std::string& scope);
// The shop's profile write with only the given fields (the hidden lists among them);
// answers the organization as organizationView does.
nlohmann::json saveOrganization(data::OperationContext& ctx, const nlohmann::json& patch);

}  // namespace vorn::areas::settings
