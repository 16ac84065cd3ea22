// The type notation of the catalogues: what an operation (area.json) or a host command
// (commands.json) takes and answers, written once and turned into the C++ structs and
// readers, the runtime shape the reader and the test builds check, and the page's types.
//
// A shape is JSON:
//   {"name": T, "note?": T, "limit?": "int(1..200) = 50"}   an object; "?" marks a key that may
//                                be absent (or null); " = value" after the type gives the
//                                value an absent key takes (the field is then never empty)
//   {"code??": "text|null"}      "??": a key that may be absent, where null is a value of its
//                                own (a change that leaves absent keys as they are and clears
//                                a null one); in C++ an optional of the nullable value
//   [T]                          a list of T
//   {"*": T}                     an object of any keys, each a T (a record)
//   "expression"                 one of:
//     text | text(1..120) | text(..40)   a string; bounds in characters
//     id                         an id (1 to 64 characters)
//     date                       a day, "YYYY-MM-DD"
//     int | int(0..) | int(1..200)      a whole number, within the bounds when given
//     money | qty | money(0..)   a whole amount (minor units, thousandths), within ±SAFE_MAX
//                                or the bounds given
//     number | bool | any | null
//     bytes                      raw bytes (a file as it lies); binary on the wire, a
//                                Uint8Array in the page
//     'literal'                  a string that must be exactly this
//     9600 | 58                  a whole number that must be exactly this (unions of them are
//                                an int64 in C++)
//     true | false               a boolean that must be exactly this (an answer's tag)
//     A | B                      either (A | null: may be null)
//     T[]                        a list of T
//     @Name                      a shape named in an area's "shapes" (names are unique across
//                                the catalogue)
// Objects are closed: a key the shape does not name is refused (a misspelt field), in the
// arguments always and in an answer in test builds.
// A raw-body host command declares its "x-" headers as an object of header names instead
// (parseHeaderShape); its members in C++ drop the "x-" (x-width-pt -> widthPt).

export const SAFE_MAX = 9007199254740991;
const ID_MAX = 64;

class ShapeError extends Error {}

// Parses a type expression into a node:
//   {k: "text"|"int"|"money"|"qty"|"id"|"date"|"number"|"bool"|"any"|"null"|"bytes", min?, max?}
//   {k: "lit", v: "text"|number|bool}, {k: "or", of: [node]}, {k: "list", of: node}, {k: "rec", of: node},
//   {k: "obj", f: [{n, opt, def?, t: node}]}, {k: "ref", name}
export function parseShape(value, where = "shape") {
  if (Array.isArray(value)) {
    if (value.length !== 1) throw new ShapeError(`${where}: a list is written [T]`);
    return { k: "list", of: parseShape(value[0], `${where}[]`) };
  }
  if (value !== null && typeof value === "object") {
    const keys = Object.keys(value);
    if (keys.length === 1 && keys[0] === "*") return { k: "rec", of: parseShape(value["*"], `${where}.*`) };
    return { k: "obj", f: keys.map((key) => parseField(key, value[key], where, FIELD_NAME)) };
  }
  if (typeof value !== "string") throw new ShapeError(`${where}: a shape is a string, an object or a list`);
  return parseExpression(value, where);
}

const FIELD_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;
// A raw-body command's parameter: an "x-" header, in lower case.
const HEADER_NAME = /^x-[a-z0-9]+(-[a-z0-9]+)*$/;

// One key of an object shape: its name, "?" and " = value".
function parseField(key, value, where, namePattern) {
  // "??": absent keeps what is stored, null clears it (a partial update).
  const keep = key.endsWith("??");
  const opt = key.endsWith("?");
  const n = keep ? key.slice(0, -2) : opt ? key.slice(0, -1) : key;
  if (!namePattern.test(n)) throw new ShapeError(`${where}: "${key}" is not a field name`);
  let text = value;
  let def;
  if (typeof text === "string") {
    const at = text.indexOf(" = ");
    if (at >= 0) {
      if (!opt) throw new ShapeError(`${where}.${n}: only a key marked "?" takes a value when absent`);
      try {
        def = JSON.parse(text.slice(at + 3));
      } catch {
        throw new ShapeError(`${where}.${n}: the value when absent must be JSON`);
      }
      text = text.slice(0, at);
    }
  }
  const t = parseShape(text, `${where}.${n}`);
  if (keep && (def !== undefined || !withoutNull(t).nullable)) {
    throw new ShapeError(`${where}.${n}: a key marked "??" is nullable and has no value when absent`);
  }
  return { n, opt, ...(keep ? { keep } : {}), def, t };
}

// The "x-" headers of a raw-body command (commands.json "headers"): an object whose keys are
// header names ({"x-name": "text(1..120)", "x-copies?": "int(1..5) = 1"}). A header carries
// text: each value is text, a literal or a union of literals, an unsigned whole number
// (int with a lower bound of 0 or more: decimal digits on the wire) or a flag (bool: "0" or
// "1" on the wire).
export function parseHeaderShape(value, where = "headers") {
  if (value === null || typeof value !== "object" || Array.isArray(value))
    throw new ShapeError(`${where}: the headers are an object of "x-" header names`);
  const fields = Object.keys(value).map((key) => parseField(key, value[key], where, HEADER_NAME));
  for (const f of fields) {
    const t = f.t;
    const plain =
      ["text", "id", "bool"].includes(t.k) ||
      (t.k === "lit" && typeof t.v === "string") ||
      (t.k === "int" && t.min !== undefined && t.min >= 0) ||
      (t.k === "or" && t.of.every((o) => o.k === "lit" && typeof o.v === "string"));
    if (!plain) throw new ShapeError(`${where}.${f.n}: a header is text, a literal, int(0..) or bool`);
  }
  return { k: "obj", f: fields };
}

function parseExpression(text, where) {
  let at = 0;
  const fault = (what) => {
    throw new ShapeError(`${where}: ${what} in "${text}" at ${at}`);
  };
  const space = () => {
    while (text[at] === " ") at++;
  };
  const number = () => {
    const m = /^-?\d+/.exec(text.slice(at));
    if (!m) return undefined;
    at += m[0].length;
    return Number(m[0]);
  };
  const bounds = (node) => {
    if (text[at] !== "(") return node;
    at++;
    const min = number();
    if (text.slice(at, at + 2) !== "..") fault("bounds are written (min..max)");
    at += 2;
    const max = number();
    if (text[at] !== ")") fault("a bound is missing its )");
    at++;
    if (min !== undefined) node.min = min;
    if (max !== undefined) node.max = max;
    if (min !== undefined && max !== undefined && min > max) fault("the bounds are the wrong way round");
    return node;
  };
  const primary = () => {
    space();
    if (text[at] === "(") {
      at++;
      const inner = union();
      space();
      if (text[at] !== ")") fault("a ( is not closed");
      at++;
      return inner;
    }
    if (text[at] === "'") {
      const end = text.indexOf("'", at + 1);
      if (end < 0) fault("a literal is not closed");
      const v = text.slice(at + 1, end);
      at = end + 1;
      return { k: "lit", v };
    }
    const digits = /^-?[0-9]+/.exec(text.slice(at));
    if (digits) {
      at += digits[0].length;
      const v = Number(digits[0]);
      if (!Number.isSafeInteger(v)) fault("a number literal must be a safe whole number");
      return { k: "lit", v };
    }
    if (text[at] === "@") {
      const m = /^@([A-Z][A-Za-z0-9]*)/.exec(text.slice(at));
      if (!m) fault("a shape's name starts with a capital");
      at += m[0].length;
      return { k: "ref", name: m[1] };
    }
    const m = /^[a-z]+/.exec(text.slice(at));
    if (!m) fault("a type is expected");
    at += m[0].length;
    const k = m[0];
    if (["text", "int", "money", "qty"].includes(k)) return bounds({ k });
    if (["id", "date", "number", "bool", "any", "null", "bytes"].includes(k)) return { k };
    if (k === "true" || k === "false") return { k: "lit", v: k === "true" };
    fault(`unknown type ${k}`);
  };
  const postfix = () => {
    let node = primary();
    while (text.slice(at, at + 2) === "[]") {
      at += 2;
      node = { k: "list", of: node };
    }
    return node;
  };
  const union = () => {
    const parts = [postfix()];
    space();
    while (text[at] === "|") {
      at++;
      parts.push(postfix());
      space();
    }
    return parts.length === 1 ? parts[0] : { k: "or", of: parts };
  };
  const node = union();
  space();
  if (at !== text.length) fault("unexpected text");
  return node;
}

// Named shapes across the catalogue: name -> {area, node}.
export function shapeIndex(areas, fail) {
  const index = new Map();
  for (const area of areas) {
    for (const [name, value] of Object.entries(area.shapes ?? {})) {
      if (!/^[A-Z][A-Za-z0-9]*$/.test(name)) fail(`${area.area}: the shape name ${name} must be PascalCase`);
      if (index.has(name)) fail(`the shape ${name} is named by both ${index.get(name).area} and ${area.area}`);
      let node;
      try {
        node = parseShape(value, `${area.area}.shapes.${name}`);
      } catch (e) {
        fail(e.message);
      }
      index.set(name, { area: area.area, node });
    }
  }
  // References must name a shape, and never themselves.
  const visit = (node, trail) => {
    if (node.k === "ref") {
      if (!index.has(node.name)) fail(`${trail.at(-1) ?? "a shape"}: @${node.name} is not a named shape`);
      if (trail.includes(node.name)) fail(`the shape ${node.name} names itself`);
      visit(index.get(node.name).node, [...trail, node.name]);
    }
    if (node.of) (Array.isArray(node.of) ? node.of : [node.of]).forEach((n) => visit(n, trail));
    if (node.f) node.f.forEach((f) => visit(f.t, trail));
  };
  for (const [name, { node }] of index) visit(node, [name]);
  return index;
}

export { ShapeError };

// The areas whose named shapes a node uses.
export function areasUsed(node, index, into = new Set()) {
  if (node.k === "ref") into.add(index.get(node.name).area);
  if (node.of) (Array.isArray(node.of) ? node.of : [node.of]).forEach((n) => areasUsed(n, index, into));
  if (node.f) node.f.forEach((f) => areasUsed(f.t, index, into));
  return into;
}

// Checks that a default value fits its type; returns a fault's text or null.
export function checkDefault(field) {
  if (field.def === undefined) return null;
  const t = field.t;
  const ok =
    (t.k === "bool" && typeof field.def === "boolean") ||
    (["int", "money", "qty", "number"].includes(t.k) && typeof field.def === "number") ||
    (["text", "id", "date"].includes(t.k) && typeof field.def === "string") ||
    (t.k === "lit" && field.def === t.v) ||
    (t.k === "or" && t.of.every((o) => o.k === "lit") && t.of.some((o) => o.v === field.def));
  return ok ? null : `${field.n}: the value when absent (${JSON.stringify(field.def)}) is not of its type`;
}

// ---- The runtime shape: a compact JSON the worker's checker reads (references inlined).

export function wireShape(node, index) {
  switch (node.k) {
    case "ref":
      return wireShape(index.get(node.name).node, index);
    case "list":
    case "rec":
      return { k: node.k, of: wireShape(node.of, index) };
    case "or":
      return { k: "or", of: node.of.map((n) => wireShape(n, index)) };
    case "obj":
      return {
        k: "obj",
        f: node.f.map((f) => ({ n: f.n, ...(f.opt ? { opt: true } : {}), t: wireShape(f.t, index) })),
      };
    case "id":
      return { k: "text", min: 1, max: ID_MAX };
    case "money":
    case "qty":
      return { k: "int", min: node.min ?? -SAFE_MAX, max: node.max ?? SAFE_MAX };
    default: {
      const out = { k: node.k };
      if (node.min !== undefined) out.min = node.min;
      if (node.max !== undefined) out.max = node.max;
      if (node.v !== undefined) out.v = node.v;
      return out;
    }
  }
}

// ---- C++

const pascal = (name) => name[0].toUpperCase() + name.slice(1);

// A node without its null alternative, and whether null was one.
export function withoutNull(node) {
  if (node.k !== "or") return { node, nullable: node.k === "null" };
  const rest = node.of.filter((n) => n.k !== "null");
  const nullable = rest.length !== node.of.length;
  if (rest.length === 1) return { node: rest[0], nullable };
  return { node: { k: "or", of: rest }, nullable };
}

// Emits C++ structs and their fill functions for a set of root shapes. `structs` collects
// struct definitions in dependency order; returns the C++ type of the node.
export class CppShapes {
  constructor(index, areaName) {
    this.index = index;
    this.area = areaName;
    this.structs = []; // {name, text}
    this.fills = []; // definitions
    this.declared = new Set();
  }

  typeOf(node, nameHint) {
    const { node: inner, nullable } = withoutNull(node);
    const base = this.baseType(inner, nameHint);
    return nullable ? `std::optional<${base}>` : base;
  }

  baseType(node, nameHint) {
    switch (node.k) {
      case "text":
      case "id":
      case "date":
        return "std::string";
      case "lit":
        return typeof node.v === "boolean" ? "bool" : typeof node.v === "number" ? "std::int64_t" : "std::string";
      case "int":
        return "std::int64_t";
      case "money":
        return "data::Money";
      case "qty":
        return "data::Quantity";
      case "number":
        return "double";
      case "bool":
        return "bool";
      case "bytes":
        return "nlohmann::json::binary_t";
      case "any":
      case "null":
        return "nlohmann::json";
      case "or":
        if (node.of.every((n) => n.k === "lit" && typeof n.v === "number")) return "std::int64_t";
        return node.of.every((n) => (n.k === "lit" && typeof n.v === "string") || n.k === "text")
          ? "std::string"
          : "nlohmann::json";
      case "list":
        return `std::vector<${this.typeOf(node.of, `${nameHint}Item`)}>`;
      case "rec":
        return `std::map<std::string, ${this.typeOf(node.of, `${nameHint}Entry`)}>`;
      case "ref": {
        const { area } = this.index.get(node.name);
        if (area !== this.area) {
          const other = this.index.get(node.name).node;
          if (other.k !== "obj") return this.typeOf(other, node.name);
          return `${area}::${node.name}`;
        }
        const named = this.index.get(node.name).node;
        // A named union or list is spelt out where it is used; a named object is its struct.
        if (named.k !== "obj") return this.typeOf(named, node.name);
        this.struct(node.name, named);
        return node.name;
      }
      case "obj":
        this.struct(nameHint, node);
        return nameHint;
      default:
        throw new Error(`no C++ type for ${node.k}`);
    }
  }

  struct(name, node) {
    if (this.declared.has(name)) return;
    this.declared.add(name);
    const members = [];
    const fillLines = [];
    for (const f of node.f) {
      const hint = `${name}${pascal(f.n)}`;
      const { nullable } = withoutNull(f.t);
      let type = this.typeOf(f.t, hint);
      if (f.keep) {
        // Absent: empty; null: an empty inner value.
        members.push(`  std::optional<${type}> ${cppMember(f.n)};`);
        fillLines.push(
          `  if (auto it = j.find(${JSON.stringify(f.n)}); it != j.end()) out.${cppMember(f.n)} = data::shapeRead<${type}>(*it);`,
        );
        continue;
      }
      const absentIsEmpty = f.opt && f.def === undefined;
      // (A JSON value is its own empty: null.)
      if (absentIsEmpty && !nullable && type !== "nlohmann::json") type = `std::optional<${type}>`;
      const init = f.def !== undefined ? ` = ${cppLiteral(f.def, f.t)}` : defaultInit(type);
      members.push(`  ${type} ${cppMember(f.n)}${init};`);
      const key = JSON.stringify(f.n);
      const read = `data::shapeRead<${this.typeOf(withoutNull(f.t).node, hint)}>`;
      if (f.opt || nullable) {
        fillLines.push(`  if (auto it = j.find(${key}); it != j.end() && !it->is_null()) out.${cppMember(f.n)} = ${read}(*it);`);
      } else {
        fillLines.push(`  out.${cppMember(f.n)} = ${read}(j.at(${key}));`);
      }
    }
    this.structs.push({ name, text: [`struct ${name} {`, ...members, `};`].join("\n") });
    this.fills.push(
      [
        `inline void fill(const nlohmann::json& j, ${name}& out) {`,
        ...(fillLines.length ? fillLines : [`  (void)j;`, `  (void)out;`]),
        `}`,
      ].join("\n"),
    );
  }

}

// A field named as a C++ keyword gets a trailing underscore in its struct.
const CPP_KEYWORDS = new Set(
  ("alignas alignof and asm auto bool break case catch char class const constexpr continue decltype default " +
    "delete do double else enum explicit export extern false float for friend goto if inline int long mutable " +
    "namespace new noexcept not nullptr operator or private protected public register return short signed " +
    "sizeof static struct switch template this throw true try typedef typeid typename union unsigned using " +
    "virtual void volatile while xor").split(" "),
);
// A header's member drops its "x-" and is camel-cased: x-width-pt -> widthPt.
export const cppMember = (name) => {
  if (name.startsWith("x-")) return name.slice(2).replace(/-([a-z0-9])/g, (_, c) => c.toUpperCase());
  return CPP_KEYWORDS.has(name) ? `${name}_` : name;
};

function defaultInit(type) {
  if (type === "bool") return " = false";
  if (type === "std::int64_t" || type === "data::Money" || type === "data::Quantity") return " = 0";
  if (type === "double") return " = 0";
  return "";
}

function cppLiteral(value, node) {
  if (typeof value === "string") return JSON.stringify(value);
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value === "number") return node.k === "number" ? String(value) : `${value}`;
  throw new Error("unsupported default");
}

// ---- TypeScript

export function tsType(node, index, indent = "") {
  switch (node.k) {
    case "text":
    case "id":
    case "date":
      return "string";
    case "lit":
      return JSON.stringify(node.v);
    case "int":
    case "number":
      return "number";
    case "money":
      return "Money";
    case "qty":
      return "Quantity";
    case "bool":
      return "boolean";
    case "bytes":
      return "Uint8Array";
    case "any":
      return "unknown";
    case "null":
      return "null";
    case "ref":
      return node.name;
    case "or":
      return node.of.map((n) => tsType(n, index, indent)).join(" | ");
    case "list": {
      const inner = tsType(node.of, index, indent);
      return node.of.k === "or" ? `(${inner})[]` : `${inner}[]`;
    }
    case "rec":
      return `Record<string, ${tsType(node.of, index, indent)}>`;
    case "obj": {
      if (node.f.length === 0) return "Record<string, never>";
      const inner = indent + "  ";
      const key = (n) => (/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(n) ? n : JSON.stringify(n));
      const lines = node.f.map((f) => `${inner}${key(f.n)}${f.opt ? "?" : ""}: ${tsType(f.t, index, inner)};`);
      return `{\n${lines.join("\n")}\n${indent}}`;
    }
    default:
      throw new Error(`no TypeScript type for ${node.k}`);
  }
}
