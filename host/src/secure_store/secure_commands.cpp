/*
 * Answers the page's record and app lock commands and serves one path to the data worker. A
 * command passes a small function to blocking(), which runs it on the pool with the shared
 * SecureServices and turns its result or its exception into the answer. Arguments are parsed
 * inside that function, so a parse error is answered like any other failure. The page's record
 * commands check the key before touching the store; the worker's path writes its fixed key
 * directly.
 */
#include "secure_store/secure_commands.hpp"

#include "core/states.hpp"
#include "secure_store/commands.generated.hpp"

namespace vorn::host::secure_store {

using nlohmann::json;

namespace {

constexpr const char* kHostKept = "This record is kept by the host.";

// Any valid key not listed here is open to the page, so a new record of the host's own must be
// added. The owner PIN key is absent because the page may set and delete it; secureGetCommand
// refuses it separately.
bool hostKept(const std::string& key) {
  return key == kAppLockKey || key == kLastUserKey || key == kAccountSessionKey ||
         key == kAccountDeviceKey || key == kDriveRefreshKey;
}

SecureServices& services(HostContext& host) { return host.states->state<SecureServices>(); }

// Runs `work` on the blocking pool; a CommandFailure becomes the command's failure text.
template <class Work>
void blocking(std::shared_ptr<Responder> r, HostContext& host, Work work) {
  // The shared responder lives until the job has answered, but `host` is held by reference and
  // must outlive every queued job.
  host.spawnBlocking([r, &host, work = std::move(work)]() mutable {
    try {
      r->json(work(services(host)));
    } catch (const CommandFailure& failure) {
      r->fail(failure.what());
    } catch (const std::exception& error) {
      r->fail(failureText(error));
    }
  });
}

}  // namespace

void secureGetCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [call = std::move(call)](SecureServices& s) -> json {
    const auto key = secureGetArgs(call).key;
    if (hostKept(key) || key == kOwnerPinKey) throw CommandFailure(kHostKept);
    auto value = s.store.get(key);
    // Null stands for both an absent record and one that cannot be opened, as get() does not tell
    // them apart.
    return value ? json(*value) : json();
  });
}

void secureSetCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [call = std::move(call)](SecureServices& s) -> json {
    const auto [key, value] = secureSetArgs(call);
    if (hostKept(key)) throw CommandFailure(kHostKept);
    s.store.set(key, value);
    return nullptr;
  });
}

void secureDeleteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [call = std::move(call)](SecureServices& s) -> json {
    const auto key = secureDeleteArgs(call).key;
    if (hostKept(key)) throw CommandFailure(kHostKept);
    s.store.remove(key);
    return nullptr;
  });
}


void appLockStateCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](SecureServices& s) { return s.lock.state(); });
}

void appLockVerifyCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [call = std::move(call)](SecureServices& s) {
    return s.lock.verify(appLockVerifyArgs(call).pin);
  });
}

void appLockEnableCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [call = std::move(call)](SecureServices& s) {
    const auto args = appLockEnableArgs(call);
    s.lock.enable(args.pin, args.hint);
    // Reached only when enable() did not throw, so the page gets the new state in the same answer.
    return s.lock.state();
  });
}

void appLockChangeCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [call = std::move(call)](SecureServices& s) {
    const auto args = appLockChangeArgs(call);
    s.lock.change(args.oldPin, args.pin, args.hint);
    return s.lock.state();
  });
}

void appLockDisableCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [call = std::move(call)](SecureServices& s) {
    s.lock.disable(appLockDisableArgs(call).pin);
    return s.lock.state();
  });
}

void appLockEngageCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](SecureServices& s) {
    s.lock.engage();
    return s.lock.state();
  });
}

std::vector<data::HostCalls::Serving> serveStaffPaths(data::HostCalls& calls,
                                                      SecureServices& services) {
  std::vector<data::HostCalls::Serving> served;
  served.push_back(calls.serve("staff.lastUser", [&services](json args, data::HostReply reply) {
    try {
      // Only a string id is kept: {"id": "u7"} stores "u7", while {"id": 7}, {"id": null}, a
      // missing id or arguments that are no object remove the record.
      const json id = args.is_object() ? args.value("id", json()) : json();
      if (id.is_string()) {
        services.store.set(kLastUserKey, id.get<std::string>());
      } else {
        services.store.remove(kLastUserKey);
      }
      reply.resolve(nullptr);
    } catch (const std::exception& error) {
      reply.fail(failureText(error));
    }
  }));
  return served;
}

}  // namespace vorn::host::secure_store
