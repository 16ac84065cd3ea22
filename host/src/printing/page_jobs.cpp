/*
 * Runs each page job in a hidden view: it stores the HTML under a fresh label, arms a deadline and
 * opens the view, whose finished load starts the caller's work. The work's result and the deadline
 * race to Job::end, and the first one wins. The callbacks share the job, so it lives until the
 * last of them is gone.
 */
#include "printing/page_jobs.hpp"

#include "platform/desktop.hpp"
#include "platform/page_output.hpp"

namespace vorn::host::printing {
namespace {

// One job between its start and its one ending.
struct Job {
  std::mutex lock;
  bool ended = false;
  bool loaded = false;
  std::string label;
  PrintPages* pages = nullptr;
  platform::Desktop* desktop = nullptr;
  PageJobs::Finish finish;

  void end(std::string failure, std::string bytes) {
    // finish is moved out under the lock but called after its release, so the callback does not
    // run with the job locked; a later end() returns at the flag.
    PageJobs::Finish answer;
    {
      std::lock_guard g(lock);
      if (ended) return;
      ended = true;
      answer = std::move(finish);
    }
    // Queued, never at once: the ending may come from inside one of the view's own signals.
    desktop->post([desktop = desktop, label = label] { desktop->destroy(label); });
    pages->drop(label);
    answer(std::move(failure), std::move(bytes));
  }
};

}  // namespace

void PageJobs::attach(platform::Desktop* desktop, std::shared_ptr<platform::PageOutput> output) {
  std::lock_guard g(lock_);
  desktop_ = desktop;
  output_ = std::move(output);
}

void PageJobs::run(std::shared_ptr<const std::string> html, int width, int height, Work work, Finish finish) {
  const std::string label = "print-job-" + std::to_string(next_.fetch_add(1));
  platform::Desktop* desktop;
  std::shared_ptr<platform::PageOutput> output;
  {
    std::lock_guard g(lock_);
    desktop = desktop_;
    output = output_;
  }
  if (!desktop || !output) return finish("print.failed", {});
  // Stored before the view opens, because the view's page request reaches the scheme handler with
  // this label.
  pages_.store(label, std::move(html));

  auto job = std::make_shared<Job>();
  job->label = label;
  job->pages = &pages_;
  job->desktop = desktop;
  job->finish = std::move(finish);

  platform::WindowOptions view;
  view.label = label;
  view.url = "vorn-print://localhost/";
  view.title = "VORN POS print";
  view.width = width;
  view.height = height;
  view.visible = false;
  view.onPageLoad = [job, output, work = std::move(work)](platform::PageLoad load) {
    if (load != platform::PageLoad::Finished) return;
    {
      std::lock_guard g(job->lock);
      // A second finished load must not start the work again, nor may a load that arrives after
      // the deadline has ended the job.
      if (job->ended || job->loaded) return;
      job->loaded = true;
    }
    work(*output, job->label, [job](std::string failure, std::string bytes) {
      job->end(std::move(failure), std::move(bytes));
    });
  };
  desktop->after(static_cast<unsigned>(deadline_.count()), [job] { job->end("print.timeout", {}); });
  desktop->open(std::move(view));
}

}  // namespace vorn::host::printing
