// Repair jobs on a real shop file: intake and its refusals, the status rules, advances and
// the job's invoice taking them when it issues, letting go of a voided invoice, the lists,
// the look-up of a scanned number and the papers.
#include <gtest/gtest.h>

#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::repairs {
namespace {

using nlohmann::json;
using test::errorKey;
using test::everyTable;
using test::line;
using test::TestShop;

// One day in milliseconds, the unit of shop.clock.ms; adding it moves the shop's date on by a day.
constexpr std::int64_t kDay = 86400000;

// GoogleTest builds a new fixture for each test, so each starts with its own shop and job numbers
// begin at RJ1 again. The tests go through shop.command and shop.query by operation name, and look
// into the tables only where an answer does not show enough.
class RepairsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(R"(
      party alice client
      party bob client
      party acme supplier
      product fix kind=service
    )");
    // Only alice gets a phone number. The list test relies on it: a search for "0771" must find
    // her jobs and not bob's.
    shop.db().run("UPDATE party SET phone = '0771234567' WHERE id = 'alice'");
    shop.db().run(
        "INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES "
        "('ravi', ?1, 'Ravi', 'manager', 0, 0), ('sunil', ?1, 'Sunil', 'manager', 0, 0)",
        shop.orgId());
    // With this setting off, repairCreate refuses with repair.module_off, as the intake test
    // shows.
    shop.setSetting("repairsEnabled", true);
    // Staff rows put the shop in staff mode; the access rule here lets every permission pass.
    shop.accessRule = allowAll;
  }

  // A rule refuses by throwing, so an empty body lets everything pass.
  static void allowAll(std::string_view) {}

  // The smallest input the tests build on: a laptop of alice. Keys in extra replace these, and a
  // key given as null stays in the input as null, which is how a test clears the brand or names no
  // technician.
  static json input(json extra = json::object()) {
    json in = {{"partyId", "alice"}, {"deviceType", "laptop"}, {"brand", "Dell"}, {"model", "XPS 13"}};
    if (extra.is_object()) in.update(extra);
    return in;
  }

  // Creates a job and returns its id. The clock moves by 1 ms first so that jobs made one after
  // another do not share a time, which the order of the list depends on. The advance is sent only
  // when one is given.
  std::string create(json extra = json::object(), json advance = nullptr) {
    shop.clock.ms += 1;
    json args = {{"input", input(std::move(extra))}};
    if (!advance.is_null()) args["advance"] = advance;
    return shop.command("repairCreate", args)["id"].get<std::string>();
  }

  // Reads one column as JSON text: a text comes with its quotes, "\"ready\"", a number bare,
  // "5000", NULL as "\"-\"" and a job that no longer exists as "(gone)". The name is joined into
  // the SQL, so pass only a column name written in the test.
  std::string column(const std::string& id, const std::string& name) {
    auto row = shop.db().get("SELECT coalesce(" + name + ", '-') FROM repair_job WHERE id = ?1", id);
    return row ? row->toJson().begin()->dump() : "(gone)";
  }

  std::string history(const std::string& id) {
    std::string out;
    // The answer is kept in a variable because looping straight over a part of a temporary would
    // use it after its end in C++ before 23.
    const json job = shop.query("repairJob", {{"id", id}});
    for (const json& event : job["history"]) {
      out += event["status"].get<std::string>();
      if (event["note"].is_string()) out += " (" + event["note"].get<std::string>() + ")";
      out += "\n";
    }
    return out;
  }

  // Moves the clock by 1 ms first, so that events of successive moves differ in time.
  void moveTo(const std::string& id, const char* status) {
    shop.clock.ms += 1;
    shop.command("repairStatus", {{"id", id}, {"status", status}});
  }

  TestShop shop;
};

// Gives untidy input and reads the job back, to show what intake trims, drops and fills in by
// itself.
TEST_F(RepairsTest, IntakeStoresTheJobCleanedAndNumbered) {
  shop.setSetting("repairTechnicianId", "ravi");
  // Each field tests one cleaning rule: the serial loses its spaces, blank faults become null, the
  // other-device name is dropped for a laptop, and of the accessories the second charger and the
  // toaster go.
  const std::string id = create({{"serial", "  SN-1  "},
                                 {"faults", "   "},
                                 {"deviceOther", "ignored for a laptop"},
                                 {"accessories", {"charger", "bag", "charger", "toaster"}},
                                 {"estimate", 250000}});
  const json job = shop.query("repairJob", {{"id", id}});
  EXPECT_EQ(job["job"]["number"], "RJ1");
  EXPECT_EQ(job["job"]["receivedOn"], "2026-01-01");
  EXPECT_EQ(job["job"]["serial"], "SN-1");
  EXPECT_TRUE(job["job"]["faults"].is_null());
  EXPECT_TRUE(job["job"]["deviceOther"].is_null());
  EXPECT_EQ(job["job"]["accessories"], json({"charger", "bag"}));
  EXPECT_EQ(job["technicianName"], "Ravi") << "the default technician";
  EXPECT_EQ(job["partyPhone"], "0771234567");
  EXPECT_EQ(history(id), "received\n");
  // Asking for the next number does not use it up, so the job created below still gets RJ2.
  EXPECT_EQ(shop.query("repairNextNumber"), "RJ2");

  // Named as none, the job has none; the next job is RJ2.
  const std::string second = create({{"technicianId", nullptr}});
  EXPECT_EQ(column(second, "technician_id"), "\"-\"");
  EXPECT_EQ(column(second, "number"), "\"RJ2\"");
}

// Compares the content of the tables before and after each refusal, so a command that throws only
// after writing something would fail here too.
TEST_F(RepairsTest, IntakeRefusalsWriteNothing) {
  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  json photos = json::array();
  // The loop makes 21 entries, a number that is refused as too many.
  for (int i = 0; i < 21; ++i) photos.push_back("vpos-desktop:images/p" + std::to_string(i) + ".jpg");
  const Case cases[] = {
      {"no customer", {{"input", input({{"partyId", " "}})}}, "repair.party_required"},
      {"a supplier", {{"input", input({{"partyId", "acme"}})}}, "repair.party_not_found"},
      {"an unknown customer", {{"input", input({{"partyId", "zed"}})}}, "repair.party_not_found"},
      {"an unknown technician", {{"input", input({{"technicianId", "ghost"}})}}, "repair.technician_not_found"},
      {"a negative estimate", {{"input", input({{"estimate", -1}})}}, "repair.invalid_move"},
      {"21 photos", {{"input", input({{"photos", photos}})}}, "repair.too_many_photos"},
      {"a day that is not", {{"input", input({{"receivedOn", "2026-02-30"}})}}, "date.invalid"},
      {"a negative advance", {{"input", input()}, {"advance", {{"amount", -100}}}}, "repair.advance_invalid"},
      {"an unknown method", {{"input", input()}, {"advance", {{"amount", 100}, {"methodId", "nope"}}}},
       "payment.method_not_found"},
  };
  // One snapshot serves all the cases, since each of them must leave the shop exactly as it found
  // it.
  const std::string before = everyTable(shop);
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey([&] { shop.command("repairCreate", c.args); }), c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }
  // Storing the setting changes the tables itself, so a new snapshot is needed before the last
  // refusal.
  shop.setSetting("repairsEnabled", false);
  const std::string off = everyTable(shop);
  EXPECT_EQ(errorKey([&] { create(); }), "repair.module_off");
  EXPECT_EQ(everyTable(shop), off);
}

// Takes one job through its statuses to delivered, tries the moves that must fail there, and then
// brings it back to ready.
TEST_F(RepairsTest, StatusMovesAndTheWayBackFromDelivered) {
  const std::string id = create();
  moveTo(id, "checking");
  shop.clock.ms += 1;
  // keepsApproval is false for received, so the update leaves approved_amount as it was, still
  // NULL. The same amount sent with waiting_approval below is stored.
  shop.command("repairStatus", {{"id", id}, {"status", "received"}, {"approvedAmount", 5000}});
  EXPECT_EQ(column(id, "approved_amount"), "\"-\"") << "not kept on received";
  shop.clock.ms += 1;
  shop.command("repairStatus", {{"id", id}, {"status", "waiting_approval"}, {"note", "  call back  "},
                                {"approvedAmount", 5000}});
  EXPECT_EQ(column(id, "approved_amount"), "5000");
  // Three days and a few milliseconds after 1 January is 4 January, the date expected in
  // delivered_on.
  shop.clock.ms += 3 * kDay;
  moveTo(id, "delivered");
  EXPECT_EQ(column(id, "delivered_on"), "\"2026-01-04\"");

  const std::string before = everyTable(shop);
  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  // The job is delivered at this point. An unknown status is still reported as
  // repair.invalid_status because that is checked before the rule for delivered jobs, and the
  // negative approval passes that rule first, as ready is allowed.
  const Case refused[] = {
      {"the same status", {{"id", id}, {"status", "delivered"}}, "repair.invalid_move"},
      {"delivered to in progress", {{"id", id}, {"status", "in_progress"}}, "repair.invalid_move"},
      {"no such status", {{"id", id}, {"status", "lost"}}, "repair.invalid_status"},
      {"a negative approval", {{"id", id}, {"status", "ready"}, {"approvedAmount", -1}}, "repair.invalid_move"},
      {"no such job", {{"id", "nope"}, {"status", "ready"}}, "repair.not_found"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(errorKey([&] { shop.command("repairStatus", c.args); }), c.key) << c.name;
  }
  // Refuses sales.void alone. repairStatus catches this refusal and throws its own, so the key
  // expected below is repair.invalid_move and not permission.denied.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "sales.void") throw data::DomainError("permission.denied", "Not allowed");
  };
  EXPECT_EQ(errorKey([&] { moveTo(id, "ready"); }), "repair.invalid_move") << "without sales.void";
  EXPECT_EQ(errorKey([&] { shop.command("repairUpdate", {{"id", id}, {"input", input()}}); }), "repair.invalid_move")
      << "a delivered job does not change";
  // One comparison covers all the refusals above, the permission and update cases included.
  EXPECT_EQ(everyTable(shop), before);

  shop.accessRule = allowAll;
  moveTo(id, "ready");
  EXPECT_EQ(column(id, "status"), "\"ready\"");
  // A move to any status but delivered writes NULL here, so the old delivery date does not linger.
  EXPECT_EQ(column(id, "delivered_on"), "\"-\"");
  // The note arrives without its outer spaces, and none of the refused moves has left a line.
  EXPECT_EQ(history(id),
            "received\nchecking\nreceived\nwaiting_approval (call back)\ndelivered\nready\n");
}

// Two advances, 30000 on the first day and 50000 on the second, meet an invoice of 60000. The
// first is used whole, the second gives 30000, and 20000 stays with the customer.
TEST_F(RepairsTest, TheInvoiceTakesTheAdvancesOldestFirstAndKeepsTheRest) {
  const std::string id = create({}, {{"amount", 30000}});
  shop.clock.ms += kDay;
  shop.command("repairAdvance", {{"id", id}, {"amount", 50000}, {"note", "second"}});
  // Refused at received and again at in_progress below; the same command succeeds once the job is
  // ready.
  EXPECT_EQ(errorKey([&] { shop.command("repairInvoice", {{"id", id}}); }), "repair.not_ready_for_invoice");
  moveTo(id, "in_progress");
  EXPECT_EQ(errorKey([&] { shop.command("repairInvoice", {{"id", id}}); }), "repair.not_ready_for_invoice");
  moveTo(id, "ready");
  const std::string invoice = shop.command("repairInvoice", {{"id", id}})["documentId"].get<std::string>();
  // A job holds one invoice at a time, and even a draft counts.
  EXPECT_EQ(errorKey([&] { shop.command("repairInvoice", {{"id", id}}); }), "repair.invoice_exists");
  const json draft = shop.query("docDetail", {{"id", invoice}, {"type", "invoice"}});
  EXPECT_EQ(draft["doc"]["note"], "Repair job RJ1");
  EXPECT_EQ(draft["doc"]["status"], "draft");

  // The user adds the work and issues it; another customer is refused on the job's invoice.
  json fill = {{"type", "invoice"},   {"partyId", "alice"},
               {"issueDate", "2026-01-02"}, {"discountLevel", "item"},
               {"note", "Repair job RJ1"},  {"lines", {line("fix", 1, 60000)}}};
  // The lock works from the document's side as well: the draft that belongs to the job cannot be
  // given to bob.
  json other = fill;
  other["partyId"] = "bob";
  EXPECT_EQ(errorKey([&] { shop.command("updateDraft", {{"id", invoice}, {"input", other}}); }), "repair.party_locked");
  shop.command("updateDraft", {{"id", invoice}, {"input", fill}});
  shop.clock.ms += 1;
  shop.command("docIssue", {{"id", invoice}});

  // An advance is not changed in place. It is marked reversed and written again under its own
  // date, against INV1 for the part used and without a document for the rest, so the second one
  // becomes 30000 and 20000.
  EXPECT_EQ(shop.payments(),
            "payment 2026-01-01 in receipt 30000 party=alice doc=- method=Cash reversed\n"
            "payment 2026-01-01 in receipt 30000 party=alice doc=INV1 method=Cash\n"
            "payment 2026-01-02 in receipt 50000 party=alice doc=- method=Cash reversed\n"
            "payment 2026-01-02 in receipt 30000 party=alice doc=INV1 method=Cash\n"
            "payment 2026-01-02 in receipt 20000 party=alice doc=- method=Cash\n");
  const json job = shop.query("repairJob", {{"id", id}});
  // The advances count in full, 30000 + 50000, while only the 60000 taken by the invoice count as
  // applied. The reversed rows add to neither.
  EXPECT_EQ(job["advanceTotal"], 80000);
  EXPECT_EQ(job["appliedTotal"], 60000);
  EXPECT_EQ(job["invoice"]["status"], "issued");
  // What stands of the job's money: the two applied parts and the 200.00 left.
  std::string standing;
  // Reversed payments are not in this list, so three of the five rows above remain, and they add
  // up to the 80000 received.
  for (const json& advance : job["advances"]) {
    standing += std::to_string(advance["amount"].get<std::int64_t>()) + (advance["applied"].get<bool>() ? " applied" : " left") +
                "\n";
  }
  EXPECT_EQ(standing, "30000 applied\n30000 applied\n20000 left\n");
}

// Covers amounts that are refused, what a standing advance blocks, and what becomes possible once
// it is reversed.
TEST_F(RepairsTest, AdvanceRefusalsAndReversing) {
  const std::string id = create({}, {{"amount", 10000}});
  // A second job without money: first it shows that a payment cannot be reversed through a job it
  // does not belong to, later it is the one that can be deleted.
  const std::string other = create();
  const std::string first = shop.query("repairJob", {{"id", id}})["advances"][0]["id"].get<std::string>();
  const std::string before = everyTable(shop);
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* key;
  };
  const Case cases[] = {
      {"nought", [&] { shop.command("repairAdvance", {{"id", id}, {"amount", 0}}); }, "repair.advance_invalid"},
      {"below nought", [&] { shop.command("repairAdvance", {{"id", id}, {"amount", -5}}); }, "repair.advance_invalid"},
      {"another job's advance",
       [&] { shop.command("repairAdvanceReverse", {{"id", other}, {"paymentId", first}}); }, "payment.not_found"},
      {"a delete while an advance stands", [&] { shop.command("repairDelete", {{"id", id}}); }, "repair.has_invoice"},
      {"another customer while an advance stands",
       [&] { shop.command("repairUpdate", {{"id", id}, {"input", input({{"partyId", "bob"}})}}); },
       "repair.party_locked"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorKey(c.run), c.key) << c.name;
    EXPECT_EQ(everyTable(shop), before) << c.name;
  }

  shop.command("repairAdvanceReverse", {{"id", id}, {"paymentId", first}});
  // A second reversal of the same payment is refused, so an advance cannot be taken back twice.
  EXPECT_EQ(errorKey([&] { shop.command("repairAdvanceReverse", {{"id", id}, {"paymentId", first}}); }),
            "ledger.append_only");
  // The reversed advance has left the job's list, though its payment still stops the delete
  // further down.
  EXPECT_EQ(shop.query("repairJob", {{"id", id}})["advances"].size(), 0u);
  // Once reversed, the customer may change, but the job still cannot be deleted: its
  // reversed advance names it.
  shop.command("repairUpdate", {{"id", id}, {"input", input({{"partyId", "bob"}})}});
  EXPECT_EQ(column(id, "party_id"), "\"bob\"");
  EXPECT_EQ(errorKey([&] { shop.command("repairDelete", {{"id", id}}); }), "repair.has_invoice");

  // No payment ever named this job, so it can be deleted even after a status move, and its history
  // goes with it.
  moveTo(other, "checking");
  shop.command("repairDelete", {{"id", other}});
  EXPECT_EQ(column(other, "id"), "(gone)");
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM repair_job_event WHERE job_id = ?1", other));
}

// Once the invoice has taken the advance, reversing it through the job would pull money out from
// under an issued invoice, so the command must refuse.
TEST_F(RepairsTest, AnAppliedAdvanceCannotBeReversed) {
  const std::string id = create({}, {{"amount", 10000}});
  moveTo(id, "ready");
  const std::string invoice = shop.command("repairInvoice", {{"id", id}})["documentId"].get<std::string>();
  shop.command("updateDraft", {{"id", invoice},
                               {"input", {{"type", "invoice"}, {"partyId", "alice"}, {"issueDate", "2026-01-01"},
                                          {"discountLevel", "item"}, {"lines", {line("fix", 1, 60000)}}}}});
  shop.command("docIssue", {{"id", invoice}});
  std::string applied;
  // Issuing has replaced the first payment by one against the invoice, so the id must be read
  // again here.
  const json read = shop.query("repairJob", {{"id", id}});
  for (const json& advance : read["advances"]) {
    if (advance["applied"].get<bool>()) applied = advance["id"].get<std::string>();
  }
  // ASSERT ends the test at this point; with an empty id the refusal below would be about
  // something else.
  ASSERT_FALSE(applied.empty());
  EXPECT_EQ(errorKey([&] { shop.command("repairAdvanceReverse", {{"id", id}, {"paymentId", applied}}); }),
            "repair.advance_invalid");
}

// Drops one invoice as a draft and cancels the next after issue; both times the job must lose its
// link and be free again.
TEST_F(RepairsTest, AVoidedOrDroppedInvoiceIsLetGo) {
  const std::string id = create();
  moveTo(id, "ready");
  const std::string dropped = shop.command("repairInvoice", {{"id", id}})["documentId"].get<std::string>();
  shop.clock.ms += 1;
  shop.command("dropDraft", {{"id", dropped}});
  // With the link cleared, the next repairInvoice succeeds where it would otherwise answer
  // repair.invoice_exists.
  EXPECT_EQ(column(id, "invoice_document_id"), "\"-\"");

  const std::string invoice = shop.command("repairInvoice", {{"id", id}})["documentId"].get<std::string>();
  shop.command("updateDraft", {{"id", invoice},
                               {"input", {{"type", "invoice"}, {"partyId", "alice"}, {"issueDate", "2026-01-01"},
                                          {"discountLevel", "item"}, {"lines", {line("fix", 1, 60000)}}}}});
  shop.command("docIssue", {{"id", invoice}});
  moveTo(id, "delivered");
  shop.clock.ms += 1;
  shop.command("docCancel", {{"id", invoice}, {"purpose", "cancel"}, {"mode", nullptr}});
  const json job = shop.query("repairJob", {{"id", id}});
  EXPECT_TRUE(job["invoice"].is_null());
  // Letting go adds a history line with the status the job had then, ready for the dropped draft
  // and delivered for the cancelled invoice. The status itself does not change.
  EXPECT_EQ(history(id), "received\nready\nready (Invoice cancelled)\ndelivered\ndelivered (Invoice cancelled)\n");
  // With neither an invoice nor an advance left, the job may go.
  EXPECT_EQ(errorKey([&] { shop.command("repairDelete", {{"id", id}}); }), "");
}

// Runs each command twice: first under a rule that notes which permissions are asked, then under
// one that refuses the last of them.
TEST_F(RepairsTest, PermissionsAskedByEachCommand) {
  const std::string id = create({}, {{"amount", 1000}});
  const std::string payment = shop.query("repairJob", {{"id", id}})["advances"][0]["id"].get<std::string>();
  // The delete needs a job without money, since the first job's advance would block it.
  const std::string plain = create();
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* asked;
  };
  // The cases share two jobs and run in this order, so a new case must not use up what a later one
  // needs.
  const Case cases[] = {
      {"create", [&] { shop.command("repairCreate", {{"input", input()}}); }, "sales.create"},
      {"create with an advance",
       [&] { shop.command("repairCreate", {{"input", input()}, {"advance", {{"amount", 100}}}}); },
       "sales.create payments.record"},
      {"update", [&] { shop.command("repairUpdate", {{"id", id}, {"input", input()}}); }, "sales.create"},
      {"status", [&] { shop.command("repairStatus", {{"id", id}, {"status", "checking"}}); }, "sales.create"},
      {"advance", [&] { shop.command("repairAdvance", {{"id", id}, {"amount", 100}}); },
       "sales.create payments.record"},
      {"reverse", [&] { shop.command("repairAdvanceReverse", {{"id", id}, {"paymentId", payment}}); },
       "sales.create payments.record sales.void"},
      {"delete", [&] { shop.command("repairDelete", {{"id", plain}}); }, "sales.void"},
  };
  for (const Case& c : cases) {
    std::string asked;
    // Refuses nothing and only collects the names in the order asked, so a change of order fails
    // the test as well.
    shop.accessRule = [&](std::string_view permission) {
      asked += (asked.empty() ? "" : " ") + std::string(permission);
    };
    c.run();
    EXPECT_EQ(asked, c.asked) << c.name;

    // Refusing the last permission asked refuses the command and writes nothing.
    const std::string last = asked.substr(asked.rfind(' ') == std::string::npos ? 0 : asked.rfind(' ') + 1);
    // For "sales.create payments.record" the last space is at 12, so last is "payments.record"; a
    // single name has no space and is taken whole.
    shop.accessRule = [&](std::string_view permission) {
      if (permission == last) throw data::DomainError("permission.denied", "Not allowed");
    };
    const std::string before = everyTable(shop);
    // The first run has already deleted the job or reversed the payment, so a second run of these
    // two has no fresh target. The status case does repeat, and passes only if the permission is
    // asked before the move to the same status is refused.
    if (std::string(c.name) != "delete" && std::string(c.name) != "reverse") {
      EXPECT_EQ(errorKey(c.run), "permission.denied") << c.name;
      EXPECT_EQ(everyTable(shop), before) << c.name;
    }
  }
}

// Three jobs on three days, made to differ in customer, device, technician and status, so that
// each filter picks a different set.
TEST_F(RepairsTest, ListsSearchCountAndFindByNumber) {
  const std::string a = create({{"serial", "ABC-99"}});
  shop.clock.ms += kDay;
  const std::string b = create({{"partyId", "bob"}, {"brand", "HP"}, {"model", "Pavilion"}, {"technicianId", "ravi"}});
  shop.clock.ms += kDay;
  // The nulls replace Dell and XPS 13 from input(), which leaves the typed name alone as the
  // device.
  const std::string c = create({{"deviceType", "other"}, {"deviceOther", "Game console"}, {"brand", nullptr},
                                {"model", nullptr}});
  moveTo(c, "delivered");

  // Runs repairPage with room for 50 rows, so no case is cut short, and joins the numbers in the
  // order returned, each followed by a space.
  auto numbers = [&](json args) {
    args["limit"] = 50;
    std::string out;
    const json page = shop.query("repairPage", args);
    for (const json& row : page["rows"]) out += row["number"].get<std::string>() + " ";
    return out;
  };
  struct Case {
    const char* name;
    json args;
    const char* expected;
  };
  // No default technician is set in this test, so RJ1 and RJ3 have none. The date range has the
  // same day at both ends, which shows that both ends are included.
  const Case cases[] = {
      {"all, newest first", {{"status", "all"}}, "RJ3 RJ2 RJ1 "},
      {"open", {{"status", "open"}}, "RJ2 RJ1 "},
      {"one status", {{"status", "delivered"}}, "RJ3 "},
      {"a phone number", {{"status", "all"}, {"search", "0771"}}, "RJ3 RJ1 "},
      {"a serial, any case", {{"status", "all"}, {"search", "abc-9"}}, "RJ1 "},
      {"a model", {{"status", "all"}, {"search", "pavil"}}, "RJ2 "},
      {"a number", {{"status", "all"}, {"search", "rj2"}}, "RJ2 "},
      {"unassigned", {{"status", "all"}, {"technicianId", nullptr}}, "RJ3 RJ1 "},
      {"a technician", {{"status", "all"}, {"technicianId", "ravi"}}, "RJ2 "},
      {"a date range", {{"status", "all"}, {"from", "2026-01-02"}, {"to", "2026-01-02"}}, "RJ2 "},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers(c.args), c.expected) << c.name;

  // The first page holds RJ3 and RJ2 and reports more. The cursor of its last row leads to RJ1
  // alone, neither repeating RJ2 nor missing a job.
  const json first = shop.query("repairPage", {{"status", "all"}, {"limit", 2}});
  EXPECT_TRUE(first["more"].get<bool>());
  const json rest = shop.query("repairPage", {{"status", "all"}, {"limit", 2}, {"after", first["rows"][1]["cursor"]}});
  EXPECT_EQ(rest["rows"].size(), 1u);
  EXPECT_EQ(rest["rows"][0]["number"], "RJ1");
  EXPECT_FALSE(rest["more"].get<bool>());
  EXPECT_EQ(first["rows"][0]["device"], "Game console");

  const json counts = shop.query("repairCounts");
  // RJ3 is delivered and the other two are still received, so 3 jobs in all make 2 open ones.
  EXPECT_EQ(counts["all"], 3);
  EXPECT_EQ(counts["open"], 2);
  EXPECT_EQ(counts["received"], 2);
  EXPECT_EQ(counts["delivered"], 1);
  // Only bob's job has the brand HP, so the counts follow the search just as the list does.
  EXPECT_EQ(shop.query("repairCounts", {{"search", "hp"}})["all"], 1);

  // Case and outer spaces do not matter when a code is looked up. An unknown number, or one of
  // another kind such as INV1, answers null and no error.
  EXPECT_EQ(shop.query("repairByNumber", {{"code", "rj1"}})["id"], a);
  EXPECT_EQ(shop.query("repairByNumber", {{"code", " RJ2 "}})["id"], b);
  EXPECT_TRUE(shop.query("repairByNumber", {{"code", "RJ9"}}).is_null());
  EXPECT_TRUE(shop.query("repairByNumber", {{"code", "INV1"}}).is_null());
}

// Looks for words in the finished pages rather than comparing them whole, so the layout may change
// while the facts on each paper stay checked.
TEST_F(RepairsTest, PapersShowTheJobAndItsMoney) {
  shop.setSetting("repairTermsSi", "Second terms");
  // The advance of 130000 is above the estimate of 100000 on purpose: the receipt must then show a
  // balance of Rs 0.00 and no negative amount.
  const std::string id = create({{"estimate", 100000}, {"technicianId", "sunil"}, {"instructions", "Back up data"}},
                                {{"amount", 130000}});
  const std::string receipt = shop.query("repairPaper", {{"id", id}, {"doc", "receipt"}, {"paper", "A5"}})["html"].get<std::string>();
  for (const char* shown : {"REPAIR RECEIPT", "RJ1", "alice", "0771234567", "Laptop Dell XPS 13", "Estimate",
                            "Advance paid", "Balance estimate", "Rs 0.00", "uncollected after 30 days",
                            "Second terms", "<svg"}) {
    EXPECT_NE(receipt.find(shown), std::string::npos) << shown;
  }
  const json card = shop.query("repairPaper", {{"id", id}, {"doc", "jobcard"}, {"paper", "T58"}});
  EXPECT_EQ(card["fileName"], "Job Card RJ1");
  const std::string cardHtml = card["html"].get<std::string>();
  for (const char* shown : {"JOB CARD", "Sunil", "Back up data", "58.00mm"}) {
    EXPECT_NE(cardHtml.find(shown), std::string::npos) << shown;
  }
  // The job card must show neither the money nor the terms that the receipt carries.
  for (const char* hidden : {"Estimate", "Advance paid", "30 days"}) {
    EXPECT_EQ(cardHtml.find(hidden), std::string::npos) << hidden;
  }

  // Compared as exact text, so any added field shows up. The keys stand in alphabetical order
  // because the JSON library sorts them.
  const json sticker = shop.query("repairBlocks", {{"id", id}, {"doc", "sticker"}, {"roll", 80}});
  EXPECT_EQ(sticker.dump(),
            R"([{"align":"center","bold":true,"kind":"text","muted":false,"size":2,"text":"RJ1"},)"
            R"({"align":"center","bold":false,"kind":"text","muted":false,"text":"0771234567"},)"
            R"({"kind":"barcode","value":"RJ1"}])");
  // No label settings are stored in this test, so a usable size and the bars must come out without
  // them.
  const json label = shop.query("repairSticker", {{"id", id}});
  EXPECT_EQ(label["number"], "RJ1");
  EXPECT_GT(label["pageSize"]["widthMm"].get<double>(), 0);
  EXPECT_NE(label["html"].get<std::string>().find("<svg"), std::string::npos);
}

// Covers what the job form reads for a new job and for an existing one.
TEST_F(RepairsTest, ReadsForTheForms) {
  // No staff member has this id, so the form must offer no default instead of a name that cannot
  // be chosen.
  shop.setSetting("repairTechnicianId", "gone");
  const json form = shop.query("repairForm");
  EXPECT_TRUE(form["job"].is_null());
  EXPECT_EQ(form["nextNumber"], "RJ1");
  EXPECT_TRUE(form["defaultTechnicianId"].is_null()) << "a default technician who left the shop";
  EXPECT_EQ(shop.query("repairStaff").dump(), R"([{"id":"ravi","name":"Ravi"},{"id":"sunil","name":"Sunil"}])");
  const std::string id = create({{"technicianId", "sunil"}}, {{"amount", 500}});
  EXPECT_EQ(column(id, "technician_id"), "\"sunil\"");
  // An update that leaves the technician out keeps it.
  shop.command("repairUpdate", {{"id", id}, {"input", input({{"faults", "No power"}})}});
  EXPECT_EQ(column(id, "technician_id"), "\"sunil\"");
  const json edit = shop.query("repairForm", {{"id", id}});
  // The job was created with an advance of 500, and the form reports it as locked; the faults
  // could still be changed above.
  EXPECT_TRUE(edit["locked"].get<bool>());
  EXPECT_EQ(edit["job"]["faults"], "No power");
}

}  // namespace
}  // namespace vorn::areas::repairs
