// Hook points: the calls an include does not show. An area may leave, in its services header,
// a function another area fills (a function pointer, or a std::function member of an options
// struct), when that other area uses this one and the call must run in the middle of this
// one's step. Each such member is declared in the area.json of the area that calls it:
//
//   "hookPoints": [{"name": "releaseExcess", "filledBy": "payments", "description": "…"}]
//
// (`filledBy` may list several areas, each filling its own slot of the same point.)
//
// and this check holds the declaration to the code:
//   - every function pointer or std::function member of an area's services.hpp is declared;
//   - a declared hook point is such a member of that header;
//   - the area that fills it uses the declaring area (it is the area above), and fills it:
//     one of its files sets the member (`.name = …`, or `{.name = …}`);
//   - no third area sets it.
// Where the area above can simply call one step after the other, it does, and no hook point
// is needed.
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";

const SOURCE = /\.(cpp|hpp)$/;
// Members, not parameters: the name is followed by ";", "=" or "{".
const MEMBER = [/std::function<.*?>\s+(\w+)\s*[;={]/g, /\(\s*\*\s*(\w+)\s*\)\s*\([^;]*\)\s*(?:=\s*nullptr\s*)?;/g];

function sources(folder) {
  if (!existsSync(folder)) return [];
  const out = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) out.push(...sources(path));
    else if (SOURCE.test(name)) out.push(path);
  }
  return out;
}

// The hook members of a services header, each with its line.
function hookMembers(file) {
  const found = [];
  readFileSync(file, "utf8")
    .split("\n")
    .forEach((text, i) => {
      if (/^\s*\/\//.test(text)) return;
      for (const pattern of MEMBER) {
        for (const m of text.matchAll(pattern)) found.push({ name: m[1], line: i + 1 });
      }
    });
  return found;
}

// Every area's declared hook points: [{area, name, filledBy, description}].
export function readHookPoints(root) {
  const folder = join(root, "worker/src/areas");
  const areas = new Map();
  if (!existsSync(folder)) return areas;
  for (const name of readdirSync(folder)) {
    const file = join(folder, name, "area.json");
    if (!existsSync(file)) continue;
    const area = JSON.parse(readFileSync(file, "utf8"));
    areas.set(name, { uses: new Set(area.uses ?? []), hookPoints: area.hookPoints ?? [] });
  }
  return areas;
}

export function checkHookPoints(root) {
  const problems = [];
  const areas = readHookPoints(root);
  const areasFolder = join(root, "worker/src/areas");
  const setters = (name) => new RegExp(`\\.${name}\\s*=`);

  for (const [name, area] of areas) {
    const where = `worker/src/areas/${name}/area.json`;
    const header = join(areasFolder, name, "services.hpp");
    const members = existsSync(header) ? hookMembers(header) : [];
    const declared = new Map();
    for (const point of area.hookPoints) {
      const fillers = typeof point?.filledBy === "string" ? [point.filledBy] : point?.filledBy;
      const named = Array.isArray(fillers) && fillers.length > 0 && fillers.every((f) => typeof f === "string");
      if (typeof point?.name !== "string" || !named || typeof point.description !== "string") {
        problems.push(`${where}: a hook point has a name, filledBy (an area or a list of areas) and a description`);
        continue;
      }
      declared.set(point.name, { ...point, fillers });
      if (!members.some((m) => m.name === point.name)) {
        problems.push(`${where}: hook point ${point.name} is no function member of services.hpp`);
      }
      for (const filler of fillers) {
        if (!areas.has(filler)) {
          problems.push(`${where}: hook point ${point.name} is filled by ${filler}, which is no area`);
          continue;
        }
        if (!areas.get(filler).uses.has(name)) {
          problems.push(
            `${where}: hook point ${point.name} is filled by ${filler}, which does not use ${name}: ` +
              `${name} calls ${filler} through its services instead`,
          );
        }
      }
    }
    for (const member of members) {
      if (!declared.has(member.name)) {
        problems.push(
          `${relative(root, header)}:${member.line}: ${member.name} is a call another area fills: ` +
            `declare it in ${where} "hookPoints" (who fills it), or let the area above call both steps`,
        );
      }
    }
    // Who sets each declared member: its filler, never a third area.
    for (const point of declared.values()) {
      const set = setters(point.name);
      let filled = false;
      for (const [other] of areas) {
        if (other === name) continue;
        for (const file of sources(join(areasFolder, other))) {
          if (/_test\.(cpp|hpp)$/.test(file) || !set.test(readFileSync(file, "utf8"))) continue;
          if (point.fillers.includes(other)) filled = true;
          else problems.push(`${relative(root, file)}: sets ${name}'s hook point ${point.name}, which ${point.fillers.join(", ")} fills`);
        }
      }
      if (!filled && point.fillers.some((f) => areas.has(f))) {
        problems.push(`${where}: hook point ${point.name} is never set by ${point.fillers.join(" or ")}`);
      }
    }
  }
  return problems;
}
