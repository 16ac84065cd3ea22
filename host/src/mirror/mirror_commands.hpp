// The bridge commands of the mirror store (mirror_write, mirror_list, mirror_read,
// mirror_keep) and the worker's host paths served by it (mirror.write, mirror.saveDamaged,
// mirror.list, mirror.read, mirror.keep). Each call does its file work as one job on the
// blocking pool and answers from there.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/host_calls.hpp"
#include "lib/bridge.hpp"

namespace vorn::host {

void mirrorWriteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void mirrorListCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void mirrorReadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void mirrorKeepCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);

// The largest database copy the bridge accepts as a body.
inline constexpr std::size_t kMirrorBodyLimit = std::size_t{2} << 30;

using BlockingRunner = std::function<void(std::function<void()>)>;

// Serves the mirror paths on `calls`; the tokens keep them served.
std::vector<data::HostCalls::Serving> serveMirrorPaths(data::HostCalls& calls, BlockingRunner blocking);

}  // namespace vorn::host
