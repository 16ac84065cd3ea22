// open_url through the real binary's automation contract: a chat link reaches the link
// opener (the test build records it in a file instead of starting a browser), and any other
// address is refused before it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, exchangeCode, invoke } from "./host.mjs";

test("a chat link opens; http and other hosts are refused", async () => {
  const scratch = mkdtempSync(join(tmpdir(), "vorn-opened-"));
  const record = join(scratch, "opened.txt");
  process.env.VORN_TEST_OPENED_LINKS = record;
  const host = await startHost();
  try {
    const { body } = await exchangeCode(host);
    const chat = "https://wa.me/94771234567?text=*Shop*%0A%0ATotal%3A%20Rs%201%2C000.00";
    const opened = await invoke(host, body.key, "plugin:opener|open_url", { url: chat });
    assert.deepEqual(opened, { status: 200, body: null });

    for (const url of ["http://wa.me/94771234567?text=Hi", "https://example.com/wa.me/94771234567"]) {
      const refused = await invoke(host, body.key, "plugin:opener|open_url", { url });
      assert.deepEqual(refused, { status: 400, body: `Not allowed to open url ${url}` });
    }
    assert.equal(readFileSync(record, "utf8"), `${chat}\n`);
  } finally {
    delete process.env.VORN_TEST_OPENED_LINKS;
    await host.stop();
    if (existsSync(scratch)) rmSync(scratch, { recursive: true, force: true });
  }
});
