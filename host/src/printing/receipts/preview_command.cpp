// The receipt preview command: the page hands the bytes it is about to send as the raw body
// and gets the picture of them back as PNG bytes.
#include <memory>

#include "core/blocking_pool.hpp"
#include "printing/receipts/commands.generated.hpp"
#include "printing/receipts/preview.hpp"

namespace vorn::host::printing::receipts {

void receiptPreviewPngCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const ReceiptPreviewPngHeaders h = receiptPreviewPngHeaders(call);
    std::string_view bytes = call.rawBytes();
    // Receipt paper is 384 or 576 dots; a wider picture would only cost memory.
    if (h.paperDots < 8 || h.paperDots > 1024) throw CommandFailure("ipc.bad_header");
    const std::int64_t dots = h.paperDots;
    const bool smooth = h.smooth;
    const std::int64_t least = smooth ? 2 : 1;
    if (h.scale && (*h.scale < least || *h.scale > 4)) throw CommandFailure("ipc.bad_header");
    const std::int64_t scale = h.scale.value_or(least);
    const PreviewPicture picture = interpretEscpos(bytes, static_cast<int>(dots));
    out.bytes(smooth ? previewSmoothPng(picture, static_cast<int>(scale)) : previewPng(picture, static_cast<int>(scale)),
              "image/png");
  });
}

}  // namespace vorn::host::printing::receipts
