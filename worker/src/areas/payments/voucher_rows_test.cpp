// The kept voucher rows follow the ledger: after every step of a random run of vouchers
// recorded, edited and deleted, receipts on documents, cancellations that keep the money as
// an advance, renamed parties and old receipts without a number, the rows and totals equal a
// fresh grouping of the ledger, and the list read from them walks the same vouchers as the
// whole list grouped in memory. A file whose rows were lost or made by another rule is
// computed again when it is attached.
#include "areas/payments/voucher_rows.hpp"

#include <gtest/gtest.h>

#include <random>

#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_list.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;
using test::TestShop;

// The list walked a page of `limit` at a time, as keys with amounts, one a line.
std::string paged(TestShop& shop, json filters, int limit) {
  std::string out;
  filters["limit"] = limit;
  for (int pages = 0; pages < 500; ++pages) {
    const json page = shop.query("paymentPage", filters);
    for (const json& row : page["rows"]) {
      out += row["key"].get<std::string>() + " " + row["amount"].dump() + "\n";
    }
    if (!page["more"].get<bool>()) return out;
    filters["after"] = page["rows"].back()["cursor"];
  }
  return out + "(did not end)";
}

std::string whole(TestShop& shop, const json& filters) {
  std::string out;
  for (const VoucherListRow& row : listVouchers(shop, filters)) {
    out += row.key + " " + std::to_string(row.amount) + "\n";
  }
  return out;
}

TEST(VoucherRows, FollowARandomRunOfTheLedger) {
  TestShop shop;
  shop.load(
      "party alice client\nparty bob client\nparty cora client\nparty acme supplier\n"
      "product fix kind=service\nproduct box\n");
  const std::string clients[] = {"alice", "bob", "cora"};
  std::vector<std::string> invoices;
  auto issue = [&](const char* type, const std::string& party, std::int64_t rate) {
    shop.clock.ms += 1;
    const std::string id =
        shop.command("createDraft",
                     {{"input",
                       {{"type", type},
                        {"partyId", party},
                        {"issueDate", "2026-01-01"},
                        {"discountLevel", "overall"},
                        {"lines",
                         {{{"productId", std::string(type) == "purchase" ? "box" : "fix"},
                           {"description", "Fix"},
                           {"qty", 1000},
                           {"rate", rate},
                           {"taxIds", json::array()}}}}}}})
            .get<std::string>();
    shop.clock.ms += 1;
    shop.command("docIssue", {{"id", id}});
    return id;
  };
  for (int i = 0; i < 4; ++i) invoices.push_back(issue("invoice", clients[i % 3], 5000 + 1000 * i));
  issue("purchase", "acme", 20000);

  std::mt19937 random(20261215);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto day = [&] {
    return "2026-0" + std::to_string(1 + pick(3)) + "-1" + std::to_string(pick(10));
  };
  auto someVoucher = [&](const char* direction) -> std::optional<std::string> {
    const std::vector<VoucherListRow> all = listVouchers(shop, {{"direction", direction}});
    if (all.empty()) return std::nullopt;
    return all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))].key;
  };
  int refused = 0;
  for (int step = 0; step < 120; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    shop.clock.ms += 1;
    const int what = pick(9);
    try {
      if (what <= 2) {
        const bool out = pick(4) == 0;
        shop.command("paymentRecord", {{"partyId", out ? "acme" : clients[pick(3)]},
                                       {"direction", out ? "out" : "in"},
                                       {"input",
                                        {{"amount", 500 * (1 + pick(12))},
                                         {"paidOn", day()},
                                         {"note", pick(2) ? "counter" : ""}}}});
      } else if (what == 3) {
        if (auto key = someVoucher(pick(4) ? "in" : "out")) {
          shop.command(
              "paymentEdit",
              {{"key", *key}, {"input", {{"amount", 700 * (1 + pick(5))}, {"paidOn", day()}}}});
        }
      } else if (what == 4) {
        if (auto key = someVoucher("in")) shop.command("paymentDelete", {{"key", *key}});
      } else if (what == 5) {
        const std::string& id =
            invoices[static_cast<std::size_t>(pick(static_cast<int>(invoices.size())))];
        shop.command("docReceive", {{"documentId", id},
                                    {"partyId", "alice"},
                                    {"direction", "in"},
                                    {"paidOn", day()},
                                    {"amount", 300 * (1 + pick(8))},
                                    {"writeOff", false},
                                    {"balance", 0}});
      } else if (what == 6) {
        // A cancelled invoice keeps its receipts as advances under their numbers.
        const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(invoices.size())));
        shop.command("docCancel",
                     {{"id", invoices[at]}, {"purpose", "cancel"}, {"mode", "advance"}});
        invoices[at] = issue("invoice", clients[pick(3)], 4000 + 500 * pick(6));
      } else if (what == 7) {
        shop.db().run("UPDATE party SET name = ?1 WHERE id = ?2",
                      std::string(pick(2) ? "Zed " : "Ann ") + std::to_string(step),
                      clients[pick(3)]);
      } else {
        // An old receipt from before voucher numbers.
        shop.db().run(
            "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, "
            "created_at) VALUES (?1, ?2, ?3, 'in', 'receipt', ?4, ?5, ?6)",
            "old" + std::to_string(step), shop.orgId(), clients[pick(3)], 100 + step, day(),
            shop.clock.ms);
      }
    } catch (const data::DomainError&) {
      ++refused;  // nothing due, a voided document: the ledger is as it was
    }
    ASSERT_EQ(voucherRowsDrift(shop.db()), "");
  }
  EXPECT_LT(refused, 60);  // the run mostly writes

  for (const char* sort : {"date", "amount", "client", "voucher"}) {
    for (const char* direction : {"in", "out"}) {
      const json filters = {{"sort", sort}, {"direction", direction}};
      const std::string expected = whole(shop, filters);
      ASSERT_FALSE(expected.empty()) << filters.dump();
      EXPECT_EQ(paged(shop, filters, 4), expected) << filters.dump();
      Money total = 0;
      std::size_t count = 0;
      for (const VoucherListRow& row : listVouchers(shop, filters)) total += row.amount, ++count;
      EXPECT_EQ(shop.query("paymentTotals", {{"direction", direction}}),
                (json{{"count", count}, {"total", total}}));
    }
  }
}

TEST(VoucherRows, AreMadeAgainWhenLostOrMadeByAnotherRule) {
  TestShop shop;
  shop.load("party alice client\n");
  shop.command("paymentRecord", {{"partyId", "alice"},
                                 {"direction", "in"},
                                 {"input", {{"amount", 500}, {"paidOn", "2026-01-02"}}}});
  const json before =
      shop.query("paymentPage", {{"direction", "in"}, {"sort", "amount"}, {"limit", 10}});
  ASSERT_EQ(before["rows"].size(), 1u);
  for (const char* damage :
       {"DROP TABLE payment_vouchers", "UPDATE payment_vouchers_meta SET stamp = x'00'"}) {
    SCOPED_TRACE(damage);
    shop.db().exec(damage);
    shop.db().exec("DROP TRIGGER temp.payment_vouchers_party_rename");  // a new connection
    onAttach(shop.db());
    EXPECT_EQ(voucherRowsDrift(shop.db()), "");
    EXPECT_EQ(shop.query("paymentPage", {{"direction", "in"}, {"sort", "amount"}, {"limit", 10}}),
              before);
  }
}

}  // namespace
}  // namespace vorn::areas::payments
