// Printing a job: the customer receipt and the job card through the receipt print flow (a
// roll printer prints the blocks, a page printer the page of the chosen paper), the sticker
// on the label printer of the label settings.
import { useMemo } from "react";
import { oneJobAtATime, printLabels } from "../../services/pagePrint";
import { useReceiptPrint } from "../../services/ReceiptPrint";
import { printRollOrPage } from "../../services/rollOrPagePrint";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useRepairReads } from "./queries";

export type RepairPaperKind = "receipt" | "jobcard";
const LABELS: Record<RepairPaperKind, string> = { receipt: "Customer Receipt", jobcard: "Job Card" };

export function useRepairPrinting(id: string, number: string) {
  const reads = useRepairReads();
  const receipt = useReceiptPrint();
  const guard = useMemo(() => oneJobAtATime(), []);

  const paper = (doc: RepairPaperKind) =>
    guard(() =>
      printRollOrPage(receipt.print, {
        label: `${LABELS[doc]} ${number}`,
        blocks: async (roll) => (await reads.blocks(id, doc, roll)) as unknown[],
        page: (size) => reads.paper(id, doc, size),
        printers: reads.printers,
      }),
    );

  const sticker = () =>
    guard(async () => {
      try {
        const label = await reads.sticker(id);
        await printLabels(label.html, label.pageSize, label.printer);
        toasts.success("Sticker sent to the printer");
      } catch (e) {
        toasts.error(errorText(e));
      }
    });

  return { paper, sticker, dialogs: receipt.dialogs };
}
