// restorePreview (query, topic backup): what a selective restore would bring back, which
// parent records come along, what is skipped for a missing parent or a conflict, and the
// conflicts with the names, numbers and barcodes in use. Takes no document number.
//
//   args:   {picks: {add: [{kind, ids: "all" | [id]}], replace: [{kind, ids}]},
//            choices: {<conflict key>: "skip" | "renumber" | "rename" | "nobarcode"}}
//   answer: {brings, alsoBrings, conflicts, skippedForMissingParent, skippedByConflict,
//            blockedVoid, changes}
//   errors: "backup.not_attached"
#include "areas/system/operations.generated.hpp"
#include "areas/system/restore_set.hpp"

namespace vorn::areas::system {

nlohmann::json restorePreview(Ctx& ctx, const RestorePreviewArgs& args) {
  requireAttached(ctx.db());
  const nlohmann::json choices = args.choices ? nlohmann::json(*args.choices) : nlohmann::json::object();
  return previewRestore(ctx, picksJson(args.picks), choices);
}

}  // namespace vorn::areas::system
