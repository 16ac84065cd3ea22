/*
 * Parses the declared shapes of each command once and files the commands in buckets by name
 * length, so a lookup only compares names of equal length. A call goes from invoke() to route(),
 * then through the staff rules when the command has a staff need, and on to start(), which checks
 * payload and headers against the shapes before the handler runs. Queued work holds `this` and a
 * reference into a bucket, so the bridge must outlive it and the buckets must not change after
 * construction.
 */
#include "core/bridge.hpp"

#include <cstring>
#include <string>

#include "core/states.hpp"
#include "core/staff_rules.hpp"
#include "data/shape.hpp"

namespace vorn::host {

namespace {

// An empty text becomes JSON null, which start() reads as "no shape declared" and skips. A text
// that is not JSON throws here, and so out of the Bridge constructor.
nlohmann::json parsedShape(std::string_view text) {
  return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
}

// The object test comes first because value() throws on anything but an object, such as the null
// of an undeclared answer.
bool answersBytes(const nlohmann::json& answer) { return answer.is_object() && answer.value("k", "") == "bytes"; }

// A header's text as its declared kind reads it: an unsigned decimal as a number, "0" and
// "1" as a flag; anything else stays text, which the shape check then refuses by name.
nlohmann::json headerValue(const nlohmann::json& shape, const std::string& text) {
  const std::string kind = shape.value("k", "");
  if (kind == "int") {
    // parseUnsignedDecimal also takes a leading plus: "+7" becomes the number 7, while "-7" falls
    // through and stays text.
    if (auto n = parseUnsignedDecimal(text)) return *n;
  } else if (kind == "bool") {
    if (text == "0") return false;
    if (text == "1") return true;
  }
  return text;
}

// Checks a declared answer before it reaches the page (test builds): an answer out of its
// shape fails the call as a fault of the handler does.
class CheckedResponder : public Responder {
 public:
  CheckedResponder(std::shared_ptr<Responder> inner, const nlohmann::json& shape, std::string command)
      : inner_(std::move(inner)), shape_(shape), command_(std::move(command)) {}

  void json(nlohmann::json value) override {
    if (answersBytes(shape_)) return inner_->fail("command " + command_ + " answered JSON, not bytes as declared");
    if (auto fault = data::checkShape(shape_, value, "command")) {
      return inner_->fail("command " + command_ + " answered out of its declared shape: " +
                          (fault->field.empty() ? "the answer has the wrong type" : fault->text));
    }
    inner_->json(std::move(value));
  }
  void bytes(std::string data, std::string contentType) override {
    if (!answersBytes(shape_)) return inner_->fail("command " + command_ + " answered bytes, not JSON as declared");
    inner_->bytes(std::move(data), std::move(contentType));
  }
  void fail(std::string text) override { inner_->fail(std::move(text)); }

 private:
  std::shared_ptr<Responder> inner_;
  // Holding a reference avoids copying the shape for every call.
  const nlohmann::json& shape_;  // the bridge's, which outlives every call
  std::string command_;
};

void runGuarded(CommandFn run, Call call, const std::shared_ptr<Responder>& responder, HostContext& host) {
  try {
    run(std::move(call), responder, host);
  } catch (const CommandFailure& f) {
    // The responder is held by reference outside the handler, so it can still be answered after
    // the handler's own copy is gone.
    responder->fail(f.what());
  } catch (const std::exception& e) {
    responder->fail(failureText(e));
  }
}

}  // namespace

nlohmann::json declaredArgs(const Call& call, const nlohmann::json& bodyShape) {
  if (call.raw) {
    throw CommandFailure("command " + call.name + " expected named arguments but the IPC call used a bytes payload");
  }
  // A fault without a field name means the value as a whole has the wrong type, so there is no
  // field to report.
  if (auto fault = data::checkShape(bodyShape, call.args, "command")) {
    throw CommandFailure("ipc.bad_args: " +
                         (fault->field.empty() ? std::string("the arguments are not an object") : fault->text));
  }
  return call.args;
}

nlohmann::json declaredHeaders(const Call& call, const nlohmann::json& headersShape) {
  if (!call.raw) throw CommandFailure("ipc.not_raw");
  nlohmann::json read = nlohmann::json::object();
  // The const operator[] does not create a missing key, so a headers shape must have "f", and each
  // entry there its "n" and "t".
  const nlohmann::json& fields = headersShape["f"];
  for (const auto& [name, wire] : call.headers) {
    if (!name.starts_with("x-")) continue;
    const nlohmann::json* kind = nullptr;
    for (const auto& field : fields)
      if (field["n"].get_ref<const std::string&>() == name) kind = &field["t"];
    auto text = decodeHeaderValue(wire);
    if (!text) throw CommandFailure("ipc.bad_header: \"" + name + "\" is not percent-encoded UTF-8 text");
    // A header the shape does not list is kept as text rather than dropped, so the shape check
    // below sees it too.
    read[name] = kind ? headerValue(*kind, *text) : nlohmann::json(*text);
  }
  if (auto fault = data::checkShape(headersShape, read, "command")) throw CommandFailure("ipc.bad_header: " + fault->text);
  return read;
}

Bridge::Bridge(std::vector<CommandEntry> commands, HostContext host) : host_(std::move(host)) {
  // A name outside the length range is left out here, so route() never finds it and invoke()
  // returns false for it. With two rows of the same name, the earlier one answers, since each
  // bucket keeps the order of the rows.
  for (const CommandEntry& c : commands)
    if (c.name.size() >= kMinName && c.name.size() <= kMaxName)
      byLength_[c.name.size()].push_back(
          Route{c, parsedShape(c.bodyShape), parsedShape(c.headersShape), parsedShape(c.answerShape)});
}

const Bridge::Route* Bridge::route(std::string_view name) const {
  // This check keeps the array index in range. Within a bucket each name has exactly name.size()
  // bytes, which is what lets memcmp run without a length test of its own.
  if (name.size() < kMinName || name.size() > kMaxName) return nullptr;
  for (const Route& r : byLength_[name.size()])
    if (std::memcmp(r.entry.name.data(), name.data(), name.size()) == 0) return &r;
  return nullptr;
}

const CommandEntry* Bridge::find(std::string_view name) const {
  const Route* r = route(name);
  return r ? &r->entry : nullptr;
}

// A shape refusal is answered through the responder whether or not the run is guarded. Without the
// guard, an exception from the handler itself passes to the caller of invoke().
void Bridge::start(const Route& route, Call call, std::shared_ptr<Responder> responder, bool guarded) {
  try {
    if (!route.body.is_null()) (void)declaredArgs(call, route.body);
    if (!route.headers.is_null()) (void)declaredHeaders(call, route.headers);
  } catch (const CommandFailure& refusal) {
    return responder->fail(refusal.what());
  }
#ifdef VORN_TEST_SEAMS
  // The wrapper copies call.name, so it has to be made before the call is moved into the handler.
  if (!route.answer.is_null()) responder = std::make_shared<CheckedResponder>(std::move(responder), route.answer, call.name);
#endif
  if (guarded) return runGuarded(route.entry.run, std::move(call), responder, host_);
  route.entry.run(std::move(call), std::move(responder), host_);
}

bool Bridge::invoke(Call call, std::shared_ptr<Responder> responder) {
  const Route* found = route(call.name);
  if (!found) return false;
  const Route& r = *found;
  // The staff need is looked at before answeredInline, so a command having both still waits for
  // the permission answer.
  if (!r.entry.staffNeed.empty()) {
    // The worker's answer is waited for on the blocking pool; the command then runs as any.
    auto ask = [this, &r, need = std::string(r.entry.staffNeed), call = std::move(call),
                responder = std::move(responder)]() mutable {
      // Permission starts as refused and only a completed allows() can grant it: missing states or
      // any exception leaves the call denied.
      bool allowed = false;
      try {
        allowed = host_.states != nullptr && host_.states->state<StaffRules>().allows(need);
      } catch (...) {
        allowed = false;
      }
      if (!allowed) return responder->fail(std::string(kPermissionDenied));
      // With no task runner the command runs right here on the thread that asked; it is guarded in
      // both cases, since no caller is left to handle a throw.
      if (!host_.spawnTask) return start(r, std::move(call), std::move(responder), true);
      host_.spawnTask([this, &r, call = std::move(call), responder = std::move(responder)]() mutable {
        start(r, std::move(call), std::move(responder), true);
      });
    };
    if (host_.spawnBlocking) {
      host_.spawnBlocking(std::move(ask));
    } else {
      ask();
    }
    // True says only that the name is a command; a denial or a failure reaches the page through
    // the responder.
    return true;
  }
  if (r.entry.answeredInline || !host_.spawnTask) {
    start(r, std::move(call), std::move(responder), false);
    return true;
  }
  host_.spawnTask([this, &r, call = std::move(call), responder = std::move(responder)]() mutable {
    start(r, std::move(call), std::move(responder), true);
  });
  return true;
}

std::size_t Bridge::bodyLimit(std::string_view name) const {
  const CommandEntry* entry = find(name);
  return entry ? entry->bodyLimit : kDefaultBodyLimit;
}

}  // namespace vorn::host
