#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::inventory {

// Every line in the command's one transaction: a line that fails leaves none saved.
nlohmann::json adjustStockSave(Ctx& ctx, const AdjustStockSaveArgs& args) {
  data::parseIsoDate(args.occurredOn);
  if (args.lines.empty()) throw data::DomainError("stock.invalid_qty", "no adjustment lines");
  for (const AdjustLine& line : args.lines) postAdjustment(ctx, adjustmentLineOf(line, args.occurredOn));
  return nullptr;
}

}  // namespace vorn::areas::inventory
