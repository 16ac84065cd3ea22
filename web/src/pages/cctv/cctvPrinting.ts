// Printing what was sent to a project's site (one send, or every send not undone) through the
// receipt print flow: a roll printer prints the blocks, a page printer the page of the chosen
// paper.
import { useMemo } from "react";
import { oneJobAtATime, printPage } from "../../services/pagePrint";
import { useReceiptPrint } from "../../services/ReceiptPrint";
import { dotsOf } from "../../services/receiptSending";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { useCctvReads } from "./queries";

export function useCctvPrinting(id: string, number: string) {
  const reads = useCctvReads();
  const receipt = useReceiptPrint();
  const guard = useMemo(() => oneJobAtATime(), []);

  const sent = (entryId: string | null) =>
    guard(async () => {
      await receipt.print(
        {
          label: `Items Sent ${number}`,
          load: async (roll) => {
            const blocks = (await reads.sentBlocks(id, entryId, roll)) as unknown[];
            // The roll look (with its font) loads when a roll is printed, not with the page.
            const { rollHtml } = await import("../../services/rollHtml");
            return { kind: "document", html: rollHtml(blocks, dotsOf(roll)), blocks, plain: true };
          },
        },
        {
          page: async (chosen) => {
            try {
              const printers = await reads.printers();
              // The paper comes in A4 and A5; a Letter printer takes the A4 page.
              const size = chosen === "A5" ? "A5" : "A4";
              const page = await reads.sentPaper(id, entryId, size);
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

  return { sent, dialogs: receipt.dialogs };
}
