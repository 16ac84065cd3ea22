#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::inventory {

// Every line in the command's one transaction: a line that fails leaves none saved.
nlohmann::json adjustStockSave(Ctx& ctx, const Args& args) {
  const std::string occurredOn =
      args.is_object() ? args.value("occurredOn", std::string()) : std::string();
  data::parseIsoDate(occurredOn);
  const nlohmann::json lines =
      args.is_object() ? args.value("lines", nlohmann::json()) : nlohmann::json();
  if (!lines.is_array() || lines.empty())
    throw data::DomainError("stock.invalid_qty", "no adjustment lines");
  for (const nlohmann::json& line : lines) postAdjustment(ctx, adjustmentLineOf(line, occurredOn));
  return nullptr;
}

}  // namespace vorn::areas::inventory
