// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { alertText, blur, button, click, fakeHost, fakeShop, field, focus, getByRole, hostFailure, isChecked, renderRoutes, type, until } from "../../../testing/pageKit";
import { endCustomerDisplay } from "../../customer/live";
import { pageStorage } from "../../services/pageStorage";
import { forgetDisplaySettings, SETTINGS_KEY } from "../../customer/settings";

const shop = () => fakeShop({ appOrganization: { id: "org", name: "Lanka Traders", phone: "0771234567" }, appSettings: {} });

function storedSettings() {
  return JSON.parse(pageStorage.getItem(SETTINGS_KEY) ?? "{}") as Record<string, unknown>;
}

afterEach(async () => {
  endCustomerDisplay();
  forgetDisplaySettings();
  await pageStorage.removeItem("vorn-pos.terminal-type").catch(() => undefined);
  await pageStorage.removeItem(SETTINGS_KEY).catch(() => undefined);
});

describe("customer display settings page", () => {
  it("on a pc terminal goes back to the settings list", async () => {
    fakeHost({ promo_list: [] });
    const { path } = await renderRoutes({ at: "/settings/customer-display", shop: shop() });
    await until(() => expect(path()).toBe("/settings"));
  });

  it("shows the open failure, and Test tries again", async () => {
    await pageStorage.setItem("vorn-pos.terminal-type", "touch").catch(() => undefined);
    let opens = 0;
    const host = fakeHost({
      promo_list: [],
      customer_display_open: () => (++opens === 1 ? hostFailure("no screen") : { placement: "windowed", screen: "DUMMY0", changed: null }),
      customer_display_close: null,
    });
    await renderRoutes({ at: "/settings/customer-display", shop: shop() });
    await until(() => expect(alertText()).toBe("Last error: no screen"));
    expect(isChecked(getByRole("switch", "Customer display"))).toBe(false);
    await click(button("Test"));
    await until(() => expect(opens).toBe(2));
    await until(() => expect(alertText()).toBeNull());
    expect(isChecked(getByRole("switch", "Customer display"))).toBe(true);
    expect(host.calls.filter((c) => c.command === "customer_display_open")).toHaveLength(2);
  });

  it("clamps typed seconds, restores letters, and keeps the add button off at ten pictures", async () => {
    await pageStorage.setItem("vorn-pos.terminal-type", "touch").catch(() => undefined);
    const ten = Array.from({ length: 10 }, (_, i) => `promo-a-${i}.png`);
    await pageStorage.setItem(SETTINGS_KEY, JSON.stringify({ v: 2, on: false, slides: ten })).catch(() => undefined);
    fakeHost({ promo_list: ten.map((name) => ({ name, size: 10 })) });
    await renderRoutes({ at: "/settings/customer-display", shop: shop() });
    const seconds = await (async () => {
      await until(() => field("Seconds per picture"));
      return field("Seconds per picture");
    })();
    focus(seconds);
    type(seconds, "20");
    blur(seconds);
    await until(() => expect(storedSettings().seconds).toBe(15));
    expect(seconds.value).toBe("15");
    focus(seconds);
    type(seconds, "abc");
    blur(seconds);
    await until(() => expect(seconds.value).toBe("15"));
    expect(button("Add Picture").disabled).toBe(true);
    expect(document.body.textContent).toContain("10 of 10");
  });
});
