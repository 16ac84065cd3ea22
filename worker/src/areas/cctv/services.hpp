// What other areas use of the CCTV area: the repair of projects after an online sync. Runs
// on the data worker thread, inside the caller's transaction.
#pragma once

#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::cctv {

struct ReconcileConflict {
  std::string projectId;
  std::string message;  // "CCTV stock: " and the failure's text
};

struct ReconcileResult {
  int repaired = 0;  // projects whose status, invoice or site stock changed
  std::vector<ReconcileConflict> conflicts;
  // A repair failed: the sync run keeps its reconcile mark set.
  bool keepMark() const { return !conflicts.empty(); }
};

// After a sync pulled changes: each project's status, invoice and completion date worked out
// again, exactly one live stock movement per live move of an open or at-site project (others
// voided, missing ones written again with " (after sync)"), and its serial numbers linked to
// it again. Each project is repaired in a savepoint of its own: one that fails is rolled back
// alone and named in the conflicts. `skip` lists projects with pulled changes still waiting.
ReconcileResult reconcileCctvAfterSync(data::OperationContext& ctx, const std::vector<std::string>& skip = {});

}  // namespace vorn::areas::cctv
