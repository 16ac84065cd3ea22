// buildVoidSale: the invoice that sells a build voided; its parts and serial numbers go
// back to stock and the hooks work the build's status out again.
#include "areas/builds/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

nlohmann::json buildVoidSale(Ctx& ctx, const BuildVoidSaleArgs& args) {
  if (!ctx.db().get("SELECT 1 FROM pc_build WHERE org_id = ?1 AND sold_document_id = ?2", ctx.orgId(),
                    args.documentId)) {
    throw data::DomainError("build.not_found", "This build no longer exists.", args.documentId);
  }
  documents::voidDocument(ctx, args.documentId, "Build sale voided");
  return nullptr;
}

}  // namespace vorn::areas::builds
