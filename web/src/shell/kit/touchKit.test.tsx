// @vitest-environment jsdom
// The segmented choice's keys, the keypad's keys and checks, and the number field opening
// the keypad on a touch till.
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { allByRole, button, click, field, getByRole, isChecked, press, render, settle } from "../../../testing/pageKit";
import { setTerminal } from "../displayPrefs";
import { keypadPress, keypadValue, openKeypad, type KeypadKey, type KeypadRules } from "./keypadModel";
import { MoneyField, QuantityField } from "./NumberField";
import { moneyCodec } from "./numberText";
import { SegmentedChoice, type SegmentOption } from "./SegmentedChoice";

const OPTIONS: SegmentOption[] = [
  { value: "a", label: "Alpha" },
  { value: "b", label: "Bravo", disabled: true },
  { value: "c", label: "Charlie" },
  { value: "d", label: "Delta" },
];

function Choice({ start }: { start: string }) {
  const [value, setValue] = useState(start);
  return <SegmentedChoice label="Letter" options={OPTIONS} value={value} onChange={setValue} />;
}

describe("segmented choice", () => {
  it.each([
    ["right-skips-disabled", "a", "ArrowRight", "Charlie"],
    ["down-moves-like-right", "c", "ArrowDown", "Delta"],
    ["right-wraps-to-first", "d", "ArrowRight", "Alpha"],
    ["left-wraps-to-last", "a", "ArrowLeft", "Delta"],
    ["up-skips-disabled", "c", "ArrowUp", "Alpha"],
    ["home-first-enabled", "d", "Home", "Alpha"],
    ["end-last-enabled", "a", "End", "Delta"],
  ])("%s", async (_id, start, key, chosen) => {
    await render(<Choice start={start} />);
    const from = allByRole("radio").find(isChecked)!;
    from.focus();
    press(key, {}, from);
    const to = getByRole("radio", chosen);
    expect(isChecked(to)).toBe(true);
    expect(document.activeElement).toBe(to);
    // Only the chosen option is in the tab order.
    expect(allByRole("radio").filter((r) => r.tabIndex === 0)).toEqual([to]);
  });
});

describe("keypad keys", () => {
  const money: KeypadRules = { codec: moneyCodec() };
  const signed: KeypadRules = { codec: moneyCodec(true) };
  const withPercent: KeypadRules = { codec: moneyCodec(), percentMax: 5000 };
  const run = (rules: KeypadRules, text: string, keys: KeypadKey[]) =>
    keys.reduce((s, k) => keypadPress(s, k, rules), openKeypad(text));

  it.each([
    ["fresh-display-replaced-by-first-key", money, "12.50", ["7"], "7"],
    ["point-on-empty-starts-nought", money, "", [".", "5"], "0.5"],
    ["point-after-sign-starts-nought", signed, "", ["sign", "."], "-0."],
    ["second-point-ignored", money, "", ["1", ".", "."], "1."],
    ["third-decimal-ignored", money, "", ["1", ".", "2", "5", "9"], "1.25"],
    ["sign-toggles", signed, "", ["4", "sign", "sign", "sign"], "-4"],
    ["sign-ignored-without-negatives", money, "", ["4", "sign"], "4"],
    ["backspace-and-clear", money, "", ["1", "2", "back", "3", "clear", "9"], "9"],
    ["percent-ignored-when-not-offered", money, "", ["percent", "5"], "5"],
  ] as [string, KeypadRules, string, KeypadKey[], string][])("%s", (_id, rules, start, keys, text) => {
    expect(run(rules, start, keys).text).toBe(text);
  });

  it("reads percent mode against the field's maximum percent", () => {
    const fifty = run(withPercent, "", ["percent", "5", "0"]);
    expect(keypadValue(fifty, withPercent)).toEqual({ valid: true, value: 5000 });
    const over = keypadPress(fifty, "1", withPercent);
    expect(keypadValue(over, withPercent).valid).toBe(false);
    // The same digits as an amount are fine.
    expect(keypadValue(keypadPress(over, "percent", withPercent), withPercent)).toEqual({ valid: true, value: 50100 });
    expect(keypadValue(openKeypad(""), money)).toEqual({ valid: true, value: null });
  });
});

describe("number fields on a touch till", () => {
  afterEach(() => setTerminal("pc"));

  function Amount({ seen }: { seen: (number | null)[] }) {
    const [value, setValue] = useState<number | null>(1250);
    return (
      <MoneyField
        label="Amount"
        value={value}
        quick={{ label: "Exact", value: 9900 }}
        onChange={(v) => {
          seen.push(v);
          setValue(v);
        }}
      />
    );
  }

  it("opens the keypad on a click, takes its keys and keyboard, and puts the value into the field", async () => {
    setTerminal("touch");
    const seen: (number | null)[] = [];
    await render(<Amount seen={seen} />);
    const box = field("Amount");
    expect(box.inputMode).toBe("none");
    await click(box);
    const pad = getByRole("dialog", "Amount");
    expect(getByRole("status", undefined, pad)?.textContent ?? "").toContain("12.50");
    await click(button("7", pad));
    press(".", {}, pad.querySelector("[data-scan=number]")!);
    await click(button("5", pad));
    await click(button("OK", pad));
    await settle();
    expect(seen.at(-1)).toBe(750);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(box.value).toContain("7.50");
  });

  it("offers the quick value, and keeps its display through a scan burst", async () => {
    setTerminal("touch");
    const seen: (number | null)[] = [];
    await render(<Amount seen={seen} />);
    await click(field("Amount"));
    const pad = getByRole("dialog", "Amount");
    const box = pad.querySelector<HTMLElement>("[data-scan=number]")!;
    const display = () => getByRole("status", "Display", pad).textContent;
    await click(button("Exact", pad));
    expect(display()).toContain("99.00");
    await click(button("Clear", pad));
    await click(button("5", pad));
    box.dispatchEvent(new Event("scanburststart"));
    press("4", {}, box);
    press("2", {}, box);
    expect(display()).toContain("542");
    box.dispatchEvent(new Event("scanburstundo"));
    await settle();
    expect(display()).toMatch(/^5\D/);
  });

  it("says when the display is not a number and will not submit it", async () => {
    setTerminal("touch");
    await render(<QuantityField label="Quantity" value={null} onChange={() => undefined} />);
    await click(field("Quantity"));
    const pad = getByRole("dialog", "Quantity");
    await click(button("Decimal point", pad));
    // "0." alone is no quantity yet.
    expect(pad.textContent).toContain("Not a valid number");
    expect(button("OK", pad).disabled).toBe(true);
    await click(button("5", pad));
    expect(pad.textContent).not.toContain("Not a valid number");
    expect(button("OK", pad).disabled).toBe(false);
  });

  it("leaves the system keyboard alone on a PC", async () => {
    await render(<Amount seen={[]} />);
    await click(field("Amount"));
    expect(field("Amount").inputMode).toBe("decimal");
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });
});
