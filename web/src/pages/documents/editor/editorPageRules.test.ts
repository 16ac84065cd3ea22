import { describe, expect, it } from "vitest";
import { balanceLine, paymentState, sameLineFigures, shortcutSections, typedPayment } from "./editorPageRules";
import { EDITOR_CONFIGS } from "./editorSession";
import type { LineTotals } from "../model/documentTotals";

describe("the amount typed in the payment box", () => {
  it.each([
    ["empty", "", null],
    ["blank", "   ", null],
    ["whole", "12", 1200],
    ["with cents", "12.5", 1250],
    ["two decimals", "12.34", 1234],
    ["a trailing point", "12.", 1200],
    ["thousands separators", "1,234.56", 123456],
    ["three decimals", "1.234", null],
    ["negative", "-5", null],
    ["letters", "12a", null],
    ["fourteen digits", "12345678901234", null],
  ])("%s: %j", (_id, text, amount) => {
    expect(typedPayment(text)).toBe(amount);
  });
});

describe("the payment box against the balance, and the print lock", () => {
  const invoice = EDITOR_CONFIGS.invoice;
  const page = (payDraft: string, payBad = false) => ({ payDraft, payBad });
  it.each([
    ["nothing typed on an unpaid bill: locked", invoice, false, false, { total: 1000, balance: 1000 }, page(""), 1000, true],
    ["the full amount typed: unlocked", invoice, false, false, { total: 1000, balance: 1000 }, page("10"), 0, false],
    ["more than due: change to give, unlocked", invoice, false, false, { total: 1000, balance: 1000 }, page("15"), -500, false],
    ["less than due: locked", invoice, false, false, { total: 1000, balance: 1000 }, page("4"), 600, true],
    ["a bad amount keeps it locked", invoice, false, false, { total: 1000, balance: 1000 }, page("10", true), 0, true],
    ["already paid: unlocked", invoice, false, false, { total: 1000, balance: 0 }, page(""), 0, false],
    ["a typed amount on a paid bill changes nothing", invoice, false, false, { total: 1000, balance: 0 }, page("5"), 0, false],
    ["an empty bill stays locked", invoice, false, false, { total: 0, balance: 0 }, page(""), 0, true],
    ["an issued bill prints as it is", invoice, false, true, { total: 1000, balance: 1000 }, page(""), 1000, false],
    ["the recurring form never locks", invoice, true, false, { total: 1000, balance: 1000 }, page(""), 1000, false],
    ["a type without payments never locks", EDITOR_CONFIGS.estimate, false, false, { total: 1000, balance: 1000 }, page(""), 1000, false],
  ] as const)("%s", (_id, config, hosted, issued, figures, pageState, afterPayment, printLocked) => {
    const pay = paymentState(config, hosted, issued, figures, pageState);
    expect({ afterPayment: pay.afterPayment, printLocked: pay.printLocked }).toEqual({ afterPayment, printLocked });
  });
});

describe("the balance line under the total", () => {
  it.each([
    ["still due", "client", null, 1000, 1000, false, { kind: "amount", label: "Balance Due", tone: "due", amount: 1000 }],
    ["a supplier's balance", "supplier", null, 1000, 1000, false, { kind: "amount", label: "Balance", tone: "due", amount: 1000 }],
    ["part paid now", "client", 400, 600, 1000, false, { kind: "amount", label: "Balance Due after this payment", tone: "due", amount: 600 }],
    ["change to give", "client", 1500, -500, 1000, false, { kind: "amount", label: "Change to give", tone: "change", amount: 500 }],
    ["paid exactly now", "client", 1000, 0, 1000, false, { kind: "amount", label: "Balance Due", tone: "settled", amount: 0 }],
    ["paid before", "client", null, 0, 0, true, { kind: "fullyPaid" }],
    ["nothing on an empty bill", "client", null, 0, 0, false, { kind: "amount", label: "Balance Due", tone: "settled", amount: 0 }],
    ["an amount typed on a paid bill", "client", 500, 0, 0, true, { kind: "amount", label: "Balance Due", tone: "settled", amount: 0 }],
  ] as const)("%s", (_id, partyKind, typed, afterPayment, balance, paidBefore, line) => {
    expect(balanceLine(partyKind, { typed, afterPayment }, balance, paidBefore)).toEqual(line);
  });
});

describe("the shortcuts listed", () => {
  const pageKeys = (type: keyof typeof EDITOR_CONFIGS, hosted: boolean, issued: boolean) =>
    shortcutSections(EDITOR_CONFIGS[type], hosted, issued)[0][1].map(([key, what]) => `${key}: ${what}`);
  it.each([
    ["a new invoice", "invoice", false, false, ["F2: Item", "F3: Client", "F4: Discount", "F6: Add Payment", "F9: Fill the full amount", "Ctrl+Enter: Issue without payment, no print", "Ctrl+P: Print Bill", "Enter, Enter: Print Bill, from the Payment box", "Ctrl+S: Save"]],
    ["an issued purchase", "purchase", false, true, ["F2: Item", "F3: Supplier Name", "F4: Discount", "F6: Add Payment", "F9: Fill the full amount", "Ctrl+P: Print this document", "Enter, Enter: Print Bill, from the Payment box", "Ctrl+S: Update"]],
    ["a delivery note", "delivery_note", false, false, ["F2: Item", "F3: Client", "Ctrl+Enter: Issue without payment, no print", "Ctrl+P: Print Delivery Note", "Ctrl+S: Save"]],
    ["the recurring form", "invoice", true, false, ["F2: Item", "F3: Client", "F4: Discount", "Ctrl+S: Save"]],
  ] as const)("%s", (_id, type, hosted, issued, keys) => {
    expect(pageKeys(type, hosted, issued)).toEqual([...keys, "Esc: Close the page or leave without saving", "F1 / ?: Show these shortcuts"]);
  });
});

describe("the lines' figures counted as unchanged", () => {
  const line: LineTotals = { amount: 1000, discount: 0, taxable: 1000, tax: 100, net: 1100, taxByTax: { vat: 100 } };
  it.each<[string, Partial<LineTotals>, boolean]>([
    ["the same figures", {}, true],
    ["another amount", { amount: 900 }, false],
    ["another discount", { discount: 10 }, false],
    ["another net", { net: 1000 }, false],
    ["another tax amount", { taxByTax: { vat: 90 } }, false],
    ["one more tax", { taxByTax: { vat: 100, gst: 0 } }, false],
    ["another tax", { taxByTax: { gst: 100 } }, false],
  ])("%s", (_id, change, same) => {
    expect(sameLineFigures({ ...line, ...change }, line)).toBe(same);
  });
});
