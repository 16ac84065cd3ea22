// Runs the end-to-end test files (and the stand-in's own tests) with node's test runner, the
// longest files first. The runner on the command line orders files by name, and a long file
// named late ends the run minutes after the others: here each file starts by its cost in the
// last run on this machine (build/e2e-costs.json, updated at the end of every run), else by
// the costs kept with the tests (tests/e2e_costs.json); a file with no recorded cost goes
// first, since nothing says it is short. The report is node's TAP, as `node --test` prints it.
//
//   node --experimental-websocket tests/run-e2e.mjs [--concurrency=N] [--timeout=ms] [dir|file…]
import { run } from 'node:test';
import { tap } from 'node:test/reporters';
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const keptCosts = path.join(root, 'tests', 'e2e_costs.json');
const lastCosts = path.join(root, 'build', 'e2e-costs.json');

const options = { concurrency: 1, timeout: Infinity };
const targets = [];
for (const arg of process.argv.slice(2)) {
  const [key, value] = arg.split('=');
  if (key === '--concurrency') options.concurrency = Number(value);
  else if (key === '--timeout') options.timeout = Number(value);
  else targets.push(arg);
}
if (targets.length === 0) targets.push('tests/e2e', 'tests/standin');

const files = [];
for (const target of targets) {
  const full = path.resolve(root, target);
  if (fs.statSync(full).isDirectory()) {
    for (const name of fs.readdirSync(full)) {
      if (/\.test\.m?js$/.test(name)) files.push(path.join(full, name));
    }
  } else {
    files.push(full);
  }
}

const relative = (file) => path.relative(root, file);
function readCosts(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
}
const costs = readCosts(lastCosts) ?? readCosts(keptCosts) ?? {};
const costOf = (file) => costs[relative(file)] ?? Infinity;
files.sort((a, b) => costOf(b) - costOf(a) || relative(a).localeCompare(relative(b)));

// Each file's time is the sum of its top-level tests' times.
const measured = {};
let failed = false;
const stream = run({ files, concurrency: options.concurrency, timeout: options.timeout });
stream.on('test:pass', (event) => {
  if (event.nesting === 0 && event.file) {
    const key = relative(event.file);
    measured[key] = (measured[key] ?? 0) + event.details.duration_ms / 1000;
  }
});
stream.on('test:fail', (event) => {
  failed = true;
  if (event.nesting === 0 && event.file) {
    const key = relative(event.file);
    measured[key] = (measured[key] ?? 0) + event.details.duration_ms / 1000;
  }
});
stream.once('end', () => {
  if (failed) process.exitCode = 1;
  // Files this run left out keep their earlier cost.
  const rounded = Object.fromEntries(
    Object.entries({ ...costs, ...measured })
      .sort(([, a], [, b]) => b - a)
      .map(([file, seconds]) => [file, Math.round(seconds)]),
  );
  try {
    fs.mkdirSync(path.dirname(lastCosts), { recursive: true });
    fs.writeFileSync(lastCosts, `${JSON.stringify(rounded, null, 1)}\n`);
  } catch {
    // The order of a later run is all that is lost.
  }
});
stream.compose(tap).pipe(process.stdout);
