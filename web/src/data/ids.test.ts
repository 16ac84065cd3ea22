// Record ids: layout of the UUID and the order of ids within a millisecond, across a
// spent counter and when the clock steps back.
import { expect, it } from "vitest";
import { createIdMaker, newId, type RandomFill } from "./ids";

function manualClock(ms = 0) {
  return {
    ms,
    nowMs() {
      return this.ms;
    },
  };
}

// r0 = 0xff so that the two variant bits must be masked in; r1..r7 = 1..7 show the order.
const patternFill: RandomFill = (bytes) => {
  bytes.forEach((_, i) => (bytes[i] = i === 0 ? 0xff : i));
};

function expectIncreasing(ids: string[]) {
  const unordered = ids.slice(1).filter((id, i) => !(ids[i] < id));
  expect(unordered).toEqual([]);
}

it("lays out time, counter, variant and random bits", () => {
  const next = createIdMaker(manualClock(0x0123456789ab), patternFill);
  expect(next()).toBe("01234567-89ab-7000-bf01-020304050607");
  expect(next()).toBe("01234567-89ab-7001-bf01-020304050607");
});

it("keeps order when the clock steps back", () => {
  const clock = manualClock();
  const next = createIdMaker(clock, patternFill);
  const ids = [5000, 4000, 4000, 5000, 6000].map((ms) => {
    clock.ms = ms;
    return next();
  });
  expect(ids.slice(1).map((id) => id.slice(0, 19))).toEqual([
    "00000000-1388-7001-",
    "00000000-1388-7002-",
    "00000000-1388-7003-",
    "00000000-1770-7000-",
  ]);
  expectIncreasing(ids);
});

it("borrows the next millisecond when the counter is spent", () => {
  const clock = manualClock(1000);
  const next = createIdMaker(clock, patternFill);
  const ids = Array.from({ length: 4097 }, () => next());
  expect(ids[4095].slice(0, 19)).toBe("00000000-03e8-7fff-");
  expect(ids[4096].slice(0, 19)).toBe("00000000-03e9-7000-");

  clock.ms = 1001; // the borrowed millisecond arrives
  ids.push(next());
  expect(ids.at(-1)!.slice(0, 19)).toBe("00000000-03e9-7001-");
  clock.ms = 1002;
  ids.push(next());
  expect(ids.at(-1)!.slice(0, 19)).toBe("00000000-03ea-7000-");
  expectIncreasing(ids);
});

it("makes sorted version 7 ids from the real clock", () => {
  const ids = Array.from({ length: 2000 }, () => newId());
  const misshapen = ids.filter(
    (id) =>
      !/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(
        id,
      ),
  );
  expect(misshapen).toEqual([]);
  expectIncreasing(ids);
});
