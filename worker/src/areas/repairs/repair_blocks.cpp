// repairBlocks: a job's receipt, job card or sticker as the receipt printer's blocks.
#include "areas/repairs/operations.generated.hpp"
#include "areas/repairs/papers.hpp"

namespace vorn::areas::repairs {

nlohmann::json repairBlocks(Ctx& ctx, const RepairBlocksArgs& args) {
  return paperBlocks(ctx, jobView(ctx, args.id), args.doc);
}

}  // namespace vorn::areas::repairs
