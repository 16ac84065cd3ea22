// repairSticker: the job's sticker on a page of the shop's label size, with the label
// printer: the number in bold as large as fits, the phone under it and the bars below.
#include <algorithm>
#include <cstdio>

#include "areas/labels/services.hpp"
#include "areas/printing/services.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "areas/repairs/papers.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

json repairSticker(Ctx& ctx, const RepairStickerArgs& args) {
  const JobView job = jobView(ctx, args.id);
  // A setting that is missing or not text is read as empty text.
  const json stored = settings::readSettings(ctx.db(), ctx.orgId()).value("desktopLabels", json(""));
  const json labelSettings = labels::readLabelSettings(stored.is_string() ? stored.get<std::string>() : "");
  const labels::Geometry geometry = labels::geometryOf(labelSettings.value("design", json::object()));
  const double width = geometry.labelW;
  const double height = geometry.labelH;
  // The margin is 6% of the shorter side, at most 2 mm: a label of 50 by 25 mm gets 1.5 mm,
  // leaving 47 by 22 mm inside.
  const double pad = std::min(2.0, std::min(width, height) * 0.06);
  const double innerW = width - 2 * pad;
  const double innerH = height - 2 * pad;
  // A bold digit is about 0.62 of the type size wide; 1 mm is 2.835 pt.
  const double byWidth = innerW / (0.62 * std::max<std::size_t>(job.number.size(), 1)) * 2.835;
  // The tighter of the width and 40% of the height wins, but never under 6 pt. For "RJ1" on 47 by
  // 22 mm the width allows about 71.6 pt and the height 24.9, so 24.9 is used.
  const double numberPt = std::max(6.0, std::min(byWidth, innerH * 0.4 * 2.835));
  // Back to millimetres, with 1.15 to leave a little over the line height of 1.1 in the style.
  const double numberMm = numberPt / 2.835 * 1.15;
  const double phoneMm = job.phone ? std::min(4.0, innerH * 0.15) : 0;
  // The bars get what the number, the phone and a gap of 1 mm leave: 22 - 10.1 - 3.3 - 1 is about
  // 7.6 mm in the same example.
  const double barMm = std::max(3.0, innerH - numberMm - phoneMm - 1);
  char size[96];
  std::snprintf(size, sizeof size, "%.2fmm %.2fmm", width, height);
  // The phone's type size is its height in points divided by its line height of 1.2, so that the
  // whole line fills phoneMm.
  std::string html = std::string("<!doctype html><html><head><meta charset=\"utf-8\"><style>@page{size:") + size +
                     ";margin:0}html,body{margin:0}body{width:" + std::to_string(width) + "mm;height:" +
                     std::to_string(height) + "mm;overflow:hidden;font-family:sans-serif;color:#000}"
                     ".s{box-sizing:border-box;padding:" + std::to_string(pad) +
                     "mm;height:100%;display:flex;flex-direction:column;align-items:center}"
                     ".n{font-weight:bold;line-height:1.1;white-space:nowrap;font-size:" + std::to_string(numberPt) +
                     "pt}.p{font-size:" + std::to_string(phoneMm * 2.835 / 1.2) + "pt;line-height:1.2}"
                     "</style></head><body><div class=\"s\"><div class=\"n\">" +
                     printing::escapeBillText(job.number) + "</div>";
  if (job.phone) html += "<div class=\"p\">" + printing::escapeBillText(*job.phone) + "</div>";
  html += barcodeSvg(job.number, innerW, barMm) + "</div></body></html>";
  // Without a printer name in the settings the answer holds null.
  const json printer = labelSettings.value("printer", json());
  return {{"html", html},
          {"pageSize", {{"widthMm", width}, {"heightMm", height}}},
          {"printer", printer.is_string() ? printer : json()},
          {"number", job.number}};
}

}  // namespace vorn::areas::repairs
