#!/usr/bin/env node
// The include boundaries of the C++ tree, checked on every test run:
//
//   worker/src/data/         the worker's core: includes no area and no test support.
//   worker/src/areas/<a>/    an area: its own files, the core, and of another area b only
//                            "areas/<b>/services.hpp", when b is one of the areas its
//                            area.json `uses`. The areas' `uses` form no loop.
//   areas/all_areas.hpp      the composition of every area: only the host's start-up, tests,
//                            the worker's test support and benchmarks include it.
//   worker/testing/          test support: only tests include it.
//   host/src/core/           the host's foundation: includes nothing else of the host and
//                            no area.
//   host/src/<feature>/      a feature: the core, the platform layers, its own files, the
//                            worker's core; no other feature and no area.
//   host/src/app/            start-up: assembles everything, may include anything.
//   hook points              a call another area fills is declared in area.json (see
//                            hook_points.mjs).
//
// Usage: node tools/check_boundaries.mjs [repository root]; prints each forbidden include
// with its file and line, and exits 1 when there is one.
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { checkHookPoints } from "./hook_points.mjs";

const SOURCE = /\.(cpp|hpp|h|cc)$/;
const INCLUDE = /^\s*#\s*include\s+"([^"]+)"/;

function walk(folder) {
  if (!existsSync(folder)) return [];
  const out = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) out.push(...walk(path));
    else if (SOURCE.test(name)) out.push(path);
  }
  return out;
}

function includesOf(file) {
  const found = [];
  readFileSync(file, "utf8")
    .split("\n")
    .forEach((line, i) => {
      const m = INCLUDE.exec(line);
      if (m) found.push({ path: m[1], line: i + 1 });
    });
  return found;
}

// The areas and what each may use, from their area.json.
function readAreas(root) {
  const folder = join(root, "worker/src/areas");
  const areas = new Map();
  if (!existsSync(folder)) return areas;
  for (const name of readdirSync(folder)) {
    const file = join(folder, name, "area.json");
    if (!existsSync(file)) continue;
    const area = JSON.parse(readFileSync(file, "utf8"));
    areas.set(name, new Set(area.uses ?? []));
  }
  return areas;
}

// Every loop of the `uses` graph, each as a path "a -> b -> a".
function loopsOf(areas) {
  const loops = [];
  const state = new Map();  // name -> "open" | "done"
  const path = [];
  const visit = (name) => {
    if (state.get(name) === "done") return;
    if (state.get(name) === "open") {
      loops.push([...path.slice(path.indexOf(name)), name].join(" -> "));
      return;
    }
    state.set(name, "open");
    path.push(name);
    for (const used of areas.get(name) ?? []) visit(used);
    path.pop();
    state.set(name, "done");
  };
  for (const name of [...areas.keys()].sort()) visit(name);
  return loops;
}

export function checkBoundaries(root) {
  const problems = [];
  const areas = readAreas(root);
  const report = (file, line, include, why) =>
    problems.push(`${relative(root, file)}:${line}: includes "${include}": ${why}`);

  for (const [name, uses] of areas) {
    for (const used of uses) {
      if (used === name) problems.push(`worker/src/areas/${name}/area.json: uses itself`);
      else if (!areas.has(used)) problems.push(`worker/src/areas/${name}/area.json: uses ${used}, which is no area`);
    }
  }
  for (const loop of loopsOf(areas)) problems.push(`the areas' uses form a loop: ${loop}`);

  const isTest = (file) => /_test\.(cpp|hpp)$/.test(file);
  const worker = join(root, "worker");
  for (const file of walk(join(worker, "src"))) {
    const parts = relative(join(worker, "src"), file).split(sep);
    const test = isTest(file);
    for (const { path, line } of includesOf(file)) {
      const [top, area, header] = path.split("/");
      if (top === "testing" && !test) report(file, line, path, "test support is for tests only");
      if (top !== "areas") continue;
      if (parts[0] === "data") {
        report(file, line, path, "the worker's core includes no area");
        continue;
      }
      if (parts[0] !== "areas") continue;
      if (path === "areas/all_areas.hpp") {
        // The composition itself (areas/all_areas*.cpp) is the one file of the tree above the areas.
        if (parts.length !== 2 && !test) report(file, line, path, "an area does not assemble the others");
        continue;
      }
      const own = parts.length > 2 ? parts[1] : null;
      if (own === null || area === own) continue;
      if (header !== "services.hpp") {
        report(file, line, path, `a file of the ${area} area that is not its services header`);
      } else if (!areas.get(own)?.has(area)) {
        report(file, line, path, `the ${own} area does not declare that it uses ${area} (its area.json "uses")`);
      }
    }
  }
  const host = join(root, "host/src");
  for (const file of walk(host)) {
    const [folder] = relative(host, file).split(sep);
    if (folder === "app" || !existsSync(join(host, folder)) || !statSync(join(host, folder)).isDirectory()) continue;
    for (const { path, line } of includesOf(file)) {
      const [top] = path.split("/");
      if (top === "areas") {
        report(file, line, path, "only the host's start-up (host/src/app) includes the areas");
        continue;
      }
      if (top === "testing") report(file, line, path, "test support is for tests only");
      if (!existsSync(join(host, top)) || top === folder) continue;
      if (folder === "core") {
        report(file, line, path, "the host's core includes nothing else of the host");
      } else if (top !== "core" && top !== "platform") {
        report(file, line, path, `a feature includes no other feature (${top})`);
      }
    }
  }
  problems.push(...checkHookPoints(root));
  return problems;
}

const invoked = process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (invoked) {
  const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), ".."));
  const problems = checkBoundaries(root);
  for (const problem of problems) console.error(problem);
  if (problems.length > 0) {
    console.error(`${problems.length} include${problems.length === 1 ? "" : "s"} cross a boundary`);
    process.exit(1);
  }
  console.log("Include boundaries hold");
}
