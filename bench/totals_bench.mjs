// The editor's totals of a 200-line document with three taxes and an overall discount, as
// the page computes them on every change (web/src/pages/documents/model/documentTotals.ts),
// beside the worker's C++ totals of the same document (documents_bench's
// BM_ComputeTotals200Lines3Taxes) run in the same sitting. Not a test: it prints figures.
//   VORN_DOCUMENTS_BENCH=build-release/bench/documents_bench node bench/totals_bench.mjs
import { spawnSync } from "node:child_process";
import { buildSync } from "esbuild";

const source = new URL("../web/src/pages/documents/model/documentTotals.ts", import.meta.url).pathname;
const bundle = buildSync({ entryPoints: [source], bundle: true, format: "esm", write: false, platform: "node" });
const { computeDocumentTotals } = await import(
  "data:text/javascript;base64," + Buffer.from(bundle.outputFiles[0].text).toString("base64")
);

// The same document as the C++ benchmark.
const input = {
  lines: Array.from({ length: 200 }, (_, i) => ({
    qty: 1000 + (i % 7) * 250,
    rate: 1999 + i * 37,
    taxIds: ["vat", "gst", "wht"],
  })),
  taxes: [
    { id: "vat", rateBp: 1500, inclusive: false, withholding: false },
    { id: "gst", rateBp: 800, inclusive: true, withholding: false },
    { id: "wht", rateBp: 200, inclusive: false, withholding: true },
  ],
  discountLevel: "overall",
  overallDiscount: { kind: "percent", bp: 350 },
  shipping: 500,
  adjustment: -3,
};

let sink = 0;
function window(iterations) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < iterations; i++) sink += computeDocumentTotals(input).total;
  return Number(process.hrtime.bigint() - start) / 1000 / iterations;
}
for (let i = 0; i < 20; i++) window(500); // warm the JIT
const windows = Array.from({ length: 15 }, () => window(2000)).sort((a, b) => a - b);
console.log(
  `TypeScript totals, 200 lines: median ${windows[7].toFixed(1)} µs (min ${windows[0].toFixed(1)}, max ${windows[14].toFixed(1)}) [${sink > 0 ? "ok" : "?"}]`,
);

const cpp = process.env.VORN_DOCUMENTS_BENCH;
if (cpp) {
  const run = spawnSync(cpp, ["--benchmark_filter=BM_ComputeTotals200Lines3Taxes", "--benchmark_repetitions=5",
    "--benchmark_report_aggregates_only=true"], { encoding: "utf8" });
  const median = run.stdout.split("\n").find((line) => line.includes("_median"));
  console.log(`reference, the worker's C++ totals: ${median ? median.trim() : run.stdout + run.stderr}`);
}
