// @vitest-environment jsdom
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { alertText, blur, click, field, fieldMessage, focus, getByRole, isChecked, render, type } from "../../../testing/pageKit";
import { Checkbox } from "./Checkbox";
import { RadioGroup } from "./RadioGroup";
import { SwitchRow } from "./Switch";
import { errorText } from "../../strings/messages";
import { calendarMonth, DateField, dateTextInvalid } from "./DateField";
import { createInvalidRegister } from "./invalidFields";
import { editNumber, MoneyField, textMeans } from "./NumberField";
import { moneyCodec, percentCodec, qtyCodec } from "./numberText";

describe("reading a number field's change", () => {
  const money = moneyCodec();
  it.each([
    ["money-typed", money, "", "12.5", "12.5", 1250, null],
    ["money-comma-after-digits", money, "12", "12,", "12.", null, "money.invalid"],
    ["money-pasted-extra-decimal", money, "", "Rs. 1,234.567", "1234.567", null, "money.invalid"],
    ["money-pasted-too-long", money, "", "1234567890123456", "1234567890123456", null, "money.too_large"],
    ["money-empty", money, "5", "", "", null, null],
    ["money-negative-allowed", moneyCodec(true), "", "-3.5", "-3.5", -350, null],
    ["qty-fourth-decimal-typed", qtyCodec, "1.234", "1.2345", "1.234", 1234, null],
    ["qty-fourth-decimal-pasted", qtyCodec, "", "1.2345", "1.2345", null, "qty.invalid"],
    ["percent-half", percentCodec(), "", "12.5", "12.5", 1250, null],
    ["percent-above-max", percentCodec(), "", "100.01", "100.01", null, "percent.invalid"],
    ["money-letters", money, "", "2O.5x", "2O.5x", null, "number.invalid"],
    ["qty-minus", qtyCodec, "", "-12", "-12", null, "qty.negative"],
  ])("%s", (_id, codec, prev, typed, text, value, invalid) => {
    expect(editNumber(codec, prev, typed)).toEqual({ text, value, invalid });
  });

  it("tells whether an edit text already means a value", () => {
    expect(textMeans(money, "", 0)).toBe(true);
    expect(textMeans(money, "12.50", 1250)).toBe(true);
    expect(textMeans(money, "12.5", 1200)).toBe(false);
    expect(textMeans(money, "12.", 1200)).toBe(false);
  });
});

describe("the invalid-field register", () => {
  it("answers the earliest field still marked", () => {
    const r = createInvalidRegister();
    r.mark("amount", true);
    r.mark("qty", true);
    r.mark("amount", false);
    r.mark("amount", true);
    expect([r.any(), r.first()]).toEqual([true, "qty"]);
    r.mark("qty", false);
    r.mark("amount", false);
    expect([r.any(), r.first()]).toEqual([false, null]);
  });
});

describe("date field rules", () => {
  it.each([
    ["empty-not-left", "", {}, { focused: true, leftOnce: false }, false],
    ["empty-left-required", "", {}, { focused: false, leftOnce: true }, true],
    ["empty-left-clearable", "", { clearable: true }, { focused: false, leftOnce: true }, false],
    ["partial-while-typing", "01-02", {}, { focused: true, leftOnce: false }, false],
    ["partial-after-leaving", "01-02", {}, { focused: false, leftOnce: true }, true],
    ["no-such-day", "31-02-2025", {}, { focused: true, leftOnce: false }, true],
    ["before-min", "01-02-2025", { min: "2025-03-01" }, { focused: true, leftOnce: false }, true],
    ["real-day", "01-02-2025", {}, { focused: true, leftOnce: false }, false],
  ])("%s", (_id, text, limits, state, invalid) => {
    expect(dateTextInvalid(text, limits, state)).toBe(invalid);
  });

  it("opens the calendar on the value, else a past max, else a future min", () => {
    const today = "2026-06-15";
    expect(calendarMonth("2026-01-02", "2020-01-01", "2030-01-01", today)).toBe("2026-01-02");
    expect(calendarMonth(null, null, "2025-12-31", today)).toBe("2025-12-31");
    expect(calendarMonth(null, "2026-08-01", null, today)).toBe("2026-08-01");
    expect(calendarMonth(null, "2026-01-01", "2026-12-31", today)).toBe(today);
  });
});

describe("fields on the page", () => {
  it("keeps a pasted amount beyond the limit as given and shows its refusal under the field", async () => {
    const reports: [number | null, boolean][] = [];
    function Form() {
      const [value, setValue] = useState<number | null>(500);
      return (
        <MoneyField
          label="Amount"
          value={value}
          onChange={(v, invalid) => {
            reports.push([v, invalid]);
            setValue(v);
          }}
        />
      );
    }
    await render(<Form />);
    expect(field("Amount").value).toBe("Rs 5.00");
    focus(field("Amount"));
    expect(field("Amount").value).toBe("5.00");
    type(field("Amount"), "Rs. 1,234.567");
    expect(field("Amount").value).toBe("1234.567");
    expect(field("Amount").getAttribute("aria-invalid")).toBe("true");
    expect(fieldMessage(field("Amount"))).toBe(errorText({ code: "money.invalid" }));
    blur(field("Amount"));
    // Still shown as given after leaving: nothing was cut.
    expect(field("Amount").value).toBe("1234.567");
    type(field("Amount"), "1234.56");
    blur(field("Amount"));
    expect(field("Amount").value).toBe("Rs 1,234.56");
    expect(reports).toEqual([
      [null, true],
      [123456, false],
    ]);
  });

  it("keeps a text that is no number, says so under the field, and reports no value until it reads", async () => {
    const reports: [number | null, boolean][] = [];
    function Form() {
      const [value, setValue] = useState<number | null>(500);
      return (
        <MoneyField
          label="Amount"
          value={value}
          invalidText="Enter an amount, for example 1250.50."
          onChange={(v, invalid) => {
            reports.push([v, invalid]);
            setValue(v);
          }}
        />
      );
    }
    await render(<Form />);
    focus(field("Amount"));
    type(field("Amount"), "2O.5x");
    blur(field("Amount"));
    expect(field("Amount").value).toBe("2O.5x");
    expect(fieldMessage(field("Amount"))).toBe("Not a valid number");
    focus(field("Amount"));
    type(field("Amount"), "-12");
    expect(fieldMessage(field("Amount"))).toBe("Enter an amount of 0 or more.");
    type(field("Amount"), "20.50");
    expect(fieldMessage(field("Amount"))).toBeNull();
    expect(reports).toEqual([
      [null, true],
      [null, true],
      [2050, false],
    ]);
  });

  it("keeps the whole amount selected when entered with it selected, so typing replaces it", async () => {
    function Form() {
      const [value, setValue] = useState<number | null>(12500);
      return <MoneyField label="Amount" value={value} onChange={(v) => setValue(v)} />;
    }
    await render(<Form />);
    const input = field("Amount");
    expect(input.value).toBe("Rs 125.00");
    input.setSelectionRange(0, input.value.length);
    focus(input);
    expect(input.value).toBe("125.00");
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 6]);
    // Entered at a point (a click), the text is not selected.
    blur(input);
    input.setSelectionRange(3, 3);
    focus(input);
    expect(input.selectionEnd! - input.selectionStart!).toBe(0);
  });

  it("types a date as digits and turns a pasted ISO date around", async () => {
    const reports: (string | null)[] = [];
    await render(<DateField label="Date" value={null} onChange={(iso) => reports.push(iso)} />);
    focus(field("Date"));
    type(field("Date"), "01022025");
    expect(field("Date").value).toBe("01-02-2025");
    type(field("Date"), "2025-02-03");
    expect(field("Date").value).toBe("03-02-2025");
    type(field("Date"), "31022025");
    expect(field("Date").value).toBe("31-02-2025");
    expect(field("Date").getAttribute("aria-invalid")).toBe("true");
    expect(reports).toEqual(["2025-02-01", "2025-02-03", null]);
  });
});

describe("choices on the page", () => {
  it("names each tick, radio and switch by its label and follows clicks, but not while disabled", async () => {
    const seen: string[] = [];
    function Form() {
      const [tick, setTick] = useState(false);
      const [role, setRole] = useState("cashier");
      const [on, setOn] = useState(false);
      return (
        <>
          <Checkbox label="Record payments" checked={tick} onChange={(v) => (setTick(v), seen.push(`tick ${v}`))} />
          <Checkbox label="Change settings" checked={false} disabled onChange={() => seen.push("disabled tick")} />
          <RadioGroup
            label="Role"
            value={role}
            error={role === "manager" ? "Managers need a PIN." : null}
            options={[
              { value: "cashier", label: "Cashier" },
              { value: "manager", label: "Manager" },
            ]}
            onChange={(v) => (setRole(v), seen.push(`role ${v}`))}
          />
          <SwitchRow label="Print a receipt" hint="After each sale" checked={on} onChange={(v) => (setOn(v), seen.push(`switch ${v}`))} />
        </>
      );
    }
    await render(<Form />);
    await click(field("Record payments"));
    await click(field("Change settings"));
    await click(field("Manager"));
    await click(field("Print a receipt"));
    expect(seen).toEqual(["tick true", "role manager", "switch true"]);
    expect([field("Record payments"), field("Manager"), field("Print a receipt")].map(isChecked)).toEqual([true, true, true]);
    expect(isChecked(field("Cashier"))).toBe(false);
    expect(alertText()).toBe("Managers need a PIN.");
    expect(getByRole("radiogroup", "Role").getAttribute("aria-describedby")).toBeTruthy();
  });
});
