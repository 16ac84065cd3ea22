#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// For each typed serial: its folded text, the status of the same serial on this product
// (or null) and the names of the other products that have it.
nlohmann::json serialCheck(Ctx& ctx, const SerialCheckArgs& args) {
  const std::string& productId = args.productId;
  nlohmann::json out = nlohmann::json::array();
  for (const std::string& text : args.serials.value_or(std::vector<std::string>{})) {
    const std::string serial = foldSerial(text);
    nlohmann::json own = nullptr;
    nlohmann::json elsewhere = nlohmann::json::array();
    for (const data::Row& row : ctx.db().all(
             "SELECT s.product_id, s.status, p.name FROM product_serial s JOIN product p ON p.id = s.product_id "
             "WHERE s.org_id = ?1 AND s.serial_key = ?2 ORDER BY p.name COLLATE vorn_name, p.id",
             ctx.orgId(), codeKey(serial))) {
      if (row.get<std::string>(0) == productId) {
        own = row.get<std::string>(1);
      } else {
        elsewhere.push_back(row.get<std::string>(2));
      }
    }
    out.push_back({{"serial", serial}, {"own", own}, {"elsewhere", elsewhere}});
  }
  return out;
}

}  // namespace vorn::areas::inventory
