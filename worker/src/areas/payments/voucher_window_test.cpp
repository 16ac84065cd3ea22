// The payments list read a page at a time walks the same vouchers, in the same order and
// with the same figures and group totals, as the whole list grouped in memory, for every
// order and filter, across pages small enough that the date window has to widen; its count
// and sum agree with the same list.
#include <gtest/gtest.h>

#include <map>

#include "areas/payments/payment_list.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;
using test::TestShop;

class VoucherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "party bob client\n"
        "party ann client\n"
        "party elan client\n"
        "party acme supplier\n"
        "product fix kind=service\n"
        "product box\n");
    shop.db().run("UPDATE party SET name = 'Élan' WHERE id = 'elan'");
    shop.db().run("UPDATE party SET name = 'Ann bob' WHERE id = 'ann'");
    for (int i = 0; i < 6; ++i) billed("invoice", i % 2 ? "bob" : "elan", 100 + 10 * i);
    billed("purchase", "acme", 500);
    // Vouchers over fourteen dates in two months, some with several rows, some advances.
    const char* parties[] = {"bob", "ann", "elan"};
    for (int i = 0; i < 30; ++i) {
      const int d = 5 + i % 7;
      const std::string day =
          (i < 15 ? "2026-01-" : "2026-02-") + std::string(d < 10 ? "0" : "") + std::to_string(d);
      record(parties[i % 3], "in", {{"amount", 40 + 7 * (i % 5)}, {"note", i % 4 ? "" : "inv counter"}},
             day);
    }
    record("acme", "out", {{"amount", 120}}, "2026-01-09");
    // Old receipts without a number, numbered by their place.
    for (int i = 0; i < 3; ++i) {
      shop.db().run(
          "INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, "
          "created_at) VALUES (?1, ?2, 'ann', 'in', 'receipt', ?3, '2026-01-1' || ?4, ?4)",
          "old" + std::to_string(i), shop.orgId(), 15 + i, i);
    }
  }
  // An issued document of one line of `rate` on 1 January: a service sold, or a box bought.
  void billed(const char* type, const char* party, std::int64_t rate) {
    const char* product = std::string(type) == "purchase" ? "box" : "fix";
    test::issued(shop, type, party, {test::line(product, 1, rate, {{"description", "Fix"}})},
                 test::dated("2026-01-01"));
  }
  void record(const char* party, const char* direction, json input, const std::string& on) {
    shop.clock.ms += 1;
    input["paidOn"] = on;
    shop.command("paymentRecord", {{"partyId", party}, {"direction", direction}, {"input", input}});
  }

  static std::string line(const std::string& key, const std::string& number, Money amount,
                          Money advance, const json& documents, const json& groupTotal) {
    return key + " #" + number + " " + std::to_string(amount) + " adv=" + std::to_string(advance) +
           " docs=" + documents.dump() + " group=" + groupTotal.dump() + "\n";
  }

  // The whole list grouped in memory, with the group totals the page shows.
  std::string whole(const json& filters) {
    const std::string sort = filters.value("sort", "date");
    const std::vector<VoucherListRow> rows = listVouchers(shop, filters);
    auto groupOf = [&](const VoucherListRow& row) -> std::optional<std::string> {
      if (sort == "client") return row.partyId;
      if (sort == "date") return row.paidOn.substr(0, 7);
      return std::nullopt;
    };
    std::map<std::string, Money> groups;
    for (const auto& row : rows)
      if (auto g = groupOf(row)) groups[*g] += row.amount;
    std::string out;
    for (const auto& row : rows) {
      const auto g = groupOf(row);
      out += line(row.key, row.voucherNo, row.amount, row.advance, row.documents,
                  g ? json(groups[*g]) : json());
    }
    return out;
  }

  // The list walked a page of `limit` at a time.
  std::string paged(json filters, int limit) {
    std::string out;
    filters["limit"] = limit;
    for (int pages = 0; pages < 100; ++pages) {
      const json page = shop.query("paymentPage", filters);
      for (const json& row : page["rows"]) {
        out += line(row["key"], row["voucherNo"], row["amount"], row["advance"], row["documents"],
                    row["groupTotal"]);
      }
      if (!page["more"].get<bool>()) return out;
      filters["after"] = page["rows"].back()["cursor"];
    }
    return out + "(did not end)";
  }

  TestShop shop;
};

TEST_F(VoucherWindow, PagesWalkTheWholeListInEveryOrderAndFilter) {
  const json filterSets[] = {
      json::object(),
      {{"search", "INV"}},
      {{"search", "bob"}},
      {{"search", "élan"}},  // outside printable ASCII: matched in memory
      {{"minAmount", 50}, {"maxAmount", 60}},
      {{"partyId", "ann"}},
      {{"from", "2026-01-12"}, {"to", "2026-02-11"}},
      {{"direction", "out"}},
  };
  for (const char* sort : {"date", "amount", "client", "voucher"}) {
    for (json filters : filterSets) {
      filters["sort"] = sort;
      if (!filters.contains("direction")) filters["direction"] = "in";
      const std::string expected = whole(filters);
      ASSERT_FALSE(expected.empty()) << filters.dump();
      EXPECT_EQ(paged(filters, 3), expected) << filters.dump();
      EXPECT_EQ(paged(filters, 50), expected) << filters.dump();
      Money total = 0;
      const std::vector<VoucherListRow> all = listVouchers(shop, filters);
      for (const VoucherListRow& row : all) total += row.amount;
      EXPECT_EQ(shop.query("paymentTotals", filters), (json{{"count", all.size()}, {"total", total}}))
          << filters.dump();
    }
  }
}

TEST_F(VoucherWindow, RefusesACursorOfAnotherOrder) {
  const json first = shop.query("paymentPage", {{"direction", "in"}, {"limit", 2}});
  EXPECT_THROW(shop.query("paymentPage", {{"direction", "in"},
                                          {"sort", "amount"},
                                          {"limit", 2},
                                          {"after", first["rows"][1]["cursor"]}}),
               std::exception);
}

}  // namespace
}  // namespace vorn::areas::payments
