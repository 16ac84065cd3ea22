#!/usr/bin/env node
// The host's command catalogue: each feature of the host declares its commands once, in
// host/src/<feature>/commands.json, and this script writes what is derived from them.
//
//   node tools/catalogue/host_commands.mjs             writes web/src/services/hostCommands.generated.ts
//   node tools/catalogue/host_commands.mjs --check     fails when that committed file is stale
//   node tools/catalogue/host_commands.mjs --cpp DIR   writes, for every feature, DIR/<feature>/
//                                                      commands.generated.hpp (the handlers' declarations
//                                                      and commands()) and commands.generated.cpp (the table:
//                                                      dispatch row and grant of each command); the build
//                                                      runs this
//
// A data file holds {"commands": [row, ...]}; a row holds:
//   name            the command's name as the page calls it (8 to 29 bytes: the bridge's dispatch limits; own commands stay within 28, the platform's plugin:window|toggle_maximize is 29)
//   about           one line: what the command does
//   windows         the labels of the windows granted the command ("main", "customer")
//   bodyLimit       optional, the largest request body: a byte count or "<n> KiB|MiB|GiB"; default 1 MiB
//   answeredInline  optional, true: answered on the calling thread (device facts); default false
//   spoolBody       optional, true: a large raw body is written to a temporary file in the app
//                   folder as it arrives, never held whole in memory; default false
//   staff           optional, who among the staff may call it: "owner" (only the owner's session
//                   while the shop uses staff accounts) or a permission of
//                   web/src/pages/staff/permissions.json; the bridge asks the worker's staff rules
//                   first and refuses anyone else with "permission.denied"
// The handler of a row is <name in camel case>Command in namespace vorn::host::<feature>; the feature
// defines it. A feature may sit one folder down inside another (host/src/backup/drives/): its
// namespace is then vorn::host::backup::drives. No dependencies: Node's standard library only.
import { readdirSync, readFileSync, writeFileSync, mkdirSync, existsSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const FEATURES = join(ROOT, "host/src");
const TS_FILE = join(ROOT, "web/src/services/hostCommands.generated.ts");
const SELF = "tools/catalogue/host_commands.mjs";

// The bridge finds commands by length first; a name outside these bounds would never be found.
const MIN_NAME = 8;
const MAX_NAME = 29;
const DEFAULT_BODY_LIMIT = 1 << 20;
const ROW_KEYS = new Set(["name", "about", "windows", "bodyLimit", "answeredInline", "spoolBody", "staff"]);
const PERMISSIONS_FILE = join(ROOT, "web/src/pages/staff/permissions.json");

// What a row's "staff" may name: the owner, or a permission of the staff catalogue.
function staffNeeds() {
  const catalogue = JSON.parse(readFileSync(PERMISSIONS_FILE, "utf8"));
  return new Set(["owner", ...catalogue.permissions.map((p) => p.name)]);
}
const UNITS = { KiB: 1024, MiB: 1024 ** 2, GiB: 1024 ** 3 };

class CatalogueError extends Error {}

function fail(file, text) {
  throw new CatalogueError(`${relative(ROOT, file)}: ${text}`);
}

function parseBodyLimit(file, name, value) {
  if (value === undefined) return DEFAULT_BODY_LIMIT;
  if (Number.isSafeInteger(value) && value > 0) return value;
  const m = typeof value === "string" ? /^([1-9][0-9]*) (KiB|MiB|GiB)$/.exec(value) : null;
  if (!m) fail(file, `${name}: bodyLimit must be a positive byte count or "<n> KiB|MiB|GiB", not ${JSON.stringify(value)}`);
  return Number(m[1]) * UNITS[m[2]];
}

// mirror_write -> mirrorWriteCommand; plugin:window|destroy -> pluginWindowDestroyCommand.
export function handlerName(command) {
  const words = command.split(/[^A-Za-z0-9]+/).filter(Boolean);
  return words.map((w, i) => (i === 0 ? w : w[0].toUpperCase() + w.slice(1))).join("") + "Command";
}

function readFeature(feature) {
  const file = join(FEATURES, feature, "commands.json");
  let data;
  try {
    data = JSON.parse(readFileSync(file, "utf8"));
  } catch (e) {
    fail(file, `not a JSON file: ${e.message}`);
  }
  if (!data || typeof data !== "object" || !Array.isArray(data.commands) || Object.keys(data).length !== 1)
    fail(file, 'expected {"commands": [...]}');
  if (!/^[a-z][a-z0-9_]*(\/[a-z][a-z0-9_]*)?$/.test(feature))
    fail(file, "a feature folder is named in lower case with underscores");
  const needs = staffNeeds();
  const rows = data.commands.map((row) => {
    if (!row || typeof row !== "object") fail(file, "every row is an object");
    for (const key of Object.keys(row)) if (!ROW_KEYS.has(key)) fail(file, `${row.name}: unknown field ${key}`);
    const { name, about, windows } = row;
    if (typeof name !== "string" || !/^[A-Za-z0-9_:|-]+$/.test(name)) fail(file, `bad command name ${JSON.stringify(name)}`);
    const bytes = Buffer.byteLength(name);
    if (bytes < MIN_NAME || bytes > MAX_NAME)
      fail(file, `${name}: a command name is ${MIN_NAME} to ${MAX_NAME} bytes long (the bridge finds no other)`);
    if (typeof about !== "string" || !about.trim()) fail(file, `${name}: needs an "about" line`);
    if (!Array.isArray(windows) || windows.length === 0 || !windows.every((w) => typeof w === "string" && /^[a-z][a-z0-9-]*$/.test(w)))
      fail(file, `${name}: "windows" lists the labels of the windows granted the command`);
    if (new Set(windows).size !== windows.length) fail(file, `${name}: a window is listed twice`);
    if (row.answeredInline !== undefined && typeof row.answeredInline !== "boolean")
      fail(file, `${name}: answeredInline is true or false`);
    if (row.spoolBody !== undefined && typeof row.spoolBody !== "boolean")
      fail(file, `${name}: spoolBody is true or false`);
    if (row.staff !== undefined && !needs.has(row.staff))
      fail(file, `${name}: staff is "owner" or a permission of the staff catalogue, not ${JSON.stringify(row.staff)}`);
    if (row.staff !== undefined && row.answeredInline === true)
      fail(file, `${name}: a command answered inline cannot wait for the staff rules`);
    return {
      name,
      about: about.trim(),
      windows,
      bodyLimit: parseBodyLimit(file, name, row.bodyLimit),
      answeredInline: row.answeredInline === true,
      spoolBody: row.spoolBody === true,
      staff: row.staff ?? "",
      handler: handlerName(name),
    };
  });
  return { feature, file, rows };
}

// Every feature with a data file, in folder order; a name declared twice is an error.
export function readCatalogue() {
  const folders = [];
  for (const top of readdirSync(FEATURES, { withFileTypes: true })) {
    if (!top.isDirectory()) continue;
    folders.push(top.name);
    for (const sub of readdirSync(join(FEATURES, top.name), { withFileTypes: true }))
      if (sub.isDirectory()) folders.push(`${top.name}/${sub.name}`);
  }
  const features = folders
    .filter((f) => existsSync(join(FEATURES, f, "commands.json")))
    .sort()
    .map(readFeature);
  const seen = new Map();
  for (const { feature, file, rows } of features) {
    const handlers = new Set();
    for (const row of rows) {
      if (seen.has(row.name)) fail(file, `${row.name} is already declared by host/src/${seen.get(row.name)}/commands.json`);
      seen.set(row.name, feature);
      if (handlers.has(row.handler)) fail(file, `${row.name}: two commands would share the handler ${row.handler}`);
      handlers.add(row.handler);
    }
  }
  return features;
}

export function typescriptText(features) {
  const names = features.flatMap((f) => f.rows.map((r) => r.name)).sort();
  return [
    `// Generated by ${SELF} from host/src/*/commands.json: do not edit.`,
    "export const HOST_COMMANDS = [",
    ...names.map((n) => `  ${JSON.stringify(n)},`),
    "] as const;",
    "export type HostCommandName = (typeof HOST_COMMANDS)[number];",
    "",
  ].join("\n");
}

function cppString(s) {
  return JSON.stringify(s); // names hold only ASCII letters, digits and _:|-
}

function cppFiles({ feature, rows }) {
  const ns = `vorn::host::${feature.replaceAll("/", "::")}`;
  const source = `host/src/${feature}/commands.json`;
  const banner = `// Generated by ${SELF} from ${source}: do not edit.`;
  const hpp = [
    banner,
    `// The ${feature} feature's host commands: the handler of each row, which the feature defines,`,
    "// and the table its install() hands to the setup (the bridge's rows and the windows' grants).",
    "#pragma once",
    "",
    "#include <memory>",
    "#include <span>",
    "",
    '#include "core/command.hpp"',
    "",
    `namespace ${ns} {`,
    "",
    ...rows.flatMap((r) => [
      `// ${r.name}: ${r.about}`,
      `void ${r.handler}(Call call, std::shared_ptr<Responder> responder, HostContext& host);`,
    ]),
    "",
    `// The rows of ${source}, in its order.`,
    "std::span<const CommandRow> commands();",
    "",
    `}  // namespace ${ns}`,
    "",
  ].join("\n");
  const windowLists = new Map();
  for (const r of rows) {
    const key = r.windows.join(",");
    if (!windowLists.has(key)) windowLists.set(key, `kWindows${windowLists.size}`);
  }
  const cpp = [
    banner,
    `#include "${feature}/commands.generated.hpp"`,
    "",
    `namespace ${ns} {`,
    "namespace {",
    "",
    ...[...windowLists].map(([key, id]) => `constexpr std::string_view ${id}[] = {${key.split(",").map(cppString).join(", ")}};`),
    "",
    "const CommandRow kRows[] = {",
    ...rows.map(
      (r) =>
        `    {{${cppString(r.name)}, ${r.handler}, ${r.answeredInline}, ${r.bodyLimit}u, ${r.spoolBody}, ${cppString(r.staff)}}, ${windowLists.get(r.windows.join(","))}},`,
    ),
    "};",
    "",
    "}  // namespace",
    "",
    "std::span<const CommandRow> commands() { return kRows; }",
    "",
    `}  // namespace ${ns}`,
    "",
  ].join("\n");
  return { hpp, cpp };
}

function writeIfChanged(file, text) {
  if (existsSync(file) && readFileSync(file, "utf8") === text) return;
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, text);
}

function main(args) {
  const features = readCatalogue();
  if (args[0] === "--check" && args.length === 1) {
    const want = typescriptText(features);
    const have = existsSync(TS_FILE) ? readFileSync(TS_FILE, "utf8") : null;
    if (have !== want) {
      console.error(
        `${relative(ROOT, TS_FILE)} is stale: it does not list the commands of host/src/*/commands.json.\n` +
          `Run: node ${SELF}`,
      );
      return 1;
    }
    return 0;
  }
  if (args[0] === "--cpp" && args.length === 2) {
    const out = resolve(args[1]);
    for (const f of features) {
      const { hpp, cpp } = cppFiles(f);
      writeIfChanged(join(out, f.feature, "commands.generated.hpp"), hpp);
      writeIfChanged(join(out, f.feature, "commands.generated.cpp"), cpp);
    }
    return 0;
  }
  if (args.length === 0) {
    writeIfChanged(TS_FILE, typescriptText(features));
    return 0;
  }
  console.error(`usage: node ${SELF} [--check | --cpp <folder>]`);
  return 2;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    process.exitCode = main(process.argv.slice(2));
  } catch (e) {
    if (!(e instanceof CatalogueError)) throw e;
    console.error(`host commands: ${e.message}`);
    process.exitCode = 1;
  }
}
