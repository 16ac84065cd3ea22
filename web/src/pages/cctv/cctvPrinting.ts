// Printing what was sent to a project's site (one send, or every send not undone) through the
// receipt print flow: a roll printer prints the blocks, a page printer the page of the chosen
// paper.
import { useMemo } from "react";
import { oneJobAtATime } from "../../services/pagePrint";
import { useReceiptPrint } from "../../services/ReceiptPrint";
import { printRollOrPage } from "../../services/rollOrPagePrint";
import { useCctvReads } from "./queries";

export function useCctvPrinting(id: string, number: string) {
  const reads = useCctvReads();
  const receipt = useReceiptPrint();
  const guard = useMemo(() => oneJobAtATime(), []);

  const sent = (entryId: string | null) =>
    guard(() =>
      printRollOrPage(receipt.print, {
        label: `Items Sent ${number}`,
        blocks: async (roll) => (await reads.sentBlocks(id, entryId, roll)) as unknown[],
        page: (size) => reads.sentPaper(id, entryId, size),
        printers: reads.printers,
      }),
    );

  return { sent, dialogs: receipt.dialogs };
}
