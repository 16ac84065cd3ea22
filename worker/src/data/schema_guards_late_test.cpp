// Guards, upkeep triggers, checks and data fixes of the serial, batch, cost, partner,
// payroll, service-work and sync tables, proven with real statements on a real database
// file.
#include <gtest/gtest.h>

#include <string>

#include "data/migrations.hpp"
#include "testing/migration_fixtures.hpp"

namespace vorn::data {
namespace {

using test::firstMigrations;
using test::TestDb;

// The text that the ledger guards raise. runCases looks for it inside the whole error, so a prefix
// or suffix added by the database layer does not matter.
constexpr const char* kAppendOnly = "ledger.append_only";

// One shop with a bit of everything that the guards protect.
constexpr const char* kShop = R"(
  INSERT INTO organization (id, name, created_at, updated_at) VALUES ('o1', 'Shop', 1, 1);
  INSERT INTO party (id, org_id, kind, name, created_at, updated_at)
    VALUES ('c1', 'o1', 'client', 'Walk-In-Customer', 1, 1),
           ('s1', 'o1', 'supplier', 'Wholesale', 1, 1);
  INSERT INTO payment_method (id, org_id, name, kind, created_at, updated_at)
    VALUES ('pm1', 'o1', 'Cash', 'cash', 1, 1);
  INSERT INTO partner (id, org_id, name, created_at, updated_at)
    VALUES ('pa1', 'o1', 'Kamal', 1, 1);
  INSERT INTO product (id, org_id, name, unit, batch_mode, created_at, updated_at)
    VALUES ('p1', 'o1', 'Syrup', 'btl', 'track', 1, 1);
  INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, created_at, updated_at)
    VALUES ('b1', 'o1', 'p1', 'A1', 'a1', 1, 1), ('b2', 'o1', 'p1', 'A2', 'a2', 1, 1);
  INSERT INTO document (id, org_id, type, status, party_id, issue_date, created_at, updated_at)
    VALUES ('d1', 'o1', 'invoice', 'issued', 'c1', '2025-01-02', 1, 1);
  INSERT INTO document_line (id, document_id, line_no, product_id, description, qty, rate)
    VALUES ('l1', 'd1', 1, 'p1', 'Syrup', 3000, 500),
           ('l2', 'd1', 2, 'p1', 'Syrup', 1000, 500);
  INSERT INTO stock_movement (id, org_id, product_id, kind, qty, occurred_on, created_at)
    VALUES ('m0', 'o1', 'p1', 'opening', 10000, '2025-01-01', 1);
  INSERT INTO stock_movement (id, org_id, product_id, document_id, document_line_id, kind, qty,
                              occurred_on, created_at)
    VALUES ('m1', 'o1', 'p1', 'd1', 'l1', 'sale', -3000, '2025-01-02', 2);
  INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, movement_id, kind, qty,
                                occurred_on, created_at)
    VALUES ('bm0', 'o1', 'p1', 'b1', 'm0', 'move', 6000, '2025-01-01', 1),
           ('bm1', 'o1', 'p1', 'b1', 'm1', 'move', -2000, '2025-01-02', 2),
           ('bm2', 'o1', 'p1', 'b2', 'm1', 'move', -1000, '2025-01-02', 2);
  INSERT INTO stock_owner_move (id, org_id, product_id, partner_id, movement_id, kind, qty,
                                occurred_on, created_at)
    VALUES ('om1', 'o1', 'p1', 'pa1', 'm1', 'move', -1000, '2025-01-02', 2);
  INSERT INTO partner_entry (id, org_id, partner_id, kind, amount, entry_on, created_at)
    VALUES ('pe1', 'o1', 'pa1', 'paid_to_partner', 5000, '2025-01-02', 1);
  INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, amount, paid_on,
                       created_at)
    VALUES ('pay1', 'o1', 'd1', 'c1', 'in', 'receipt', 1500, '2025-01-02', 1);
  INSERT INTO product_serial (id, org_id, product_id, serial, serial_key, status, created_at,
                              updated_at)
    VALUES ('sn1', 'o1', 'p1', 'SN-1', 'sn-1', 'sold', 1, 1),
           ('sn2', 'o1', 'p1', 'SN-2', 'sn-2', 'in_stock', 1, 1),
           ('sn3', 'o1', 'p1', 'SN-3', 'sn-3', 'in_stock', 1, 1);
  INSERT INTO serial_event (id, org_id, serial_id, kind, occurred_on, created_at)
    VALUES ('se1', 'o1', 'sn1', 'sold', '2025-01-02', 1);
  INSERT INTO warranty_claim (id, org_id, cover_end_on, party_id, claimed_on, issue, created_at,
                              updated_at)
    VALUES ('wc1', 'o1', '2026-01-01', 'c1', '2025-02-01', 'No display', 1, 1);
  INSERT INTO warranty_claim_event (id, org_id, claim_id, kind, occurred_on, created_at)
    VALUES ('we1', 'o1', 'wc1', 'opened', '2025-02-01', 1);
  INSERT INTO worker (id, org_id, name, created_at, updated_at) VALUES ('w1', 'o1', 'Ben', 1, 1);
  INSERT INTO pay_item (id, org_id, worker_id, kind, amount, given_on, created_at)
    VALUES ('pi1', 'o1', 'w1', 'advance', 1000, '2025-01-05', 1);
  INSERT INTO expense (id, org_id, number, expense_date, total, created_at, updated_at)
    VALUES ('e1', 'o1', 'EXP-1', '2025-01-31', 30000, 1, 1);
  INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, bonus,
                       commission, gross, advance_deducted, advance_carried, net, paid_on,
                       expense_id, created_at)
    VALUES ('pr1', 'o1', 'w1', '2025-01-01', '2025-01-31', 30000, 0, 0, 0, 0, 30000, 1000, 0,
            29000, '2025-01-31', 'e1', 1);
  INSERT INTO cctv_project (id, org_id, seq, number, name, party_id, started_on, created_at,
                            updated_at)
    VALUES ('cp1', 'o1', 1, 'CC1', 'Office', 'c1', '2025-01-01', 1, 1);
  INSERT INTO cctv_project_item (id, project_id, position, product_id, description)
    VALUES ('ci1', 'cp1', 1, 'p1', 'Camera'), ('ci2', 'cp1', 2, 'p1', 'Cable');
  INSERT INTO cctv_move (id, org_id, project_id, item_id, entry_id, kind, qty, parts,
                         occurred_on, created_at)
    VALUES ('cm1', 'o1', 'cp1', 'ci1', 'en1', 'send', 1000, '{}', '2025-01-03', 1);
  INSERT INTO cctv_event (id, org_id, project_id, kind, at) VALUES ('ce1', 'o1', 'cp1', 'sent', 1);
)";

class GuardTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture object and calls this before each test, so no test sees the
  // rows or voids of another.
  void SetUp() override {
    // The tables and their triggers have to exist before the shop goes in, because the quantities
    // of the batches are filled by triggers while the parts are inserted.
    runMigrations(db.get());
    // Figures that the tests below rely on: sale m1 of -3000 is split into batch parts bm1 (-2000,
    // batch b1) and bm2 (-1000, batch b2), and om1 takes -1000 of it for partner pa1. Opening
    // movement m0 has the one part bm0, 6000 in b1.
    db.exec(kShop);
  }

  // One row of a runCases table. The id is used only in failure messages, so that a failed row can
  // be found among its neighbours.
  struct Case {
    const char* id;
    // May hold several statements parted by semicolons. The earlier ones prepare rows or make the
    // allowed first change, and the error is then expected from a later one.
    const char* sql;
    const char* error;  // empty: the statements succeed
  };

  // Runs every case on the shop as it is after SetUp, each in a savepoint rolled back after.
  void runCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      // Opened outside any transaction, a savepoint starts one, so even a case that succeeds can
      // be taken back.
      db.exec("SAVEPOINT one_case");
      // tryExec gives the error text back instead of failing the test, and an empty string when
      // every statement went through.
      const std::string error = db.tryExec(c.sql);
      // Success needs its own branch: a search for an empty string finds it at position 0 of any
      // text, so the branch below would accept any error at all.
      if (std::string(c.error).empty()) {
        EXPECT_EQ(error, "") << c.id;
      } else {
        // A substring is enough, so a case may name just a constraint, a column or the words
        // FOREIGN KEY. EXPECT rather than ASSERT keeps the function running, so the rollback below
        // is still reached.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.id << ": " << error;
      }
      // ROLLBACK TO undoes the changes but leaves the savepoint open, and RELEASE then removes it.
      // Without the second step the savepoints would nest and the transaction would stay open.
      // This also needs guards that abort only their statement: a guard that rolled back the whole
      // transaction would take the savepoint with it, and this line would fail.
      db.exec("ROLLBACK TO one_case; RELEASE one_case");
    }
  }

  // Belongs to the fixture object, so it is made before SetUp and goes away with the test.
  TestDb db;
};

// Row triggers fire once for each row touched, so a DELETE on an empty table would succeed without
// a word. That is why kShop puts at least one row into each table named here; a table added to the
// list needs a seeded row too.
TEST_F(GuardTest, LedgerRowsAreNeverDeleted) {
  runCases({
      {"payment", "DELETE FROM payment", kAppendOnly},
      {"stock movement", "DELETE FROM stock_movement WHERE id = 'm1'", kAppendOnly},
      {"batch part", "DELETE FROM stock_batch_move", kAppendOnly},
      {"owner part", "DELETE FROM stock_owner_move", kAppendOnly},
      {"partner entry", "DELETE FROM partner_entry", kAppendOnly},
      {"pay item", "DELETE FROM pay_item", kAppendOnly},
      {"pay run", "DELETE FROM pay_run", kAppendOnly},
      {"serial event", "DELETE FROM serial_event", kAppendOnly},
      {"claim event", "DELETE FROM warranty_claim_event", kAppendOnly},
      // Inside a larger statement list the refusal undoes what went before it.
      {"in a transaction",
       "INSERT INTO pay_item (id, org_id, worker_id, kind, amount, given_on, created_at) "
       "VALUES ('pi2', 'o1', 'w1', 'bonus', 500, '2025-01-06', 2); DELETE FROM pay_item",
       kAppendOnly},
  });
  // Only pi1 from kShop is left. Bonus pi2, inserted in the last case ahead of its refused DELETE,
  // went away with the rollback of that case.
  EXPECT_EQ(db.integer("SELECT count(*) FROM pay_item"), 1);
}

// A batch part, owner part, partner entry, pay item or stock movement may have voided_at filled
// once while its other columns stay as they are. A stock movement may also clear its line link in
// that statement. Serial and claim events have no such way out, so even a note is refused.
TEST_F(GuardTest, LedgerRowsChangeOnlyByTheirVoidOrReversal) {
  // The cases with an empty error show that the plain void is allowed. The refusals beside them
  // repeat that void with one thing more, so it must be the extra column, or the second void, that
  // the guard objects to.
  runCases({
      {"serial event note", "UPDATE serial_event SET note = 'x'", kAppendOnly},
      {"claim event note", "UPDATE warranty_claim_event SET note = 'x'", kAppendOnly},

      {"batch part void", "UPDATE stock_batch_move SET voided_at = 5 WHERE id = 'bm0'", ""},
      {"batch part twice",
       "UPDATE stock_batch_move SET voided_at = 5 WHERE id = 'bm0';"
       "UPDATE stock_batch_move SET voided_at = 6 WHERE id = 'bm0'",
       kAppendOnly},
      {"batch part qty", "UPDATE stock_batch_move SET qty = 1 WHERE id = 'bm0'", kAppendOnly},
      {"batch part moved with void",
       "UPDATE stock_batch_move SET voided_at = 5, batch_id = 'b2' WHERE id = 'bm0'", kAppendOnly},

      {"owner part void", "UPDATE stock_owner_move SET voided_at = 5", ""},
      {"owner part rule",
       "UPDATE stock_owner_move SET voided_at = 5, rule_bp = 10, "
       "rule_kind = 'commission'",
       kAppendOnly},

      {"partner entry void", "UPDATE partner_entry SET voided_at = 5", ""},
      {"partner entry twice",
       "UPDATE partner_entry SET voided_at = 5; UPDATE partner_entry SET voided_at = 6",
       kAppendOnly},
      {"partner entry amount", "UPDATE partner_entry SET amount = 10", kAppendOnly},
      {"partner entry slip without void", "UPDATE partner_entry SET slip_uri = 'a.png'",
       kAppendOnly},
      {"partner entry slip with void", "UPDATE partner_entry SET voided_at = 5, slip_uri = 'a.png'",
       kAppendOnly},

      {"pay item void", "UPDATE pay_item SET voided_at = 5", ""},
      {"pay item amount", "UPDATE pay_item SET voided_at = 5, amount = 1", kAppendOnly},

      {"stock void clearing its line",
       "UPDATE stock_movement SET voided_at = 5, document_line_id = NULL WHERE id = 'm1'", ""},
      {"stock void to another line",
       "UPDATE stock_movement SET voided_at = 5, document_line_id = 'l2' WHERE id = 'm1'",
       kAppendOnly},
      {"stock void with a CCTV move",
       "UPDATE stock_movement SET voided_at = 5, cctv_move_id = 'cm1' WHERE id = 'm1'",
       kAppendOnly},
      {"stock void twice",
       "UPDATE stock_movement SET voided_at = 5 WHERE id = 'm1';"
       "UPDATE stock_movement SET voided_at = 6 WHERE id = 'm1'",
       kAppendOnly},
  });
}

// Every column a payment has is fixed once it is posted; only reversed_at may change, once.
TEST_F(GuardTest, PaymentChangesOnlyByItsReversal) {
  // Nearly every refused case sets reversed_at as well, since a guard that looked only for a
  // reversal would let the other column slip through. The repair job is inserted first so that its
  // link names a real row and the refusal can only be the guard's. No payment pay0 exists, yet
  // there too the guard's own text is expected.
  runCases({
      {"reversal", "UPDATE payment SET reversed_at = 5", ""},
      {"twice", "UPDATE payment SET reversed_at = 5; UPDATE payment SET reversed_at = 6",
       kAppendOnly},
      {"amount", "UPDATE payment SET reversed_at = 5, amount = 1", kAppendOnly},
      {"voucher direction", "UPDATE payment SET reversed_at = 5, voucher_direction = 'out'",
       kAppendOnly},
      {"slip", "UPDATE payment SET reversed_at = 5, slip_uri = 'slip.png'", kAppendOnly},
      {"repair job",
       "INSERT INTO repair_job (id, org_id, seq, number, party_id, received_on, device_type, "
       "created_at, updated_at) VALUES ('rj1', 'o1', 1, 'RJ1', 'c1', '2025-01-01', 'laptop', 1, 1);"
       "UPDATE payment SET reversed_at = 5, repair_job_id = 'rj1'",
       kAppendOnly},
      {"CCTV project", "UPDATE payment SET reversed_at = 5, cctv_project_id = 'cp1'", kAppendOnly},
      {"advance of", "UPDATE payment SET reversed_at = 5, advance_of = 'pay0'", kAppendOnly},
      {"tendered", "UPDATE payment SET reversed_at = 5, tendered = 2000", kAppendOnly},
      {"tendered alone", "UPDATE payment SET tendered = 2000", kAppendOnly},
  });
}

// Deleting an expense clears expense_id in its pay run, and that clearing is itself an update the
// guard sees. The guard has to let it pass both before and after the void, otherwise an expense
// with a pay run could not be deleted.
TEST_F(GuardTest, PayRunChangesOnlyByItsVoidAndLosingItsExpense) {
  // The link may go to nothing but not to another expense: e2 is a real row, so no foreign key
  // stands in the way and the guard must answer. Setting net to itself is refused too, because an
  // update that neither voids nor clears the link is not an allowed change.
  runCases({
      {"void then expense deleted",
       "UPDATE pay_run SET voided_at = 5; DELETE FROM expense WHERE id = 'e1'", ""},
      {"expense deleted then void",
       "DELETE FROM expense WHERE id = 'e1'; UPDATE pay_run SET voided_at = 5", ""},
      {"void twice", "UPDATE pay_run SET voided_at = 5; UPDATE pay_run SET voided_at = 6",
       kAppendOnly},
      {"unvoid", "UPDATE pay_run SET voided_at = 5; UPDATE pay_run SET voided_at = NULL",
       kAppendOnly},
      {"nothing changes", "UPDATE pay_run SET net = net", kAppendOnly},
      {"another expense",
       "INSERT INTO expense (id, org_id, number, expense_date, created_at, updated_at) "
       "VALUES ('e2', 'o1', 'EXP-2', '2025-01-31', 1, 1); UPDATE pay_run SET expense_id = 'e2'",
       kAppendOnly},
      {"figures with void", "UPDATE pay_run SET voided_at = 5, details = '{\"days\":1}'",
       kAppendOnly},
  });
  // Run outside runCases, so the deletion stays and its effect on the pay run can be read.
  db.exec("DELETE FROM expense WHERE id = 'e1'");
  // db.text joins columns with a bar and writes NULL for a null. Here the link is gone and the run
  // is still in force, so losing the expense does not void it.
  EXPECT_EQ(db.text("SELECT expense_id, voided_at FROM pay_run"), "NULL|NULL");
}

// Two kinds of protection meet here: a trigger that looks at the status of a serial, and foreign
// keys that hold a row as long as another points at it.
TEST_F(GuardTest, DocumentsAndSerialsKeepWhatSalesPointAt) {
  // Serial sn1 is refused for being sold. Serials sn2 and sn3 are both in stock, and what tells
  // them apart is the line link given to sn2 just before its delete. Project item ci1 is held by
  // move cm1.
  runCases({
      {"sold serial", "DELETE FROM product_serial WHERE id = 'sn1'", "serial.sold_immutable"},
      {"unused serial in stock", "DELETE FROM product_serial WHERE id = 'sn3'", ""},
      {"serial with a line link",
       "INSERT INTO document_line_serial VALUES ('l2', 'sn2');"
       "DELETE FROM product_serial WHERE id = 'sn2'",
       "FOREIGN KEY"},
      {"partner in use", "DELETE FROM partner", "FOREIGN KEY"},
      {"project item that a move points at", "DELETE FROM cctv_project_item WHERE id = 'ci1'",
       "FOREIGN KEY"},
  });
  // Deleting a CCTV project takes its items, moves and events with it.
  db.exec("DELETE FROM cctv_project");
  // Item ci1 could not be deleted alone while cm1 pointed at it, but deleting the project removes
  // both together and is allowed.
  EXPECT_EQ(db.text("SELECT (SELECT count(*) FROM cctv_project_item), "
                    "(SELECT count(*) FROM cctv_move), (SELECT count(*) FROM cctv_event)"),
            "0|0|0");
}

TEST_F(GuardTest, BatchQuantityFollowsItsPartsInForce) {
  // b1 holds 6000 - 2000 = 4000. b2 has only the sale part, so it stands at -1000: a batch may go
  // below zero.
  EXPECT_EQ(db.text("SELECT id, qty FROM product_batch ORDER BY id"), "b1|4000\nb2|-1000");
  // bm3 is in force and bm4 is inserted already voided, to show that the insert trigger looks at
  // voided_at. Both are of kind assign and carry no movement_id, since the table refuses an assign
  // part that has one.
  db.exec(R"(
    INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, kind, qty, occurred_on,
                                  created_at)
      VALUES ('bm3', 'o1', 'p1', 'b1', 'assign', 5000, '2025-01-03', 3);
    INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, kind, qty, occurred_on,
                                  voided_at, created_at)
      VALUES ('bm4', 'o1', 'p1', 'b1', 'assign', 700, '2025-01-03', 3, 3);
  )");
  // 4000 + 5000 = 9000. Counting the voided bm4 as well would give 9700.
  EXPECT_EQ(db.integer("SELECT qty FROM product_batch WHERE id = 'b1'"), 9000);
  // Voiding takes the 5000 out again, so the update path must change the quantity just as the
  // insert path does.
  db.exec("UPDATE stock_batch_move SET voided_at = 9 WHERE id = 'bm3'");
  EXPECT_EQ(db.integer("SELECT qty FROM product_batch WHERE id = 'b1'"), 4000);
}

// Voiding a movement voids its batch and owner parts in the same statement, with the same
// instant, and gives both batches their quantity back.
TEST_F(GuardTest, StockVoidCascadesToItsParts) {
  db.exec("UPDATE stock_movement SET voided_at = 77 WHERE id = 'm1'");
  // bm1 and bm2 are parts of m1 and take its instant, 77. bm0 belongs to m0 and stays in force.
  // The cascade passes the guard on the parts because it changes nothing but an empty voided_at.
  EXPECT_EQ(db.text("SELECT id, voided_at FROM stock_batch_move ORDER BY id"),
            "bm0|NULL\nbm1|77\nbm2|77");
  EXPECT_EQ(db.text("SELECT voided_at FROM stock_owner_move"), "77");
  // The void returns what the sale took: b1 goes from 4000 + 2000 to 6000 and b2 from -1000 + 1000
  // to 0.
  EXPECT_EQ(db.text("SELECT id, qty FROM product_batch ORDER BY id"), "b1|6000\nb2|0");
}

TEST_F(GuardTest, StockWritesMarkCostsStale) {
  // Starts from an empty table, so that marks left by the seeding cannot be taken for marks made
  // below.
  db.exec("DELETE FROM stock_cost_dirty");
  // A refused write must leave no mark behind, which the count of 0 on the next line checks.
  EXPECT_NE(db.tryExec("DELETE FROM stock_movement WHERE id = 'm0'"), "");
  EXPECT_EQ(db.integer("SELECT count(*) FROM stock_cost_dirty"), 0);
  // A void changes what stock the costs are worked out from, so it has to mark the product. One
  // row comes back, for p1.
  db.exec("UPDATE stock_movement SET voided_at = 5 WHERE id = 'm0'");
  EXPECT_EQ(db.text("SELECT product_id FROM stock_cost_dirty"), "p1");

  // A change of valuation method drops the shop's cost facts; a missing method is "average".
  struct Step {
    const char* settings;
    // Whether the stock_cost_meta row is still there after the settings change.
    bool metaKept;
  };
  // Sets the starting point for the first step: no method is named, which counts as average.
  db.exec("UPDATE organization SET settings = '{}'");
  // Each step is judged against the settings left by the one before, so the order matters. Nothing
  // to average is no change, and average to fifo drops the row. Going from fifo to text that is
  // not JSON keeps it, and so does going from that text to an empty object. The last step goes
  // from an unnamed method to fifo and drops it again.
  for (const Step& step : {Step{R"({"inventoryValuation":"average"})", true},
                           Step{R"({"inventoryValuation":"fifo"})", false}, Step{"not json", true},
                           Step{"{}", true}, Step{R"({"inventoryValuation":"fifo"})", false}}) {
    // An earlier step may have dropped the row or kept it, so OR REPLACE puts it back in either
    // case.
    db.exec("INSERT OR REPLACE INTO stock_cost_meta VALUES ('o1', 'average', 3)");
    // The settings are pasted between single quotes, so a new step must not contain one.
    db.exec(std::string("UPDATE organization SET settings = '") + step.settings + "'");
    EXPECT_EQ(db.integer("SELECT count(*) FROM stock_cost_meta"), step.metaKept ? 1 : 0)
        << step.settings;
  }
}

// The expected texts are constraint names for checks and column names for unique keys. Renaming a
// constraint or changing the columns of a key in a migration therefore shows up here.
TEST_F(GuardTest, ChecksRefuseRowsOutsideTheirRules) {
  // Some cases sit right beside a limit or break one rule only. The pay run has base 100 and gross
  // 90, but its net agrees with its gross, so just the sum is wrong. Overtime of 1441 is one
  // minute more than a day has. Commissions k1, k2 and k3 pass together because they stand for the
  // document, line l1 and line l2. Variant sizes 'S' and ' s ' clash because outer spaces and case
  // are ignored.
  runCases({
      {"pay run sum",
       "UPDATE pay_run SET voided_at = 1; INSERT INTO pay_run (id, org_id, worker_id, "
       "period_from, period_to, base, deduction, ot, bonus, commission, gross, "
       "advance_deducted, advance_carried, net, paid_on, created_at) VALUES ('pr2', 'o1', 'w1', "
       "'2025-02-01', '2025-02-28', 100, 0, 0, 0, 0, 90, 0, 0, 90, '2025-02-28', 2)",
       "pay_run_sum_check"},
      {"weekly salary", "UPDATE worker SET pay_period = 'weekly'", "worker_pay_period_check"},
      {"left before start", "UPDATE worker SET started_on = '2025-02-01', left_on = '2025-01-01'",
       "worker_dates_check"},
      {"overtime",
       "INSERT INTO attendance (org_id, worker_id, day, status, ot_minutes, created_at, "
       "updated_at) VALUES ('o1', 'w1', '2025-01-02', 'present', 1441, 1, 1)",
       "attendance_ot_check"},
      {"partner without way", "UPDATE expense SET partner_id = 'pa1'", "expense_partner_way_check"},
      {"partner way", "UPDATE expense SET partner_id = 'pa1', partner_way = 'charged_to'", ""},
      {"second own commission",
       "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES "
       "('st1', 'o1', 'Ann', 'cashier', 1, 1);"
       "INSERT INTO commission (id, org_id, document_id, staff_id, kind, value, created_at, "
       "updated_at) VALUES ('k1', 'o1', 'd1', 'st1', 'percent', 100, 1, 1), "
       "('k2', 'o1', 'd1', 'st1', 'percent', 200, 1, 1)",
       "commission.document_id"},
      {"line commissions beside the document's",
       "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES "
       "('st1', 'o1', 'Ann', 'cashier', 1, 1);"
       "INSERT INTO commission (id, org_id, document_id, staff_id, kind, value, line_id, "
       "created_at, updated_at) VALUES ('k1', 'o1', 'd1', 'st1', 'percent', 100, NULL, 1, 1), "
       "('k2', 'o1', 'd1', 'st1', 'amount', 200, 'l1', 1, 1), "
       "('k3', 'o1', 'd1', 'st1', 'amount', 200, 'l2', 1, 1)",
       ""},
      {"delivered without date",
       "INSERT INTO repair_job (id, org_id, seq, number, party_id, received_on, device_type, "
       "status, created_at, updated_at) VALUES ('rj1', 'o1', 1, 'RJ1', 'c1', '2025-01-01', "
       "'laptop', 'delivered', 1, 1)",
       "repair_job_delivered_check"},
      {"two jobs one invoice",
       "INSERT INTO repair_job (id, org_id, seq, number, party_id, received_on, device_type, "
       "invoice_document_id, created_at, updated_at) VALUES "
       "('rj1', 'o1', 1, 'RJ1', 'c1', '2025-01-01', 'laptop', 'd1', 1, 1), "
       "('rj2', 'o1', 2, 'RJ2', 'c1', '2025-01-01', 'phone', 'd1', 1, 1)",
       "repair_job.invoice_document_id"},
      {"refund without return",
       "UPDATE warranty_claim SET outcome = 'refunded', "
       "outcome_on = '2025-02-02'",
       "warranty_claim_refund_check"},
      {"open with a date", "UPDATE warranty_claim SET outcome_on = '2025-02-02'",
       "warranty_claim_closed_check"},
      {"blank issue", "UPDATE warranty_claim SET issue = '   '", "warranty_claim_issue_check"},
      {"part warranty without unit",
       "INSERT INTO pc_build (id, org_id, seq, number, name, built_on, created_at, updated_at) "
       "VALUES ('pc1', 'o1', 1, 'PC1', 'Gamer', '2025-01-01', 1, 1);"
       "INSERT INTO pc_build_part (id, build_id, position, product_id, description, "
       "warranty_value) VALUES ('pp1', 'pc1', 1, 'p1', 'GPU', 12)",
       "pc_build_part_warranty_check"},
      {"cover of 3651 days",
       "INSERT INTO warranty_cover (id, org_id, kind, document_id, product_id, party_id, "
       "start_on, end_on, period_value, period_unit, created_at, updated_at) VALUES "
       "('cv1', 'o1', 'unit', 'd1', 'p1', 'c1', '2025-01-02', '2035-01-02', 3651, 'days', 1, 1)",
       "warranty_cover_period_check"},
      {"assign with a movement",
       "INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, movement_id, kind, qty, "
       "occurred_on, created_at) VALUES ('bm9', 'o1', 'p1', 'b1', 'm0', 'assign', 1, "
       "'2025-01-01', 1)",
       "stock_batch_move_link_check"},
      {"transfer with a movement",
       "INSERT INTO stock_owner_move (id, org_id, product_id, partner_id, movement_id, kind, "
       "qty, occurred_on, created_at) VALUES ('om9', 'o1', 'p1', 'pa1', 'm0', 'transfer', 1, "
       "'2025-01-01', 1)",
       "stock_owner_move_link_check"},
      {"line batch of nought", "INSERT INTO document_line_batch VALUES ('l1', 'b1', 0)",
       "document_line_batch_qty_check"},
      {"batch number in other case",
       "INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, created_at, "
       "updated_at) VALUES ('b3', 'o1', 'p1', 'a1', 'a1', 1, 1)",
       "product_batch.product_id, product_batch.batch_key"},
      {"second sync state", "INSERT INTO sync_state (id) VALUES (2)", "CHECK constraint failed"},
      {"variant twice",
       "INSERT INTO product (id, org_id, name, unit, parent_product_id, variant_size, "
       "created_at, updated_at) VALUES ('v1', 'o1', 'Syrup S', 'btl', 'p1', 'S', 1, 1), "
       "('v2', 'o1', 'Syrup small', 'btl', 'p1', ' s ', 1, 1)",
       "UNIQUE constraint failed"},
  });
}

// Each data fix runs on the rows a shop had when it was migrated past it.
TEST(LateDataFixes, BuildNumberingAndMadeOnTracking) {
  // The database is stopped twice on its way to the newest schema, and rows are added at each
  // stop. A fix can only be seen working on rows that exist before its migration runs.
  TestDb db;
  // Migrations are numbered from 0, so the first 43 are numbers 0 to 42 and number 43 is the next
  // to run.
  runMigrations(db.get(), firstMigrations(43));
  // o1 has no numbering for builds and o2 already has its own, so one shop shows the fix adding a
  // row and the other shows it leaving a row alone.
  db.exec(R"(
    INSERT INTO organization (id, name, created_at, updated_at)
      VALUES ('o1', 'Shop', 1, 1), ('o2', 'Other', 2, 2);
    INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq)
      VALUES ('o2', 'pc_build', 'B-', 40);
  )");
  // Takes the two shops through the migrations that follow, up to number 46, so that batches can
  // be added before the remaining ones run.
  runMigrations(db.get(), firstMigrations(47));
  // Three products tell the conditions apart: p1 tracks batches and has a made-on date, p2 tracks
  // them but its batch has no date, and p3 has a dated batch but tracking is off.
  db.exec(R"(
    INSERT INTO product (id, org_id, name, unit, batch_mode, created_at, updated_at)
      VALUES ('p1', 'o1', 'Syrup', 'btl', 'track', 1, 1),
             ('p2', 'o1', 'Pills', 'box', 'track_expiry', 1, 1),
             ('p3', 'o1', 'Soap', 'pcs', 'off', 1, 1);
    INSERT INTO product_batch (id, org_id, product_id, batch_no, batch_key, made_on, created_at,
                               updated_at)
      VALUES ('b1', 'o1', 'p1', 'A', 'a', '2024-12-01', 1, 1),
             ('b2', 'o1', 'p2', 'B', 'b', NULL, 1, 1),
             ('b3', 'o1', 'p3', 'C', 'c', '2024-12-01', 1, 1);
  )");
  runMigrations(db.get());
  // o1 gets the prefix PC starting at 1, while o2 keeps B- and its next number 40. Overwriting the
  // latter would hand out numbers again.
  EXPECT_EQ(db.text("SELECT org_id, prefix, next_seq FROM document_sequence "
                    "WHERE doc_type = 'pc_build' ORDER BY org_id"),
            "o1|PC|1\no2|B-|40");
  // Only p1 meets both conditions. A date alone (p3) or tracking alone (p2) does not switch the
  // new flag on.
  EXPECT_EQ(db.text("SELECT id, track_made_on FROM product ORDER BY id"), "p1|1\np2|0\np3|0");

  // A shop made after migration 43 gets no build numbering from the migrations.
  TestDb fresh;
  // No organization exists while these migrations run, so a fix that adds a row for each shop
  // finds none to work on.
  runMigrations(fresh.get());
  EXPECT_EQ(fresh.integer("SELECT count(*) FROM document_sequence"), 0);
}

TEST(LateDataFixes, AJoinedPcReadsTheWholeShopAgain) {
  // Tries two stopping points, since a joined database has to start over whether it was last
  // migrated to number 57 or to number 59.
  for (std::size_t before : {57u, 59u}) {
    for (bool joined : {true, false}) {
      TestDb db;
      // The count is one more than the number because numbering starts at 0: 58 migrations end
      // with number 57.
      runMigrations(db.get(), firstMigrations(before + 1));
      // An UPDATE is enough, because the migrations have already put the one sync_state row in
      // place. Only the joined variant has a shop_id.
      db.exec(std::string("UPDATE sync_state SET shop_id = ") + (joined ? "'shop1'" : "NULL") +
              ", cursor = 40, staged = 55, record = " + (joined ? "1" : "0"));
      // Its seq of 50 lies between the cursor, 40, and the staged mark, 55.
      db.exec(
          "INSERT INTO sync_inbox (tbl, rid, data, deleted, seq) VALUES "
          "('party', 'c9', '{}', 0, 50)");
      db.exec("INSERT INTO sync_outbox VALUES ('party', 'c1', 'name', 1)");
      runMigrations(db.get());
      // A joined database goes back to cursor 0 and staged 0 with an empty inbox. One that never
      // joined keeps 40, 55 and its inbox row. The outbox row stays in both, so starting over does
      // not lose the recorded local change.
      EXPECT_EQ(db.text("SELECT cursor, staged, (SELECT count(*) FROM sync_inbox), "
                        "(SELECT count(*) FROM sync_outbox) FROM sync_state"),
                joined ? "0|0|0|1" : "40|55|1|1")
          << "from " << before << (joined ? " joined" : " alone");
    }
  }
}

// A database migrated part of the way and then to the end has the schema of one migrated
// from empty, whichever late migration it stopped at.
TEST(LateMigrations, EveryPrefixEndsWithTheSameSchema) {
  TestDb whole(TestDb::kMemory);
  runMigrations(whole.get());
  const std::string expected = whole.schema();
  // The counts run from 37, which ends with migration 36, to 60. Each stop leaves some migrations
  // for the second run to apply.
  for (std::size_t count = 37; count <= 60; ++count) {
    TestDb db(TestDb::kMemory);
    runMigrations(db.get(), firstMigrations(count));
    // The runner gets the whole list here and has to pick up after the migrations already
    // recorded, without running those again.
    runMigrations(db.get());
    EXPECT_EQ(db.schema(), expected) << "stopped after " << count << " migrations";
  }
}

}  // namespace
}  // namespace vorn::data
