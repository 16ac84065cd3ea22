// Figures of the settings home in Chromium against the real binary. Not a test: it asserts
// nothing.
// 1. Opening the settings home, from the address change to its rows drawn, beside the
//    staff list opened the same way (to its table drawn), the reference; the first open
//    (its code loaded) and the median of later ones.
// 2. A search keystroke: from the input event to the filtered rows in the document, and to
//    the next frame.
// 3. A save on the primary settings page: from the click on Save to the "Saved" notice.
// On a copy of the benchmark shop when VORN_BENCH_SHOP names it (the kept file of
// bench_shop.hpp), else on a new shop:
//   VORN_BENCH_SHOP=/var/tmp/vorn-bench/shop-….db VORN_POS_BIN=build-bench/host/vorn-pos node bench/settings_bench.mjs
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchBrowser, startHost } from "../tests/e2e/host.mjs";

const OPENS = Number(process.argv[2] ?? 15);
const home = mkdtempSync(join(tmpdir(), "vorn-settings-bench-"));
if (process.env.VORN_BENCH_SHOP) {
  mkdirSync(join(home, "db"), { recursive: true, mode: 0o700 });
  copyFileSync(process.env.VORN_BENCH_SHOP, join(home, "db", "vorn.db"));
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

// In the page: sets the address and answers the time until the selector finds something.
const openTimed = (page, path, selector) =>
  page.evaluate(
    ([p, sel]) =>
      new Promise((resolve) => {
        const start = performance.now();
        window.location.hash = `#${p}`;
        const look = () => (document.querySelector(sel) ? resolve(performance.now() - start) : requestAnimationFrame(look));
        look();
      }),
    [path, selector],
  );

const host = await startHost({ home });
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(host.url);
  await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 600000 });

  const targets = [
    { name: "staff list (reference)", path: "/sub-users", selector: "main table, main [role=table], main [role=grid]" },
    { name: "settings home", path: "/settings", selector: "[data-settings-row]" },
  ];
  for (const t of targets) {
    const times = [];
    for (let i = 0; i < OPENS; i++) {
      await openTimed(page, "/", "main");
      await page.waitForTimeout(50);
      times.push(await openTimed(page, t.path, t.selector));
    }
    console.log(`${t.name}: first open ${ms(times[0])}, median of the next ${OPENS - 1} ${ms(median(times.slice(1)))}`);
  }

  // A keystroke in the search box: the document holds the filtered rows when the event's
  // handler returns (React renders a typed character at once); then the next frame.
  await openTimed(page, "/settings", "[data-settings-row]");
  const keystrokes = await page.evaluate(async () => {
    const box = document.querySelector('input[type="search"]');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const out = [];
    for (const text of ["t", "ta", "tax", "", "i", "im", "ima", "", "z", ""]) {
      const start = performance.now();
      setter.call(box, text);
      box.dispatchEvent(new Event("input", { bubbles: true }));
      const drawn = performance.now() - start;
      await new Promise((r) => requestAnimationFrame(() => r()));
      out.push([drawn, performance.now() - start]);
      await new Promise((r) => setTimeout(r, 30));
    }
    return out;
  });
  console.log(
    `search keystroke: rows in the document after ${ms(median(keystrokes.map((k) => k[0])))}, next frame after ${ms(median(keystrokes.map((k) => k[1])))} (median of ${keystrokes.length})`,
  );

  // A save from the click to the notice.
  await openTimed(page, "/settings/primary", "select");
  const saves = [];
  for (let i = 0; i < 10; i++) {
    const format = i % 2 === 0 ? "MM-DD-YYYY" : "DD-MM-YYYY";
    await page.getByRole("combobox", { name: "Date Format" }).selectOption(format);
    saves.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const before = document.querySelectorAll("[data-sonner-toast]").length;
            const save = [...document.querySelectorAll("button")].find((b) => b.textContent === "Save");
            const start = performance.now();
            const seen = new MutationObserver(() => {
              const toasts = [...document.querySelectorAll("[data-sonner-toast]")];
              if (toasts.length > before && toasts.some((t) => t.textContent.includes("Saved"))) {
                seen.disconnect();
                resolve(performance.now() - start);
              }
            });
            seen.observe(document.body, { childList: true, subtree: true });
            save.click();
          }),
      ),
    );
    await page.waitForTimeout(300);
  }
  console.log(`save to "Saved": median ${ms(median(saves))} of ${saves.length}`);
} finally {
  await browser.close();
  await host.stop();
  rmSync(home, { recursive: true, force: true });
}
