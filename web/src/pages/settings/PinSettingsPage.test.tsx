// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { PIN_LOCK_NOT_ALLOWED } from "./PinSettingsPage";
import { button, click, fakeHost, field, fieldMessage, hostFailure, renderRoutes, settle, type, until } from "../../../testing/pageKit";

// The toasts shown at the bottom of the window.
const toastTexts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);

const OFF = { enabled: false, hint: "", pinLength: 6, locked: false };
const ON = { enabled: true, hint: "shop", pinLength: 4, locked: false };

describe("PIN lock page", { timeout: 20_000 }, () => {
  it("refuses under the field concerned, then turns the lock on with a toast", async () => {
    const host = fakeHost({ app_lock_state: OFF, app_lock_enable: ON });
    await renderRoutes({ at: "/settings/pin" });
    await until(() => field("Enter New PIN"));
    const cases: [string, string, string, string][] = [
      ["empty", "", "", "Enter New PIN"],
      ["too short", "12", "", "Enter New PIN"],
      ["no confirmation", "1234", "", "Confirm PIN"],
      ["different", "1234", "1235", "Confirm PIN"],
    ];
    const texts: Record<string, string> = {
      empty: "Please enter PIN",
      "too short": "Please enter PIN length between 3-6.",
      "no confirmation": "Please enter confirm PIN",
      different: "PIN doesn't match",
    };
    for (const [id, pin, confirm, where] of cases) {
      type(field("Enter New PIN"), pin);
      type(field("Confirm PIN"), confirm);
      await click(button("Save"));
      await settle();
      expect(fieldMessage(field(where)), id).toBe(texts[id]);
    }
    expect(host.calls.filter((c) => c.command === "app_lock_enable")).toEqual([]);
    type(field("Confirm PIN"), "1234");
    type(field("Enter Hint Text"), "shop");
    await click(button("Save"));
    await until(() => expect(toastTexts()).toEqual(["PIN protection is on"]));
    expect(host.calls.filter((c) => c.command === "app_lock_enable")).toEqual([
      { command: "app_lock_enable", args: { pin: "1234", hint: "shop" } },
    ]);
    // Now on: the old PIN comes first.
    await until(() => field("Enter Old PIN"));
  });

  it("turns the lock off in its dialog, saying a wrong PIN there", async () => {
    fakeHost({
      app_lock_state: ON,
      app_lock_disable: (args: { pin?: string }) => (args.pin === "1234" ? OFF : hostFailure("lock.wrong_pin")),
    });
    await renderRoutes({ at: "/settings/pin" });
    await until(() => button("Disable PIN Protection"));
    await click(button("Disable PIN Protection"));
    await until(() => field("PIN"));
    type(field("PIN"), "9999");
    await click(button("Disable"));
    await until(() => expect(fieldMessage(field("PIN"))).toBe("Incorrect PIN"));
    type(field("PIN"), "1234");
    await click(button("Disable"));
    await until(() => expect(toastTexts()).toEqual(["PIN protection is off"]));
    await until(() => expect(document.body.textContent).toContain("You can set a PIN with 3 to 6 digits."));
  });
  it.each([
    { id: "cashier", permissions: ["sales.create"], may: false },
    { id: "manager", permissions: ["settings.manage"], may: true },
  ])("shows the lock to a $id, changeable only with the settings permission", async (c) => {
    const host = fakeHost({ app_lock_state: ON });
    const session = {
      mode: true,
      ownPc: false,
      active: { id: c.id, name: c.id, role: c.id, permissions: c.permissions },
      linkedPartnerId: null,
    };
    await renderRoutes({ at: "/settings/pin", session });
    await until(() => field("Enter Old PIN"));
    expect(field("Enter Old PIN").matches(":disabled")).toBe(!c.may);
    expect((button("Disable PIN Protection") as HTMLButtonElement).disabled).toBe(!c.may);
    expect(document.body.textContent?.includes(PIN_LOCK_NOT_ALLOWED)).toBe(!c.may);
    expect([...document.querySelectorAll("button")].some((b) => b.textContent === "Save")).toBe(c.may);
    expect(host.calls.filter((call) => call.command.startsWith("app_lock_") && call.command !== "app_lock_state")).toEqual([]);
  });
});
