// The report formatter: every amount, quantity, percent and date a report writes into its
// cells, through the worker's display formats so that a report reads as the shop's bills do.
#include <cstdio>
#include <cstdlib>

#include "areas/reports/services.hpp"
#include "data/dates.hpp"
#include "data/display_format.hpp"
#include "data/messages.hpp"

namespace vorn::areas::reports {

namespace {

using nlohmann::json;

const json& catalogue() {
  static const json parsed = json::parse(data::catalogueJson());
  return parsed;
}

std::string shortMonth(int month) {
  const json& months = catalogue()["ui"]["invoices"]["months"];
  const std::string name = months.at(static_cast<std::size_t>(month - 1)).get<std::string>();
  return name.substr(0, 3);
}

// "02 Mar", the day and month of a week's end.
std::string dayAndMonth(const data::IsoDate& day) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", day.day);
  return std::string(digits) + " " + shortMonth(day.month);
}

}  // namespace

std::string reportMoney(data::Money minor, bool withCurrency) {
  data::assertMoney(minor);
  const data::Money size = minor < 0 ? -minor : minor;
  // The display form is "Rs 1,234.50"; without the currency the label and its blank go.
  std::string text = data::formatMoneyText(size);
  if (!withCurrency) text.erase(0, data::currencyLabel().size() + 1);
  return minor < 0 ? "(-) " + text : text;
}

std::string reportQty(data::Quantity thousandths, std::string_view unit) {
  std::string text = data::formatQty(thousandths);
  if (!unit.empty()) {
    text += ' ';
    text += unit;
  }
  return text;
}

std::string reportPercent(std::int64_t basisPoints) {
  const std::uint64_t size = basisPoints < 0 ? 0 - static_cast<std::uint64_t>(basisPoints)
                                             : static_cast<std::uint64_t>(basisPoints);
  char hundredths[16];
  std::snprintf(hundredths, sizeof hundredths, "%02u", static_cast<unsigned>(size % 100));
  return (basisPoints < 0 ? "-" : "") + std::to_string(size / 100) + data::decimalMark() +
         hundredths + "%";
}

std::string reportDate(std::string_view iso) { return data::formatDateText(iso); }

std::string monthLabel(int year, int month) {
  return shortMonth(month) + " " + std::to_string(year);
}

std::string weekLabel(std::string_view firstIso, std::string_view lastIso) {
  const data::IsoDate first = data::parseIsoDate(firstIso);
  const data::IsoDate last = data::parseIsoDate(lastIso);
  if (first.year == last.year) {
    return dayAndMonth(first) + " - " + dayAndMonth(last) + " " + std::to_string(last.year);
  }
  return dayAndMonth(first) + " " + std::to_string(first.year) + " - " + dayAndMonth(last) + " " +
         std::to_string(last.year);
}

std::string reportLabel(std::string_view key) {
  const json& labels = catalogue()["ui"]["reports"]["labels"];
  const auto found = labels.find(std::string(key));
  if (found == labels.end() || !found->is_string()) return std::string(key);
  // Only "{cur}": other placeholders ({days} ...) are the caller's to fill.
  std::string text = found->get<std::string>();
  const std::string currency = data::currencyLabel();
  for (std::size_t at = text.find("{cur}"); at != std::string::npos;
       at = text.find("{cur}", at + currency.size())) {
    text.replace(at, 5, currency);
  }
  return text;
}

std::string rangeSubtitle(std::string_view fromIso, std::string_view toIso) {
  if (fromIso.empty() && toIso.empty()) return reportLabel("allTime");
  const std::string from = fromIso.empty() ? "-" : reportDate(fromIso);
  const std::string to = toIso.empty() ? "-" : reportDate(toIso);
  return reportLabel("showingFor") + " " + from + " " + reportLabel("to") + " " + to;
}

}  // namespace vorn::areas::reports
