// The numbering dialog's checks and the tax dialog's rate list.
import { describe, expect, it } from "vitest";
import { checkNumberEdit, nextNumbersText } from "./numbersRules";
import { addRate, removeRate } from "./taxRates";

const numbers = {
  invoice: { prefix: "INV", start: 12 },
  purchase: { prefix: "PUR", start: 1 },
  receipt: { prefix: "RC", start: 4 },
  payment: { prefix: "", start: 1 },
  estimate: { prefix: "", start: 1 },
};

describe("numbering dialog", () => {
  it.each([
    ["purchase-takes-invoice-prefix-other-case", "purchase", "inv", "1", "inv is already the prefix of Invoice. Choose a different prefix."],
    ["receipt-may-take-invoice-prefix", "receipt", "INV", "1", { prefix: "INV", start: 1 }],
    ["payment-may-share-receipt-prefix", "payment", "RC", "1", { prefix: "RC", start: 1 }],
    ["invoice-may-take-receipt-prefix", "invoice", "rc", "1", { prefix: "rc", start: 1 }],
    ["empty-prefix-clash-named-dash", "purchase", " ", "1", "- is already the prefix of Estimate. Choose a different prefix."],
    ["leading-noughts", "invoice", " INV ", "007", { prefix: "INV", start: 7 }],
    ["start-empty", "invoice", "INV", "", "Please Enter Transaction No."],
    ["start-nought", "invoice", "INV", "0", "The starting number is a whole number of 1 or more."],
    ["start-decimal", "invoice", "INV", "1.5", "The starting number is a whole number of 1 or more."],
    ["start-negative", "invoice", "INV", "-1", "The starting number is a whole number of 1 or more."],
    ["start-unsafe", "invoice", "INV", "9007199254740993", "The starting number is a whole number of 1 or more."],
    ["prefix-bad-character", "invoice", "IN V", "1", "A prefix is up to 12 letters, digits, dash, underscore or slash."],
    ["prefix-13-characters", "invoice", "ABCDEFGHIJKLM", "1", "A prefix is up to 12 letters, digits, dash, underscore or slash."],
    ["prefix-12-with-long-start", "invoice", "A/B-C_D/E-FG", "1234567890123456", { prefix: "A/B-C_D/E-FG", start: 1234567890123456 }],
  ])("%s", (_id, kind, prefix, start, expected) => {
    const result = checkNumberEdit(kind, prefix, start, numbers);
    expect(result).toEqual(typeof expected === "string" ? { error: expected } : { entry: expected });
  });

  it("previews the next three numbers while the input is valid", () => {
    expect(nextNumbersText(" INV ", "007")).toBe("Next Transaction no. : INV7, INV8, INV9 ...");
    expect(nextNumbersText("INV", "0")).toBeNull();
    expect(nextNumbersText("IN V", "1")).toBeNull();
  });
});

describe("tax rates", () => {
  it.each([
    ["added-in-order-selected", { rates: [500, 1000], selected: null }, 1500, { rates: [500, 1000, 1500], selected: 1500 }],
    ["chosen-rate-kept", { rates: [500, 1000], selected: 1000 }, 1500, { rates: [500, 1000, 1500], selected: 1000 }],
    ["repeat-not-added", { rates: [500, 1000], selected: 500 }, 1000, { rates: [500, 1000], selected: 500 }],
    ["first-rate", { rates: [], selected: null }, 800, { rates: [800], selected: 800 }],
  ])("add: %s", (_id, choice, rate, expected) => {
    expect(addRate(choice, rate)).toEqual(expected);
  });

  it("removes a rate, choosing the first left when the chosen one goes, and never the only one", () => {
    expect(removeRate({ rates: [500, 1000, 1500], selected: 1000 }, 1000)).toEqual({ rates: [500, 1500], selected: 500 });
    expect(removeRate({ rates: [500, 1000], selected: 1000 }, 500)).toEqual({ rates: [1000], selected: 1000 });
    expect(removeRate({ rates: [500], selected: 500 }, 500)).toEqual({ rates: [500], selected: 500 });
  });
});
