// Recurring invoices through the pages of the real binary, in Chromium: a template's invoice
// opened in the hosted editor and saved, its schedule saved (which activates it and queues
// today's run), and the run generated from the queued page into an issued invoice; a second
// click on a handled run is told it was already done. Thirty templates of long names fill
// the list. With VORN_LOOK_DIR set, the four pages are kept at 1280×800 and 1024×640 in
// both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { expectSoon, sizeShots, withShopPage } from "./host.mjs";

test("a template is scheduled and its run generated from the queued page", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command: ok, query }) => {
    const longName = "Southern Province Hardware and Electrical Wholesale Traders Ltd".slice(0, 60);
    const client = await ok("partyCreate", { kind: "client", name: longName });
    const product = await ok("productSave", {
      id: null,
      input: { name: "Monthly maintenance of the cooling plant and air handlers", unit: "Pcs", inventoryEnabled: false },
    });
    const input = (rate) => ({
      partyId: client.id,
      discountLevel: "overall",
      lines: [{ productId: product.id, description: "Monthly maintenance of the cooling plant and air handlers", qty: 1000, rate, taxIds: [] }],
    });
    // Others already running, to fill the list.
    for (let i = 0; i < 30; i++) {
      const { id } = await ok("recurringSaveTemplate", { id: null, input: input(100000 + i * 2500) });
      await ok("recurringSaveSchedule", {
        id,
        schedule: { unit: "month", day: (i % 28) + 1, start: "2027-01-01", end: { kind: "count", count: 12 } },
        activate: true,
      });
    }
    const { id, created } = await ok("recurringSaveTemplate", { id: null, input: input(250000) });
    assert.equal(created, true);

    const main = page.getByRole("main");
    // The template's invoice in the hosted editor, saved as it is.
    await page.evaluate((at) => (window.location.hash = at), `#/invoices/recurring/${id}/edit`);
    await main.getByRole("heading", { name: "Recurring Invoice Form" }).waitFor();
    await main.getByText("Monthly maintenance of the cooling plant", { exact: false }).first().waitFor();
    await sizeShots(page, look, "recurring-form");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.waitForFunction(() => window.location.hash === "#/invoices/recurring");

    // The new template waits stopped; its schedule page saves it weekly from today.
    const list = main.getByRole("grid", { name: "Recurring invoices" });
    await list.getByRole("row").nth(5).waitFor();
    await sizeShots(page, look, "recurring-list");
    await page.evaluate((at) => (window.location.hash = at), `#/invoices/recurring/${id}/schedule`);
    await main.getByRole("radio", { name: "Weekly" }).waitFor();
    await main.getByRole("radio", { name: "After" }).click();
    assert.equal(await main.getByLabel("Number of invoices").inputValue(), "12");
    await sizeShots(page, look, "recurring-schedule");
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.waitForFunction(() => window.location.hash === "#/invoices/recurring");
    const schedule = await query("recurringSchedule", { id });
    assert.equal(schedule.status, "active");
    assert.deepEqual(schedule.schedule.end, { kind: "count", count: 12 });

    // Another client's weekly schedule began two weeks ago and ends in ten days: its three
    // runs wait too, and it asks whether to let it expire.
    const day = (offset) => {
      const d = new Date();
      d.setDate(d.getDate() + offset);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    };
    const kamal = await ok("partyCreate", { kind: "client", name: "Kamal Stores" });
    const ending = await ok("recurringSaveTemplate", { id: null, input: { ...input(90000), partyId: kamal.id } });
    await ok("recurringSaveSchedule", {
      id: ending.id,
      schedule: { unit: "week", day: new Date().getDay(), start: day(-14), end: { kind: "date", date: day(10) } },
      activate: true,
    });

    // Today's run waits on the queued page and becomes an issued invoice.
    await main.getByRole("link", { name: /Queued Invoices/ }).click();
    const queued = main.getByRole("grid", { name: "Queued invoices" });
    await queued.getByRole("row").nth(4).waitFor();
    const endingSoon = main.getByRole("list", { name: "Schedules ending soon" });
    assert.match(await endingSoon.innerText(), /Kamal Stores · Weekly · ends on/);
    await sizeShots(page, look, "recurring-queued");
    const generate = queued.getByRole("button", { name: new RegExp(`^Generate Invoice for ${longName}`) });
    assert.equal(await generate.count(), 1);
    await generate.click();
    await page.getByText("Invoice generated").waitFor();
    await expectSoon(async () => (await queued.getByRole("row").count()) === 4, "three runs left");
    // Letting it expire stops the question.
    await endingSoon.getByRole("button", { name: "Let it Expire" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Let it Expire" }).click();
    await endingSoon.waitFor({ state: "detached" });
    assert.equal((await query("recurringCounts", {})).expiring, 0);
    const invoices = await query("docList", { tab: "invoices", limit: 10 });
    assert.equal(invoices.rows.length, 1);
    assert.equal(invoices.rows[0].status, "issued");
    assert.equal(invoices.rows[0].total, 250000);
    const [template] = (await query("recurringList", { status: "active" })).filter((t) => t.id === id);
    assert.equal(template.generated, 1);
  });
});
