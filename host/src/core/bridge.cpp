#include "core/bridge.hpp"

#include <cstring>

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

bool Bridge::invoke(Call call, std::shared_ptr<Responder> responder) {
  const CommandEntry* entry = find(call.name);
  if (!entry) return false;
  if (entry->answeredInline || !host_.spawnTask) {
    entry->run(std::move(call), std::move(responder), host_);
    return true;
  }
  CommandFn run = entry->run;
  HostContext* host = &host_;
  host_.spawnTask([run, host, call = std::move(call), responder = std::move(responder)]() mutable {
    try {
      run(std::move(call), responder, *host);
    } catch (const CommandFailure& f) {
      responder->fail(f.what());
    } catch (const std::exception& e) {
      responder->fail(failureText(e));
    }
  });
  return true;
}

std::size_t Bridge::bodyLimit(std::string_view name) const {
  const CommandEntry* entry = find(name);
  return entry ? entry->bodyLimit : kDefaultBodyLimit;
}

}  // namespace vorn::host
