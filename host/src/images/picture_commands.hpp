// The six image_* bridge commands of the picture store, and the worker's picture paths
// (pictures.present, pictures.read). The commands do their file work inside the command's
// task; the worker's paths run on the blocking pool, off the worker thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/host_calls.hpp"
#include "lib/bridge.hpp"

namespace vorn::host {

void imageWriteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void imageReadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void imageDeleteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void imagePresentCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void imageSizesCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);
void imageImportCommand(Call call, std::shared_ptr<Responder> r, HostContext& host);

// One byte over the picture limit still reaches image_write, which answers
// "image.too_large"; far larger bodies are refused by the server.
inline constexpr std::size_t kImageBodyLimit = 16u << 20;

std::vector<data::HostCalls::Serving> servePicturePaths(data::HostCalls& calls,
                                                        std::function<void(std::function<void()>)> blocking);

}  // namespace vorn::host
