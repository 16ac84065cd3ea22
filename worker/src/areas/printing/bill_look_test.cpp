// The invoice template and document colour pages' operations through the real worker on a
// real shop file: what the pages read, what they save, what they refuse, and that a saved
// choice is what the next bill prints with.
#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::printing {
namespace {

using nlohmann::json;
using test::errorCode;

// A reply without html, such as an error, contains no text and gives false.
bool has(const json& page, const std::string& text) {
  return page.is_object() && page.value("html", std::string()).find(text) != std::string::npos;
}

// Sets up one client with one invoice, then works through the worker alone, as the pages do.
class BillLookWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "party ann client\n"
        "document inv1 invoice party=ann number=INV-1\n");
    shop.db().run(
        "UPDATE organization SET name = 'Corner Shop', person_name = 'Nimal Perera' WHERE id = ?1",
        shop.orgId());
    // The shop is handed over to the worker here, so direct SQL such as the update above has to
    // come before it.
    worker = std::make_unique<test::ShopWorker>(shop.release());
  }
  json state() { return worker->query("templateState"); }
  json preview(json draft) {
    return worker->query("templatePreview", {{"draft", std::move(draft)}});
  }

  // Declared before the worker and therefore destroyed after it.
  test::TestShop shop;
  std::unique_ptr<test::ShopWorker> worker;
};

TEST_F(BillLookWorker, TheTemplatePageReadsTheSavedDraftAndThePickerInItsOrder) {
  const json s = state();
  ASSERT_EQ(errorCode(s), "") << s.dump();
  EXPECT_EQ(s["draft"]["template"], "template15");  // a new shop's template
  EXPECT_EQ(s["draft"]["hidden"], json::array());
  EXPECT_EQ(s["draft"]["invoiceTheme"], "#3989c6");
  EXPECT_EQ(s["draft"]["billBlackWhite"], false);
  EXPECT_EQ(s["draft"]["outstandingMode"], "off");
  EXPECT_EQ(s["draft"]["warrantyOnBill"], true);
  // The signer is the person_name that SetUp wrote, not the shop's name.
  EXPECT_EQ(s["signedBy"], "Nimal Perera");
  EXPECT_EQ(s["productCategories"], true);
  // Stops the test on a wrong size, because the picks below index up to 15.
  ASSERT_EQ(s["templates"].size(), 16u);
  // Samples both sides of "compact", which sits at index 11 without a number: up to there a label
  // is the index plus one, after it the label equals the index.
  const std::vector<std::pair<std::size_t, json>> picks = {
      {0, {{"id", "template10"}, {"label", "Template 1"}}},
      {1, {{"id", "template15"}, {"label", "Template 2"}}},
      {2, {{"id", "classic"}, {"label", "Template 3"}}},
      {11, {{"id", "compact"}, {"label", "Compact"}}},
      {12, {{"id", "template11"}, {"label", "Template 12"}}},
      {15, {{"id", "template14"}, {"label", "Template 15"}}}};
  for (const auto& [at, expected] : picks) EXPECT_EQ(s["templates"][at], expected) << at;
}

TEST_F(BillLookWorker, ThePreviewDrawsTheSampleBillWithTheDraftsChoices) {
  json draft = state()["draft"];
  draft["template"] = "classic";
  // Given in upper case on purpose; the page must carry it in lower case.
  draft["invoiceTheme"] = "#1A2B3C";
  const json full = preview(draft);
  ASSERT_EQ(errorCode(full), "") << full.dump();
  for (const char* text : {"INV1", "01-11-2026", "Rs 560.00", "Rs 460.00", "Balance", "(-) Paid",
                           "Nimal Perera", "Sample Company", "Sample Client", "#1a2b3c"})
    EXPECT_TRUE(has(full, text)) << text;
  EXPECT_FALSE(has(full, "<script"));

  // Each hidden entry takes its part away; the rest of the bill stays.
  draft["hidden"] = {"balance", "signature", "header"};
  const json bare = preview(draft);
  // These are the texts belonging to the three hidden entries: the balance with its paid row and
  // amount, the signer, and the company heading.
  for (const char* gone : {"Balance", "(-) Paid", "Rs 460.00", "Nimal Perera", "Sample Company"})
    EXPECT_FALSE(has(bare, gone)) << gone;
  // Also shows that a page was drawn at all, since the absence checks above would pass on an error
  // reply too.
  for (const char* kept : {"Rs 660.00", "Sample Client", "INV1"})
    EXPECT_TRUE(has(bare, kept)) << kept;

  // Black and white wins over the colour; the app-following colour takes the app's accent.
  draft["billBlackWhite"] = true;
  EXPECT_FALSE(has(preview(draft), "#1a2b3c"));
  // The accent is saved by name, and the page further down must show the colour that belongs to
  // it, #dc2626.
  ASSERT_EQ(errorCode(worker->command("organizationSave", {{"accent", "red"}})), "");
  draft["billBlackWhite"] = false;
  // The default colour in upper case must still count as following the app, so the comparison has
  // to come after lowering.
  draft["invoiceTheme"] = "#3989C6";
  EXPECT_TRUE(has(preview(draft), "#dc2626"));

  struct Refused {
    const char* key;
    json value;
    const char* code;
  };
  // Each entry spoils one field. "#12345g" has the right length and a bad digit, "#abc" is the
  // short form that is not accepted, and a null template is refused like an unknown one.
  for (const Refused& r :
       std::vector<Refused>{{"template", "template3", "organization.invalid_template"},
                            {"template", nullptr, "organization.invalid_template"},
                            {"invoiceTheme", "12345", "organization.invalid_theme"},
                            {"invoiceTheme", "#12345g", "organization.invalid_theme"},
                            {"invoiceTheme", "#abc", "organization.invalid_theme"},
                            {"hidden", {"total"}, "organization.invalid_section"}}) {
    // A fresh copy for each case, so an earlier bad value cannot cause the later refusal.
    json bad = draft;
    bad[r.key] = r.value;
    EXPECT_EQ(errorCode(preview(bad)), r.code) << r.key << " " << r.value.dump();
  }
}

TEST_F(BillLookWorker, ASavedTemplateIsWhatTheNextBillPrintsWithAndARefusedSaveChangesNothing) {
  // Kept as the yardstick for the refusals below.
  const json before = state();
  json draft = before["draft"];
  draft["template"] = "compact";
  // "signature" is named twice, to see that the save keeps it once and in its first place.
  draft["hidden"] = {"signature", "balance", "signature"};
  draft["invoiceTheme"] = "#1A2B3C";
  draft["showAmountInWords"] = true;
  draft["amountWordMajor"] = "Rupees";
  draft["outstandingMode"] = "atPrinting";

  // Each refusal leaves the stored choice as it was.
  struct Refused {
    const char* key;
    json value;
    const char* code;
  };
  // "1a2b3c0" has seven characters, so only the test for the leading # catches it. "sr" is a valid
  // entry, but "logo" beside it refuses the whole list. The text given for billBlackWhite fails as
  // a bad argument, not as a bad look.
  for (const Refused& r :
       std::vector<Refused>{{"template", "nope", "organization.invalid_template"},
                            {"invoiceTheme", "1a2b3c0", "organization.invalid_theme"},
                            {"hidden", {"sr", "logo"}, "organization.invalid_section"},
                            {"amountWordMajor", std::string(31, 'R'), "settings.invalid"},
                            {"outstandingMode", "always", "settings.invalid"},
                            {"billBlackWhite", "yes", "worker.bad_args"}}) {
    json bad = draft;
    bad[r.key] = r.value;
    EXPECT_EQ(errorCode(worker->command("templateSave", bad)), r.code) << r.key;
    // The bad draft also carries valid changes, such as the compact template. Comparing the whole
    // draft shows that none of them was stored before the refusal, whichever field was at fault.
    EXPECT_EQ(state()["draft"], before["draft"]) << r.key;
  }

  const json saved = worker->command("templateSave", draft);
  ASSERT_EQ(errorCode(saved), "") << saved.dump();
  EXPECT_EQ(saved["template"], "compact");
  EXPECT_EQ(saved["hidden"], json({"signature", "balance"}));
  EXPECT_EQ(saved["invoiceTheme"], "#1a2b3c");
  EXPECT_EQ(saved["amountWordMajor"], "Rupees");
  EXPECT_EQ(saved["outstandingMode"], "atPrinting");
  // The save answers with the draft as stored, so a page can go on with the reply without reading
  // again.
  EXPECT_EQ(state()["draft"], saved);

  const json bill = worker->query("billHtml", {{"id", "inv1"}});
  ASSERT_EQ(errorCode(bill), "") << bill.dump();
  EXPECT_TRUE(has(bill, "#1a2b3c"));
  EXPECT_TRUE(has(bill, "Amount In Words"));
  // The angle brackets limit the match to an element whose whole text is "Signature".
  EXPECT_FALSE(has(bill, ">Signature<"));
  // compact draws its body at 0.88 of the base 9 points
  EXPECT_TRUE(has(bill, "7.92pt"));
}

TEST_F(BillLookWorker, TheColourPageSavesTheColourInLowerCaseAndSameAsAppFollowsTheAccent) {
  // Before any accent is chosen, following the app gives the default colour itself.
  const json first = worker->query("documentColourState");
  EXPECT_EQ(first, (json{{"invoiceTheme", "#3989c6"},
                         {"billBlackWhite", false},
                         {"follows", true},
                         {"effective", "#3989c6"},
                         {"followColor", "#3989c6"}}));

  // A successful save answers null, so this also rules out an error object.
  EXPECT_EQ(worker->command("documentColourSave",
                            {{"invoiceTheme", "#1A2B3C"}, {"billBlackWhite", false}}),
            nullptr);
  // With a colour of its own the shop no longer follows the app, but followColor still tells what
  // it would get if it did.
  EXPECT_EQ(worker->query("documentColourState"), (json{{"invoiceTheme", "#1a2b3c"},
                                                        {"billBlackWhite", false},
                                                        {"follows", false},
                                                        {"effective", "#1a2b3c"},
                                                        {"followColor", "#3989c6"}}));
  EXPECT_TRUE(has(worker->query("billHtml", {{"id", "inv1"}}), "#1a2b3c"));

  // One fault each: too short without #, six digits without #, one digit too few, one too many,
  // right length with letters that are not hexadecimal, and empty.
  for (const char* bad : {"12345", "1a2b3c", "#1a2b3", "#1a2b3cc", "#xyzxyz", ""})
    EXPECT_EQ(errorCode(worker->command("documentColourSave",
                                        {{"invoiceTheme", bad}, {"billBlackWhite", false}})),
              "organization.invalid_theme")
        << bad;
  // The last accepted colour outlives all the refusals.
  EXPECT_EQ(worker->query("documentColourState")["invoiceTheme"], "#1a2b3c");

  // Black and white prints black whatever the colour.
  ASSERT_EQ(worker->command("documentColourSave",
                            {{"invoiceTheme", "#1a2b3c"}, {"billBlackWhite", true}}),
            nullptr);
  EXPECT_EQ(worker->query("documentColourState")["effective"], "#000000");

  // "Same as app theme": the default colour, black and white off; bills take the app's accent.
  ASSERT_EQ(errorCode(worker->command("organizationSave", {{"accent", "green"}})), "");
  ASSERT_EQ(worker->command("documentColourSave",
                            {{"invoiceTheme", "#3989c6"}, {"billBlackWhite", false}}),
            nullptr);
  // The stored colour stays the default while the effective one is the green accent; the accent is
  // worked out on reading, not written into invoiceTheme.
  EXPECT_EQ(worker->query("documentColourState"), (json{{"invoiceTheme", "#3989c6"},
                                                        {"billBlackWhite", false},
                                                        {"follows", true},
                                                        {"effective", "#12883e"},
                                                        {"followColor", "#12883e"}}));
  const json bill = worker->query("billHtml", {{"id", "inv1"}});
  EXPECT_TRUE(has(bill, "#12883e"));
  // The default must be gone from the page, which shows that the accent replaced it everywhere.
  EXPECT_FALSE(has(bill, "#3989c6"));
}

// Looking covers the state and the preview, saving the two commands that write the look; only the
// second kind needs settings.manage.
TEST_F(BillLookWorker, ACashierMayLookButNotSave) {
  // The owner, addressed by a null id, gets a PIN before the cashier is created.
  const json owner = worker->command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}});
  ASSERT_EQ(errorCode(owner), "") << owner.dump();
  const json cashier =
      worker->command("staffCreate", {{"name", "Sunil"}, {"role", "cashier"}, {"pin", "1234"}});
  ASSERT_EQ(errorCode(cashier), "") << cashier.dump();
  // From here on the worker acts for the cashier, so the reads below are the cashier's too.
  ASSERT_EQ(errorCode(worker->command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})),
            "");

  const json draft = state()["draft"];
  ASSERT_EQ(errorCode(draft), "");
  json changed = draft;
  changed["template"] = "classic";
  // Previewing a changed draft is allowed, as it only draws.
  EXPECT_EQ(errorCode(preview(changed)), "");
  for (const auto& [name, args] : std::vector<std::pair<const char*, json>>{
           {"templateSave", changed},
           {"documentColourSave", {{"invoiceTheme", "#ff0000"}, {"billBlackWhite", false}}}}) {
    // The arguments are valid, so permission is the only ground for refusal.
    const json reply = worker->command(name, args);
    EXPECT_EQ(errorCode(reply), "permission.denied") << name;
    EXPECT_EQ(reply["error"]["message"], "Not allowed: settings.manage") << name;
  }
  // Both values are read back, as each command could have written its own part.
  EXPECT_EQ(state()["draft"], draft);
  EXPECT_EQ(worker->query("documentColourState")["invoiceTheme"], "#3989c6");
}

}  // namespace
}  // namespace vorn::areas::printing
