import { describe, expect, it } from "vitest";
import { applyDisplayFormat, formatMoneyText } from "../data/displayFormat";
import { clampSeconds, isPromoName, parseConfig, parseSaved, parseSnapshot } from "./protocol";

const line = (over: Record<string, unknown> = {}) => ({
  id: "k1", name: "Tea", qty: "2", unit: "Rs 100.00", total: "Rs 200.00", ...over,
});

const snapshot = (over: Record<string, unknown> = {}) => ({
  v: 1, session: "s1", seq: 3, beat: 0, lines: [line()], hidden: 0, itemCount: 2,
  subtotal: "Rs 200.00", discount: null, taxes: [{ label: "VAT", amount: "Rs 36.00" }],
  shipping: null, total: "Rs 236.00", unreadable: false, ...over,
});

const without = (o: Record<string, unknown>, key: string) => {
  const copy = { ...o };
  delete copy[key];
  return copy;
};

describe("parseSnapshot", () => {
  it("normalises a good snapshot: absent optional amounts read null, only known fields kept", () => {
    const got = parseSnapshot({ ...snapshot(), extra: 1 });
    expect(got).toEqual({ ...snapshot(), adjustment: null, paid: null, change: null, lines: [{ ...line(), saved: null, listUnit: null, netUnit: null }] });
    expect(got).not.toHaveProperty("extra");
  });

  it("cuts long texts instead of refusing them", () => {
    const got = parseSnapshot(snapshot({ total: "9".repeat(65), session: "s".repeat(80), lines: [line({ name: "n".repeat(250) })] }));
    expect(got?.total).toHaveLength(64);
    expect(got?.session).toHaveLength(64);
    expect(got?.lines[0].name).toHaveLength(200);
  });

  it.each([
    ["v 2", snapshot({ v: 2 })],
    ["not an object", [snapshot()]],
    ["null", null],
    ["201 lines", snapshot({ lines: Array.from({ length: 201 }, (_, i) => line({ id: `k${i}` })) })],
    ["21 taxes", snapshot({ taxes: Array.from({ length: 21 }, () => ({ label: "T", amount: "1" })) })],
    ["no discount key", without(snapshot(), "discount")],
    ["no shipping key", without(snapshot(), "shipping")],
    ["negative seq", snapshot({ seq: -1 })],
    ["fractional beat", snapshot({ beat: 1.5 })],
    ["hidden as text", snapshot({ hidden: "0" })],
    ["infinite itemCount", snapshot({ itemCount: Infinity })],
    ["unreadable missing", without(snapshot(), "unreadable")],
    ["a line without a name", snapshot({ lines: [without(line(), "name")] })],
    ["a negative saved", snapshot({ lines: [line({ saved: "-5.00" })] })],
    ["a 65-character saved", snapshot({ lines: [line({ saved: `Rs ${"1".repeat(62)}` })] })],
    ["a saved that is no amount", snapshot({ lines: [line({ saved: "five" })] })],
    ["a listUnit as a number", snapshot({ lines: [line({ listUnit: 120 })] })],
    ["a tax without amount", snapshot({ taxes: [{ label: "VAT" }] })],
  ])("drops the whole snapshot: %s", (_, payload) => {
    expect(parseSnapshot(payload)).toBeUndefined();
  });

  it("accepts 200 lines and 20 taxes", () => {
    const got = parseSnapshot(snapshot({
      lines: Array.from({ length: 200 }, (_, i) => line({ id: `k${i}` })),
      taxes: Array.from({ length: 20 }, () => ({ label: "T", amount: "1" })),
    }));
    expect(got?.lines).toHaveLength(200);
    expect(got?.taxes).toHaveLength(20);
  });

  // Every text the main window writes for an amount, in each number format and both currency
  // labels, above 999 so that grouping marks appear; listUnit and netUnit may be negative.
  it.each(["comma3", "comma2", "dot3", "dot2", "space3"])("accepts the amounts written in %s", (number) => {
    try {
      for (const currency of ["symbol", "text"]) {
        applyDisplayFormat(currency, number, "DD-MM-YYYY");
        for (const minor of [5, 123450, 123456789, 0]) {
          const amount = formatMoneyText(minor);
          const negative = formatMoneyText(-minor || -1);
          const got = parseSnapshot(snapshot({ lines: [line({ saved: amount, listUnit: negative, netUnit: negative })] }));
          expect(got?.lines[0], `${amount} / ${negative}`).toMatchObject({ saved: amount, listUnit: negative, netUnit: negative });
        }
      }
    } finally {
      applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY");
    }
  });
});

describe("parseSaved", () => {
  it("needs the change key but takes null", () => {
    const good = { v: 1, session: "s", seq: 4, total: "Rs 1.00", change: null };
    expect(parseSaved(good)).toEqual(good);
    expect(parseSaved(without(good, "change"))).toBeUndefined();
    expect(parseSaved({ ...good, seq: -1 })).toBeUndefined();
    expect(parseSaved({ ...good, v: 2 })).toBeUndefined();
  });
});

describe("parseConfig", () => {
  const config = (over: Record<string, unknown> = {}) => ({
    v: 1, shopName: "Shop", phone: "077", welcome: "Hi", secondsPerSlide: 8, slides: [], theme: "dark", ...over,
  });

  it.each([
    [2.4, 3],
    [99, 15],
    [8.5, 9],
    [-3, 3],
  ])("seconds %s gives %s", (seconds, want) => {
    expect(parseConfig(config({ secondsPerSlide: seconds }))?.secondsPerSlide).toBe(want);
  });

  it.each([
    ["seconds as text", config({ secondsPerSlide: "8" })],
    ["seconds NaN", config({ secondsPerSlide: NaN })],
    ["an unknown theme", config({ theme: "blue" })],
    ["no welcome", without(config(), "welcome")],
    ["slides not a list", config({ slides: "promo-a-b.png" })],
  ])("drops %s", (_, payload) => {
    expect(parseConfig(payload)).toBeUndefined();
  });

  it("keeps the first ten valid slide names, cuts texts, and empties a bad phone", () => {
    const valid = Array.from({ length: 11 }, (_, i) => `promo-a${i}-b.png`);
    const got = parseConfig(config({ slides: ["promo-A-b.png", 7, ...valid], phone: 12, shopName: "x".repeat(130) }));
    expect(got?.slides).toEqual(valid.slice(0, 10));
    expect(got?.phone).toBe("");
    expect(got?.shopName).toHaveLength(100);
  });
});

describe("clampSeconds", () => {
  it.each([
    [1, 3], [3, 3], [9.5, 9.5], [15, 15], [16, 15], [NaN, 8], [Infinity, 8], ["10", 8], [null, 8],
  ])("%s gives %s", (x, want) => {
    expect(clampSeconds(x)).toBe(want);
  });
});

describe("isPromoName", () => {
  it.each([
    ["promo-a-b.png", true],
    ["promo-0123456789abcdef-0123456789abcdef.webp", true],
    ["promo-a-b.jpg", true],
    ["promo--b.png", false],
    ["promo-a-.png", false],
    ["promo-A-b.png", false],
    ["promo-a-b.jpeg", false],
    ["promo-a-b.png.png", false],
    ["promo-0123456789abcdefg-b.png", false],
    ["promo-a-b-c.png", false],
    ["../promo-a-b.png", false],
  ])("%s: %s", (name, ok) => {
    expect(isPromoName(name)).toBe(ok);
  });
});
