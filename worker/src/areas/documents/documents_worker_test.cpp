// Drafts of every kind through the real worker: the messages a page sends, the changed
// topics and the replies it gets back, on a real database file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "areas/all_areas.hpp"
#include "areas/documents/operations.hpp"
#include "areas/staff/staff_operations.hpp"
#include "data/worker.hpp"
#include "data/worker_test_support.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;

class PinnedClock : public data::Clock {
 public:
  std::int64_t nowMs() const override { return 1767225600000; }
};

class Harness {
 public:
  explicit Harness(std::filesystem::path path, std::vector<data::Area> areas = {documentsArea()}) {
    data::WorkerOptions options;
    options.databasePath = std::move(path);
    options.areas = std::move(areas);
    options.clock = &clock_;
    options.sink = [this](json message) {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
      arrived_.notify_all();
    };
    options.log = [](std::string_view) {};
    worker_ = std::make_unique<data::Worker>(std::move(options));
    worker_->post({{"kind", "start"}});
  }
  ~Harness() { worker_.reset(); }

  // Sends one message and waits for its reply; answers the reply and the `changed`
  // message posted just before it, if any.
  std::pair<json, json> call(const char* kind, const std::string& name, json args) {
    const int id = ++nextId_;
    worker_->post({{"kind", kind}, {"id", id}, {"name", name}, {"args", std::move(args)}});
    std::unique_lock lock(mutex_);
    auto replyAt = [&]() -> std::ptrdiff_t {
      for (std::size_t i = 0; i < messages_.size(); ++i) {
        if (messages_[i]["kind"] == "reply" && messages_[i]["id"] == id) return static_cast<std::ptrdiff_t>(i);
      }
      return -1;
    };
    EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(120), [&] { return replyAt() >= 0; }));
    const std::ptrdiff_t at = replyAt();
    if (at < 0) return {json(), json()};
    json changed = at > 0 && messages_[at - 1]["kind"] == "changed" ? messages_[at - 1] : json();
    return {messages_[at], changed};
  }

 private:
  PinnedClock clock_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<json> messages_;
  int nextId_ = 0;
  std::unique_ptr<data::Worker> worker_;
};

// The shop's records the drafts name: a supplier, a client, a product and a tax.
void addShopRecords(const std::filesystem::path& path) {
  auto db = data::test::openShop(path);
  const std::string org = db->get("SELECT id FROM organization")->get<std::string>(0);
  db->run("INSERT INTO party (id, org_id, kind, name, created_at, updated_at) VALUES ('acme', ?1, 'supplier', "
          "'Acme', 0, 0), ('ann', ?1, 'client', 'Ann', 0, 0)", org);
  db->run("INSERT INTO product (id, org_id, name, unit, created_at, updated_at) VALUES ('pen', ?1, 'Pen', 'pcs', 0, 0)",
          org);
  db->run("INSERT INTO tax (id, org_id, name, rate_bp, created_at, updated_at) VALUES ('vat', ?1, 'VAT', 1500, 0, 0)",
          org);
  db->run("INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES ('vat-1500', 'vat', 1500, 0)");
}

json draftOf(const char* type, const char* partyId) {
  return {{"type", type},
          {"partyId", partyId},
          {"issueDate", "2026-01-02"},
          {"lines", {{{"productId", "pen"}, {"description", "Pen"}, {"qty", 1000}, {"rate", 250}}}}};
}

TEST(DocumentsWorker, DraftsOfEachKindAreCreatedUpdatedAndDropped) {
  data::test::TempFolder folder;
  const auto path = folder.file("db") / "vorn.db";
  addShopRecords(path);
  Harness worker(path);
  for (const char* type : {"invoice", "estimate", "sale_order", "delivery_note", "purchase", "purchase_order"}) {
    SCOPED_TRACE(type);
    const bool purchaseKind = std::string(type).starts_with("purchase");
    json input = {{"type", type},
                  {"partyId", purchaseKind ? "acme" : "ann"},
                  {"issueDate", "2026-01-02"},
                  {"discountLevel", "overall"},
                  {"lines", {{{"productId", "pen"}, {"description", "Pen"}, {"qty", 3000}, {"rate", 250},
                              {"taxIds", {"vat"}}}}}};
    auto [created, changed] = worker.call("command", "createDraft", {{"input", input}});
    ASSERT_EQ(created["ok"], true) << created.dump();
    EXPECT_EQ(changed["topics"], json({"documents", "numbering", "payments", "stock", "commission", "recurring",
                                       "parties", "serials", "builds", "warranty", "repairs", "cctv"}));
    const json id = created["value"];

    input["lines"][0]["qty"] = 4000;
    auto [updated, _] = worker.call("command", "updateDraft", {{"id", id}, {"input", input}});
    ASSERT_EQ(updated["ok"], true) << updated.dump();
    auto [loaded, __] = worker.call("query", "loadDocument", {{"id", id}});
    EXPECT_EQ(loaded["value"]["type"], type);
    EXPECT_EQ(loaded["value"]["total"], 1150);  // 4 × 250 and 15 % on top
    EXPECT_EQ(loaded["value"]["version"], 2);

    auto [dropped, ___] = worker.call("command", "dropDraft", {{"id", id}});
    EXPECT_EQ(dropped["ok"], true);
    auto [gone, ____] = worker.call("query", "loadDocument", {{"id", id}});
    EXPECT_EQ(gone["error"]["code"], "document.not_found");
  }
  // Refusals reach the page as their keys; nothing is left behind.
  auto [refused, _] = worker.call(
      "command", "createDraft",
      {{"input", {{"type", "invoice"}, {"partyId", "ann"}, {"issueDate", "2026-01-02"},
                  {"lines", {{{"description", "x"}, {"qty", -1}, {"rate", 1}}}}}}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"]["code"], "document.invalid_quantity");
  auto [credit, __] = worker.call("command", "createDraft",
                                  {{"input", {{"type", "credit_note"}, {"partyId", "ann"}, {"issueDate", "2026-01-02"}}}});
  EXPECT_EQ(credit["error"]["code"], "document.credit_note_from_return_only");
}

TEST(DocumentsWorker, EachKindAsksItsOwnPermissionOfTheStaffMember) {
  data::test::TempFolder folder;
  const auto path = folder.file("db") / "vorn.db";
  addShopRecords(path);
  Harness worker(path, {staff::staffArea(), documentsArea()});
  auto ok = [](const json& reply) { return reply["ok"] == true; };

  // The owner alone: every kind, nothing asked, no staff member recorded.
  auto [ownerPurchase, _] = worker.call("command", "createDraft", {{"input", draftOf("purchase", "acme")}});
  ASSERT_TRUE(ok(ownerPurchase)) << ownerPurchase.dump();
  const json purchaseId = ownerPurchase["value"];
  auto [ownerInvoice, __] = worker.call("command", "createDraft", {{"input", draftOf("invoice", "ann")}});
  ASSERT_TRUE(ok(ownerInvoice)) << ownerInvoice.dump();
  EXPECT_EQ(worker.call("query", "loadDocument", {{"id", ownerInvoice["value"]}}).first["value"]["createdBy"],
            nullptr);

  // A cashier holds sales.create but not purchases.manage.
  auto [owner, ownerChanged] = worker.call("command", "staffSetPin", {{"id", nullptr}, {"pin", "9876"}});
  ASSERT_TRUE(ok(owner)) << owner.dump();
  auto [cashier, ___] =
      worker.call("command", "staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  ASSERT_TRUE(ok(cashier)) << cashier.dump();
  const json cashierId = cashier["value"]["id"];
  ASSERT_TRUE(ok(worker.call("command", "staffSwitch", {{"id", cashierId}, {"pin", "1234"}}).first));

  struct Refused {
    const char* name;
    const char* kind;
    json args;
  };
  const std::vector<Refused> refused = {
      {"createDraft", "command", {{"input", draftOf("purchase", "acme")}}},
      {"createDraft", "command", {{"input", draftOf("purchase_order", "acme")}}},
      {"updateDraft", "command", {{"id", purchaseId}, {"input", draftOf("purchase", "acme")}}},
      {"dropDraft", "command", {{"id", purchaseId}}},
      {"loadDocument", "query", {{"id", purchaseId}}},
  };
  for (const Refused& call : refused) {
    SCOPED_TRACE(call.name + (" " + call.args.dump()));
    auto [reply, changed] = worker.call(call.kind, call.name, call.args);
    EXPECT_EQ(reply["error"]["code"], "permission.denied");
    EXPECT_EQ(reply["error"]["message"], "Not allowed: purchases.manage");
  }

  // The purchase is untouched; the cashier may draft, save, read and drop an invoice, which
  // records who made it.
  auto [invoice, ____] = worker.call("command", "createDraft", {{"input", draftOf("invoice", "ann")}});
  ASSERT_TRUE(ok(invoice)) << invoice.dump();
  json input = draftOf("invoice", "ann");
  input["lines"][0]["qty"] = 2000;
  EXPECT_TRUE(ok(worker.call("command", "updateDraft", {{"id", invoice["value"]}, {"input", input}}).first));
  const json loaded = worker.call("query", "loadDocument", {{"id", invoice["value"]}}).first["value"];
  EXPECT_EQ(loaded["createdBy"], cashierId);
  EXPECT_EQ(loaded["total"], 500);
  EXPECT_TRUE(ok(worker.call("command", "dropDraft", {{"id", invoice["value"]}}).first));

  // Back to the owner: the purchase draft is still there as it was.
  ASSERT_TRUE(ok(worker.call("command", "staffSwitch", {{"id", owner["value"]["id"]}, {"pin", "9876"}}).first));
  const json purchase = worker.call("query", "loadDocument", {{"id", purchaseId}}).first;
  ASSERT_TRUE(ok(purchase)) << purchase.dump();
  EXPECT_EQ(purchase["value"]["version"], 1);
  EXPECT_EQ(purchase["value"]["lines"].size(), 1u);
}

// Every area's operations together: no name is registered twice.
TEST(DocumentsWorker, AllAreasRegisterEachNameOnce) {
  EXPECT_NO_THROW(data::Registry registry(allAreas()));
}

}  // namespace
}  // namespace vorn::areas::documents
