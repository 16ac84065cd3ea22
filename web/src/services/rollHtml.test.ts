// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { code128Values, code128Widths, escapeHtml, rollHtml } from "./rollHtml";

const HOSTILE = '<b>&"x"';
const ESCAPED = "&lt;b&gt;&amp;&quot;x&quot;";

const parse = (html: string) => new DOMParser().parseFromString(html, "text/html");

describe("the roll page's texts", () => {
  it("escapes ampersand, less-than, greater-than and double quote, nothing else", () => {
    expect(escapeHtml(`${HOSTILE} it's`)).toBe(`${ESCAPED} it's`);
  });

  // Every field a block shows, given the same hostile text: none reaches the page as markup.
  it.each([
    ["columns (a party)", { kind: "columns", left: "Customer", right: HOSTILE, muted: true }],
    ["text", { kind: "text", text: HOSTILE, bold: true }],
    ["pill", { kind: "pill", text: HOSTILE }],
    ["item", { kind: "item", no: HOSTILE, name: HOSTILE, amount: HOSTILE, sub: HOSTILE, details: [HOSTILE], tag: HOSTILE }],
    ["net", { kind: "net", left: HOSTILE, right: HOSTILE }],
    ["credit", { kind: "credit", before: HOSTILE, name: HOSTILE, after: HOSTILE }],
    ["pre", { kind: "pre", text: HOSTILE }],
    ["barcode caption", { kind: "barcode", value: "ABC", text: HOSTILE }],
    ["signature", { kind: "signature", name: HOSTILE, label: HOSTILE, paths: [`M0 0"/><script>x()</script><path d="`] }],
  ])("%s", (_, block) => {
    const html = rollHtml([block], 576);
    expect(html).not.toContain(HOSTILE);
    expect(html).not.toContain("<script");
    const doc = parse(html);
    expect(doc.querySelector(".roll b")).toBeNull();
    if (block.kind !== "signature") expect(doc.querySelector(".roll")!.textContent).toContain(HOSTILE);
    else expect(doc.querySelectorAll("path")).toHaveLength(1);
  });

  it("keeps a text's line breaks as <br>", () => {
    const doc = parse(rollHtml([{ kind: "text", text: "Shop\nMain Street" }], 384));
    const line = doc.querySelector(".t")!;
    expect(line.innerHTML).toBe("Shop<br>Main Street");
  });
});

describe("the roll page's fonts", () => {
  it("embeds Inter 400, 600 and 700 as woff2 data and names no other font source", () => {
    const css = parse(rollHtml([], 576)).querySelector("style")!.textContent!;
    const faces = [...css.matchAll(/@font-face\{[^}]*font-weight:(\d+);src:url\(data:font\/woff2;base64,([^)]+)\)/g)];
    expect(faces.map((f) => f[1])).toEqual(["400", "600", "700"]);
    for (const [, , data] of faces) {
      const bytes = atob(data);
      expect(bytes.slice(0, 4)).toBe("wOF2");
      expect(bytes.length).toBeGreaterThan(10_000);
    }
    expect(css.match(/url\(/g)).toHaveLength(3);
    expect(css).toContain('font-family:Inter,Roboto,"Noto Sans",Arial,sans-serif');
  });
});

describe("the roll page's layout", () => {
  const blocks = [
    { kind: "pill", text: "INVOICE" },
    { kind: "text", text: "MY SHOP", align: "center", bold: true, size: 2 },
    { kind: "item", no: "1", name: "Cable", amount: "250.00", sub: "2 × 125.00" },
    { kind: "item", name: "RAM 8GB", amount: "0.00", part: true },
    { kind: "net", left: "NET TOTAL", right: "Rs. 250.00" },
  ];

  // 80 mm (576 dots, 346 CSS px) is wide; 58 mm (384 dots, 230 CSS px) is narrow; the turn is
  // at 300 CSS px, that is 500 dots.
  it.each([
    [576, true, "8px 12px 6px", 21, 16, 15, 19],
    [500, true, "8px 12px 6px", 21, 16, 15, 19],
    [499, false, "6px 6px 4px", 17, 14, 13, 16],
    [384, false, "6px 6px 4px", 17, 14, 13, 16],
  ])("%i dots: wide %s", (dots, wide, padding, big, num, netLabel, netAmount) => {
    const html = rollHtml(blocks, dots);
    const doc = parse(html);
    expect(doc.querySelector(".roll")!.classList.contains("wide")).toBe(wide);
    const css = doc.querySelector("style")!.textContent!;
    expect(css).toContain(`.roll{padding:${padding};`);
    expect(css).toContain(`.big{font-size:${big}px;letter-spacing:1px`);
    expect(css).toContain(`.item .no{flex:0 0 ${num}px}`);
    expect(css).toContain(`.net .l{font-size:${netLabel}px}.net .r{font-size:${netAmount}px;`);
  });

  it("draws the blocks in order, parts apart from their item, the net with its third line", () => {
    const doc = parse(rollHtml([...blocks, { kind: "unknown", text: "x" }, null, "text"], 576));
    const roll = doc.querySelector(".roll")!;
    expect([...roll.children].map((c) => c.className)).toEqual([
      "pillrow",
      "t b big",
      "item",
      "item part",
      "net",
      "net3",
    ]);
    const item = roll.querySelector(".item")!;
    expect([...item.querySelectorAll(".row > span")].map((s) => s.textContent)).toEqual(["1", "Cable", "250.00"]);
    expect(item.querySelector(".sub")!.textContent).toBe("2 × 125.00");
  });

  it("a rule is an 8 px gap, a feed its lines at 14.4 px, a hair 1 or 1.5 px", () => {
    const doc = parse(
      rollHtml([{ kind: "rule" }, { kind: "feed", lines: 3 }, { kind: "hair" }, { kind: "hair", heavy: true }], 384),
    );
    const [rule, feed, hair, heavy] = [...doc.querySelector(".roll")!.children] as HTMLElement[];
    expect(rule.className).toBe("gap");
    expect(feed.style.height).toBe("43.2px");
    expect([hair.className, heavy.className]).toEqual(["hair", "hair heavy"]);
  });
});

describe("barcodes on the roll", () => {
  it("draws a valid value's bars with its caption; an invalid one leaves the text; an empty caption none", () => {
    const doc = parse(
      rollHtml(
        [
          { kind: "barcode", value: "VORN-12345" },
          { kind: "barcode", value: "Café", text: "Café" },
          { kind: "barcode", value: "12345", text: "" },
        ],
        576,
      ),
    );
    const [valid, invalid, bare] = [...doc.querySelectorAll(".barcode")];
    // Ten data values, start and check: eleven modules each, three bars each; the stop has four.
    expect(valid.querySelectorAll("rect")).toHaveLength(12 * 3 + 4);
    expect(valid.querySelector("svg")!.getAttribute("viewBox")).toBe(`0 0 ${12 * 11 + 13} 46`);
    expect(valid.querySelector(".muted")!.textContent).toBe("VORN-12345");
    expect(invalid.querySelector("svg")).toBeNull();
    expect(invalid.textContent).toBe("Café");
    expect(bare.querySelector("svg")).not.toBeNull();
    expect(bare.querySelector(".muted")).toBeNull();
  });

  it.each([
    ["set B by default", "AB", [104, 33, 34]],
    ["set C pairs", "{C1234", [105, 12, 34]],
    ["a switch inside", "A{C12", [104, 33, 99, 12]],
    ["set A control", "{A\t", [103, 73]],
    ["an odd digit in C", "{C123", null],
    ["above 126 in B", "é", null],
    ["nothing to code", "", null],
  ])("%s", (_, value, values) => {
    expect(code128Values(value)).toEqual(values);
  });

  it("every symbol of the table is eleven modules wide, the stop thirteen", () => {
    for (let v = 0; v <= 105; v++) {
      const widths = code128Widths([v]);
      // The value, then its check and the stop.
      expect(widths.slice(0, 6).reduce((a, b) => a + b)).toBe(11);
      expect(widths.slice(12).reduce((a, b) => a + b)).toBe(13);
    }
  });
});
