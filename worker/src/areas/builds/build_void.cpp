// buildVoid and buildRestore: a build that is not sold is cancelled, and a cancelled one
// comes back as a draft whose status its documents then decide.
#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

nlohmann::json buildVoid(Ctx& ctx, const BuildVoidArgs& args) {
  const StoredBuild build = loadBuild(ctx, args.id);
  if (build.status == "void") throw data::DomainError("build.void", "This build was cancelled, so it cannot be sold.");
  if (build.status == "sold") {
    throw data::DomainError("build.has_live_invoice",
                            "This build has an invoice that is not cancelled. Cancel the invoice first.");
  }
  ctx.db().run("UPDATE pc_build SET status = 'void', version = version + 1, updated_at = ?2 WHERE id = ?1", build.id,
               ctx.now());
  return nullptr;
}

nlohmann::json buildRestore(Ctx& ctx, const BuildRestoreArgs& args) {
  const StoredBuild build = loadBuild(ctx, args.id);
  if (build.status != "void") throw data::DomainError("build.not_void", "Only a cancelled build can be restored.");
  ctx.db().run(
      "UPDATE pc_build SET status = 'draft', sold_document_id = NULL, sold_on = NULL, sold_price = NULL, "
      "version = version + 1, updated_at = ?2 WHERE id = ?1",
      build.id, ctx.now());
  refreshBuildStatus(ctx, build.id);
  return nullptr;
}

}  // namespace vorn::areas::builds
