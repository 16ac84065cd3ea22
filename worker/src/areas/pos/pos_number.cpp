// posNumber: the number the next document of a type would take.
#include "areas/documents/services.hpp"
#include "areas/pos/operations.generated.hpp"

namespace vorn::areas::pos {

nlohmann::json posNumber(Ctx& ctx, const PosNumberArgs& args) {
  // kindOf refuses a text that names no document type.
  const documents::DocKind& kind = documents::kindOf(args.kind);
  return documents::previewDocumentNumber(ctx.db(), ctx.orgId(), kind.type);
}

}  // namespace vorn::areas::pos
