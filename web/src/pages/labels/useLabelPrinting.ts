// Printing the queue: its pages printed or saved as PDF, one test label, and a job of the
// history queued again. One job runs at a time; a print that went out is kept in the
// history with the design it used.
import { useRef } from "react";
import { oneJobAtATime, printLabels, saveLabelsPdf } from "../../services/pagePrint";
import { toasts } from "../../shell/toasts";
import { againQueue } from "./labelQueue";
import { afterPrint, failureText, SAMPLE_ITEM } from "./labelRules";
import type { LabelDesign, LabelProblem, LabelSettings, QueueItem, useLabelReads } from "./queries";

export function useLabelPrinting(p: {
  reads: ReturnType<typeof useLabelReads>;
  queue: QueueItem[];
  setQueue: (queue: QueueItem[]) => void;
  design: LabelDesign | null;
  settings: LabelSettings | null;
  store: (next: LabelSettings) => Promise<unknown>;
  start: number;
  sheet: boolean;
  setProblems: (problems: LabelProblem[]) => void;
}) {
  const { reads, queue, design, settings, start, sheet } = p;
  const runJob = useRef(oneJobAtATime()).current;

  const printJob = (save: boolean) =>
    runJob(async () => {
      if (!design || !settings) return;
      try {
        const built = await reads.pages(queue, design, sheet ? start : 1);
        if (built.problems.length > 0) {
          p.setProblems(built.problems);
          toasts.warning("Some labels are left out or may not scan. See the notes under the queue.");
        }
        const page = { widthMm: built.pageMm.width, heightMm: built.pageMm.height };
        if (save) {
          const path = await saveLabelsPdf(built.html, page, "Labels.pdf");
          if (path) toasts.savedFile(path, { canOpen: true });
          return;
        }
        await printLabels(built.html, page, settings.printer);
        toasts.success("Sent to the printer");
        await p.store(afterPrint(settings, design, queue, built, Date.now()));
      } catch (failure) {
        toasts.error(failureText(failure));
      }
    });

  const testLabel = () =>
    runJob(async () => {
      if (!design || !settings) return;
      const sample: QueueItem = queue[0] ?? SAMPLE_ITEM;
      try {
        const built = await reads.pages([{ ...sample, copies: 1 }], design, 1, true);
        await printLabels(built.html, { widthMm: built.pageMm.width, heightMm: built.pageMm.height }, settings.printer);
        toasts.success("Sent to the printer");
      } catch (failure) {
        toasts.error(failureText(failure));
      }
    });

  // "Print again": the job's items as they were, those of a purchase with its serials again.
  const printAgain = async (job: LabelSettings["history"][number]) => {
    const found = await reads.byIds(job.items.map((i) => i.id));
    const purchases = [...new Set(job.items.flatMap((i) => (i.purchase ? [i.purchase] : [])))];
    const lines = new Map(await Promise.all(purchases.map(async (id) => [id, await reads.purchase(id).catch(() => null)] as const)));
    p.setQueue(againQueue(job, found, lines));
  };

  return { printJob, testLabel, printAgain };
}
