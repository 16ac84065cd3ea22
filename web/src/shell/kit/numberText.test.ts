import { describe, expect, it } from "vitest";
import { errorText } from "../../strings/messages";
import { cleanDecimal, cleanDigits, cleanPercent, MONEY_RULE, parsePercent, QTY_RULE } from "./numberText";
import { cleanDateText, dayFirstToIso } from "./dateText";

describe("cleaning typed numbers", () => {
  const money = { ...MONEY_RULE };
  it.each([
    ["comma-between-digits", "15", "1,5", money, "1.5", null],
    ["comma-after-digits", "12", "12,", money, "12.", null],
    ["currency-prefix", "", "Rs. 1234.5", money, "1234.5", null],
    ["group-commas-dropped", "", "1,234.50", money, "1234.50", null],
    ["arabic-indic-digits", "", "١٢٣", money, "123", null],
    ["full-width-digits", "", "４５", money, "45", null],
    // What is no number stays as typed and is refused, never read as some other number.
    ["letters-inside", "", "2O.5x", money, "2O.5x", "number.invalid"],
    ["letter-typed-after-digits", "12", "12a", money, "12a", "number.invalid"],
    ["two-points", "1.2", "1.2.", money, "1.2.", "number.invalid"],
    ["minus-inside", "", "5-3", money, "5-3", "number.invalid"],
    ["minus-where-not-allowed", "", "-5", money, "-5", "money.negative"],
    ["qty-minus-where-not-allowed", "", "-12", QTY_RULE, "-12", "qty.negative"],
    ["blanks-between-groups", "", "1 234.50", money, "1234.50", null],
    ["sign-where-allowed", "", "-5", { ...money, negative: true }, "-5", null],
    ["typed-third-decimal-not-taken", "1.23", "1.234", money, "1.23", null],
    ["typed-fourth-qty-decimal-not-taken", "1.234", "1.2345", QTY_RULE, "1.234", null],
    // Pasted text beyond the limit is never cut: it is shown and refused.
    ["pasted-extra-decimal-refused", "", "Rs. 1,234.567", money, "1234.567", "money.invalid"],
    ["pasted-too-many-digits-refused", "", "1234567890123456", money, "1234567890123456", "money.too_large"],
    ["fifteen-digits-taken", "", "1234567890123.45", money, "1234567890123.45", null],
    ["pasted-qty-refused", "", "1.2345", QTY_RULE, "1.2345", "qty.invalid"],
  ])("%s", (_id, prev, next, rule, text, refused) => {
    expect(cleanDecimal(prev, next, rule)).toEqual({ text, refused });
  });

  it("keeps digits within the maximum and refuses a longer paste", () => {
    expect(cleanDigits("12345", "123456", 6)).toEqual({ text: "123456", refused: null });
    expect(cleanDigits("123456", "1234567", 6)).toEqual({ text: "123456", refused: null });
    expect(cleanDigits("", "12-34-5678", 6)).toEqual({ text: "12345678", refused: "input.too_long" });
  });

  it("gives refused keys a user text", () => {
    for (const key of ["money.invalid", "money.too_large", "money.negative", "qty.invalid", "qty.too_large", "qty.negative", "input.too_long", "percent.invalid"]) {
      expect(errorText({ code: key })).not.toBe(errorText({ code: "no.such_key" }));
    }
    expect(errorText({ code: "number.invalid" })).toBe("Not a valid number");
  });

  it("puts a typed percent mark at the end", () => {
    expect(cleanPercent("12", "1%2").text).toBe("12%");
    expect(cleanPercent("", "%").text).toBe("");
    expect(cleanPercent("", "1O%")).toEqual({ text: "1O%", refused: "number.invalid" });
    expect(cleanPercent("", "-5")).toEqual({ text: "-5", refused: "percent.invalid" });
  });
});

describe("percent", () => {
  it.each([
    ["half", "12.5", 10000, 1250],
    ["whole", "100", 10000, 10000],
    ["mark", "7.25%", 10000, 725],
  ])("%s", (_id, text, max, bp) => {
    expect(parsePercent(text, max)).toBe(bp);
  });

  it("refuses above the maximum and bad text", () => {
    expect(() => parsePercent("100.01", 10000)).toThrow();
    expect(() => parsePercent("1.234", 10000)).toThrow();
    expect(() => parsePercent("-1", 10000)).toThrow();
  });
});

describe("date text", () => {
  it.each([
    ["typed-digits", "01022025", "01-02-2025"],
    ["pasted-iso", "2025-02-01", "01-02-2025"],
    ["partial", "010", "01-0"],
    ["letters-dropped", "0a1b", "01"],
    ["at-most-eight", "0102202599", "01-02-2025"],
  ])("%s", (_id, typed, shown) => {
    expect(cleanDateText(typed)).toBe(shown);
  });

  it("accepts real days within the limits only", () => {
    expect(dayFirstToIso("31-02-2025")).toBeNull();
    expect(dayFirstToIso("29-02-2024")).toBe("2024-02-29");
    expect(dayFirstToIso("01-02-2025", "2025-02-02")).toBeNull();
    expect(dayFirstToIso("01-02-2025", null, "2025-01-31")).toBeNull();
    expect(dayFirstToIso("01-02-202")).toBeNull();
  });
});
