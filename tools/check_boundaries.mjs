#!/usr/bin/env node
// The boundaries of the C++ tree and of the pages, checked on every test run.
//
// The C++ includes, in either form ("…" or <…>), a relative one ("../inventory/…") read as
// the path it reaches:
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
// The front end (web/src):
//   operations               called by name (useDataQuery, useCommand, usePagedQuery,
//                            usePagedList, prefetching, client.query/command, a cache key)
//                            only in a queries.ts; tests are free to.
//   web/src/pages/<a>/       a page area: its own files, and of another page area b only
//                            pages/<b>/public.ts. An area whose queries.ts calls operations
//                            is named as a worker area.
//
// Usage: node tools/check_boundaries.mjs [repository root]; prints each forbidden include,
// import or call with its file and line, and exits 1 when there is one.
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { dirname, isAbsolute, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { checkHookPoints } from "./hook_points.mjs";

const SOURCE = /\.(cpp|hpp|h|cc)$/;
const INCLUDE = /^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)/;

function walk(folder, pattern = SOURCE) {
  if (!existsSync(folder)) return [];
  const out = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) out.push(...walk(path, pattern));
    else if (pattern.test(name)) out.push(path);
  }
  return out;
}

const inside = (folder, path) => {
  const rel = relative(folder, path);
  return rel !== "" && !rel.startsWith("..") && !isAbsolute(rel) ? rel.split(sep).join("/") : null;
};

// Each include of a file as written, and as the path from its include folder (worker/src,
// worker, host/src) that the rules read: a quoted include is looked for beside the file first,
// as the compiler does, so "../inventory/x.hpp" in an area is "areas/inventory/x.hpp".
function includesOf(file, root) {
  const roots = [join(root, "worker/src"), join(root, "worker"), join(root, "host/src")];
  const found = [];
  readFileSync(file, "utf8")
    .split("\n")
    .forEach((line, i) => {
      const m = INCLUDE.exec(line);
      if (!m) return;
      const written = m[1] ?? m[2];
      let path = written;
      if (m[1] !== undefined && (/^\.\.?\//.test(written) || existsSync(join(dirname(file), written)))) {
        const reached = resolve(dirname(file), written);
        path = roots.map((r) => inside(r, reached)).find((p) => p !== null) ?? written;
      }
      found.push({ path, written, line: i + 1 });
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

// Every operation's name, from the areas' area.json.
function operationNames(root) {
  const folder = join(root, "worker/src/areas");
  const names = new Set();
  if (!existsSync(folder)) return names;
  for (const name of readdirSync(folder)) {
    const file = join(folder, name, "area.json");
    if (!existsSync(file)) continue;
    for (const op of JSON.parse(readFileSync(file, "utf8")).operations ?? []) names.add(op.name);
  }
  return names;
}

const lineAt = (text, index) => text.slice(0, index).split("\n").length;

// The functions that take an operation's name, and the data client's own two methods.
const NAMED_CALL =
  /(?:\b(useDataQuery|usePagedQuery|usePagedList|useCommand|prefetchQuery|prefetchPagedQuery|fetchQueryOutside|queryDescription|pagedQueryDescription|queryKey)|\.(query|command))\s*(?=[<(])/g;

// From an opening "<", the index just past its matching ">" (a call's type arguments, which
// may hold arrows and nested types).
function pastTypeArguments(text, at) {
  let depth = 0;
  for (let i = at; i < Math.min(text.length, at + 2000); i++) {
    const c = text[i];
    if (c === "<") depth++;
    else if (c === ">" && text[i - 1] !== "=") {
      depth--;
      if (depth === 0) return i + 1;
    }
  }
  return -1;
}

// Each call that names an operation in a string: name, function and line.
function namedCalls(text, operations) {
  const calls = [];
  for (const m of text.matchAll(NAMED_CALL)) {
    let at = m.index + m[0].length;
    if (text[at] === "<") {
      at = pastTypeArguments(text, at);
      if (at < 0) continue;
    }
    const args = /^\s*\(\s*(?:[A-Za-z_$][\w$.]*\s*,\s*)?(["'`])([A-Za-z0-9_]+)\1/.exec(text.slice(at, at + 200));
    if (args && operations.has(args[2])) {
      calls.push({ name: args[2], call: m[1] ?? `.${m[2]}`, line: lineAt(text, m.index) });
    }
  }
  return calls;
}

const IMPORT = /\b(?:import|export)\s+(?:type\s+)?(?:[^"'`;]*?\s+from\s+)?["']([^"']+)["']|\b(?:import|vi\.mock|vi\.doMock)\s*\(\s*["']([^"']+)["']/g;

function pageProblems(root) {
  const problems = [];
  const web = join(root, "web/src");
  const pages = join(web, "pages");
  const workerAreas = readAreas(root);
  const operations = operationNames(root);
  const isTest = (file) => /\.test\.tsx?$/.test(file) || /\.typecheck\.ts$/.test(file);

  for (const file of walk(web, /\.tsx?$/)) {
    const text = readFileSync(file, "utf8");
    const where = relative(root, file).split(sep).join("/");
    if (!isTest(file) && !/(^|\/)queries\.ts$/.test(where)) {
      for (const { name, call, line } of namedCalls(text, operations)) {
        problems.push(`${where}:${line}: calls ${call}("${name}"): an operation is called only from its area's queries.ts`);
      }
    }
    const own = inside(pages, file)?.split("/");
    if (!own || own.length < 2) continue;
    for (const m of text.matchAll(IMPORT)) {
      const spec = m[1] ?? m[2];
      if (!spec.startsWith(".")) continue;
      const target = inside(pages, resolve(dirname(file), spec))?.split("/");
      if (!target || target.length < 2 || target[0] === own[0]) continue;
      const path = target.join("/").replace(/\.tsx?$/, "");
      if (path === `${target[0]}/public`) continue;
      problems.push(
        `${where}:${lineAt(text, m.index)}: imports "${spec}": the ${own[0]} pages use the ${target[0]} area only through pages/${target[0]}/public.ts`,
      );
    }
  }
  if (existsSync(pages)) {
    for (const name of readdirSync(pages).sort()) {
      const queries = join(pages, name, "queries.ts");
      if (!existsSync(queries)) continue;
      // An area whose calls are all host commands (the account's) names no worker area.
      if (namedCalls(readFileSync(queries, "utf8"), operations).length === 0) continue;
      if (!workerAreas.has(name)) {
        problems.push(`web/src/pages/${name}/queries.ts: the page area ${name} calls operations but is named as no worker area`);
      }
    }
  }
  return problems;
}

export function checkBoundaries(root) {
  const problems = [];
  const areas = readAreas(root);
  const report = (file, line, include, why) =>
    problems.push(`${relative(root, file)}:${line}: includes "${include.written}": ${why}`);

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
    for (const include of includesOf(file, root)) {
      const { path, line } = include;
      const [top, area, header] = path.split("/");
      if (top === "testing" && !test) report(file, line, include, "test support is for tests only");
      if (top !== "areas") continue;
      if (parts[0] === "data") {
        report(file, line, include, "the worker's core includes no area");
        continue;
      }
      if (parts[0] !== "areas") continue;
      if (path === "areas/all_areas.hpp") {
        // The composition itself (areas/all_areas*.cpp) is the one file of the tree above the areas.
        if (parts.length !== 2 && !test) report(file, line, include, "an area does not assemble the others");
        continue;
      }
      const own = parts.length > 2 ? parts[1] : null;
      if (own === null || area === own) continue;
      if (header !== "services.hpp") {
        report(file, line, include, `a file of the ${area} area that is not its services header`);
      } else if (!areas.get(own)?.has(area)) {
        report(file, line, include, `the ${own} area does not declare that it uses ${area} (its area.json "uses")`);
      }
    }
  }
  const host = join(root, "host/src");
  for (const file of walk(host)) {
    const [folder] = relative(host, file).split(sep);
    if (folder === "app" || !existsSync(join(host, folder)) || !statSync(join(host, folder)).isDirectory()) continue;
    for (const include of includesOf(file, root)) {
      const { path, line } = include;
      const [top] = path.split("/");
      if (top === "areas") {
        report(file, line, include, "only the host's start-up (host/src/app) includes the areas");
        continue;
      }
      if (top === "testing") report(file, line, include, "test support is for tests only");
      if (!existsSync(join(host, top)) || top === folder) continue;
      if (folder === "core") {
        report(file, line, include, "the host's core includes nothing else of the host");
      } else if (top !== "core" && top !== "platform") {
        report(file, line, include, `a feature includes no other feature (${top})`);
      }
    }
  }
  problems.push(...checkHookPoints(root));
  problems.push(...pageProblems(root));
  return problems;
}

const invoked = process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url);
if (invoked) {
  const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), ".."));
  const problems = checkBoundaries(root);
  for (const problem of problems) console.error(problem);
  if (problems.length > 0) {
    console.error(`${problems.length} boundar${problems.length === 1 ? "y is" : "ies are"} crossed`);
    process.exit(1);
  }
  console.log("Boundaries hold");
}
