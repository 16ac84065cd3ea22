// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeHost, getByRole, press, queryByRole, renderRoutes, settle, until } from "../../testing/pageKit";

// The header's page title.
const heading = () => document.querySelector("main h1")?.textContent;

// The whole frame renders with lazy pages: on a busy machine that takes seconds.
describe("layout", { timeout: 20_000 }, () => {
  it("shows the version and follows the window's maximised state; the buttons answer nothing but stay", async () => {
    let maximized = false;
    const host = fakeHost({
      "plugin:app|version": "0.1.12",
      "plugin:window|is_maximized": () => maximized,
      "plugin:window|toggle_maximize": () => {
        maximized = !maximized;
        return null;
      },
      "plugin:window|minimize": null,
    });
    await renderRoutes({ at: "/" });
    const bar = document.body;
    await until(() => expect(bar.textContent).toContain("VORN POS0.1.12"));
    await click(button("Maximize", bar));
    await until(() => expect(button("Restore", bar)).toBeTruthy());
    await click(button("Restore", bar));
    await until(() => expect(button("Maximize", bar)).toBeTruthy());
    await click(button("Minimize", bar));
    await settle();
    expect(host.calls.map((c) => c.command)).toContain("plugin:window|minimize");
  });

  it("moves the window on a primary press in the title bar's empty area, never from its buttons", async () => {
    const host = fakeHost({
      "plugin:app|version": "0.1.12",
      "plugin:window|is_maximized": false,
      "plugin:window|start_dragging": null,
    });
    await renderRoutes({ at: "/" });
    const bar = document.querySelector<HTMLElement>("header.titlebar")!;
    await until(() => expect(bar.textContent).toContain("0.1.12"));
    const drags = () => host.calls.filter((c) => c.command === "plugin:window|start_dragging").length;
    const cases: [string, Element, number, number][] = [
      ["the bar itself", bar, 0, 1],
      ["the clock", bar.querySelector("time")!, 0, 1],
      ["the product name", [...bar.querySelectorAll("span")].find((s) => s.textContent === "VORN POS")!, 0, 1],
      ["the clock with the right button", bar.querySelector("time")!, 2, 0],
      ["the clock with the middle button", bar.querySelector("time")!, 1, 0],
      ["Minimize", button("Minimize", bar), 0, 0],
      ["the icon inside Close", button("Close", bar).querySelector("svg")!, 0, 0],
    ];
    for (const [where, target, mouseButton, expected] of cases) {
      const before = drags();
      const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: mouseButton });
      target.dispatchEvent(press);
      await settle();
      expect([where, drags() - before]).toEqual([where, expected]);
      // A press that moves the window selects no text on the way.
      expect([where, press.defaultPrevented]).toEqual([where, expected === 1]);
    }
  });

  it("keeps the window buttons quiet where no host answers them (a plain browser tab)", async () => {
    // No host at all: every call fails, and nothing is thrown at the page.
    await renderRoutes({ at: "/" });
    const bar = document.body;
    await click(button("Maximize", bar));
    await click(button("Minimize", bar));
    await settle();
    expect(button("Maximize", bar)).toBeTruthy();
    expect(heading()).toBe("Dashboard");
  });

  it("draws a placeholder of the entry's icon and label for an area not built yet", async () => {
    await renderRoutes({ at: "/reports/daily-summary" });
    await until(() => expect(heading()).toBe("Reports / Daily Summary"));
    const placeholder = getByRole("region", "Daily Summary");
    expect(placeholder.textContent).toBe("Daily Summary");
    expect(placeholder.querySelectorAll("svg")).toHaveLength(1);
  });

  it("goes back one step when the page was reached in the app, and to the parent when opened directly", async () => {
    const direct = await renderRoutes({ at: "/sub-users/new" });
    await until(() => expect(button("Back")).toBeTruthy());
    await click(button("Back"));
    await until(() => expect(direct.path()).toBe("/sub-users"));
    // The list itself is one segment deep: no Back.
    await until(() => expect(queryByRole("button", "Back")).toBeNull());
    document.body.innerHTML = "";

    const walked = await renderRoutes({ at: "/" });
    await settle();
    await walked.router.navigate({ to: "/inventory/adjust" });
    await until(() => expect(button("Back")).toBeTruthy());
    await click(button("Back"));
    // Back in the history, not up to /inventory.
    await until(() => expect(walked.path()).toBe("/"));
  });

  it("opens a collapsed group as a menu titled with its label; choosing a leaf navigates", async () => {
    const app = await renderRoutes({ at: "/" });
    const menu = getByRole("navigation", "Menu");
    const group = button("Invoices", menu);
    press("Enter", {}, group);
    await settle();
    const opened = getByRole("menu", "Invoices");
    expect(opened.textContent).toContain("Invoices");
    const recurring = getByRole("menuitem", "Recurring", opened);
    await click(recurring);
    await until(() => expect(app.path()).toBe("/invoices/recurring"));
  });
});
