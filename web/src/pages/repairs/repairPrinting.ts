// Printing a job: the customer receipt and the job card through the receipt print flow (a
// roll printer prints the blocks, a page printer the page of the chosen paper), the sticker
// on the label printer of the label settings.
import { useMemo } from "react";
import { oneJobAtATime, printLabels, printPage } from "../../services/pagePrint";
import { useReceiptPrint } from "../../services/ReceiptPrint";
import { dotsOf } from "../../services/receiptSending";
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
    guard(async () => {
      await receipt.print(
        {
          label: `${LABELS[doc]} ${number}`,
          load: async (roll) => {
            const blocks = (await reads.blocks(id, doc, roll)) as unknown[];
            // The roll look (with its font) loads when a roll is printed, not with the page.
            const { rollHtml } = await import("../../services/rollHtml");
            return { kind: "document", html: rollHtml(blocks, dotsOf(roll)), blocks, plain: true };
          },
        },
        {
          page: async (chosen) => {
            try {
              const printers = await reads.printers();
              // A job's papers come in A4 and A5; a Letter printer takes the A4 page.
              const size = chosen === "A5" ? "A5" : "A4";
              const page = await reads.paper(id, doc, size);
              await printPage(page.html, {
                paper: size,
                copies: printers.copies,
                silent: !!printers.invoicePrinter,
                printer: printers.invoicePrinter,
              });
            } catch (e) {
              toasts.error(errorText(e));
            }
          },
        },
      );
    });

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
