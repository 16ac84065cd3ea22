// The batch, serial and serial lookup pages of the real binary, in Chromium: a batch of a
// batch-tracked product made through the worker is partly written off from its page; a
// serial number is marked faulty and put back in stock from its page, each action asked
// first; and the lookup finds a serial by a part of its number. With VORN_LOOK_DIR set, the
// pages are kept as screenshots in both themes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { withShopPage, themeShots } from "./host.mjs";

test("the batch, serial and lookup pages", async () => {
  const look = process.env.VORN_LOOK_DIR;
  if (look) mkdirSync(look, { recursive: true });
  await withShopPage(async ({ page, command, query }) => {
    const main = page.getByRole("main");
    const go = (path) => page.evaluate((p) => (window.location.hash = `#${p}`), path);

    // A batch of 5 written down to 3 from its page.
    const syrup = await command("productSave", {
      id: null,
      input: { name: "Cough Syrup 100ml", unit: "Btl", inventoryEnabled: true, allowFraction: false, batchMode: "track", buyRate: 1200 },
    });
    const { batchId } = await command("batchStockIn", {
      productId: syrup.id, qty: 5000, unitCost: 1200, note: "", entry: { batchNo: "LOT-1" },
    });
    await go(`/batches/${batchId}`);
    await main.getByRole("heading", { name: "Batch LOT-1" }).waitFor({ timeout: 20000 });
    await main.getByRole("grid", { name: "Batch history" }).getByText("Adjustment").waitFor();
    await themeShots(page, look, "lots-batch");
    await main.getByRole("button", { name: "Write off" }).click();
    const dialog = page.getByRole("dialog", { name: "Write off stock" });
    await dialog.getByLabel("Quantity").fill("2");
    await dialog.getByLabel("Note").fill("Broken bottles");
    await dialog.getByRole("button", { name: "Write off" }).click();
    await dialog.waitFor({ state: "detached", timeout: 20000 });
    assert.equal((await query("batchDetail", { id: batchId })).batch.qty, 3000);
    await main.getByRole("grid", { name: "Batch history" }).getByText("Broken bottles").waitFor({ timeout: 20000 });

    // A serial in stock marked faulty, then put back, each action asked first.
    const phone = await command("productSave", {
      id: null,
      input: { name: "Phone X", unit: "Pcs", inventoryEnabled: true, allowFraction: false, trackSerials: true, buyRate: 45000 },
    });
    const registered = await command("serialRegister", {
      productId: phone.id, serials: ["490154203237518", "356938035643809"], receive: { unitCost: 45000 },
    });
    assert.equal(registered.added, 2);
    const [row] = (await query("serialLookup", { text: "490154203237518", limit: 30 })).rows;
    const statusOf = async () => (await query("serialDetail", { id: row.id })).row.status;
    await go(`/serials/${row.id}`);
    await main.getByRole("heading", { name: "490154203237518" }).waitFor({ timeout: 20000 });
    await themeShots(page, look, "lots-serial");
    for (const [action, status] of [["Mark faulty", "faulty"], ["Back in stock", "in_stock"]]) {
      await main.getByRole("button", { name: action }).click();
      const ask = page.getByRole("alertdialog", { name: action });
      await ask.getByRole("button", { name: action }).click();
      await ask.waitFor({ state: "detached", timeout: 20000 });
      assert.equal(await statusOf(), status);
      await main.getByRole("button", { name: status === "faulty" ? "Back in stock" : "Mark faulty" }).waitFor({ timeout: 20000 });
    }

    // The lookup finds a serial by a part of its number, and not the other.
    await go("/serials");
    await main.getByLabel("Search or scan a serial number").fill("0154");
    const grid = main.getByRole("grid", { name: "Serial numbers" });
    await grid.getByText("490154203237518").waitFor({ timeout: 20000 });
    assert.equal(await grid.getByText("356938035643809").count(), 0);
    await themeShots(page, look, "lots-lookup");
  });
});
