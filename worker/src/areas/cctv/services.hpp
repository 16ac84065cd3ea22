// What other areas use of the CCTV area: the repair of projects after an online sync. Runs
// on the data worker thread, inside the caller's transaction.
#pragma once

#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::cctv {

struct ReconcileConflict {
  std::string projectId;  // the record of `table` the note is about
  std::string message;    // "CCTV stock: " and the failure's text, or the note
  std::string table = "cctv_project";
};

struct ReconcileResult {
  int repaired = 0;  // projects whose status, invoice or site stock changed, and advances put right
  std::vector<ReconcileConflict> conflicts;
  // Records left as they are on purpose (repaired too often, an advance that may count twice):
  // noted for the user, but they do not keep the mark, so later syncs do not try again.
  std::vector<ReconcileConflict> leftAlone;
  // A repair failed: the sync run keeps its reconcile mark set.
  bool keepMark() const { return !conflicts.empty(); }
};

// How many times one move's site movement or one serial number is repaired before it is left
// as it is (a serial number within 24 hours).
inline constexpr int kRepeatedRepairs = 5;

// After a sync pulled changes: advances of projects and repair jobs applied twice (split at
// two moments by two devices) taken back to the first whole application; each project's
// status, invoice and completion date worked out again, exactly one live stock movement per live move of an open or at-site project (others
// voided, missing ones written again with " (after sync)"), and its serial numbers linked to
// it again. Each project is repaired in a savepoint of its own: one that fails is rolled back
// alone and named in the conflicts. A move or serial number repaired kRepeatedRepairs times is
// left as it is (in leftAlone). `skip` lists projects with pulled changes still waiting.
ReconcileResult reconcileCctvAfterSync(data::OperationContext& ctx, const std::vector<std::string>& skip = {});

}  // namespace vorn::areas::cctv
