// buildDelete: a draft build with no estimate or invoice made from it goes, its parts with it.
#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

nlohmann::json buildDelete(Ctx& ctx, const BuildDeleteArgs& args) {
  const StoredBuild build = loadBuild(ctx, args.id);
  if (build.status != "draft") throw data::DomainError("build.locked", "Only a draft build can change; this one has an estimate or invoice, or is cancelled.");
  if (ctx.db().get("SELECT 1 FROM document_line WHERE build_id = ?1", build.id)) {
    throw data::DomainError("build.has_documents", "This build has estimates or invoices, so it cannot be deleted.");
  }
  ctx.db().run("DELETE FROM pc_build WHERE id = ?1", build.id);
  return nullptr;
}

}  // namespace vorn::areas::builds
