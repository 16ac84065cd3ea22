// The receipt preview command: the page hands the bytes it is about to send as the raw body
// and gets the picture of them back as PNG bytes.
#include <memory>

#include "core/blocking_pool.hpp"
#include "printing/receipts/commands.generated.hpp"
#include "printing/receipts/preview.hpp"

namespace vorn::host::printing::receipts {

void receiptPreviewPngCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    std::string_view bytes = call.rawBytes();
    // Receipt paper is 384 or 576 dots; a wider picture would only cost memory.
    const auto dots = call.unsignedHeader("x-paper-dots", 8, 1024, "ipc.bad_header");
    const bool smooth = call.flagHeader("x-smooth");
    const auto scale = call.header("x-scale") ? call.unsignedHeader("x-scale", smooth ? 2 : 1, 4, "ipc.bad_header")
                                              : (smooth ? 2 : 1);
    const PreviewPicture picture = interpretEscpos(bytes, static_cast<int>(dots));
    out.bytes(smooth ? previewSmoothPng(picture, static_cast<int>(scale)) : previewPng(picture, static_cast<int>(scale)),
              "image/png");
  });
}

}  // namespace vorn::host::printing::receipts
