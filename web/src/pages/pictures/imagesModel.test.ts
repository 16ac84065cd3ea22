import { describe, expect, it } from "vitest";
import { PICTURE_PREFIX } from "../../shell/pictures";
import { distinctNames, documentLabel, linkedLabels, loadSizes, sizeText, totalText } from "./imagesModel";

describe("picture sizes", () => {
  it("asks for 1,200 names in slices of 500, 500 and 200, one after another", async () => {
    const names = Array.from({ length: 1200 }, (_, i) => `p${i}.png`);
    const calls: number[] = [];
    let running = 0;
    const sizes = await loadSizes(names, async (slice) => {
      running++;
      expect(running).toBe(1);
      // The answer takes a moment, as the host's does: a slice asked before the last one
      // was answered would be seen running beside it.
      await new Promise((r) => setTimeout(r, 1));
      running--;
      calls.push(slice.length);
      return slice.map((name, i) => ({ name, size: i }));
    });
    expect(calls).toEqual([500, 500, 200]);
    expect(sizes.size).toBe(1200);
    expect(sizes.get("p1199.png")).toBe(199);
  });

  it.each([
    ["unknown", undefined, "-"],
    ["nought-is-at-least-one-kb", 0, "1 KB"],
    ["rounded-kb", 1536, "2 KB"],
    ["just-below-a-mb", 1023 * 1024, "1023 KB"],
    ["one-mb", 1024 * 1024, "1.0 MB"],
    ["mb-one-decimal", 2.56 * 1024 * 1024, "2.6 MB"],
  ])("%s", (_id, bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it("totals the distinct pictures of all tabs once, and shows - until the sizes arrive", () => {
    const ref = (n: string) => ({ uri: PICTURE_PREFIX + n, documents: [] });
    const names = distinctNames([[ref("a.png"), ref("b.png")], [ref("a.png"), { uri: "bad/../x.gif", documents: [] }], [ref("c.png")]]);
    expect(names).toEqual(["a.png", "b.png", "c.png"]);
    expect(totalText(names, null)).toBe("-");
    expect(totalText(names, new Map([["a.png", 1_048_576], ["c.png", 524_288]]))).toBe("1.50 MB");
  });
});

describe("linked documents", () => {
  it("names each document by number, a draft by its kind, and the signature by its text", () => {
    expect(documentLabel({ id: "1", type: "invoice", number: "INV-7" })).toBe("INV-7");
    expect(documentLabel({ id: "2", type: "sale_order", number: null })).toBe("Sale Order (draft)");
    expect(linkedLabels("signature", { uri: "x", documents: [] })).toEqual(["Signature of your business"]);
  });
});
