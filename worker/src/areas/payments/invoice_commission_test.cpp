// Commission taken with an issue: the technicians' line commissions and the invoice's own
// commission from the editor, through the worker's operations on a real shop file.
#include <gtest/gtest.h>

#include "areas/documents/services.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;
using test::errorKey;
using test::TestShop;

// GoogleTest builds a new fixture for each test, so commissions of one test do not show up in the
// other.
class Commission : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load("party alice client\nproduct fix kind=service\nproduct pen\n");
    // The owner alone: staff accounts are not in use, so every permission holds.
    shop.db().run(
        "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) "
        "VALUES ('sam', ?1, 'Sam', 'owner', 0, 0)",
        shop.orgId());
  }
  // Creates an invoice for alice and returns its id. The clock moves first, so drafts made one
  // after another do not share a time.
  std::string draft(json lines) {
    shop.clock.ms += 1;
    return shop
        .command("createDraft", {{"input",
                                  {{"type", "invoice"},
                                   {"partyId", "alice"},
                                   {"issueDate", "2026-01-02"},
                                   {"discountLevel", "overall"},
                                   {"lines", std::move(lines)}}}})
        .get<std::string>();
  }
  // A quantity of 1000 is one unit, so the rate is also the line's amount. The commission goes to
  // sam as the line's technician.
  static json serviceLine(std::int64_t rate, json commission) {
    return {{"productId", "fix"},
            {"description", "Fix"},
            {"qty", 1000},
            {"rate", rate},
            {"taxIds", json::array()},
            {"technician", {{"staffId", "sam"}, {"commission", std::move(commission)}}}};
  }
  // One text line per commission row, so a single comparison covers the number of rows, their
  // order and their values. A row with a line_id is a technician's, one without is the invoice's
  // own. Percent values are in hundredths: 250 is 2.5 %. The rowid settles rows written at the
  // same time.
  std::string commissions() {
    std::string out;
    for (const data::Row& row :
         shop.db().all("SELECT line_id IS NOT NULL, kind, value, paid_amount FROM commission "
                       "ORDER BY created_at, rowid")) {
      out += (row.get<bool>(0) ? "line " : "invoice ") + row.get<std::string>(1) + " " +
             std::to_string(row.get<std::int64_t>(2)) +
             " paid=" + std::to_string(row.get<std::int64_t>(3)) + "\n";
    }
    return out;
  }
  TestShop shop;
};

// The lines are 1001 and 19, together 1020. The pen has no technician and so adds no row. The 19
// matters: 2.5 % of the service line alone would be 25.025, so a payment of 26 shows that the
// whole invoice is the base.
TEST_F(Commission, IssueWritesLineAndInvoiceCommissions) {
  const std::string inv = draft({serviceLine(1001, {{"kind", "percent"}, {"value", 250}}),
                                 {{"productId", "pen"},
                                  {"description", "Pen"},
                                  {"qty", 1000},
                                  {"rate", 19},
                                  {"taxIds", json::array()}}});
  // The editor sends the value as text, and "2.5" is stored as 250.
  shop.command("editorIssue",
               {{"documentId", inv},
                {"direction", "in"},
                {"payments", json::array()},
                {"commission",
                 {{"staffId", "sam"}, {"kind", "percent"}, {"value", "2.5"}, {"payNow", true}}}});
  // 2.5 % of 1,020 is 25.5, paid at once as 26.
  EXPECT_EQ(commissions(), "line percent 250 paid=0\ninvoice percent 250 paid=26\n");

  // A paid commission is not changed behind the payment's back.
  const documents::CommissionDraft again{"sam", "amount", "10", false};
  // Called directly and not as a command, so the test opens the transaction itself.
  EXPECT_EQ(errorKey([&] {
              shop.db().transaction([&] { documents::setInvoiceCommission(shop, inv, again); });
            }),
            "commission.paid");
  const std::string lineId = shop.db()
                                 .get("SELECT line_id FROM commission WHERE line_id IS NOT NULL")
                                 ->get<std::string>(0);
  // An empty key means no error: the paid invoice commission does not block the line's, which is
  // still unpaid.
  EXPECT_EQ(errorKey([&] { documents::checkCommissionUnpaid(shop, {lineId}); }), "");
  // A paid amount of 1 is already enough to lock the line.
  shop.db().run("UPDATE commission SET paid_amount = 1 WHERE line_id = ?1", lineId);
  EXPECT_EQ(errorKey([&] { documents::checkCommissionUnpaid(shop, {lineId}); }), "commission.paid");
}

// Each case must fail with its own key and leave the draft as it was. For the bad invoice
// commissions this tests a real rollback, because editorIssue reads the commission after the
// document has been issued.
TEST_F(Commission, RefusalsRollTheIssueBack) {
  struct Case {
    const char* name;
    json line;
    // Null for the cases where the line is at fault; editorIssue skips a commission that is not an
    // object.
    json commission;
    bool disabled;
    const char* key;
  };
  // The values sit just past the limits: 501 on a line of 500, three decimals in 2.555, and 100.01
  // percent. Where the invoice commission is tested, the line carries zero percent, so that the
  // expected key comes from the invoice commission.
  const Case cases[] = {
      {"fixed amount above the line", serviceLine(500, {{"kind", "amount"}, {"value", 501}}),
       nullptr, false, "commission.amount_too_high"},
      {"feature off", serviceLine(500, {{"kind", "amount"}, {"value", 50}}), nullptr, true,
       "commission.disabled"},
      {"unreadable value",
       serviceLine(500, {{"kind", "percent"}, {"value", 0}}),
       {{"staffId", "sam"}, {"kind", "percent"}, {"value", "2.555"}, {"payNow", false}},
       false,
       "commission.invalid_value"},
      {"zero",
       serviceLine(500, {{"kind", "percent"}, {"value", 0}}),
       {{"staffId", "sam"}, {"kind", "amount"}, {"value", "0"}, {"payNow", false}},
       false,
       "commission.invalid_value"},
      {"percent above 100",
       serviceLine(500, {{"kind", "percent"}, {"value", 0}}),
       {{"staffId", "sam"}, {"kind", "percent"}, {"value", "100.01"}, {"payNow", false}},
       false,
       "commission.percent_too_high"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set on every round, since the shop is shared by the cases and the one after "feature off"
    // needs commissions on again.
    shop.setSetting("commissionEnabled", !c.disabled);
    const std::string inv = draft({c.line});
    // Taken after the draft is saved, so any difference later comes from the refused issue.
    const std::string before = shop.document(inv);
    EXPECT_EQ(errorKey([&] {
                shop.command(
                    "editorIssue",
                    {{"documentId", inv}, {"direction", "in"}, {"commission", c.commission}});
              }),
              c.key);
    EXPECT_EQ(shop.document(inv), before);
    // Holds for the whole table, so a row left by an earlier case would fail here too.
    EXPECT_EQ(commissions(), "");
  }
}

}  // namespace
}  // namespace vorn::areas::payments
