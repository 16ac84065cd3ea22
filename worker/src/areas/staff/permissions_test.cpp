/*
 * Sends commands to a shop worker on a temporary database and checks which ones the permission
 * rule refuses. The owner's PIN is set first and the people are created after it; the first active
 * member who is not an owner turns staff mode on. Each test then signs someone in with staffSwitch
 * and compares error codes, where an empty code means the command passed. Where the message is
 * compared too, it proves which permission was asked for, not just that something was refused.
 */
#include <gtest/gtest.h>

#include "areas/staff/permissions.hpp"
#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::staff {
namespace {

using nlohmann::json;
using test::errorCode;
using test::ShopWorker;

// The owner with PIN "9876", then each person given as {name, role, pin}; answers their ids.
std::vector<json> staffShop(ShopWorker& shop, const std::vector<json>& people) {
  // The null id means the owner. This has to come first, while staff mode is off: once a cashier
  // or manager exists, the same command needs staff.manage.
  EXPECT_EQ(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  std::vector<json> ids;
  for (const json& person : people) {
    json made = shop.command("staffCreate", person);
    // ASSERT macros need a function returning void, so a failed create is only reported here, and
    // a null id then goes into the list. Ids keep the order of `people`.
    EXPECT_TRUE(made.contains("id")) << made;
    ids.push_back(made["id"]);
  }
  return ids;
}

TEST(StaffPermissions, EveryShopWideWriteNeedsSettingsManage) {
  struct Case {
    const char* name;
    json args;
  };
  // The same table runs twice, first for the cashier and then for the manager. Both deletes name
  // an id that matches no row, which must pass without an error when the permission is held.
  const std::vector<Case> cases = {
      {"settingsSave", {{"patch", {{"hideShipTo", true}}}}},
      {"organizationSave", {{"name", "Corner Shop"}}},
      {"termSave", {{"id", nullptr}, {"text", "No refunds."}, {"isDefault", true}}},
      {"termDelete", {{"id", "none"}}},
      {"customFieldSave", {{"id", nullptr}, {"label", "Colour"}, {"scope", "item"}}},
      {"customFieldDelete", {{"id", "none"}}},
      {"fieldLabelsSave", {{"names", {{"invoice", "Bill"}}}}},
      {"buildWarrantySave", {{"value", 6}, {"unit", "months"}}},
      {"productFieldsSave", {{"reset", true}}},
      {"productShopTypeSave", {{"template", "grocery"}}},
  };
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  auto ids = staffShop(shop, {{{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}},
                              {{"name", "Sunil"}, {"role", "manager"}, {"pin", "2222"}}});
  // Fatal on failure, because the refusals below mean nothing unless the cashier holds the
  // session.
  ASSERT_EQ(shop.command("staffSwitch", {{"id", ids[0]}, {"pin", "1111"}})["id"], ids[0]);
  for (const Case& c : cases) {
    json refused = shop.command(c.name, c.args);
    EXPECT_EQ(errorCode(refused), "permission.denied") << c.name;
    EXPECT_EQ(refused["error"].value("message", ""), "Not allowed: settings.manage") << c.name;
  }
  EXPECT_EQ(shop.query("termList"), json::array());  // nothing was written
  EXPECT_EQ(shop.query("customFieldList", {{"scope", "item"}}), json::array());

  // A manager holds settings.manage by default: the same writes pass.
  ASSERT_EQ(shop.command("staffSwitch", {{"id", ids[1]}, {"pin", "2222"}})["id"], ids[1]);
  for (const Case& c : cases) {
    EXPECT_EQ(errorCode(shop.command(c.name, c.args)), "") << c.name;
  }
  // Exactly one of each: the cashier's round wrote nothing, the manager's round saved one, and
  // deleting "none" removed nothing.
  EXPECT_EQ(shop.query("termList").size(), 1u);
  EXPECT_EQ(shop.query("customFieldList", {{"scope", "item"}}).size(), 1u);
}

TEST(StaffPermissions, AStaffMembersOwnPcNeverManagesStaff) {
  vorn::test::TestFolder folder;
  auto calls = std::make_shared<data::HostCalls>();
  json facts = json::object();  // a shared PC until the account says otherwise
  // `facts` is captured by reference, so assigning to it later changes what the next staffStart is
  // told, without a new worker.
  auto serving = calls->serve("staff.startFacts", [&](json, data::HostReply reply) { reply.resolve(facts); });
  auto remembered = calls->serve("staff.lastUser", [](json, data::HostReply reply) { reply.resolve(nullptr); });
  ShopWorker shop(folder.file("vorn.db"), calls);
  json everything = json::array();
  // Mala is given the whole catalogue, so a later refusal cannot come from a permission she lacks.
  for (std::string_view name : permissionCatalogue()) everything.push_back(std::string(name));
  auto ids = staffShop(shop, {{{"name", "Mala"}, {"role", "manager"}, {"pin", "3333"},
                               {"email", "mala@shop.lk"}, {"permissions", everything}},
                              {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}}});
  const json mala = ids[0];
  const json nimal = ids[1];

  // On the shared PC a manager holding staff.manage manages staff.
  ASSERT_EQ(shop.command("staffSwitch", {{"id", mala}, {"pin", "3333"}})["id"], mala);
  // Nimal is already active, so this tests the permission without changing the state the last
  // check relies on.
  EXPECT_EQ(shop.command("staffSetActive", {{"id", nimal}, {"active", true}})["active"], true);

  // The same person on her own PC (the host's facts, not the page's arguments).
  facts = {{"ownPc", true}, {"email", "Mala@Shop.lk"}, {"memberId", ""}, {"ownerAccount", false}};
  // Passing `ownPc` as an argument is an error, so a page cannot switch the flag off; the call
  // without arguments takes the host's answer.
  EXPECT_EQ(errorCode(shop.command("staffStart", {{"ownPc", false}})), "worker.bad_args");
  json view = shop.command("staffStart");
  EXPECT_EQ(view["ownPc"], true);
  EXPECT_EQ(view["mode"], true);
  EXPECT_EQ(view["active"]["id"], mala);
  for (const auto& [name, args] : std::vector<std::pair<std::string, json>>{
           {"staffSetActive", {{"id", nimal}, {"active", false}}},
           {"staffSetPin", {{"id", nimal}, {"pin", "4444"}}},
           {"staffCreate", {{"name", "Kamal"}, {"role", "cashier"}, {"pin", "5555"}}},
           {"staffRemove", {{"id", nimal}}}}) {
    json refused = shop.command(name, args);
    EXPECT_EQ(errorCode(refused), "permission.denied") << name;
    EXPECT_EQ(refused["error"].value("message", ""), "Not allowed: staff.manage") << name;
  }
  // Her other permissions still hold; switching users is not offered here.
  EXPECT_EQ(shop.command("settingsSave", {{"patch", {{"hideShipTo", true}}}})["hideShipTo"], true);
  EXPECT_EQ(errorCode(shop.command("staffSwitch", {{"id", nimal}, {"pin", "1111"}})), "permission.denied");
  EXPECT_EQ(shop.query("staffSwitchList"), json::array());
  // Locking answers null but does not sign her out here, as the session query on the next line
  // shows.
  EXPECT_EQ(shop.command("staffLock"), nullptr);
  EXPECT_EQ(shop.query("staffSession")["active"]["id"], mala);
  EXPECT_EQ(shop.query("staffList")[2]["active"], true);  // Nimal, untouched
}

// The catalogue's operations ask the permission the staff catalogue names: a manager, who
// holds "Add and change products" by default, makes a product, a category and a barcode; a
// cashier, who does not, is refused all three.
TEST(StaffPermissions, AManagerChangesTheCatalogueACashierDoesNot) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  auto ids = staffShop(shop, {{{"name", "Mala"}, {"role", "manager"}, {"pin", "3333"}},
                              {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}}});
  const std::vector<std::pair<std::string, json>> writes = {
      {"productSave", {{"id", nullptr}, {"input", {{"name", "Blue pen"}, {"unit", "Pcs"}}}}},
      {"productAddCategory", {{"name", "Pens"}}},
      {"productNewBarcode", json::object()},
  };
  ASSERT_EQ(shop.command("staffSwitch", {{"id", ids[0]}, {"pin", "3333"}})["id"], ids[0]);
  // The manager goes first: these passes prove the arguments valid, so the cashier's refusals of
  // the same calls can only come from the permission.
  for (const auto& [name, args] : writes) EXPECT_EQ(errorCode(shop.command(name, args)), "") << name;
  ASSERT_EQ(shop.command("staffSwitch", {{"id", ids[1]}, {"pin", "1111"}})["id"], ids[1]);
  for (const auto& [name, args] : writes) {
    json refused = shop.command(name, args);
    EXPECT_EQ(errorCode(refused), "permission.denied") << name;
    EXPECT_EQ(refused["error"].value("message", ""), "Not allowed: products.manage") << name;
  }
}

// A staff member linked to a partner changes that partner's products without the catalogue
// permission, and nothing else: not the shop's own products, not a move of the partner's
// product to the shop.
TEST(StaffPermissions, APartnersStaffChangesOnlyThePartnersProducts) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  // staffShop is not used because the linked member needs the partner's id. The partner and the
  // shop's own product are made before that member exists, while staff mode is off and
  // requirePermission lets everything through.
  ASSERT_EQ(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  const json partner = shop.command(
      "partnerSave", {{"existingId", nullptr},
                      {"partner", {{"name", "Ruwan"}, {"phone", "0771234567"}, {"note", ""}, {"rule", {{"kind", "full"}, {"bp", 0}}}}},
                      {"opening", nullptr},
                      {"previous", nullptr}});
  // partnerSave answers the new id as a plain string, unlike productSave and staffCreate, which
  // answer objects with an `id`.
  ASSERT_TRUE(partner.is_string()) << partner;
  const json own = shop.command("productSave", {{"id", nullptr}, {"input", {{"name", "Shop pen"}, {"unit", "Pcs"}}}});
  // A cashier has no products.manage by default, so whatever passes below comes from the partner
  // link.
  json linked = shop.command("staffCreate", {{"name", "Ruwan's helper"}, {"role", "cashier"}, {"pin", "4444"}, {"partnerId", partner}});
  ASSERT_TRUE(linked.contains("id")) << linked;
  ASSERT_EQ(shop.command("staffSwitch", {{"id", linked["id"]}, {"pin", "4444"}})["id"], linked["id"]);

  // Naming the partner is what lets this create pass; the first refused case makes a product
  // without one.
  const json theirs =
      shop.command("productSave", {{"id", nullptr}, {"input", {{"name", "Ruwan's pen"}, {"unit", "Pcs"}, {"partnerId", partner}}}});
  ASSERT_TRUE(theirs.contains("id")) << theirs;
  // Leaving `partnerId` out keeps the product with the partner, whereas the explicit null in the
  // refused cases asks for a move to the shop.
  EXPECT_EQ(errorCode(shop.command("productSave", {{"id", theirs["id"]}, {"input", {{"name", "Ruwan's blue pen"}}}})), "");
  EXPECT_EQ(errorCode(shop.command("variantMake", {{"productId", theirs["id"]}, {"sizes", {"S"}}, {"colours", json::array()}})), "");
  // `id` only labels a failure, since three cases share the command name productSave.
  struct Case {
    const char* id;
    std::string name;
    json args;
  } refused[] = {
      {"a shop product", "productSave", {{"id", nullptr}, {"input", {{"name", "Shop ink"}, {"unit", "Pcs"}}}}},
      {"the shop's own product", "productSave", {{"id", own["id"]}, {"input", {{"name", "Shop pen 2"}}}}},
      {"moved to the shop", "productSave", {{"id", theirs["id"]}, {"input", {{"partnerId", nullptr}}}}},
      {"archiving the shop's", "productArchive", {{"id", own["id"]}}},
      {"a category", "productAddCategory", {{"name", "Inks"}}},
  };
  for (const Case& c : refused) EXPECT_EQ(errorCode(shop.command(c.name, c.args)), "permission.denied") << c.id;
  // Runs after the refused move, so passing also shows that the product still belongs to the
  // partner.
  EXPECT_EQ(errorCode(shop.command("productArchive", {{"id", theirs["id"]}})), "");
}

TEST(StaffPermissions, TheFirstOwnerPinIsFreeOnlyWhileStaffModeIsOff) {
  vorn::test::TestFolder folder;
  // Declared outside the blocks because the id is needed again after the worker is closed and
  // reopened. Each block ends before the next one opens the same file.
  json nimal;
  {
    ShopWorker shop(folder.file("vorn.db"));
    // No staff yet: setting the owner's first PIN needs no session.
    nimal = staffShop(shop, {{{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}}})[0];
    ASSERT_EQ(shop.command("staffSwitch", {{"id", nimal}, {"pin", "1111"}})["id"], nimal);
    // Changing it in staff mode needs staff.manage.
    EXPECT_EQ(errorCode(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "5555"}})), "permission.denied");
  }
  {
    // An owner without a PIN while staff mode is on (a PIN cleared elsewhere).
    auto db = vorn::data::test::openShop(folder.file("vorn.db"));
    // Only the PIN is cleared. Nimal stays active, so staff mode is still on when the next worker
    // starts.
    db->run("UPDATE staff SET pin_hash = NULL WHERE role = 'owner'");
  }
  ShopWorker shop(folder.file("vorn.db"));
  // Nobody has signed in to this new worker yet. The missing PIN does not bring back the free
  // first setting, because that depends on staff mode and not on whether a PIN exists.
  EXPECT_EQ(errorCode(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "5555"}})), "permission.denied");
  ASSERT_EQ(shop.command("staffSwitch", {{"id", nimal}, {"pin", "1111"}})["id"], nimal);
  EXPECT_EQ(errorCode(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "5555"}})), "permission.denied");
  // The owner is first in the list; still having no PIN shows that neither refused attempt stored
  // one.
  EXPECT_EQ(shop.query("staffList")[0]["hasPin"], false);
}

}  // namespace
}  // namespace vorn::areas::staff
