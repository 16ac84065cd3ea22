// Drafts of every kind through the real worker: the messages a page sends, the changed
// topics and the replies it gets back, on a real database file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "areas/documents/operations.hpp"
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
  explicit Harness(std::filesystem::path path) {
    data::WorkerOptions options;
    options.databasePath = std::move(path);
    options.areas = {documentsArea()};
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
    EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return replyAt() >= 0; }));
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

TEST(DocumentsWorker, DraftsOfEachKindAreCreatedUpdatedAndDropped) {
  data::test::TempFolder folder;
  const auto path = folder.file("db") / "vorn.db";
  {
    // The shop's records the drafts name.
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

}  // namespace
}  // namespace vorn::areas::documents
