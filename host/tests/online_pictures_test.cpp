// The picture exchange between PCs as the installed host serves it, with the stand-in playing
// the hosted API and the picture service: uploads in chunks of 20 with the signed forms, the
// sent register across a restart, downloads capped and checked by their signature bytes, and
// the one comparison that decides whether an address belongs to the picture service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

#include "core/atomic_file.hpp"
#include "core/online_account.hpp"
#include "core/picture_files.hpp"
#include "installed_host.hpp"
#include "online/online_service.hpp"
#include "online/picture_addresses.hpp"
#include "online_standin.hpp"

namespace vorn::host::online_pictures_test {
namespace {

using namespace vorn::host::testing;
using nlohmann::json;

// Turns the callback call into a blocking one with a 60 s limit. The promise is shared with the
// callback, so an answer that comes after the timeout still has a live promise to fill. Taking the
// future after the call is fine even if the callback has already run, because the promise keeps
// the value.
data::HostOutcome callPath(data::HostCalls& calls, const std::string& path, json args) {
  auto promise = std::make_shared<std::promise<data::HostOutcome>>();
  calls.call(path, std::move(args),
             [promise](data::HostOutcome o) { promise->set_value(std::move(o)); });
  auto future = promise->get_future();
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return {false, {}, {{"code", "test.timeout"}}};
  return future.get();
}

// Makes the eight PNG signature bytes followed by letters, which is enough for a check of the
// first bytes but is no decodable image. The letters depend on the seed modulo 26, so seeds 0 and
// 26 give equal bytes. With seed 1 the first letter is 'a' + 9, a 'j'. A size below 8 still gives
// the full signature.
std::string png(int seed, std::size_t size = 64) {
  std::string bytes = "\x89PNG\r\n\x1A\n";
  while (bytes.size() < size) bytes += static_cast<char>('a' + (seed + bytes.size()) % 26);
  return bytes;
}

// Standard base64 with padding: three bytes become four characters. For 64 bytes the loop handles
// 63 of them as 21 groups, and the last byte gives two characters and "==", 88 in all. Empty input
// gives an empty string.
std::string base64(const std::string& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter for bytes such as 0x89: where char is signed it would be negative, and its
    // sign bits would spoil the other two bytes. The result has at most 24 bits, so v >> 18 needs
    // no mask.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
  }
  return out;
}

// Sets a variable for the object's lifetime and then unsets it; a value that was there before is
// not put back.
class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~Env() { ::unsetenv(name_); }

 private:
  const char* name_;
};

class OnlinePicturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin = new StandinProcess(); }
  static void TearDownTestSuite() {
    delete standin;
    standin = nullptr;
  }
  void SetUp() override {
    standin->control("POST", "reset");
    owner = signIn(*standin, "owner@shop.test");
  }

  // One PC: the installed host on a folder of its own, signed in as `who`.
  struct Pc {
    // Takes the place of the app's start: the account is connected first, then the host's handlers
    // are registered on `calls`.
    Pc(const StandinAccount& who) {
      context.states = &host.setup.states();
      context.config = &host.config;
      host.setup.states().state<OnlineAccount>().connect(fillerFor(*standin, who));
      served = host.setup.serveWorker(*calls, context);
    }
    // Runs before the members are destroyed, so the account is disconnected while the host still
    // exists.
    ~Pc() { host.setup.states().state<OnlineAccount>().disconnect(); }
    const PictureFiles& files() { return host.setup.states().state<PictureFiles>(); }
    // The list of names travels as one argument, so two names are sent as [["a","b"]]. A failed
    // call is folded into {"failure": code}, which lets a test compare either result as plain
    // JSON.
    json call(const std::string& path, const std::vector<std::string>& names) {
      const data::HostOutcome o = callPath(*calls, path, json::array({names}));
      if (!o.ok) return json{{"failure", o.error.value("code", std::string("?"))}};
      return o.value;
    }
    InstalledHost host;
    HostContext context;
    std::shared_ptr<data::HostCalls> calls = std::make_shared<data::HostCalls>();
    std::vector<data::HostCalls::Serving> served;
  };

  static inline StandinProcess* standin = nullptr;
  // Read when the online service is made, at install.
  Env upload{"VORN_TEST_PICTURE_UPLOAD_BASE",
             standin ? standin->origin() + "/picture-service/v1_1/" : ""};
  Env delivery{"VORN_TEST_PICTURE_DELIVERY_BASE",
               standin ? standin->origin() + "/picture-delivery/" : ""};
  StandinAccount owner;
};

TEST_F(OnlinePicturesTest, FortyFivePicturesGoUpInThreeRequestsAndNotAgainAfterARestart) {
  std::vector<std::string> names;
  Pc pc(owner);
  for (int i = 0; i < 45; ++i) {
    names.push_back("item-" + std::to_string(i) + ".png");
    pc.host.setup.states().state<PictureFiles>().write(names.back(), png(i));
  }
  const json first = pc.call("pictures.upload", names);
  ASSERT_FALSE(first.contains("failure")) << first.dump();
  EXPECT_EQ(first["uploaded"].size(), 45u);
  EXPECT_EQ(first["failed"], json::array());
  // 45 names in chunks of 20 make requests of 20, 20 and 5.
  EXPECT_EQ(standin->count("POST /sync/images/upload"), 3);
  const json stored = standin->control("GET", "sync/state")["pictures"];
  EXPECT_EQ(stored["uploads"], 45);
  EXPECT_EQ(stored["badUploads"], 0);
  // 64 is the default size of png().
  EXPECT_EQ(stored["stored"]["item-7.png"],
            (json{{"size", 64}, {"type", "image/png"}, {"fileName", "item-7.png"}}));

  // The register lives in the app folder: a new service over it asks nothing.
  const std::filesystem::path folder = pc.host.folder.path();
  std::string kept;
  // A false result means the file was read.
  ASSERT_FALSE(readWholeFile(folder / "pictures-sent.json", kept));
  EXPECT_EQ(json::parse(kept).size(), 45u);
  {
    // Fresh states and a second service on the same folder play the restart; the register file is
    // what carries over.
    ManagedStates states;
    states.manage<OnlineAccount>().connect(fillerFor(*standin, owner));
    online::OnlineService again(states, {folder, {}, {}, {}});
    auto calls = std::make_shared<data::HostCalls>();
    auto servedAgain = again.serve(*calls);
    const data::HostOutcome o = callPath(*calls, "pictures.upload", json::array({names}));
    ASSERT_TRUE(o.ok) << o.error.dump();
    // Pictures sent earlier are listed as uploaded too, although the request count below stays at
    // 3.
    EXPECT_EQ(o.value["uploaded"].size(), 45u);
  }
  EXPECT_EQ(standin->count("POST /sync/images/upload"), 3);
}

TEST_F(OnlinePicturesTest, OnlyRealPicturesAreSentAndAnUnreadableRegisterCountsAsEmpty) {
  Pc pc(owner);
  std::filesystem::create_directories(pc.host.folder.path());
  // The file is valid JSON but an object where a list is expected. Treating it as empty means
  // good.png still goes up.
  ASSERT_FALSE(
      writeFileAtomic(pc.host.folder.path() / "pictures-sent.json", "{\"not\": \"a list\"}"));
  pc.files().write("good.png", png(1));
  const json r = pc.call("pictures.upload", {"good.png", "absent.png"});
  // A name without a file fails by itself and leaves the rest of the call successful.
  EXPECT_EQ(r, (json{{"uploaded", {"good.png"}}, {"failed", {"absent.png"}}}));

  // The service names a picture that was not asked for: it is neither read nor sent.
  standin->control("POST", "next",
                   {{"path", "/sync/images/upload"},
                    {"answer",
                     {{"status", 200},
                      {"body",
                       {{"available", true},
                        {"url", standin->origin() + "/picture-service/v1_1/c/image/upload"},
                        {"uploads", {{{"name", "good.png"}, {"fields", json::object()}}}}}}}}});
  pc.files().write("other.png", png(2));
  // The answer held no form for other.png, so that name is reported as failed.
  EXPECT_EQ(pc.call("pictures.upload", {"other.png"}),
            (json{{"uploaded", json::array()}, {"failed", {"other.png"}}}));
  // The single upload is good.png from the first call.
  EXPECT_EQ(standin->control("GET", "sync/state")["pictures"]["uploads"], 1);
}

TEST_F(OnlinePicturesTest, UnavailableServiceAndForeignUploadAddressFailTheCall) {
  Pc pc(owner);
  pc.files().write("a.png", png(1));
  standin->control("POST", "sync/pictures", {{"available", false}});
  // Here the whole call fails with a code, unlike a single bad picture, which is listed under
  // "failed". a.png exists, so a missing file cannot be the cause.
  EXPECT_EQ(pc.call("pictures.upload", {"a.png"}), (json{{"failure", "pictures.unavailable"}}));
  EXPECT_EQ(pc.call("pictures.download", {"b.png"}), (json{{"failure", "pictures.unavailable"}}));
  standin->control("POST", "sync/pictures",
                   {{"available", true},
                    {"uploadUrl", "http://127.0.0.1:9/picture-service/v1_1/c/image/upload"}});
  EXPECT_EQ(pc.call("pictures.upload", {"a.png"}), (json{{"failure", "server"}}));
  EXPECT_EQ(standin->control("GET", "sync/state")["pictures"]["uploads"], 0);
}

TEST_F(OnlinePicturesTest, DownloadsAreCappedCheckedAndOnlyFromTheDeliveryBase) {
  // One byte over the limit, with a valid signature, so size is the sole reason to refuse it.
  const std::string big = png(3, online::kPictureMaxBytes + 1);
  // Small enough, but it starts with a GIF signature, which is not an accepted type.
  const std::string bad = "GIF89a not one of ours";
  const std::string o = standin->origin();
  // Stores three pictures and overrides three addresses. Each override breaks one part of the
  // base: another host with the same port, a folder name that merely begins like the base's, and a
  // user part before the right host.
  standin->control(
      "POST", "sync/pictures",
      {{"put", {{"shelf.png", base64(png(9))}, {"big.png", base64(big)}, {"bad.png", base64(bad)}}},
       {"urls",
        {{"elsewhere.png", "http://127.0.0.2:" + std::to_string(standin->port()) +
                               "/picture-delivery/c/image/upload/shelf.png"},
         {"sibling.png", o + "/picture-delivery-other/c/shelf.png"},
         {"user.png", "http://x@127.0.0.1:" + std::to_string(standin->port()) +
                          "/picture-delivery/c/image/upload/shelf.png"}}}});
  Pc pc(owner);
  const json r = pc.call("pictures.download", {"shelf.png", "big.png", "bad.png", "gone.png",
                                               "elsewhere.png", "sibling.png", "user.png"});
  EXPECT_EQ(r["downloaded"], json::array({"shelf.png"}));
  EXPECT_EQ(r["failed"], json::array({"big.png", "bad.png"}));
  EXPECT_EQ(r["missing"], json::array({"gone.png", "elsewhere.png", "sibling.png", "user.png"}));
  const auto got = pc.files().read({"shelf.png", "big.png", "bad.png"});
  // Refused pictures leave no file behind, so reading three names gives one entry.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, png(9));
  // Addresses outside the delivery base are never fetched.
  EXPECT_EQ(standin->control("GET", "sync/state")["pictures"]["fetched"],
            json::array({"shelf.png", "big.png", "bad.png"}));
  // A downloaded picture counts as shared: it is not uploaded back.
  EXPECT_EQ(pc.call("pictures.upload", {"shelf.png"})["uploaded"], json::array({"shelf.png"}));
  // Not even a request for upload forms was made.
  EXPECT_EQ(standin->count("POST /sync/images/upload"), 0);
}

// Each case pairs an address with the expected verdict. Comparing plain text would go wrong both
// ways: it would refuse the upper-case host and the written default port 443, which are equal to
// the base, and accept "/shop/../admin/a.png", which begins like the base but resolves to
// "/admin/a.png".
TEST(PictureAddresses, UnderTheBaseByParsedSchemeHostPortAndWholePathSegments) {
  const std::string base = "https://res.cloudinary.com/shop/";
  struct Case {
    const char* id;
    const char* address;
    bool under;
  };
  const Case cases[] = {
      {"same", "https://res.cloudinary.com/shop/image/upload/a.png", true},
      {"base itself", "https://res.cloudinary.com/shop/", true},
      {"host case", "https://RES.Cloudinary.com/shop/a.png", true},
      {"default port written", "https://res.cloudinary.com:443/shop/a.png", true},
      {"other port", "https://res.cloudinary.com:8443/shop/a.png", false},
      {"http", "http://res.cloudinary.com/shop/a.png", false},
      {"suffix host", "https://res.cloudinary.com.evil.test/shop/a.png", false},
      {"user part", "https://res.cloudinary.com@evil.test/shop/a.png", false},
      {"user before host", "https://me@res.cloudinary.com/shop/a.png", false},
      {"sibling path", "https://res.cloudinary.com/shopping/a.png", false},
      {"dot segments out", "https://res.cloudinary.com/shop/../admin/a.png", false},
      {"no scheme", "res.cloudinary.com/shop/a.png", false},
      {"empty", "", false},
  };
  // The id is added to the failure message to show which row broke.
  for (const Case& c : cases) EXPECT_EQ(online::underBase(c.address, base), c.under) << c.id;
  // A base without a trailing slash still ends at a whole segment.
  EXPECT_TRUE(online::underBase("https://h.test/up/x", "https://h.test/up"));
  EXPECT_TRUE(online::underBase("https://h.test/up", "https://h.test/up"));
  // "/upload" begins with "/up", but the match ends in the middle of a segment, so it is outside.
  EXPECT_FALSE(online::underBase("https://h.test/upload", "https://h.test/up"));
}

// The type comes from the leading bytes alone, and an empty string means the type is not accepted.
TEST(PictureAddresses, SignatureBytesNameTheType) {
  EXPECT_EQ(online::pictureType("\xFF\xD8\xFF\xE0rest"), "image/jpeg");
  EXPECT_EQ(online::pictureType("\x89PNG\r\n\x1A\nrest"), "image/png");
  // The length 16 is given because the zero bytes after "RIFF" would otherwise end the string at
  // four characters.
  EXPECT_EQ(online::pictureType(std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), "image/webp");
  // "RIFF" is shared by several formats; the four letters at offset 8 decide, and "AVI " is not
  // "WEBP".
  EXPECT_EQ(online::pictureType("RIFF1234AVI "), "");
  EXPECT_EQ(online::pictureType("<svg/>"), "");
  // Empty input has no bytes to compare and must give the same empty answer.
  EXPECT_EQ(online::pictureType(""), "");
}

}  // namespace
}  // namespace vorn::host::online_pictures_test
