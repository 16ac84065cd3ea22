// The declared shapes of the host's commands, through the real server over HTTP: every
// command whose commands.json row declares what it takes is sent a body (or x- headers) with a
// required field missing, a field it does not know and a field of the wrong type, and refuses
// each with 400 and a text naming the field, before its handler runs. And the answer check of
// test builds: a handler that answers out of its declared shape fails the call.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <string>
#include <vector>

#include "core/bridge.hpp"
#include "core/host_setup.hpp"
#include "core/server.hpp"
#include "core/staff_rules.hpp"
#include "core/states.hpp"
#include "core/tokens.hpp"
#include "installed_host.hpp"
#include "recording_responder.hpp"

namespace vorn::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;

// Satisfies the worker link the server's dependencies ask for: what is posted is dropped and a
// replay is empty, so no case here can depend on a worker's answer.
class NoShapeWorker : public WorkerLink {
 public:
  void post(json) override {}
  std::vector<json> replay() override { return {}; }
};

// A value the shape accepts (the catalogue's compact form): the least of each kind.
json shapeSample(const json& shape) {
  const std::string k = shape["k"];
  // A text is as many letters as its minimum asks: min 3 gives "aaa", and no minimum gives the
  // empty text.
  if (k == "text") return std::string(shape.value("min", 0), 'a');
  if (k == "date") return "2026-01-31";
  if (k == "int") return shape.value("min", std::int64_t{0});
  if (k == "number") return 0;
  if (k == "bool") return false;
  if (k == "lit") return shape["v"];
  // The first alternative stands for the whole choice, so one level of recursion per "or" is
  // enough.
  if (k == "or") return shapeSample(shape["of"][0]);
  if (k == "list") return json::array();
  if (k == "rec") return json::object();
  if (k == "obj") {
    json out = json::object();
    // Optional fields are left out, so the sample holds just what must be there and erasing one
    // field from it leaves exactly one thing wrong. With no required field it is still an object,
    // not null, and can take an added key.
    for (const auto& f : shape["f"])
      if (!f.value("opt", false)) out[f["n"].get<std::string>()] = shapeSample(f["t"]);
    return out;
  }
  return nullptr;  // null, any
}

// The same for a header, as text on the wire.
std::string headerSample(const json& type) {
  const json value = shapeSample(type);
  // A flag travels as "1" or "0", not as the words true and false. Whatever is neither a flag nor
  // a number must have a text sample, or the last conversion throws.
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number()) return value.dump();
  return value.get<std::string>();
}

struct ShapeRefusal {
  std::string command, what;
  http::status status;
  std::string text;
};

// Runs the assembled host behind a real loopback server and sends it one HTTP request per case. A
// failed assertion in SetUp skips the test body but not TearDown, which is why TearDown asks
// whether a server was made at all.
class CommandShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(installed.setup.faults(), std::vector<std::string>{});
    // The staff rules allow every need: what is checked here is the shape, not the staff.
    installed.setup.states().state<StaffRules>().connect(
        [](std::string, std::function<void(bool)> answered) { answered(true); });
    // The token is issued for the window label "main", and send() presents it as the bearer of
    // every request.
    key = tokens.issue("main");
    HostContext ctx;
    ctx.states = &installed.setup.states();
    ctx.config = &installed.config;
    // The bridge needs these two functions before the server exists, and the server needs the
    // bridge's pointer. Capturing this breaks the circle: the server member is read when a job is
    // spawned, not when the lambda is made, so no command may be invoked before the server is set.
    ctx.spawnTask = [this](std::function<void()> job) { server->spawnTask(std::move(job)); };
    ctx.spawnBlocking = [this](std::function<void()> job) { server->spawnBlocking(std::move(job)); };
    bridge = std::make_unique<Bridge>(installed.setup.commands(), ctx);
    server = std::make_unique<LoopbackServer>(
        ServerDeps{&installed.config, &tokens, bridge.get(), &worker, installed.setup.routes(), {}});
    server->start();
  }
  void TearDown() override {
    if (server) server->stop();
  }

  // Sends one POST on a connection of its own and blocks until the whole answer is read. With raw
  // set, the given body is ignored and the fixed text "bytes" goes out as an octet stream;
  // otherwise the body goes out as JSON.
  ShapeRefusal send(const std::string& command, const std::string& what, const std::string& body,
               const std::vector<std::pair<std::string, std::string>>& headers, bool raw) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->port()));
    http::request<http::string_body> req{http::verb::post, "/ipc/" + command, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(server->port()));
    req.set(http::field::authorization, "Bearer " + key);
    req.set(http::field::content_type, raw ? "application/octet-stream" : "application/json");
    for (const auto& [name, value] : headers) req.set(name, value);
    req.body() = raw ? std::string("bytes") : body;
    // Sets the Content-Length from the body, so it has to come after the body is assigned.
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return {command, what, res.result(), res.body()};
  }

  // Members are destroyed from the last to the first: the server goes before the bridge, the
  // worker, the tokens and the installed host it holds pointers to. Keep the server declared after
  // all of them.
  testing::InstalledHost installed;
  Tokens tokens;
  NoShapeWorker worker;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<LoopbackServer> server;
  std::string key;
};

TEST_F(CommandShapes, EveryDeclaredCommandRefusesArgumentsOfAnotherShapeNamingTheField) {
  int declared = 0;
  for (const CommandEntry& entry : installed.setup.commands()) {
    const std::string command(entry.name);
    if (!entry.bodyShape.empty()) {
      ++declared;
      const json shape = json::parse(entry.bodyShape);
      const json valid = shapeSample(shape);
      struct Case {
        std::string what;
        json body;
        std::string field, text;
      };
      std::vector<Case> cases;
      cases.push_back({"an unknown field", valid, "zzUnknown", "is not a field the command knows"});
      // The body is a copy of the valid sample, so the added field is the only reason to refuse
      // it.
      cases.back().body["zzUnknown"] = 1;
      for (const auto& f : shape["f"]) {
        const std::string name = f["n"];
        if (!f.value("opt", false)) {
          json missing = valid;
          missing.erase(name);
          cases.push_back({"a missing " + name, missing, name, "is missing"});
        }
        // A field of kind "any" has no wrong type, so it gets no such case.
        if (f["t"]["k"] != "any") {
          json wrong = valid;
          // An array holding an array fits no kind but a list, and a list is given the number 5
          // instead. The expected text stays empty because the wording depends on the kind; an
          // empty text is found in every answer, so only the prefix with the field's name is
          // checked.
          wrong[name] = f["t"]["k"] == "list" ? json(5) : json::array({json::array({true})});
          cases.push_back({"a wrong " + name, wrong, name, ""});
        }
      }
      for (const Case& c : cases) {
        const ShapeRefusal r = send(command, c.what, c.body.dump(), {}, false);
        EXPECT_EQ(r.status, http::status::bad_request) << command << ": " << c.what << " -> " << r.text;
        // The closing quote belongs to the prefix, so a longer field name that merely begins the
        // same does not pass for the expected one.
        EXPECT_TRUE(r.text.starts_with("ipc.bad_args: \"" + c.field + "\""))
            << command << ": " << c.what << " -> " << r.text;
        EXPECT_NE(r.text.find(c.text), std::string::npos) << command << ": " << c.what << " -> " << r.text;
      }
    }
    if (!entry.headersShape.empty()) {
      ++declared;
      const json shape = json::parse(entry.headersShape);
      std::vector<std::pair<std::string, std::string>> valid;
      for (const auto& f : shape["f"])
        if (!f.value("opt", false)) valid.emplace_back(f["n"], headerSample(f["t"]));
      struct Case {
        std::string what;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string field, text;
      };
      std::vector<Case> cases;
      cases.push_back({"an unknown header", valid, "x-zz-unknown", "is not a field the command knows"});
      cases.back().headers.emplace_back("x-zz-unknown", "1");
      for (const auto& f : shape["f"]) {
        const std::string name = f["n"];
        // Serves two cases: sent as it is, the header is missing; with a bad value added, the
        // header is there once and not beside its valid twin. For an optional header there is
        // nothing to erase.
        auto without = valid;
        std::erase_if(without, [&](const auto& h) { return h.first == name; });
        if (!f.value("opt", false)) cases.push_back({"a missing " + name, without, name, "is missing"});
        // Text that is not percent-encoded UTF-8; for a number or a flag, letters.
        auto wrong = without;
        const bool text = f["t"]["k"] == "text";
        // "%ZZ" is a broken escape, since Z is no hex digit, and so fails for a text of any
        // length; "abc" can be read neither as a number nor as a flag.
        wrong.emplace_back(name, text ? "%ZZ" : "abc");
        cases.push_back({"a wrong " + name, wrong, name, ""});
      }
      for (const Case& c : cases) {
        const ShapeRefusal r = send(command, c.what, "", c.headers, true);
        EXPECT_EQ(r.status, http::status::bad_request) << command << ": " << c.what << " -> " << r.text;
        EXPECT_TRUE(r.text.starts_with("ipc.bad_header: \"" + c.field + "\""))
            << command << ": " << c.what << " -> " << r.text;
        EXPECT_NE(r.text.find(c.text), std::string::npos) << command << ": " << c.what << " -> " << r.text;
      }
      // Named arguments where a raw body is declared.
      const ShapeRefusal named = send(command, "named arguments", "{}", {}, false);
      EXPECT_EQ(named.status, http::status::bad_request) << command;
      EXPECT_EQ(named.text, "ipc.not_raw") << command;
    }
  }
  // With no declared shape in the table both branches are skipped and nothing above is checked;
  // this keeps such a run from passing.
  EXPECT_GT(declared, 0);
}

using ShapeRecorder = testing::RecordingResponder;

// Lets the caller choose the answer, so a test can make the handler break its own declared shape:
// "give" is answered as JSON just as it came, and "bytes" set to true answers two raw bytes.
void answerAsAsked(Call call, std::shared_ptr<Responder> r, HostContext&) {
  if (call.args.value("bytes", false)) return r->bytes("ab");
  r->json(call.args["give"]);
}

// One text serves both as the row's declaration and as what the handler reads by, so the two
// cannot drift apart.
constexpr const char* kEchoHeaders =
    R"({"k":"obj","f":[{"n":"x-name","t":{"k":"text","min":1}},{"n":"x-count","opt":true,"t":{"k":"int","min":0,"max":9}},{"n":"x-flag","opt":true,"t":{"k":"bool"}}]})";

// A raw-body command's headers reach the handler read as their shape says.
void echoHeaders(Call call, std::shared_ptr<Responder> r, HostContext&) {
  r->json(declaredHeaders(call, json::parse(kEchoHeaders)));
}

TEST(CommandShapesBridge, ReadsHeadersAsDeclaredAndChecksAnswersInTestBuilds) {
  // Both rows are marked to run inline: the context is empty and has nothing to spawn a task with,
  // and run() expects the answer as soon as invoke returns. The three last texts of a row are the
  // shapes of its body, its headers and its answer; an empty one declares nothing.
  std::vector<CommandEntry> rows = {
      {"answer_test", answerAsAsked, true, 1024, false, "",
       R"({"k":"obj","f":[{"n":"give","opt":true,"t":{"k":"any"}},{"n":"bytes","opt":true,"t":{"k":"bool"}}]})", "",
       R"({"k":"obj","f":[{"n":"n","t":{"k":"int","min":0}}]})"},
      {"headers_test", echoHeaders, true, 1024, false, "", "",
       kEchoHeaders, R"({"k":"any"})"},
  };
  Bridge bridge(rows, HostContext{});
  auto makeCall = [](std::string name, bool raw) {
    Call call;
    call.name = std::move(name);
    call.raw = raw;
    return call;
  };
  auto run = [&](Call call) {
    auto r = std::make_shared<ShapeRecorder>();
    call.label = "main";
    EXPECT_TRUE(bridge.invoke(std::move(call), r));
    EXPECT_EQ(r->answers, 1);
    return r;
  };

  Call raw = makeCall("headers_test", true);
  // The content-type header is not in the shape, yet it is neither refused nor handed on: the
  // unknown-field rule does not reach it. The others arrive typed, "7" as the number 7 and "1" as
  // true.
  raw.headers = {{"x-name", "caf%C3%A9"}, {"x-count", "7"}, {"x-flag", "1"}, {"content-type", "image/png"}};
  EXPECT_EQ(run(raw)->value, (json{{"x-name", "café"}, {"x-count", 7}, {"x-flag", true}}));
  raw.headers["x-count"] = "12";
  EXPECT_EQ(run(raw)->failure, "ipc.bad_header: \"x-count\" must be from 0 to 9");
  // The count is still out of range from the case before; left in, it could be the one refused
  // instead of the flag.
  raw.headers.erase("x-count");
  raw.headers["x-flag"] = "yes";
  EXPECT_EQ(run(raw)->failure, "ipc.bad_header: \"x-flag\" has the wrong type");

  Call good = makeCall("answer_test", false);
  good.args = {{"give", {{"n", 3}}}};
  EXPECT_EQ(run(good)->value, (json{{"n", 3}}));
  Call raw_to_named = makeCall("answer_test", true);
  EXPECT_EQ(run(raw_to_named)->failure,
            "command answer_test expected named arguments but the IPC call used a bytes payload");
#ifdef VORN_TEST_SEAMS
  // The arguments are in order, since "give" may be anything; only the handler's answer is wrong.
  // The failure takes the answer's place, so the caller still gets exactly one.
  Call extra = makeCall("answer_test", false);
  extra.args = {{"give", {{"n", 3}, {"m", 1}}}};
  EXPECT_EQ(run(extra)->failure, "command answer_test answered out of its declared shape: \"m\" is not a field the command knows");
  Call negative = makeCall("answer_test", false);
  negative.args = {{"give", {{"n", -1}}}};
  EXPECT_EQ(run(negative)->failure, "command answer_test answered out of its declared shape: \"n\" must be at least 0");
  Call bytes = makeCall("answer_test", false);
  bytes.args = {{"bytes", true}};
  EXPECT_EQ(run(bytes)->failure, "command answer_test answered bytes, not JSON as declared");
#endif
}

}  // namespace
}  // namespace vorn::host
