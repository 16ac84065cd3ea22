// creditNoteTotals: how many credit notes the list's filters keep, their total and what is
// left of them.
#include "areas/payments/credit_notes.hpp"
#include "areas/payments/operations.generated.hpp"

namespace vorn::areas::payments {

nlohmann::json creditNoteTotals(Ctx& ctx, const CreditNoteTotalsArgs& args) {
  // The sort is left at its default, so the key column is a plain NULL and no name keys are worked
  // out for a sum.
  CreditNoteFilters filters;
  filters.search = args.search.value_or("");
  filters.partyId = args.partyId.value_or("");
  filters.made = args.made;
  filters.from = args.from.value_or("");
  filters.to = args.to.value_or("");
  std::vector<nlohmann::json> params;
  // The select is wrapped whole, sums included, since the balance needs them. When no note is
  // kept, sum() gives NULL and coalesce turns it into 0.
  const std::string sql = "SELECT count(*), coalesce(sum(total), 0), "
                          "coalesce(sum(total - allocated - refunded), 0) FROM (" +
                          creditNoteSelect(ctx, filters, params) + ")";
  std::vector<data::Param> bound;
  for (const nlohmann::json& value : params) bound.push_back(data::toParam(value));
  // An aggregate without GROUP BY answers exactly one row, even over nothing, so the row is read
  // unchecked.
  const auto row = ctx.db().getWith(sql, data::Bindings{bound, nullptr});
  return {{"count", row->get<std::int64_t>(0)},
          {"total", row->get<std::int64_t>(1)},
          {"balance", row->get<std::int64_t>(2)}};
}

}  // namespace vorn::areas::payments
