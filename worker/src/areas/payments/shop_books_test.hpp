// The money books of a test shop as canonical text, and a fingerprint of every table, for
// the payments area's tests. One test thread.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "testing/test_shop.hpp"

namespace vorn::areas::payments::testing {

using nlohmann::json;

// Documents by creation ("doc <id> <type> <number> <status> total paid [void=…] [deleted]"),
// then every payment row in the order written ("pay <document number or -> <direction>
// <kind> <amount> v=<voucher> …"), then each product's live movements and on hand.
inline std::string moneyBooks(test::TestShop& shop) {
  std::ostringstream out;
  for (const data::Row& d : shop.db().all("SELECT d.id, d.type, d.number, d.status, d.total, "
                                          "coalesce(p.paid, 0), d.void_reason, d.deleted_at "
                                          "FROM document d LEFT JOIN v_document_paid p ON "
                                          "p.document_id = d.id WHERE d.org_id = ?1 "
                                          "ORDER BY d.created_at, d.rowid",
                                          shop.orgId())) {
    out << "doc " << d.get<std::string>(0) << ' ' << d.get<std::string>(1) << ' '
        << d.get<std::optional<std::string>>(2).value_or("-") << ' ' << d.get<std::string>(3)
        << " total=" << d.get<std::int64_t>(4) << " paid=" << d.get<std::int64_t>(5);
    if (!d.isNull(6)) out << " void=" << d.get<std::string>(6);
    if (!d.isNull(7)) out << " deleted";
    out << '\n';
  }
  for (const data::Row& p : shop.db().all("SELECT coalesce(d.number, '-'), p.direction, p.kind, "
                                          "p.amount, p.voucher_no, p.voucher_direction, "
                                          "p.tendered, p.advance_of IS NOT NULL, p.reversed_at IS "
                                          "NOT NULL, p.party_id FROM payment p "
                                          "LEFT JOIN document d ON d.id = p.document_id WHERE "
                                          "p.org_id = ?1 ORDER BY p.created_at, p.rowid",
                                          shop.orgId())) {
    out << "pay " << p.get<std::string>(0) << ' ' << p.get<std::string>(1) << ' '
        << p.get<std::string>(2) << ' ' << p.get<std::int64_t>(3)
        << " v=" << p.get<std::optional<std::string>>(4).value_or("-")
        << " party=" << p.get<std::string>(9);
    if (!p.isNull(5)) out << " vd=" << p.get<std::string>(5);
    if (!p.isNull(6)) out << " tendered=" << p.get<std::int64_t>(6);
    if (p.get<bool>(7)) out << " split";
    if (p.get<bool>(8)) out << " reversed";
    out << '\n';
  }
  for (const data::Row& m : shop.db().all("SELECT m.product_id, m.kind, m.qty, m.voided_at IS NOT "
                                          "NULL, coalesce(d.number, '-') FROM stock_movement m "
                                          "LEFT JOIN document d ON d.id = m.document_id WHERE "
                                          "m.org_id = ?1 ORDER BY m.created_at, m.rowid",
                                          shop.orgId())) {
    out << "move " << m.get<std::string>(0) << ' ' << m.get<std::string>(1) << ' '
        << m.get<std::int64_t>(2) / 1000 << ' ' << m.get<std::string>(4)
        << (m.get<bool>(3) ? " voided" : "") << '\n';
  }
  return out.str();
}

}  // namespace vorn::areas::payments::testing
