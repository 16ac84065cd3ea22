// The print queue's state, filled once per address by a link (one product, a purchase, or
// a search's matches), and the pages it would print: totals, notes and the first page's
// preview, asked of the worker again whenever the queue, the design or the start changes.
import { useSearch } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import { toasts } from "../../shell/toasts";
import { addToQueue } from "./labelQueue";
import { purchaseQueue, readLabelLink } from "./labelLink";
import type { LabelDesign, LabelPages, LabelProblem, LabelRow, QueueItem, useLabelReads } from "./queries";

type Reads = ReturnType<typeof useLabelReads>;

export function useLabelQueue() {
  const [queue, setQueue] = useState<QueueItem[]>([]);
  const addRows = (rows: LabelRow[]) => setQueue((q) => addToQueue(q, rows));
  return { queue, setQueue, addRows };
}

// Called after the page's other effects, so that the queue is filled after the preview's
// first run as before.
export function useLabelLink(reads: Reads, setQueue: (queue: QueueItem[]) => void, addRows: (rows: LabelRow[]) => void) {
  // A link fills the queue once per address: one product, a purchase, or a search's matches.
  const link = readLabelLink(useSearch({ strict: false }) as Record<string, unknown>);
  const linkKey = link ? JSON.stringify(link) : "";
  useEffect(() => {
    if (!link) return;
    let live = true;
    const fillFrom = async () => {
      if (link.kind === "product") return addRows(await reads.byIds([link.id]));
      if (link.kind === "search") return addRows(await reads.matches(link.search, link.chip));
      const lines = await reads.purchase(link.id);
      if (!live) return;
      setQueue(purchaseQueue(lines, link.id));
      toasts.info(`Queue filled from purchase ${lines.number ?? ""}`.trim());
    };
    fillFrom().catch(() => live && toasts.error("Could not print the labels"));
    return () => {
      live = false;
    };
  }, [linkKey]); // eslint-disable-line react-hooks/exhaustive-deps
}

// The pages of the queue as they would print: totals, notes and the first page's preview.
export function useLabelPages(reads: Reads, queue: QueueItem[], design: LabelDesign | null, start: number, sheet: boolean) {
  const [pages, setPages] = useState<LabelPages | null>(null);
  const [problems, setProblems] = useState<LabelProblem[]>([]);
  const previewKey = JSON.stringify([queue, design, start]);
  useEffect(() => {
    if (!design || queue.length === 0) {
      setPages(null);
      setProblems([]);
      return;
    }
    let live = true;
    reads
      .pages(queue, design, sheet ? start : 1)
      .then((p) => {
        if (!live) return;
        setPages(p);
        setProblems(p.problems);
      })
      .catch(() => live && setPages(null));
    return () => {
      live = false;
    };
  }, [previewKey]); // eslint-disable-line react-hooks/exhaustive-deps
  return { pages, problems, setProblems };
}
