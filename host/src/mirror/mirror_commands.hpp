// The worker's host paths served by the mirror store (mirror.write, mirror.saveDamaged,
// mirror.list, mirror.read, mirror.keep). They and the bridge commands of the store
// (mirror/commands.json, defined in mirror_commands.cpp) do their file work as one job on
// the blocking pool and answer from there.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/host_calls.hpp"

namespace vorn::host {

using BlockingRunner = std::function<void(std::function<void()>)>;

// Serves the mirror paths on `calls`; the tokens keep them served.
std::vector<data::HostCalls::Serving> serveMirrorPaths(data::HostCalls& calls, BlockingRunner blocking);

}  // namespace vorn::host
