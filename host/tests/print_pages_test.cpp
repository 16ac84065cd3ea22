// The "vorn-print" scheme: the page being printed, for its own print window only.
#include "printing/print_pages.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vorn::host {
namespace {

TEST(PrintScheme, ServesThePageOnlyToItsWindowAtTheRoot) {
  PrintPages pages;
  pages.page = PrintPages::Page{"print-job-7", std::make_shared<const std::string>("<p>bill</p>")};
  auto r = servePrintPage(pages, "print-job-7", "/");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<p>bill</p>");
  EXPECT_EQ(r.headers[1].second,
            "default-src 'none'; img-src data: blob:; style-src 'unsafe-inline'; font-src data:");
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "").status, 200);   // empty path counts as "/"
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "/").status, 200);  // a reload is served again
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "/x").status, 404);
  EXPECT_EQ(servePrintPage(pages, "print-job-8", "/").status, 404);
  EXPECT_EQ(servePrintPage(pages, "main", "/").status, 404);
  pages.page.reset();
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "/").status, 404);
}

}  // namespace
}  // namespace vorn::host
