// repairNextNumber: the number the next job takes; nothing is taken.
#include "areas/documents/services.hpp"
#include "areas/repairs/operations.generated.hpp"

namespace vorn::areas::repairs {

nlohmann::json repairNextNumber(Ctx& ctx, const RepairNextNumberArgs&) {
  return documents::previewDocumentNumber(ctx.db(), ctx.orgId(), "repair_job");
}

}  // namespace vorn::areas::repairs
