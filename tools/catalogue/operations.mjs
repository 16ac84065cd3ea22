#!/usr/bin/env node
// The worker's operation catalogue: every operation is declared once, in its area's
// worker/src/areas/<area>/area.json, and everything else that names it is written from
// there by this script:
//
//   node tools/catalogue/operations.mjs cpp <area folder> <out folder>
//       the area's C++ declarations (areas/<area>/operations.generated.hpp: one function per
//       operation and hook) and its table (areas/<area>/area.generated.cpp); run by the build.
//   node tools/catalogue/operations.mjs all <out file> <area>...
//       allAreas(): the areas in registry order; run by the build.
//   node tools/catalogue/operations.mjs ts [--check]
//       the page's list of operations, web/src/data/operations.generated.ts (committed);
//       --check fails when the committed file is not what the area files give.
//
// An area file:
//   { "area": "products", "uses": ["inventory"], "hooks": ["onOpen"],
//     "operations": [ { "name": "productSave", "kind": "command", "topics": ["products"],
//                       "permission": "products.manage", "description": "…" }, … ] }
// Operation fields beside those: "long" (an operation that runs beside the queue: a command
// that awaits, or a query that builds a large file in steps), "awaits"
// (its function is a coroutine that may await host calls; it opens its own transactions),
// "needsData": false (it reads only its arguments and runs before a database is open),
// "owner": "<refusal text>" (while the shop uses staff accounts only the owner's session may
// ask it; the page's requests are refused with this text).
// "topics" may be "@all" (every topic) or "@documents" (the document commands' list).
// "args" and "answer": what it takes and answers, in the notation of shapes.mjs; the build
// writes the argument struct (`<Name>Args`), its reader and the page's types from them. An
// area's "shapes" names shapes its operations (and the areas that use it) refer to as @Name.
// Hooks: "onOpen" (once, when the first database is attached), "onAttach" (at every attach of
// a database: the first open, a restore, an import; before any operation runs on it),
// "afterCommand" (after every successful command), "access" (the staff area's permission
// check and current staff member), "warm" (in the queue after every attach: readies what the
// area's first answers read).
// "hookPoints": [{"name", "filledBy", "description"}]: members of the area's services.hpp
// that an area above it fills (tools/hook_points.mjs checks them); listed in the header.
import { existsSync, readFileSync, readdirSync, writeFileSync, mkdirSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { CppShapes, ShapeError, areasUsed, checkDefault, parseShape, shapeIndex, tsType, wireShape } from "./shapes.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const areasFolder = join(repo, "worker/src/areas");
const tsFile = join(repo, "web/src/data/operations.generated.ts");
const permissionsFile = join(repo, "web/src/pages/staff/permissions.json");
const topicsFile = join(repo, "worker/src/data/topics.json");

const KINDS = new Set(["query", "command"]);
const HOOKS = new Set(["onOpen", "onAttach", "afterCommand", "access", "warm"]);
const TOPIC_SETS = { "@all": "data::allTopics()", "@documents": "data::documentTopics()" };
const FIELDS = new Set([
  "name", "kind", "topics", "permission", "owner", "description", "long", "awaits", "needsData", "args", "answer",
]);

function fail(text) {
  console.error(`operations: ${text}`);
  process.exit(1);
}

// The permissions an operation may name: the staff catalogue's, the names the worker's
// access rule checks. (A page's own needs, such as "owner", are not permissions.)
function permissionNames() {
  const catalogue = JSON.parse(readFileSync(permissionsFile, "utf8"));
  return new Set(catalogue.permissions.map((p) => p.name));
}

// The 24 topics and the topic sets an area file may name.
function topicLists() {
  const file = JSON.parse(readFileSync(topicsFile, "utf8"));
  return { all: file.all, sets: { "@all": file.all, "@documents": file.documents } };
}

// An operation's topics as a list.
const topicsOf = (op, topics) => (typeof op.topics === "string" ? topics.sets[op.topics] : op.topics);

// Reads and checks one area file; every fault names the file and the operation.
function readArea(folder, permissions = permissionNames(), topics = topicLists()) {
  const file = join(folder, "area.json");
  let area;
  try {
    area = JSON.parse(readFileSync(file, "utf8"));
  } catch (error) {
    fail(`${file}: ${error.message}`);
  }
  const where = (text) => fail(`${file}: ${text}`);
  if (area.area !== basename(folder)) where(`"area" must be the folder's name, ${basename(folder)}`);
  area.uses ??= [];
  area.hooks ??= [];
  if (!Array.isArray(area.uses) || !area.uses.every((u) => typeof u === "string")) where(`"uses" must list area names`);
  for (const hook of area.hooks) if (!HOOKS.has(hook)) where(`unknown hook ${hook}`);
  if (!Array.isArray(area.operations)) where(`"operations" must be a list`);
  const seen = new Set();
  for (const op of area.operations) {
    const at = (text) => where(`${op.name ?? "an operation"}: ${text}`);
    for (const key of Object.keys(op)) if (!FIELDS.has(key)) at(`unknown field ${key}`);
    if (typeof op.name !== "string" || !/^[a-z][A-Za-z0-9]*$/.test(op.name)) at("the name must be lowerCamelCase");
    if (seen.has(op.name)) at("declared twice");
    seen.add(op.name);
    if (!KINDS.has(op.kind)) at(`kind must be "query" or "command"`);
    if (typeof op.description !== "string" || op.description === "") at("a description is needed");
    if (typeof op.topics === "string") {
      if (!(op.topics in TOPIC_SETS)) at(`unknown topic set ${op.topics}`);
    } else if (!Array.isArray(op.topics) || !op.topics.every((t) => typeof t === "string")) {
      at("topics must be a list of topic names or a topic set");
    } else {
      for (const topic of op.topics) if (!topics.all.includes(topic)) at(`unknown topic ${topic}`);
    }
    if (op.permission !== undefined && !permissions.has(op.permission)) at(`unknown permission ${op.permission}`);
    if (op.owner !== undefined && (typeof op.owner !== "string" || !op.owner.trim())) at("owner is the refusal's text");
    if (op.long && !op.awaits) at("a long operation awaits between its steps");
    for (const flag of ["long", "awaits", "needsData"]) {
      if (op[flag] !== undefined && typeof op[flag] !== "boolean") at(`${flag} must be true or false`);
    }
    if ((op.args === undefined) !== (op.answer === undefined)) at(`"args" and "answer" are declared together`);
    try {
      if (op.args !== undefined) {
        op.argsNode = parseShape(op.args, `${op.name}.args`);
        // An object, or either of named objects (a file by its path or by its bytes).
        const either = op.argsNode.k === "or" && op.argsNode.of.every((n) => n.k === "ref");
        if (op.argsNode.k !== "obj" && !either) at(`"args" must be an object or a union of named objects`);
        for (const field of op.argsNode.f ?? []) {
          const fault = checkDefault(field);
          if (fault) at(fault);
        }
      }
      if (op.answer !== undefined) op.answerNode = parseShape(op.answer, `${op.name}.answer`);
    } catch (error) {
      if (error instanceof ShapeError) at(error.message);
      throw error;
    }
  }
  if (area.shapes !== undefined && (typeof area.shapes !== "object" || Array.isArray(area.shapes))) {
    where(`"shapes" must name shapes`);
  }
  return area;
}

// The named shapes an area may refer to: its own and those of the areas it uses (with the
// shapes theirs are made of, from the areas those use in turn).
function visibleIndex(area, readUsed) {
  const areas = [area];
  for (let i = 0; i < areas.length; i++) {
    for (const name of areas[i].uses) if (!areas.some((a) => a.area === name)) areas.push(readUsed(name));
  }
  const index = shapeIndex(areas, fail);
  for (const op of area.operations) {
    for (const node of [op.argsNode, op.answerNode]) {
      if (!node) continue;
      for (const used of areasUsed(node, index)) {
        if (used !== area.area && !area.uses.includes(used)) {
          fail(`${area.area}.${op.name}: a shape of ${used}, which the area does not use`);
        }
      }
    }
  }
  return index;
}

const pascalName = (name) => name[0].toUpperCase() + name.slice(1);

// Whether an operation's arguments are read into a struct of their own. Arguments of
// another form (either of two objects) or carrying bytes stay the checked JSON, handed over
// as they came, so the bytes of a large file are never copied on the way.
function argsStruct(op, index) {
  let node = op.argsNode;
  while (node && node.k === "ref") node = index.get(node.name).node;
  return node?.k === "obj" && !node.f.some((f) => f.t.k === "bytes");
}

// The area's argument structs and named shapes, with their fill functions.
function cppShapesHeader(area, index) {
  const shapes = new CppShapes(index, area.area);
  for (const name of Object.keys(area.shapes ?? {})) shapes.baseType({ k: "ref", name }, name);
  for (const op of area.operations) {
    if (argsStruct(op, index)) shapes.baseType(op.argsNode, `${pascalName(op.name)}Args`);
  }
  const others = new Set();
  for (const { area: owner } of index.values()) if (owner !== area.area) others.add(owner);
  return [
    `// Generated by tools/catalogue/operations.mjs from worker/src/areas/${area.area}/area.json: do not edit.`,
    `// What the ${area.area} area's operations take, as structs read from checked arguments.`,
    `#pragma once`,
    ``,
    `#include <cstdint>`,
    `#include <map>`,
    `#include <nlohmann/json.hpp>`,
    `#include <optional>`,
    `#include <string>`,
    `#include <vector>`,
    ``,
    `#include "data/money.hpp"`,
    `#include "data/qty.hpp"`,
    `#include "data/shape.hpp"`,
    ...[...others].sort().map((o) => `#include "areas/${o}/shapes.generated.hpp"`),
    ``,
    `namespace vorn::areas::${area.area} {`,
    ``,
    ...shapes.structs.map((s) => s.text + "\n"),
    ...shapes.fills.map((f) => f + "\n"),
    `}  // namespace vorn::areas::${area.area}`,
    ``,
  ].join("\n");
}

function areaFolders() {
  return readdirSync(areasFolder, { withFileTypes: true })
    .filter((e) => e.isDirectory() && existsSync(join(areasFolder, e.name, "area.json")))
    .map((e) => join(areasFolder, e.name))
    .sort();
}

const cppText = (text) => JSON.stringify(text);
const cppRaw = (value) => `R"shape(${JSON.stringify(value)})shape"`;

function writeIfChanged(file, text) {
  mkdirSync(dirname(file), { recursive: true });
  if (existsSync(file) && readFileSync(file, "utf8") === text) return;
  writeFileSync(file, text);
}

function cppHeader(area, index) {
  const lines = [
    `// Generated by tools/catalogue/operations.mjs from worker/src/areas/${area.area}/area.json: do not edit.`,
    `// The operations of the ${area.area} area: one function per operation, each defined in the file`,
    `// named after it, and the area's table. They run on the data worker thread; a command that`,
    `// does not await runs inside the one transaction the worker opens for it.`,
    `#pragma once`,
    ``,
    `#include <boost/asio/awaitable.hpp>`,
    `#include <nlohmann/json.hpp>`,
    `#include <optional>`,
    `#include <string>`,
    `#include <string_view>`,
    `#include <vector>`,
    ``,
    `#include "data/operation_context.hpp"`,
    `#include "data/registry.hpp"`,
    `#include "areas/${area.area}/shapes.generated.hpp"`,
    ``,
    `namespace vorn::areas::${area.area} {`,
    ``,
    `using Ctx = data::OperationContext;`,
    `using Args = nlohmann::json;`,
    ``,
    `// The area's table, in the order of area.json.`,
    `data::Area area();`,
    ``,
  ];
  for (const op of area.operations) {
    const topics = typeof op.topics === "string" ? op.topics : op.topics.join(", ") || "none";
    lines.push(`// ${op.description}`);
    lines.push(`// ${op.kind}; topics: ${topics}; permission: ${op.permission ?? "none"}`);
    const argsType = argsStruct(op, index) ? `${pascalName(op.name)}Args` : "Args";
    if (op.awaits) {
      lines.push(`boost::asio::awaitable<nlohmann::json> ${op.name}(Ctx& ctx, ${argsType} args);`);
    } else {
      lines.push(`nlohmann::json ${op.name}(Ctx& ctx, const ${argsType}& args);`);
    }
  }
  if (area.hooks.includes("onOpen")) {
    lines.push(``, `// Runs once, when the first database is attached.`, `void onOpen(Ctx& ctx);`);
  }
  if (area.hooks.includes("onAttach")) {
    lines.push(
      ``,
      `// Runs at every attach of a database (open, restore, import), before any operation.`,
      `void onAttach(data::Database& db);`,
    );
  }
  if (area.hooks.includes("warm")) {
    lines.push(
      ``,
      `// Runs in the queue after every attach: readies what the area's first answers read.`,
      `void warm(Ctx& ctx);`,
    );
  }
  if (area.hooks.includes("afterCommand")) {
    lines.push(
      ``,
      `// Runs after every successful command, with its name and announced topics.`,
      `void afterCommand(Ctx& ctx, std::string_view name, const std::vector<std::string>& topics);`,
    );
  }
  if (area.hooks.includes("access")) {
    lines.push(
      ``,
      `// The shop's access rule: refuses with "permission.denied" when the current staff member`,
      `// lacks the permission; and the staff member who acts, when the shop uses staff accounts.`,
      `void requirePermission(Ctx& ctx, std::string_view permission);`,
      `std::optional<std::string> currentStaffId(Ctx& ctx);`,
      `bool ownerActs(Ctx& ctx);`,
    );
  }
  lines.push(...hookPointLines(area));
  lines.push(``, `}  // namespace vorn::areas::${area.area}`, ``);
  return lines.join("\n");
}

// The area's hook points (area.json "hookPoints"), listed where its code is read: the members
// of services.hpp another area fills. tools/hook_points.mjs holds them to the code.
function hookPointLines(area) {
  const points = area.hookPoints ?? [];
  if (!Array.isArray(points) || points.length === 0) return [];
  return [
    ``,
    `// Hook points of services.hpp, filled by the area named; this area calls them:`,
    ...points.map((p) => `//   ${p.name} (filled by ${p.filledBy}): ${p.description}`),
  ];
}

function cppTable(area, index) {
  const rows = area.operations.map((op) => {
    const topics =
      typeof op.topics === "string"
        ? `{${TOPIC_SETS[op.topics]}.begin(), ${TOPIC_SETS[op.topics]}.end()}`
        : `{${op.topics.map(cppText).join(", ")}}`;
    const fields = [
      `.name = ${cppText(op.name)}`,
      `.kind = data::OperationKind::${op.kind === "query" ? "kQuery" : "kCommand"}`,
      `.topics = ${topics}`,
    ];
    if (op.long) fields.push(`.isLong = true`);
    if (op.permission) fields.push(`.permission = ${cppText(op.permission)}`);
    fields.push(`.description = ${cppText(op.description)}`);
    // Cast to the operation's shape: a helper of the same name with other arguments may be
    // in scope (a unity build puts several files in one unit).
    const shape = op.awaits ? "Async" : "Sync";
    if (argsStruct(op, index)) {
      // The dispatcher has checked the arguments against argsShape; the reader only copies.
      const type = `${pascalName(op.name)}Args`;
      const call = op.awaits
        ? `[](Ctx& ctx, nlohmann::json args) { return ${op.name}(ctx, data::shapeRead<${type}>(args)); }`
        : `[](Ctx& ctx, const nlohmann::json& args) { return ${op.name}(ctx, data::shapeRead<${type}>(args)); }`;
      fields.push(`.run = data::${shape}Run(${call})`);
    } else {
      fields.push(`.run = data::${shape}Run(static_cast<data::${shape}Function*>(&${op.name}))`);
    }
    if (op.needsData === false) fields.push(`.needsData = false`);
    if (op.owner) fields.push(`.ownerOnly = ${cppText(op.owner)}`);
    if (op.argsNode) {
      fields.push(`.argsShape = data::DeclaredShape(${cppRaw(wireShape(op.argsNode, index))})`);
      fields.push(`.answerShape = data::DeclaredShape(${cppRaw(wireShape(op.answerNode, index))})`);
    }
    return `      {${fields.join(",\n       ")}},`;
  });
  const hooks = [];
  if (area.hooks.includes("onOpen")) hooks.push(`  made.onOpen = onOpen;`);
  if (area.hooks.includes("onAttach")) hooks.push(`  made.onAttach = onAttach;`);
  if (area.hooks.includes("afterCommand")) hooks.push(`  made.afterCommand = afterCommand;`);
  if (area.hooks.includes("warm")) hooks.push(`  made.warm = warm;`);
  if (area.hooks.includes("access")) {
    hooks.push(`  made.access = data::Access{requirePermission, currentStaffId, ownerActs};`);
  }
  return [
    `// Generated by tools/catalogue/operations.mjs from worker/src/areas/${area.area}/area.json: do not edit.`,
    `#include "areas/${area.area}/operations.generated.hpp"`,
    `#include "data/topics.hpp"`,
    ``,
    `namespace vorn::areas::${area.area} {`,
    ``,
    `data::Area area() {`,
    `  data::Area made;`,
    `  made.name = ${cppText(area.area)};`,
    `  made.operations = {`,
    ...rows,
    `  };`,
    ...hooks,
    `  return made;`,
    `}`,
    ``,
    `}  // namespace vorn::areas::${area.area}`,
    ``,
  ].join("\n");
}

function allAreasSource(names) {
  return [
    `// Generated by tools/catalogue/operations.mjs from the worker's area list: do not edit.`,
    `#include "areas/all_areas.hpp"`,
    ``,
    ...names.map((n) => `#include "areas/${n}/operations.generated.hpp"`),
    ``,
    `namespace vorn::areas {`,
    ``,
    `std::vector<data::Area> allAreas() {`,
    `  std::vector<data::Area> areas;`,
    ...names.map((n) => `  areas.push_back(${n}::area());`),
    `  return areas;`,
    `}`,
    ``,
    `}  // namespace vorn::areas`,
    ``,
  ].join("\n");
}

function tsSource() {
  const permissions = permissionNames();
  const topics = topicLists();
  const ops = [];
  const owners = new Map();
  const areas = areaFolders().map((folder) => readArea(folder, permissions, topics));
  const index = shapeIndex(areas, fail);
  for (const area of areas) {
    visibleIndex(area, (name) => areas.find((a) => a.area === name) ?? fail(`${area.area} uses an unknown area ${name}`));
    for (const op of area.operations) {
      if (owners.has(op.name)) fail(`${op.name} is declared by both ${owners.get(op.name)} and ${area.area}`);
      owners.set(op.name, area.area);
      ops.push({ ...op, area: area.area, topicList: topicsOf(op, topics) });
    }
  }
  ops.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const named = [...index.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  const body = [
    `export const OPERATIONS = {`,
    ...ops.map(
      (op) =>
        `  ${op.name}: { area: ${JSON.stringify(op.area)}, kind: ${JSON.stringify(op.kind)}, permission: ${
          op.permission ? JSON.stringify(op.permission) : "null"
        }, topics: [${op.topicList.map((t) => JSON.stringify(t)).join(", ")}] },`,
    ),
    `} as const;`,
    ``,
    `// The shapes the areas name.`,
    ...named.map(([name, { node }]) =>
      node.k === "obj" && node.f.length > 0
        ? `export interface ${name} ${tsType(node, index)}`
        : `export type ${name} = ${tsType(node, index)};`,
    ),
    ``,
    `// What each operation takes and answers.`,
    `export interface OperationShapes {`,
    ...ops
      .filter((op) => op.argsNode)
      .map(
        (op) =>
          `  ${op.name}: {\n    args: ${tsType(op.argsNode, index, "    ")};\n    answer: ${tsType(op.answerNode, index, "    ")};\n  };`,
      ),
    `}`,
    ``,
  ].join("\n");
  // Money and Quantity are imported only when a shape uses them.
  const imports = [
    /\bMoney\b/.test(body) ? `import type { Money } from "./money";` : null,
    /\bQuantity\b/.test(body) ? `import type { Quantity } from "./qty";` : null,
  ].filter(Boolean);
  return [
    `// Generated by tools/catalogue/operations.mjs from worker/src/areas/*/area.json: do not edit.`,
    ...imports,
    ...(imports.length ? [""] : []),
    body,
  ].join("\n");
}

const [mode, ...rest] = process.argv.slice(2);
if (mode === "cpp") {
  const [folder, out] = rest;
  if (!folder || !out) fail("usage: cpp <area folder> <out folder>");
  const area = readArea(resolve(folder));
  const index = visibleIndex(area, (name) => readArea(join(areasFolder, name)));
  writeIfChanged(join(out, "areas", area.area, "shapes.generated.hpp"), cppShapesHeader(area, index));
  writeIfChanged(join(out, "areas", area.area, "operations.generated.hpp"), cppHeader(area, index));
  writeIfChanged(join(out, "areas", area.area, "area.generated.cpp"), cppTable(area, index));
} else if (mode === "all") {
  const [out, ...names] = rest;
  if (!out || names.length === 0) fail("usage: all <out file> <area>...");
  writeIfChanged(out, allAreasSource(names));
} else if (mode === "ts") {
  const text = tsSource();
  if (rest[0] === "--check") {
    const current = existsSync(tsFile) ? readFileSync(tsFile, "utf8") : "";
    if (current !== text) {
      fail(`${tsFile} is out of date: run "node tools/catalogue/operations.mjs ts" and commit it`);
    }
  } else {
    writeIfChanged(tsFile, text);
  }
} else {
  fail("usage: operations.mjs cpp|all|ts …");
}
