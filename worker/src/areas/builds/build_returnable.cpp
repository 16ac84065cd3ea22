// buildReturnable: the lines of a sold build's invoice that can still come back, each with
// what issued sales returns took already, its prorated refund price and the serial numbers
// sold on it.
#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

// Lists what can still be returned from a sold build, without writing anything. It loads the
// build, refuses one that is not sold, then walks the build's lines on the sale invoice, working
// out the remaining quantity, its share of the net price and the serials still out. The line ids
// and serial ids it gives are the ones buildReturn accepts.
json buildReturnable(Ctx& ctx, const BuildReturnableArgs& args) {
  data::Database& db = ctx.db();
  const StoredBuild build = loadBuild(ctx, args.id);
  if (build.status != "sold" || !build.soldDocumentId) {
    throw data::DomainError("build.not_sold", "This build is not sold.");
  }
  const std::string& saleId = *build.soldDocumentId;
  auto sale = db.get("SELECT number, issue_date FROM document WHERE id = ?1", saleId);
  json lines = json::array();
  for (const data::Row& row : db.all(
           "SELECT l.id, l.product_id, l.description, l.unit, l.qty, l.amount - l.discount, coalesce((SELECT "
           "sum(r.qty) FROM document_line r JOIN document rd ON rd.id = r.document_id WHERE r.source_line_id = l.id "
           "AND rd.type = 'sales_return' AND rd.status = 'issued' AND rd.deleted_at IS NULL), 0) FROM "
           "document_line l WHERE l.document_id = ?1 AND l.build_id = ?2 ORDER BY l.line_no",
           saleId, build.id)) {
    const Quantity sold = row.get<std::int64_t>(4);
    const Quantity returned = row.get<std::int64_t>(6);
    const Quantity returnable = sold - returned;
    // Drops fully returned lines and also keeps the divisor below above zero, since a positive
    // remainder means something was sold.
    if (returnable <= 0) continue;
    const Money net = row.get<std::int64_t>(5);
    json serials = json::array();
    for (const data::Row& serial : db.all(
             "SELECT id, serial FROM product_serial WHERE sold_line_id = ?1 AND status = 'sold' ORDER BY serial_key, id",
             row.get<std::string>(0))) {
      serials.push_back({{"id", serial.get<std::string>(0)}, {"serial", serial.get<std::string>(1)}});
    }
    // Price covers the whole remainder, unitPrice a single unit. With net 9000 for 3000 sold and
    // 1000 returned, price is 9000 * 2000 / 3000 = 6000 and unitPrice is 9000 * 1000 / 3000 =
    // 3000.
    lines.push_back({{"lineId", row.get<std::string>(0)},
                     {"productId", row.isNull(1) ? json() : json(row.get<std::string>(1))},
                     {"description", row.get<std::string>(2)},
                     {"unit", row.isNull(3) ? json() : json(row.get<std::string>(3))},
                     {"sold", sold},
                     {"returned", returned},
                     {"returnable", returnable},
                     {"price", data::mulDiv(net, returnable, sold)},
                     {"unitPrice", data::mulDiv(net, 1000, sold)},
                     {"serials", serials}});
  }
  // If the invoice row is not found, its number and date are null instead of causing a failure.
  return {{"id", build.id},
          {"number", build.number},
          {"saleDocumentId", saleId},
          {"saleNumber", sale && !sale->isNull(0) ? json(sale->get<std::string>(0)) : json()},
          {"saleDate", sale ? json(sale->get<std::string>(1)) : json()},
          {"lines", lines}};
}

}  // namespace vorn::areas::builds
