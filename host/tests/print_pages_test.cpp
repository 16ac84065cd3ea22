// The "vorn-print" scheme: the page being printed, for its own print window only.
#include "printing/print_pages.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vorn::host {
namespace {

TEST(PrintScheme, ServesThePageOnlyToItsWindowAtTheRoot) {
  PrintPages pages;
  pages.store("print-job-7", std::make_shared<const std::string>("<p>bill</p>"));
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
  EXPECT_EQ(servePrintPage(pages, "", "/").status, 404);  // a view already gone
  pages.drop("print-job-7");
  EXPECT_EQ(servePrintPage(pages, "print-job-7", "/").status, 404);
}

// Two jobs that overlap each print their own page; the end of one leaves the other's.
TEST(PrintScheme, OverlappingJobsKeepTheirOwnPages) {
  PrintPages pages;
  pages.store("print-job-1", std::make_shared<const std::string>("<p>first</p>"));
  pages.store("print-job-2", std::make_shared<const std::string>("<p>second</p>"));
  EXPECT_EQ(servePrintPage(pages, "print-job-1", "/").body, "<p>first</p>");
  EXPECT_EQ(servePrintPage(pages, "print-job-2", "/").body, "<p>second</p>");
  pages.drop("print-job-1");
  EXPECT_EQ(servePrintPage(pages, "print-job-1", "/").status, 404);
  EXPECT_EQ(servePrintPage(pages, "print-job-2", "/").body, "<p>second</p>");
  pages.drop("print-job-2");
  EXPECT_EQ(pages.size(), 0u);
}

}  // namespace
}  // namespace vorn::host
