#include <set>

#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/serial_lookup_rows.hpp"
#include "data/collation.hpp"

namespace vorn::areas::inventory {


// Serials of the shop matching a text: equal keys, then keys starting with it, then (from
// three characters) keys holding it, and only when none of those matched, serials whose
// product or buyer's name holds it; each step in status order, then key.
nlohmann::json serialLookup(Ctx& ctx, const Args& args) {
  auto& db = ctx.db();
  const nlohmann::json given = args.value("limit", nlohmann::json());
  const std::int64_t limit = given.is_number_integer() && given.get<std::int64_t>() > 0
                                 ? std::min<std::int64_t>(given.get<std::int64_t>(), 500)
                                 : 30;
  const std::string text = textArg(args, "text");
  const std::string key = codeKey(foldCodeText(text));
  std::vector<nlohmann::json> rows;
  std::set<std::string> seen;
  auto collect = [&](const std::string& where, const std::string& pattern) {
    if (static_cast<std::int64_t>(rows.size()) > limit) return;
    for (const data::Row& row :
         db.all(std::string(kLookupSelect) + where + kLookupOrder, ctx.orgId(), pattern, limit + 1)) {
      if (static_cast<std::int64_t>(rows.size()) > limit) break;
      if (seen.insert(row.get<std::string>(0)).second) rows.push_back(lookupRow(row));
    }
  };
  if (!key.empty()) {
    collect("s.serial_key = ?2", key);
    // Keys starting with the text: a range of the key index ("\xf4\x8f\xbf\xbf" is the
    // last character there is).
    collect("s.serial_key > ?2 AND s.serial_key < ?2 || '\xf4\x8f\xbf\xbf'", key);
    if (key.size() >= 3) collect("instr(s.serial_key, ?2) > 0", key);
  }
  const std::string name = data::foldName(text);
  if (rows.empty() && name.size() >= 2) {
    // Through the matching products and parties first, so that the serials of the others
    // are never read.
    collect("(s.product_id IN (SELECT id FROM product WHERE org_id = ?1 AND fold_name(name) LIKE ?2 ESCAPE '!') "
            "OR s.party_id IN (SELECT id FROM party WHERE org_id = ?1 AND fold_name(name) LIKE ?2 ESCAPE '!'))",
            data::likeContains(name));
  }
  return data::pageOf(std::move(rows), static_cast<int>(limit));
}

}  // namespace vorn::areas::inventory
