// buildPartInfo: one product of the shop as a build part, with its taxes.
#include "areas/builds/build_part_options.hpp"
#include "areas/builds/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

nlohmann::json buildPartInfo(Ctx& ctx, const BuildPartInfoArgs& args) {
  std::optional<nlohmann::json> option = partOption(ctx, args.productId, holdsPermission(ctx, "reports.view"));
  if (!option) {
    throw data::DomainError("build.part_product_not_found", "A product of this build no longer exists.",
                            args.productId);
  }
  return {{"product", std::move(*option)}, {"taxes", partTaxes(ctx, args.productId)}};
}

}  // namespace vorn::areas::builds
