#include <set>

#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/serial_keys.hpp"
#include "areas/inventory/serial_lookup_rows.hpp"
#include "data/collation.hpp"

namespace vorn::areas::inventory {


// Serials of the shop matching a text: equal keys, then keys starting with it, then (from
// three characters) keys holding it, and only when none of those matched, serials whose
// product or buyer's name holds it; each step in status order, then key.
nlohmann::json serialLookup(Ctx& ctx, const SerialLookupArgs& args) {
  auto& db = ctx.db();
  ensureSerialKeys(db);
  const std::int64_t limit = args.limit > 0 ? std::min<std::int64_t>(args.limit, 500) : 30;
  const std::string& text = args.text;
  const std::string key = codeKey(foldCodeText(text));
  std::vector<nlohmann::json> rows;
  std::set<std::string> seen;
  // ?1 the shop, ?2 the pattern, ?3 the row limit, then any further values of the condition.
  auto collect = [&](const std::string& where, const std::string& pattern, const auto&... more) {
    if (static_cast<std::int64_t>(rows.size()) > limit) return;
    for (const data::Row& row :
         db.all(std::string(kLookupSelect) + where + kLookupOrder, ctx.orgId(), pattern, limit + 1, more...)) {
      if (static_cast<std::int64_t>(rows.size()) > limit) break;
      if (seen.insert(row.get<std::string>(0)).second) rows.push_back(lookupRow(row));
    }
  };
  if (!key.empty()) {
    collect("s.serial_key = ?2", key);
    // Keys starting with the text: a range of the key index ("\xf4\x8f\xbf\xbf" is the
    // last character there is).
    collect("s.serial_key > ?2 AND s.serial_key < ?2 || '\xf4\x8f\xbf\xbf'", key);
    // Keys holding the text, from three characters: through the trigram index, which
    // narrows the serials to those that may hold it; instr decides, so "%", "_" and "!"
    // are only characters. Without the index every key of the shop is read.
    if (characterCount(key) >= 3 && static_cast<std::int64_t>(rows.size()) <= limit) {
      if (const auto match = serialTextMatch(db, key)) {
        collect("s.id IN (SELECT k.serial_id FROM main.serial_keys k WHERE k.key_id IN "
                "(SELECT rowid FROM main.serial_keys_text WHERE serial_keys_text MATCH ?4)) "
                "AND instr(s.serial_key, ?2) > 0",
                key, *match);
      } else {
        collect("instr(s.serial_key, ?2) > 0", key);
      }
    }
  }
  const std::string name = data::foldName(text);
  if (rows.empty() && characterCount(name) >= 2) {
    // Through the matching products and parties first, so that the serials of the others
    // are never read; and only products that have serials (they keep a count row) and
    // parties that bought one are folded, not the whole catalogue and address book.
    // Each side reads its own index (an OR of the two would read every serial). The buyers
    // are looked up by id from the serials' party index: as a join, SQLite builds a Bloom
    // filter over every party of the shop, folding each name. When no product or party
    // matches, no serial is read at all.
    const std::string pattern = data::likeContains(name);
    const std::string counts = serialCountsFrom(db);
    const bool anyName =
        db.get("SELECT 1 FROM " + counts + " c JOIN product p ON p.id = c.product_id WHERE "
               "p.org_id = ?1 AND fold_name(p.name) LIKE ?2 ESCAPE '!' UNION ALL SELECT 1 FROM party pa "
               "WHERE pa.id IN (SELECT party_id FROM product_serial WHERE party_id IS NOT NULL) AND "
               "pa.org_id = ?1 AND fold_name(pa.name) LIKE ?2 ESCAPE '!' LIMIT 1",
               ctx.orgId(), pattern)
            .has_value();
    if (anyName) collect("s.rowid IN (SELECT rowid FROM product_serial WHERE product_id IN (SELECT p.id FROM " +
            counts + " c JOIN product p ON p.id = c.product_id WHERE p.org_id = ?1 AND "
            "fold_name(p.name) LIKE ?2 ESCAPE '!') UNION ALL SELECT rowid FROM product_serial WHERE party_id IN "
            "(SELECT pa.id FROM party pa WHERE pa.id IN (SELECT party_id FROM product_serial WHERE party_id "
            "IS NOT NULL) AND pa.org_id = ?1 AND fold_name(pa.name) LIKE ?2 ESCAPE '!'))",
            pattern);
  }
  return data::pageOf(std::move(rows), static_cast<int>(limit));
}

}  // namespace vorn::areas::inventory
