/*
 * Runs the payment method operations by name against a test shop and checks the rules that span
 * several of them: name clashes across archive and restore, a single default, and which method is
 * picked as others drop out. The steps within a test build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "areas/payment_methods/payment_method_rules.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payment_methods {
namespace {

using nlohmann::json;
using test::errorKey;

// The framework builds a new fixture, and so a new shop, for each test; what one test archives is
// not missing in the next.
class PaymentMethods : public ::testing::Test {
 protected:
  json run(std::string_view name, json args = json::object()) {
    return shop.call(name, std::move(args));
  }
  // Asks for archived methods too but skips them, and compares the name exactly, so it finds
  // "Cash" and not "cash". An empty text means no active method has the name.
  std::string idOf(const std::string& name) {
    for (const json& m : run("paymentMethodList", {{"archived", true}})) {
      if (m["name"] == name && m["archivedAt"].is_null()) return m["id"];
    }
    return "";
  }
  // The id must be that of a stored method, since the row is read without a check.
  std::string nameOf(const std::optional<std::string>& id) {
    if (!id) return "(none)";
    return shop.db().get("SELECT name FROM payment_method WHERE id = ?1", *id)->get<std::string>(0);
  }

  test::TestShop shop;
};

TEST_F(PaymentMethods, NewShopListsFiveByName) {
  std::vector<std::string> names;
  for (const json& m : run("paymentMethodList")) names.push_back(m["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Bank", "Card", "Cash", "Cheque", "Online Transfer"}));
  // The same five methods, now in creation order, which puts Cash ahead of Bank.
  std::vector<std::string> options;
  for (const json& m : run("paymentMethodOptions")) options.push_back(m["name"]);
  EXPECT_EQ(options, (std::vector<std::string>{"Cash", "Bank", "Card", "Cheque", "Online Transfer"}));
}

TEST_F(PaymentMethods, NamesAreUniqueAmongActiveOnes) {
  // Taken before the archive below, because idOf no longer finds the method afterwards.
  const std::string cash = idOf("Cash");
  EXPECT_EQ(errorKey([&] { run("paymentMethodCreate", {{"name", " cash "}}); }),
            "payment_method.duplicate_name");
  EXPECT_EQ(errorKey([&] { run("paymentMethodCreate", {{"name", "  "}}); }),
            "payment_method.name_required");
  // "Wallet" is free, so the name check passes and the kind is what gets refused.
  EXPECT_EQ(errorKey([&] { run("paymentMethodCreate", {{"name", "Wallet"}, {"kind", "gold"}}); }),
            "payment_method.invalid_kind");
  // Archiving frees the name: the create that failed above now works, trimmed but still in small
  // letters.
  run("paymentMethodArchive", {{"id", cash}});
  json made = run("paymentMethodCreate", {{"name", " cash "}});
  EXPECT_EQ(made["name"], "cash");
  EXPECT_EQ(made["kind"], "other");
  // The new "cash" is active, so the old "Cash" cannot come back under its name.
  EXPECT_EQ(errorKey([&] { run("paymentMethodRestore", {{"id", cash}}); }),
            "payment_method.duplicate_name");
  EXPECT_EQ(errorKey([&] { run("paymentMethodSave", {{"id", "gone"}, {"name", "X"}}); }),
            "payment_method.not_found");
  // No kind is sent, so the stored one stays, and the one change takes the version from 1 to 2.
  json renamed = run("paymentMethodSave", {{"id", made["id"]}, {"name", "Petty cash"}});
  EXPECT_EQ(renamed["kind"], "other");
  EXPECT_EQ(renamed["version"], 2);
}

TEST_F(PaymentMethods, DefaultAndTheAutomaticMethod) {
  const std::string card = idOf("Card");
  const std::string bank = idOf("Bank");
  // No default: the first cash method; forms do the same.
  EXPECT_EQ(nameOf(automaticPaymentMethod(shop)), "Cash");
  run("paymentMethodDefault", {{"id", card}});
  // Setting a second default has to clear the first, so one marked row is left.
  run("paymentMethodDefault", {{"id", bank}});
  EXPECT_EQ(shop.db().get("SELECT count(*) FROM payment_method WHERE is_default = 1")
                ->get<std::int64_t>(0),
            1);
  EXPECT_EQ(nameOf(automaticPaymentMethod(shop)), "Bank");
  // Archiving also clears the default mark, so the automatic choice below falls back to Cash.
  run("paymentMethodArchive", {{"id", bank}});
  EXPECT_EQ(errorKey([&] { run("paymentMethodDefault", {{"id", bank}}); }),
            "payment_method.archived");
  EXPECT_EQ(nameOf(automaticPaymentMethod(shop)), "Cash");
  // Without a cash method, automatic payments take none; forms take the first one.
  run("paymentMethodArchive", {{"id", idOf("Cash")}});
  // Card, Cheque and Online Transfer are still active, but none is a default or of kind cash. The
  // preselected choice then takes the oldest, Card.
  EXPECT_EQ(nameOf(automaticPaymentMethod(shop)), "(none)");
  EXPECT_EQ(nameOf(preselectedPaymentMethod(shop)), "Card");
  for (const char* name : {"Card", "Cheque", "Online Transfer"}) {
    run("paymentMethodArchive", {{"id", idOf(name)}});
  }
  // With all five archived, even the wider choice has nothing left to offer.
  EXPECT_EQ(nameOf(preselectedPaymentMethod(shop)), "(none)");
}

}  // namespace
}  // namespace vorn::areas::payment_methods
