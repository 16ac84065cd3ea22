// The updater's start-up gate in Chromium against the real binary built without an update
// key (every build from source): the updater is off, so the gate opens at once, the shop's
// pages show, and the title bar offers neither the pill nor "Check for updates".
import { test } from "node:test";
import assert from "node:assert/strict";
import { withShopPage } from "./host.mjs";

test("a build without an update key starts the shop with no updater in the title bar", async () => {
  await withShopPage(async ({ page }) => {
    const banner = page.getByRole("banner");
    await banner.getByRole("button", { name: /^Theme: / }).waitFor();
    assert.equal(await banner.getByRole("button", { name: /^Check(ing)? for updates$/ }).count(), 0);
    assert.equal(await banner.getByRole("button", { name: "Update ready" }).count(), 0);
    assert.equal(await banner.getByRole("status").count(), 0);
  });
});
