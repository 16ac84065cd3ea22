#include "core/bridge.hpp"

#include <cstring>
#include <string>

#include "core/states.hpp"
#include "core/staff_rules.hpp"

namespace vorn::host {

Bridge::Bridge(std::vector<CommandEntry> commands, HostContext host) : host_(std::move(host)) {
  for (const CommandEntry& c : commands)
    if (c.name.size() >= kMinName && c.name.size() <= kMaxName) byLength_[c.name.size()].push_back(c);
}

const CommandEntry* Bridge::find(std::string_view name) const {
  if (name.size() < kMinName || name.size() > kMaxName) return nullptr;
  for (const CommandEntry& c : byLength_[name.size()])
    if (std::memcmp(c.name.data(), name.data(), name.size()) == 0) return &c;
  return nullptr;
}

namespace {

void runGuarded(CommandFn run, Call call, const std::shared_ptr<Responder>& responder, HostContext& host) {
  try {
    run(std::move(call), responder, host);
  } catch (const CommandFailure& f) {
    responder->fail(f.what());
  } catch (const std::exception& e) {
    responder->fail(failureText(e));
  }
}

}  // namespace

bool Bridge::invoke(Call call, std::shared_ptr<Responder> responder) {
  const CommandEntry* entry = find(call.name);
  if (!entry) return false;
  if (!entry->staffNeed.empty()) {
    // The worker's answer is waited for on the blocking pool; the command then runs as any.
    CommandFn run = entry->run;
    HostContext* host = &host_;
    auto ask = [run, host, need = std::string(entry->staffNeed), call = std::move(call),
                responder = std::move(responder)]() mutable {
      bool allowed = false;
      try {
        allowed = host->states != nullptr && host->states->state<StaffRules>().allows(need);
      } catch (...) {
        allowed = false;
      }
      if (!allowed) return responder->fail(std::string(kPermissionDenied));
      if (!host->spawnTask) return runGuarded(run, std::move(call), responder, *host);
      host->spawnTask([run, host, call = std::move(call), responder = std::move(responder)]() mutable {
        runGuarded(run, std::move(call), responder, *host);
      });
    };
    if (host_.spawnBlocking) {
      host_.spawnBlocking(std::move(ask));
    } else {
      ask();
    }
    return true;
  }
  if (entry->answeredInline || !host_.spawnTask) {
    entry->run(std::move(call), std::move(responder), host_);
    return true;
  }
  CommandFn run = entry->run;
  HostContext* host = &host_;
  host_.spawnTask([run, host, call = std::move(call), responder = std::move(responder)]() mutable {
    runGuarded(run, std::move(call), responder, *host);
  });
  return true;
}

std::size_t Bridge::bodyLimit(std::string_view name) const {
  const CommandEntry* entry = find(name);
  return entry ? entry->bodyLimit : kDefaultBodyLimit;
}

}  // namespace vorn::host
