// Picking records out of an attached backup (schema `bk`) and bringing them back into the
// data in use: the restore kinds, the grouping of a kind (only in the backup, different,
// same, only now), and the restore set with its closure (owned child rows, missing
// parents), its skip set, its conflicts with the names, numbers and barcodes in use, the
// owner's choices and the replacement of records that differ. Every statement works on the
// shared columns of a table (the columns both schemas have, minus the table's columns
// that stay on each PC); identifiers are quoted, values bound. The working sets are
// temporary tables of the connection that live for one operation. Data worker thread only.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "areas/system/shapes.generated.hpp"
#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::system {

// Id lists go to SQL in slices of this many.
inline constexpr std::size_t kIdSlice = 300;

// "backup.not_attached" unless a backup is attached as `bk`.
void requireAttached(data::Database& db);

// {onlyBackup, different, same, onlyNow}: the counts of a kind's groups.
nlohmann::json compareKind(data::Database& db, const std::string& kind);
// One page of a group: {rows: [{id, label, sub, date, cursor}], more}.
nlohmann::json listGroup(data::Database& db, const nlohmann::json& args);
// {backup: record view, now: record view or null}.
nlohmann::json recordPair(data::Database& db, const std::string& kind, const std::string& id);

// What picks and choices would do; writes nothing that outlives the call.
// The picks as the restore reads them: {add: [{kind, ids}], replace: [{kind, ids}]}.
nlohmann::json picksJson(const std::optional<RestorePicks>& picks);
nlohmann::json previewRestore(data::OperationContext& ctx, const nlohmann::json& picks, const nlohmann::json& choices);
// Brings the picked records back in one transaction; all or nothing.
nlohmann::json applyRestore(data::OperationContext& ctx, const nlohmann::json& picks, const nlohmann::json& choices);

}  // namespace vorn::areas::system
