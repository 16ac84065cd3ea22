// payslipBlocks: a pay run's roll payslip as the receipt printer's blocks, one "pre" block a
// line, bold lines bold; none for a run this shop does not have.
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payslip_view.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json payslipBlocks(Ctx& ctx, const PayslipBlocksArgs& args) {
  const std::optional<PayslipRead> slip = readPayslip(ctx, args.id);
  if (!slip) return nullptr;
  json blocks = json::array();
  for (const RollLine& line : payslipRollLines(slip->view, rollSize(static_cast<int>(args.roll)))) {
    json block = {{"kind", "pre"}, {"text", line.text}};
    if (line.bold) block["bold"] = true;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace vorn::areas::staff
