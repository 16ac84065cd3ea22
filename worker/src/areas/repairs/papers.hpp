// A repair job's papers: the customer receipt and the job card as pages of a paper size or as
// receipt roll blocks, and the sticker on the shop's label size. Built from the job view on
// the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "areas/repairs/jobs.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::repairs {

// doc "receipt" or "jobcard"; paper "A4", "A5", "T58" or "T80".
std::string paperHtml(data::OperationContext& ctx, const JobView& job, const std::string& doc, const std::string& paper);
// doc "receipt", "jobcard" or "sticker".
nlohmann::json paperBlocks(data::OperationContext& ctx, const JobView& job, const std::string& doc);
// An SVG of the number's Code 128 bars, `heightMm` high and as wide as `widthMm`; empty when
// the number cannot be drawn.
std::string barcodeSvg(const std::string& text, double widthMm, double heightMm);

}  // namespace vorn::areas::repairs
