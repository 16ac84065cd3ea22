// Rewrites tests/vectors/document_totals.json: its hand-written cases (every case whose id
// does not start with "random-"; add new ones to the file with an id and an input) and a
// randomized set drawn from a fixed seed, each with the result (or the error) of the
// worker's computeDocumentTotals. Run when the computation changes on purpose; both test
// suites then check their copy against the file.
//
//   document_totals_golden tests/vectors/document_totals.json [count]
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>

#include "areas/documents/document_totals.hpp"
#include "data/domain_error.hpp"

using nlohmann::json;
using namespace vorn::areas::documents;

namespace {

// One engine feeds every draw, so the order of calls fixes the data: a draw added, removed or
// moved changes every case after it. The engine's output is set by the C++ standard, but how
// uniform_int_distribution maps it to a range is left to each standard library, so another library
// may give other cases from the same seed.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : engine_(seed) {}
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(engine_);
  }
  // Draws 1 to 100, so chance(3) holds for 1, 2 and 3.
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  std::mt19937_64 engine_;
};

json randomDiscount(Draw& d, std::int64_t base) {
  if (d.chance(50)) {
    const std::int64_t bp = d.chance(3) ? d.between(10001, 12000) : d.between(0, 10000);
    return {{"kind", "percent"}, {"bp", bp}};
  }
  // The floor at 0 keeps the range below valid, since the distribution needs lo <= hi. A base of 0
  // gives a discount of 0, or 1 to 100 in the rare case above the base.
  const std::int64_t top = std::max<std::int64_t>(base, 0);
  const std::int64_t minor = d.chance(3) ? top + d.between(1, 100) : d.between(0, top);
  return {{"kind", "amount"}, {"minor", minor}};
}

json randomCase(Draw& d) {
  json taxes = json::array();
  const int taxCount = static_cast<int>(d.between(0, 4));
  for (int t = 0; t < taxCount; ++t) {
    const bool withholding = d.chance(20);
    taxes.push_back({{"id", "t" + std::to_string(t)},
                     {"rateBp", d.chance(10) ? 0 : d.between(1, 3000)},
                     {"inclusive", d.chance(40)},
                     {"withholding", withholding}});
  }
  json lines = json::array();
  const int lineCount = static_cast<int>(d.between(0, 8));
  std::int64_t subtotalGuess = 0;
  for (int i = 0; i < lineCount; ++i) {
    const std::int64_t rate = d.chance(5) ? 0 : d.between(1, d.chance(20) ? 5'000'000'000 : 500'000);
    const std::int64_t qty = d.chance(5) ? 0 : (d.chance(50) ? d.between(1, 20) * 1000 : d.between(1, 25'000));
    json line = {{"rate", rate}, {"qty", qty}, {"taxIds", json::array()}};
    for (int t = 0; t < taxCount; ++t) {
      if (d.chance(60)) line["taxIds"].push_back("t" + std::to_string(t));
    }
    // The shuffle takes its own engine, seeded by one draw, which is spent even when the list is
    // empty.
    std::shuffle(line["taxIds"].begin(), line["taxIds"].end(),
                 std::mt19937(static_cast<unsigned>(d.between(0, 1 << 30))));
    // An empty list must not get to the index draw, where size() - 1 would wrap.
    if (!line["taxIds"].empty() && d.chance(20)) {
      const json& id = line["taxIds"][d.between(0, line["taxIds"].size() - 1)];
      line["taxRates"] = {{id.get<std::string>(), d.chance(5) ? 10001 : d.between(0, 10000)}};
    }
    // Thousandths of a unit times rate, rounded half up: rate 1999 and qty 1250 give 2498750, plus
    // 500, over 1000 = 2499.
    const std::int64_t amount = static_cast<std::int64_t>((static_cast<__int128>(rate) * qty + 500) / 1000);
    subtotalGuess += amount;
    if (d.chance(40)) line["discount"] = randomDiscount(d, amount);
    lines.push_back(std::move(line));
  }
  // The level is drawn apart from the discounts, so a case can carry line discounts under
  // "overall" or an overall discount under "item".
  json input = {{"lines", lines}, {"taxes", taxes}, {"discountLevel", d.chance(50) ? "item" : "overall"}};
  if (d.chance(50)) input["overallDiscount"] = randomDiscount(d, subtotalGuess);
  if (d.chance(40)) input["shipping"] = d.chance(3) ? -d.between(1, 100) : d.between(0, 100'000);
  if (d.chance(40)) {
    // The first branch nearly cancels the lines before discounts and taxes: a guess of 2499 gives
    // -2549 to -2449.
    input["adjustment"] = d.chance(15) ? -(subtotalGuess + d.between(-50, 50)) : d.between(-5'000, 5'000);
  }
  return input;
}

// Only a DomainError becomes a recorded error; any other exception leaves main and ends the run
// before the file is opened for writing.
json outcome(const json& input) {
  try {
    return {{"result", totalsToJson(computeDocumentTotals(totalsInputFromJson(input)))}};
  } catch (const vorn::data::DomainError& e) {
    return {{"error", {{"code", e.code()}, {"message", e.message()}}}};
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: document_totals_golden <document_totals.json> [count]\n";
    return 2;
  }
  json hand;
  {
    std::ifstream in(argv[1]);
    hand = json::parse(in).at("cases");
  }
  const int count = argc > 2 ? std::stoi(argv[2]) : 1500;

  json cases = json::array();
  for (const json& c : hand) {
    if (c.at("id").get<std::string>().starts_with("random-")) continue;
    // Just the id and input are carried over, so an old result or error can't survive beside the
    // new one.
    json entry = {{"id", c.at("id")}, {"input", c.at("input")}};
    entry.update(outcome(c.at("input")));
    cases.push_back(std::move(entry));
  }
  Draw draw(20260101);
  // A smaller count yields the same leading cases, as count itself never touches the draws.
  for (int i = 0; i < count; ++i) {
    json input = randomCase(draw);
    json entry = {{"id", "random-" + std::to_string(i + 1)}, {"input", input}};
    entry.update(outcome(input));
    cases.push_back(std::move(entry));
  }
  // Opening truncates the file that was read above, so it waits until every outcome is computed.
  std::ofstream out(argv[1]);
  // One case per line keeps the file readable in a diff.
  out << "{\"cases\": [\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    out << cases[i].dump() << (i + 1 < cases.size() ? ",\n" : "\n");
  }
  out << "]}\n";
  std::cout << cases.size() << " cases\n";
  return 0;
}
