// The worker's picture paths (pictures.present, pictures.read, pictures.write), served by the picture
// store on the blocking pool, off the worker thread. The store's six image_* bridge commands
// (images/commands.json, defined in picture_commands.cpp) do their file work inside the
// command's task. image_write takes bodies of up to 16 MiB, past the store's picture limit,
// so that a picture one byte over reaches the store and answers "image.too_large"; far
// larger bodies are refused by the server.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "data/host_calls.hpp"

namespace vorn::host {

std::vector<data::HostCalls::Serving> servePicturePaths(data::HostCalls& calls,
                                                        std::function<void(std::function<void()>)> blocking);

}  // namespace vorn::host
