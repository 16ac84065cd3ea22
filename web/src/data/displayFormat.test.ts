import { afterEach, describe, expect, it } from "vitest";
import vectors from "../../../tests/vectors/display_formats.json";
import {
  applyDisplayFormat,
  currentDisplayFormat,
  formatDateText,
  formatMoneyText,
  formatPercent,
  formatPercentFixed,
  formatPercentShort,
  formatScreenMoney,
  groupDigits,
} from "./displayFormat";
import { DomainError } from "./domainError";

interface Case {
  id: string;
  format: [string, string, string];
  kind: string;
  value: number | string;
  text?: string;
  error?: string;
}

function write(c: Case): string {
  switch (c.kind) {
    case "money":
      return formatMoneyText(c.value as number);
    case "screenMoney":
      return formatScreenMoney(c.value as number);
    case "screenMoneyLabel":
      return formatScreenMoney(c.value as number, true);
    case "percent":
      return formatPercent(c.value as number);
    case "group":
      return groupDigits(c.value as string);
    case "date":
      return formatDateText(c.value as string);
  }
  throw new Error(`unknown kind ${c.kind}`);
}

afterEach(() => applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY"));

describe("display formats", () => {
  it.each((vectors.cases as Case[]).map((c) => [c.id, c] as const))("%s", (_id, c) => {
    applyDisplayFormat(...c.format);
    if (c.error) {
      let thrown: unknown;
      try {
        write(c);
      } catch (e) {
        thrown = e;
      }
      expect(thrown).toBeInstanceOf(DomainError);
      expect((thrown as DomainError).code).toBe(c.error);
    } else {
      expect(write(c)).toBe(c.text);
    }
  });

  it("shows absent values as a dash and the two point-only percent forms", () => {
    applyDisplayFormat("text", "space3", "MM-DD-YYYY");
    expect(formatScreenMoney(null)).toBe("-");
    expect(formatPercent(undefined)).toBe("-");
    expect(formatPercentFixed(1500)).toBe("15.00%");
    expect(formatPercentShort(1500)).toBe("15%");
    expect(formatPercentShort(1250)).toBe("12.5%");
    expect(formatPercentShort(1234)).toBe("12.34%");
    expect(currentDisplayFormat()).toEqual({ currency: "text", number: "space3", date: "MM-DD-YYYY" });
  });
});
