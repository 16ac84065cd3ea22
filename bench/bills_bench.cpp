// Bills of a 200-line invoice (a plain program, not a test): billHtml (the model and its
// page) and billBlocks (the model and its roll blocks) beside loadDocument of the same
// invoice, the raw read both build on; then the receipt bytes of its roll: its blocks encoded
// as the text receipt (80 mm, job wrapper included), and the host's half of the picture path,
// a grey picture of an 80 mm bill turned into raster bands (the page's half, drawing the roll
// page, is bench/roll_raster_bench.mjs). A new shop's file in a temporary folder holds the
// invoice: 200 lines over three taxes, two payments with change. Each figure is the median
// of its runs, wall time with the process's CPU time over the same span.
//
//   bills_bench [runs]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>

#include "areas/all_areas.hpp"
#include "areas/documents/operations.generated.hpp"
#include "areas/printing/operations.generated.hpp"
#include "bench_kit.hpp"
#include "data/shape.hpp"
#include "data/kept_table.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/display_format.hpp"
#include "data/organization.hpp"
#include "data/prepared_new_shop.hpp"
#include "printing/receipts/escpos.hpp"
#include "printing/receipts/raster.hpp"
#include "printing/receipts/receipt_blocks.hpp"

using namespace vorn;
using namespace vorn::bench;

namespace {

constexpr int kLines = 200;

class FixedClock : public data::Clock {
 public:
  std::int64_t nowMs() const override { return 1'767'225'600'000; }
};

void writeInvoice(data::Database& db, const std::string& orgId) {
  db.transaction([&] {
    db.run("INSERT INTO party (id, org_id, kind, name, address, phone, created_at, updated_at) VALUES "
           "('c1', ?1, 'client', 'Bench Client', '1 Main St', '077 000 0000', 1, 1)",
           orgId);
    const char* taxes[][4] = {{"vat", "VAT", "1500", "0"}, {"gst", "GST", "800", "1"}, {"wht", "WHT", "200", "0"}};
    for (const auto& t : taxes)
      db.run("INSERT INTO tax (id, org_id, name, rate_bp, inclusive, withholding, created_at, updated_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 1)",
             t[0], orgId, t[1], std::stoll(t[2]), std::stoll(t[3]), std::string(t[0]) == "wht" ? 1 : 0);
    std::int64_t subtotal = 0, tax = 0;
    for (int i = 0; i < kLines; ++i) {
      const std::int64_t qty = 1000 + (i % 7) * 250, rate = 1999 + i * 37;
      const std::int64_t amount = rate * qty / 1000, vat = amount * 15 / 100;
      subtotal += amount;
      tax += vat;
      const std::string id = "l" + std::to_string(i);
      db.run("INSERT INTO document_line (id, document_id, line_no, description, unit, qty, rate, amount, taxable, "
             "tax, net) VALUES (?1, 'inv', ?2, ?3, 'pcs', ?4, ?5, ?6, ?6, ?7, ?8)",
             id, i + 1, "Item " + std::to_string(i) + "\nwith a second line", qty, rate, amount, vat, amount + vat);
      db.run("INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES (?1, 'vat', ?2, 1500)", id, vat);
      db.run("INSERT INTO document_line_tax (line_id, tax_id, amount, rate_bp) VALUES (?1, 'gst', ?2, 800)", id,
             amount * 8 / 108);
    }
    db.run("INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, subtotal, exclusive_tax_total, "
           "total, created_at, updated_at) VALUES ('inv', ?1, 'invoice', 'INV-1', 'issued', 'c1', '2026-01-05', ?2, "
           "?3, ?4, 1, 1)",
           orgId, subtotal, tax, subtotal + tax);
    db.run("INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, method_id, amount, paid_on, "
           "voucher_no, tendered, created_at) VALUES ('p1', ?1, 'inv', 'c1', 'in', 'receipt', (SELECT id FROM payment_method WHERE name = 'Cash'), 100000, "
           "'2026-01-05', 'R-1', 120000, 1), ('p2', ?1, 'inv', 'c1', 'in', 'receipt', (SELECT id FROM payment_method WHERE name = 'Cash'), 5000, '2026-01-06', "
           "'R-2', NULL, 2)",
           orgId);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 51;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vorn-bills-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "shop.db";
  {
    const auto image = data::preparedNewShop();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
  }
  int status = 0;
  {
    auto db = data::Database::open(file.string(), SQLITE_OPEN_READWRITE);
    data::registerNameRules(db->raw());
    for (const data::Area& area : areas::allAreas())
      if (area.onAttach) area.onAttach(*db);
    data::fillKeptTables(*db);
    const std::string orgId = data::ensureOrganization(*db, FixedClock());
    writeInvoice(*db, orgId);
    data::applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY");
    BenchContext ctx(*db, orgId);
    const nlohmann::json args = {{"id", "inv"}};
    std::size_t htmlBytes = 0, blockCount = 0;
    const Sample load = median(runs, [&] { areas::documents::loadDocument(ctx, data::shapeRead<areas::documents::LoadDocumentArgs>(args)); });
    const Sample html = median(runs, [&] { htmlBytes = areas::printing::billHtml(ctx, data::shapeRead<areas::printing::BillHtmlArgs>(args))["html"].get<std::string>().size(); });
    const Sample blocks = median(runs, [&] { blockCount = areas::printing::billBlocks(ctx, data::shapeRead<areas::printing::BillBlocksArgs>(args)).size(); });
    std::printf("200-line invoice: page of %zu bytes, %zu roll blocks; median of %d runs\n", htmlBytes, blockCount, runs);
    print("billHtml (model and page) vs loadDocument", html, load);
    print("billBlocks (model and roll blocks) vs loadDocument", blocks, load);
    std::printf("ratios to loadDocument: billHtml %.2fx, billBlocks %.2fx (wall)\n", html.wall / load.wall,
                blocks.wall / load.wall);
    if (blockCount < kLines) status = 1;

    // The text receipt: what the host's receipt_blocks_escpos does with these blocks.
    namespace receipts = host::printing::receipts;
    const nlohmann::json rollBlocks = areas::printing::billBlocks(ctx, data::shapeRead<areas::printing::BillBlocksArgs>(args));
    receipts::RenderOptions text;
    text.paper = *receipts::paperOf(80);
    std::size_t textBytes = 0;
    const Sample encode = median(runs, [&] {
      textBytes = receipts::wrapJob(receipts::renderBlocks(rollBlocks, text), receipts::JobOptions{}).size();
    });
    std::printf("text receipt of the 200-line invoice: %zu bytes\n", textBytes);
    print("text receipt (blocks to ESC/POS, 80 mm) vs loadDocument", encode, load);

    // The host's half of a picture receipt: an 80 mm bill as the page draws it (576 dots wide,
    // 1,800 rows: a bill of about twenty lines), grey text rows on white, to averaged bands.
    receipts::GreyPicture grey{576, 1800, std::vector<std::uint8_t>(576u * 1800u, 255)};
    for (int y = 0; y < grey.height; ++y)
      if (y % 20 < 12)
        for (int x = 12; x < 560; ++x)
          if ((x * 7 + y * 3) % 5 < 2) grey.pixels[static_cast<std::size_t>(y) * 576 + x] = 40;
    receipts::BitOptions average;
    average.mode = receipts::BitMode::average;
    std::size_t rasterBytes = 0;
    const Sample raster = median(runs, [&] {
      rasterBytes = receipts::wrapJob(receipts::rasterJob(grey, text.paper, receipts::Speed::normal, average),
                                      receipts::JobOptions{})
                        .size();
    });
    std::printf("raster receipt of 576 x 1800 grey dots: %zu bytes\n", rasterBytes);
    print("grey picture to raster bands (80 mm) vs loadDocument", raster, load);
  }
  std::filesystem::remove_all(folder);
  return status;
}
