import { describe, expect, it } from "vitest";
import { ScanDetector } from "./scanner";

// Keys as "character@milliseconds"; "⏎" is Enter.
function run(detector: ScanDetector, keys: string): (string | null)[] {
  return keys.split(" ").map((k) => {
    const [ch, at] = k.split("@");
    return detector.feed({ key: ch === "⏎" ? "Enter" : ch, timeStamp: Number(at) });
  });
}

describe("scan detector", () => {
  it.each([
    ["fast-run", "1@0 2@10 3@20 ⏎@30", "123"],
    ["gap-of-exactly-50-counts", "1@0 2@50 3@100 ⏎@150", "123"],
    ["slow-typing-is-no-scan", "1@0 2@60 3@120 ⏎@180", null],
    ["slow-enter-is-no-scan", "1@0 2@10 3@20 ⏎@80", null],
    ["one-char-never", "1@0 ⏎@10", null],
    ["two-chars-without-claimer", "1@0 2@10 ⏎@20", null],
    ["restart-after-gap", "9@0 1@100 2@110 3@120 ⏎@130", "123"],
  ])("%s", (_id, keys, code) => {
    expect(run(new ScanDetector(), keys).at(-1)).toBe(code);
  });

  it("takes two characters when a claimer accepts the shape", () => {
    expect(run(new ScanDetector((c) => c === "R7"), "R@0 7@10 ⏎@20").at(-1)).toBe("R7");
  });

  it("ignores Shift and empties the run on a held modifier or a repeat", () => {
    const d = new ScanDetector();
    run(d, "A@0");
    d.feed({ key: "Shift", timeStamp: 5 });
    expect(run(d, "B@10 C@20 ⏎@30").at(-1)).toBe("ABC");
    run(d, "1@100 2@110");
    d.feed({ key: "v", timeStamp: 115, ctrlKey: true });
    expect(run(d, "⏎@120").at(-1)).toBeNull();
    run(d, "1@200 2@210");
    d.feed({ key: "2", timeStamp: 215, repeat: true });
    expect(run(d, "⏎@220").at(-1)).toBeNull();
  });
});
