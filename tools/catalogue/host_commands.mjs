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
//   name            the command's name as the page calls it (8 to 35 bytes: the bridge's dispatch limits; own commands stay within 28, the platform's plugin:updater|download_and_install is 35)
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
//   body            what a command called with named arguments takes: an object shape in the
//                   notation of shapes.mjs ({} for none)
//   headers         or, for a command called with a raw byte body, the shape of its "x-" headers
//                   ({"x-name": "text(1..120)"}: see parseHeaderShape)
//   answer          what it answers: a shape, or "bytes"; declared with body or headers
// A file may also name shapes its rows refer to as @Name ({"shapes": {...}, "commands": [...]};
// a name is unique across the host's files). A body or headers name only their own feature's
// shapes (their structs are C++ of the feature); an answer may name any. The bridge checks a
// declared command's body (or headers) before its handler runs and answers 400 naming the
// field; test builds check its answer too. The handler reads its struct: <Name>Args (body) or <Name>Headers, by
// <name>Args(call) / <name>Headers(call), in the feature's generated header.
// The handler of a row is <name in camel case>Command in namespace vorn::host::<feature>; the feature
// defines it. A feature may sit one folder down inside another (host/src/backup/drives/): its
// namespace is then vorn::host::backup::drives. No dependencies: Node's standard library only.
import { readdirSync, readFileSync, writeFileSync, mkdirSync, existsSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { CppShapes, ShapeError, areasUsed, checkDefault, parseHeaderShape, parseShape, shapeIndex, tsType, wireShape } from "./shapes.mjs";

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const FEATURES = join(ROOT, "host/src");
const TS_FILE = join(ROOT, "web/src/services/hostCommands.generated.ts");
const SELF = "tools/catalogue/host_commands.mjs";

// The bridge finds commands by length first; a name outside these bounds would never be found.
const MIN_NAME = 8;
const MAX_NAME = 35;
const DEFAULT_BODY_LIMIT = 1 << 20;
const ROW_KEYS = new Set([
  "name", "about", "windows", "bodyLimit", "answeredInline", "spoolBody", "staff", "body", "headers", "answer",
]);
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
  if (
    !data ||
    typeof data !== "object" ||
    !Array.isArray(data.commands) ||
    !Object.keys(data).every((k) => k === "commands" || k === "shapes")
  )
    fail(file, 'expected {"commands": [...]} (and "shapes")');
  if (data.shapes !== undefined && (typeof data.shapes !== "object" || data.shapes === null || Array.isArray(data.shapes)))
    fail(file, '"shapes" names shapes');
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
    const shapes = readShapes(file, row);
    return {
      ...shapes,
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
  return { feature, file, rows, shapes: data.shapes ?? {} };
}

// A row's declared shapes: bodyNode or headersNode, and answerNode (null for "bytes").
function readShapes(file, row) {
  const { name } = row;
  const declared = row.body !== undefined || row.headers !== undefined;
  if (row.body !== undefined && row.headers !== undefined)
    fail(file, `${name}: a command takes named arguments ("body") or a raw body with "headers", not both`);
  if (declared !== (row.answer !== undefined)) fail(file, `${name}: "answer" is declared with "body" or "headers"`);
  if (!declared) return { declared: false };
  try {
    const out = { declared: true, bytes: row.answer === "bytes", answerNode: null };
    if (row.body !== undefined) {
      out.bodyNode = parseShape(row.body, `${name}.body`);
      if (out.bodyNode.k !== "obj") fail(file, `${name}: "body" is an object`);
    } else {
      out.headersNode = parseHeaderShape(row.headers, `${name}.headers`);
    }
    for (const field of (out.bodyNode ?? out.headersNode).f) {
      const fault = checkDefault(field);
      if (fault) fail(file, `${name}: ${fault}`);
    }
    if (!out.bytes) out.answerNode = parseShape(row.answer, `${name}.answer`);
    return out;
  } catch (e) {
    if (e instanceof ShapeError) fail(file, e.message);
    throw e;
  }
}

// The named shapes of every feature, checked as one catalogue.
export function hostShapeIndex(features) {
  return shapeIndex(
    features.map((f) => ({ area: f.feature, shapes: f.shapes })),
    (text) => {
      throw new CatalogueError(`host/src/*/commands.json: ${text}`);
    },
  );
}

// The pascal-cased stem of a command's structs: image_write -> ImageWrite.
export function structStem(command) {
  const handler = handlerName(command).slice(0, -"Command".length);
  return handler[0].toUpperCase() + handler.slice(1);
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

// A header travels as text: the page may give a number as a number or as its digits, and a
// flag as a boolean or as "1"/"0".
function headersTs(node, index) {
  if (node.f.length === 0) return "Record<string, never>";
  const type = (t) =>
    t.k === "int" ? "number | `${number}`" : t.k === "bool" ? 'boolean | "0" | "1"' : tsType(t, index);
  const lines = node.f.map((f) => `      ${JSON.stringify(f.n)}${f.opt ? "?" : ""}: ${type(f.t)};`);
  return `{\n${lines.join("\n")}\n    }`;
}

export function typescriptText(features) {
  const index = hostShapeIndex(features);
  const names = features.flatMap((f) => f.rows.map((r) => r.name)).sort();
  const rows = features.flatMap((f) => f.rows).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const named = [...index.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  const answer = (r) => (r.bytes ? "Uint8Array<ArrayBuffer>" : tsType(r.answerNode, index, "    "));
  const body = [
    "export const HOST_COMMANDS = [",
    ...names.map((n) => `  ${JSON.stringify(n)},`),
    "] as const;",
    "export type HostCommandName = (typeof HOST_COMMANDS)[number];",
    "",
    "// The shapes the commands name.",
    ...named.map(([name, { node }]) =>
      node.k === "obj" && node.f.length > 0
        ? `export interface ${name} ${tsType(node, index)}`
        : `export type ${name} = ${tsType(node, index)};`,
    ),
    "",
    "// What each command called with named arguments takes and answers.",
    "export interface HostCommandShapes {",
    ...rows
      .filter((r) => r.bodyNode)
      .map((r) => `  ${JSON.stringify(r.name)}: {\n    args: ${tsType(r.bodyNode, index, "    ")};\n    answer: ${answer(r)};\n  };`),
    "}",
    "",
    "// What each command called with a raw body takes in its headers and answers.",
    "export interface HostRawCommandShapes {",
    ...rows
      .filter((r) => r.headersNode)
      .map(
        (r) => `  ${JSON.stringify(r.name)}: {\n    headers: ${headersTs(r.headersNode, index)};\n    answer: ${answer(r)};\n  };`,
      ),
    "}",
    "",
  ].join("\n");
  const imports = [
    /\bMoney\b/.test(body) ? `import type { Money } from "../data/money";` : null,
    /\bQuantity\b/.test(body) ? `import type { Quantity } from "../data/qty";` : null,
  ].filter(Boolean);
  return [
    `// Generated by ${SELF} from host/src/*/commands.json: do not edit.`,
    ...imports,
    ...(imports.length ? [""] : []),
    body,
  ].join("\n");
}

const cppRaw = (value) => `R"shape(${JSON.stringify(value)})shape"`;

function cppString(s) {
  return JSON.stringify(s); // names hold only ASCII letters, digits and _:|-
}

// A header's value reaches its struct as the bridge read it: a flag as true or false, a number
// as a number, and text unchanged. Only what a handler reads becomes C++: the structs of the
// bodies and headers and the named shapes they use. An answer is built by its handler and
// checked against its shape as JSON, so a shape named only by answers has no struct (and
// its name stays free for the feature's own types).
function cppShapes(feature, rows, index) {
  const shapes = new CppShapes(index, feature.feature);
  const readers = [];
  for (const r of rows) {
    if (r.bodyNode && r.bodyNode.f.length > 0) {
      const type = `${structStem(r.name)}Args`;
      shapes.baseType(r.bodyNode, type);
      readers.push(`// ${r.name}'s named arguments, checked (the bridge checked them before the handler ran).`);
      readers.push(
        `inline ${type} ${lowerFirst(type)}(const Call& call) {`,
        `  static const nlohmann::json shape = nlohmann::json::parse(${cppRaw(wireShape(r.bodyNode, index))});`,
        `  return data::shapeRead<${type}>(declaredArgs(call, shape));`,
        `}`,
      );
    } else if (r.headersNode && r.headersNode.f.length > 0) {
      const type = `${structStem(r.name)}Headers`;
      shapes.baseType(r.headersNode, type);
      readers.push(`// ${r.name}'s x- headers, read as declared (the bridge checked them before the handler ran).`);
      readers.push(
        `inline ${type} ${lowerFirst(type)}(const Call& call) {`,
        `  static const nlohmann::json shape = nlohmann::json::parse(${cppRaw(wireShape(r.headersNode, index))});`,
        `  return data::shapeRead<${type}>(declaredHeaders(call, shape));`,
        `}`,
      );
    }
  }
  return { shapes, readers };
}

const lowerFirst = (name) => name[0].toLowerCase() + name.slice(1);

function cppFiles(feature, index) {
  const { feature: name, rows } = feature;
  // What a handler reads is a struct of its own feature; an answer, checked as JSON, may name
  // a shape of any feature (a drive's backup list is the backup feature's).
  for (const r of rows) {
    for (const node of [r.bodyNode, r.headersNode]) {
      if (!node) continue;
      for (const used of areasUsed(node, index))
        if (used !== name) fail(feature.file, `${r.name}: a shape of the ${used} feature (a feature includes no other)`);
    }
  }
  const ns = `vorn::host::${name.replaceAll("/", "::")}`;
  const source = `host/src/${name}/commands.json`;
  const banner = `// Generated by ${SELF} from ${source}: do not edit.`;
  const { shapes, readers } = cppShapes(feature, rows, index);
  const hpp = [
    banner,
    `// The ${name} feature's host commands: the handler of each row, which the feature defines,`,
    "// the table its install() hands to the setup (the bridge's rows and the windows' grants), and",
    "// what the declared commands take, as structs read from the call the bridge checked.",
    "#pragma once",
    "",
    "#include <cstdint>",
    "#include <map>",
    "#include <memory>",
    "#include <optional>",
    "#include <span>",
    "#include <string>",
    "#include <vector>",
    "",
    "#include <nlohmann/json.hpp>",
    "",
    '#include "core/bridge.hpp"',
    '#include "core/command.hpp"',
    '#include "data/shape.hpp"',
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
    ...shapes.structs.map((st) => st.text + "\n"),
    ...shapes.fills.map((f) => f + "\n"),
    ...readers,
    ...(readers.length ? [""] : []),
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
    `#include "${name}/commands.generated.hpp"`,
    "",
    `namespace ${ns} {`,
    "namespace {",
    "",
    ...[...windowLists].map(([key, id]) => `constexpr std::string_view ${id}[] = {${key.split(",").map(cppString).join(", ")}};`),
    "",
    "const CommandRow kRows[] = {",
    ...rows.map((r) => {
      const fields = [cppString(r.name), r.handler, r.answeredInline, `${r.bodyLimit}u`, r.spoolBody, cppString(r.staff)];
      if (r.declared) {
        fields.push(r.bodyNode ? cppRaw(wireShape(r.bodyNode, index)) : '""');
        fields.push(r.headersNode ? cppRaw(wireShape(r.headersNode, index)) : '""');
        fields.push(r.bytes ? cppRaw({ k: "bytes" }) : cppRaw(wireShape(r.answerNode, index)));
      }
      return `    {{${fields.join(", ")}}, ${windowLists.get(r.windows.join(","))}},`;
    }),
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
    const index = hostShapeIndex(features);
    for (const f of features) {
      const { hpp, cpp } = cppFiles(f, index);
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
