// Record ids: time-ordered UUIDs of version 7 in lowercase hexadecimal with hyphens. The
// 12 bits after the version digit carry a counter, so the ids one maker makes sort in the
// order they were made, also within one millisecond and when the clock steps back. Code
// never parses an id (ids written by migrations have other forms); it only compares.
import { systemClock, type Clock } from "./dates";

/** Fills the array with random bytes. */
export type RandomFill = (bytes: Uint8Array) => void;

const COUNTER_MAX = 0xfff;
const TIME_LIMIT = 2 ** 48; // the 48 bits an id holds

/** The platform's cryptographically secure source; a plain one only where none exists. */
export const secureRandomFill: RandomFill = (bytes) => {
  if (globalThis.crypto?.getRandomValues) {
    globalThis.crypto.getRandomValues(bytes);
  } else {
    for (let i = 0; i < bytes.length; i++)
      bytes[i] = Math.floor(Math.random() * 256);
  }
};

const hex = (value: number, digits: number) =>
  value.toString(16).padStart(digits, "0");

/** A maker of ids with its own time stamp and counter, for as long as it is kept. */
export function createIdMaker(
  clock: Clock = systemClock,
  fill: RandomFill = secureRandomFill,
): () => string {
  let lastMs = 0;
  let counter = 0;
  return () => {
    const now = clock.nowMs();
    if (now > lastMs) {
      lastMs = now;
      counter = 0;
    } else if (++counter > COUNTER_MAX) {
      // The counter is spent: borrow the next millisecond.
      lastMs += 1;
      counter = 0;
    }
    const r = new Uint8Array(8);
    fill(r);
    const time = hex(lastMs % TIME_LIMIT, 12);
    const variant = 0x8000 | (((r[0] << 8) | r[1]) & 0x3fff);
    const tail = Array.from(r.subarray(2), (byte) => hex(byte, 2)).join("");
    return `${time.slice(0, 8)}-${time.slice(8)}-${hex(0x7000 | counter, 4)}-${hex(variant, 4)}-${tail}`;
  };
}

/** A new record id from the page's id maker. */
export const newId: () => string = createIdMaker();
