// billBlocks: a bill as the block list of a receipt roll.
#include "areas/printing/operations.generated.hpp"
#include "areas/printing/services.hpp"

namespace vorn::areas::printing {

nlohmann::json billBlocks(Ctx& ctx, const BillBlocksArgs& args) { return billRoll(ctx, args.id); }

}  // namespace vorn::areas::printing
