import { describe, expect, it } from "vitest";
import { againQueue, fillLastPage, sameCopiesForAll, withBarcodes } from "./labelQueue";
import type { LabelJob, LabelRow, PurchaseLines, QueueItem } from "./queries";
import { labelRow } from "./testing/labelRow";

const row = (id: string, barcode: string | null = null): LabelRow => labelRow(id, { barcode });
const copiesOf = (queue: QueueItem[]) => queue.map((q) => q.copies);
const queue = (...copies: number[]): QueueItem[] => copies.map((c, i) => ({ row: row(`p${i}`), copies: c }));

describe("the buttons under the queue", () => {
  it.each([
    ["same for all takes the first item's copies", sameCopiesForAll(queue(3, 1, 9)), [3, 3, 3]],
    ["same for all of no items is none", sameCopiesForAll([]), []],
    ["fill adds to the last item only", fillLastPage(queue(3, 1, 9), 5), [3, 1, 14]],
    ["fill of one item", fillLastPage(queue(2), 19), [21]],
  ])("%s", (_name, after, copies) => {
    expect(copiesOf(after)).toEqual(copies);
  });

  it("puts the generated barcodes on their items and leaves the others", () => {
    const q: QueueItem[] = [
      { row: row("a"), copies: 1 },
      { row: row("b", "4006381333931"), copies: 2 },
      { row: row("c"), copies: 3 },
    ];
    const after = withBarcodes(q, [{ id: "c", barcode: "2000000000015" }]);
    expect(after.map((x) => x.row.barcode)).toEqual([null, "4006381333931", "2000000000015"]);
    expect(copiesOf(after)).toEqual([1, 2, 3]);
    expect(q[2].row.barcode).toBeNull();
  });
});

describe("a job queued again", () => {
  const job: LabelJob = {
    at: 1,
    size: "A4",
    total: 9,
    items: [
      { id: "a", name: "A", copies: 4, purchase: "p1" },
      { id: "b", name: "B", copies: 5000 },
      { id: "gone", name: "Gone", copies: 2 },
      { id: "d", name: "D", copies: 1, purchase: "p2" },
    ],
  };
  const lines = new Map<string, PurchaseLines | null>([
    ["p1", { rows: [], copies: {}, only: { a: { serials: ["S1", "S2"], unnamed: 0 } } } as unknown as PurchaseLines],
    ["p2", null],
  ]);

  it("takes the items still there, their copies within bounds and a purchase's serials again", () => {
    expect(againQueue(job, [row("a"), row("b"), row("d"), row("new")], lines)).toEqual([
      { row: row("a"), copies: 4, only: { serials: ["S1", "S2"], unnamed: 0 }, purchase: "p1" },
      { row: row("b"), copies: 999 },
      { row: row("d"), copies: 1, purchase: "p2" },
      { row: row("new"), copies: 1 },
    ]);
  });
});
