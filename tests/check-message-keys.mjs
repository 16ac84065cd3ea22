#!/usr/bin/env node
// Lists every message key that the C++ or TypeScript sources raise but the message
// catalogue has no text for, and fails when there is one. A raised key is a dotted key
// given to DomainError (C++ or TS, thrown or built), to CommandFailure, or written as the
// code of an error record ({"code", "x.y"} in C++, code: "x.y" in TS). Tests are skipped:
// they raise made-up keys on purpose.
//
//   node tests/check-message-keys.mjs [--catalogue file] [folder ...]
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");

const KEY = String.raw`"([a-z][a-z0-9_]*\.[a-z0-9_]+)"`;
const PATTERNS = [
  new RegExp(String.raw`\bDomainError\s*[({]\s*` + KEY, "g"),
  new RegExp(String.raw`\bCommandFailure\s*[({]\s*` + KEY, "g"),
  new RegExp(String.raw`\{\s*"code"\s*,\s*` + KEY, "g"),
  new RegExp(String.raw`\bcode\s*:\s*` + KEY, "g"),
];

const SOURCE = /\.(cpp|hpp|h|cc|ts|tsx)$/;
const TEST = /(_test\.(cpp|hpp)|\.test\.tsx?|Fake\.tsx?)$/;

export function raisedKeys(text) {
  const found = [];
  for (const pattern of PATTERNS) {
    for (const m of text.matchAll(pattern)) {
      const line = text.slice(0, m.index).split("\n").length;
      found.push({ key: m[1], line });
    }
  }
  return found;
}

function* sourceFiles(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== "node_modules" && !entry.name.startsWith("."))
        yield* sourceFiles(path);
    } else if (isSourceFile(entry.name)) {
      yield path;
    }
  }
}

// Every raised key of the given sources ({path, text}) that `errors` holds no text for.
export function missingKeys(sources, errors) {
  const missing = [];
  for (const { path, text } of sources) {
    for (const { key, line } of raisedKeys(text)) {
      if (!Object.hasOwn(errors, key))
        missing.push({ key, where: `${path}:${line}` });
    }
  }
  return missing;
}

function* readSources(folders) {
  for (const folder of folders) {
    for (const file of sourceFiles(folder)) {
      yield { path: relative(root, file), text: readFileSync(file, "utf8") };
    }
  }
}

export function isSourceFile(name) {
  return SOURCE.test(name) && !TEST.test(name);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  let catalogueFile = join(root, "web/src/strings/catalogue.json");
  const at = args.indexOf("--catalogue");
  if (at >= 0) [, catalogueFile] = args.splice(at, 2);
  const folders = args.length
    ? args
    : ["worker/src", "host/src", "web/src"].map((f) => join(root, f));
  const errors = JSON.parse(readFileSync(catalogueFile, "utf8")).errors;
  const missing = missingKeys(readSources(folders), errors);
  if (missing.length) {
    console.error(
      `Message keys raised without a text in ${relative(root, catalogueFile)}:`,
    );
    for (const { key, where } of missing) console.error(`  ${key}  (${where})`);
    process.exit(1);
  }
  console.log("Every raised message key has a text.");
}
