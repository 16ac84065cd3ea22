import { describe, expect, it } from "vitest";
import { createSettingsStore, normalise, SETTINGS_KEY } from "./settings";
import { addPicture, newPromoName, prepare, scaledSize, syncPromo, type PictureCodec, type PromoStore } from "./promo";

function memoryStorage(initial: Record<string, string> = {}) {
  const values = { ...initial };
  return { values, getItem: (k: string) => values[k] ?? null, setItem: (k: string, v: string) => void (values[k] = v) };
}

describe("display settings", () => {
  it.each([
    ["a version-1 record is always on", { v: 1, on: false }, { on: true }],
    ["another version gives the defaults", { v: 3, on: false, seconds: 4 }, { on: true, seconds: 8 }],
    ["seconds rounded and clamped", { v: 2, seconds: 20.4 }, { seconds: 15 }],
    ["seconds not a number", { v: 2, seconds: "5" }, { seconds: 8 }],
    ["slides by the rule, no duplicates", { v: 2, slides: ["promo-a-b.png", "x.png", "promo-a-b.png", "promo-c-d.jpg"] }, { slides: ["promo-a-b.png", "promo-c-d.jpg"] }],
    ["welcome cut to 120", { v: 2, welcome: "w".repeat(130) }, { welcome: "w".repeat(120) }],
    ["remembered not a text", { v: 2, remembered: 5 }, { remembered: null }],
  ])("%s", (_, stored, want) => {
    expect(normalise(stored)).toMatchObject(want);
  });

  it("reads once, writes the whole record on a change and tells subscribers", () => {
    const storage = memoryStorage({ [SETTINGS_KEY]: "not json" });
    const store = createSettingsStore(storage);
    expect(store.get().on).toBe(true);
    expect(store.storedState()).toBe("other");
    let told = 0;
    store.subscribe(() => told++);
    store.update({ seconds: 2 });
    expect(JSON.parse(storage.values[SETTINGS_KEY])).toEqual({ v: 2, on: true, seconds: 3, welcome: "", slides: [], showName: true, remembered: null });
    expect(told).toBe(1);
    expect(store.storedState()).toBe("ok");
  });
});

function fakeStore(names: string[], failRemove: string[] = []) {
  const files = new Map(names.map((n) => [n, 10]));
  const removed: string[] = [];
  const store: PromoStore = {
    list: async () => [...files].map(([name, size]) => ({ name, size })).sort((a, b) => (a.name < b.name ? -1 : 1)),
    write: async (name, bytes) => void files.set(name, bytes.byteLength),
    remove: async (name) => {
      if (failRemove.includes(name)) throw new Error("promo.delete_failed");
      removed.push(name);
      files.delete(name);
    },
  };
  return { store, files, removed };
}

describe("syncPromo", () => {
  it("drops missing slides and removes files no slide names", async () => {
    const { store, removed } = fakeStore(["promo-a-a.png", "promo-b-b.png", "promo-c-c.png"], ["promo-c-c.png"]);
    const settings = createSettingsStore(memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ v: 2, slides: ["promo-a-a.png", "promo-z-z.png"] }) }));
    await syncPromo(store, settings);
    expect(settings.get().slides).toEqual(["promo-a-a.png"]);
    expect(removed).toEqual(["promo-b-b.png"]);
  });

  it.each([
    ["absent", {}],
    ["unparsable", { [SETTINGS_KEY]: "{" }],
    ["of version 1", { [SETTINGS_KEY]: JSON.stringify({ v: 1, slides: [] }) }],
    ["of version 3", { [SETTINGS_KEY]: JSON.stringify({ v: 3, slides: [] }) }],
  ])("a record %s deletes nothing", async (_, stored) => {
    const { store, removed } = fakeStore(["promo-a-a.png", "promo-b-b.png"]);
    await syncPromo(store, createSettingsStore(memoryStorage(stored)));
    expect(removed).toEqual([]);
  });

  it("never deletes a picture this page wrote in the last minute", async () => {
    const { store, removed } = fakeStore([]);
    const codec: PictureCodec = {
      decode: async () => ({ width: 100, height: 50, close: () => undefined, source: null }),
      encode: async () => ({ bytes: new Uint8Array(10), kind: "webp" }),
    };
    const t0 = 1_800_000_000_000;
    const added = await addPicture(store, "photo.jpg", new Uint8Array(5), codec, () => t0);
    expect(added).toMatchObject({ file: "photo.jpg", status: "added" });
    const settings = createSettingsStore(memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ v: 2, slides: [] }) }));
    await syncPromo(store, settings, () => t0 + 59_000);
    expect(removed).toEqual([]);
    await syncPromo(store, settings, () => t0 + 61_000);
    expect(removed).toEqual([added.name]);
  });
});

describe("preparing and adding pictures", () => {
  it("shrinks to 1920 and never enlarges", () => {
    expect(scaledSize(4000, 3000, 1920)).toEqual([1920, 1440]);
    expect(scaledSize(1000, 800, 1920)).toEqual([1000, 800]);
    expect(scaledSize(3000, 1, 1920)).toEqual([1920, 1]);
  });

  it("tries qualities then the smaller limit, and gives up when nothing fits", async () => {
    const tried: string[] = [];
    const codec = (fitsAt: string | null): PictureCodec => ({
      decode: async () => ({ width: 4000, height: 3000, close: () => tried.push("closed"), source: null }),
      encode: async (_i, w, h, q) => {
        tried.push(`${w}x${h}@${q}`);
        return { bytes: new Uint8Array(`${w}x${h}@${q}` === fitsAt ? 100 : 1_500_001), kind: "webp" };
      },
    });
    expect(await prepare(new Uint8Array(10), codec("1280x960@0.7"))).toMatchObject({ status: "ok", kind: "webp" });
    expect(tried).toEqual(["1920x1440@0.85", "1920x1440@0.7", "1920x1440@0.6", "1280x960@0.85", "1280x960@0.7", "closed"]);
    tried.length = 0;
    expect(await prepare(new Uint8Array(10), codec(null))).toEqual({ status: "too_large" });
    expect(tried.at(-1)).toBe("closed");
    expect(await prepare(new Uint8Array(20_971_521), codec(null))).toEqual({ status: "too_large" });
  });

  it("maps outcomes to statuses", async () => {
    const bad: PictureCodec = { decode: async () => Promise.reject(new Error("x")), encode: async () => ({ bytes: new Uint8Array(1), kind: "jpg" }) };
    const ok: PictureCodec = { decode: async () => ({ width: 1, height: 1, close: () => undefined, source: null }), encode: bad.encode };
    expect((await addPicture(fakeStore([]).store, "a.gif", new Uint8Array(1), bad)).status).toBe("not_picture");
    const ten = fakeStore(Array.from({ length: 10 }, (_, i) => `promo-a-${i}.png`));
    expect((await addPicture(ten.store, "a.png", new Uint8Array(1), ok)).status).toBe("full");
    const refusing = fakeStore([]);
    refusing.store.write = async () => Promise.reject(new Error("promo.full"));
    expect((await addPicture(refusing.store, "a.png", new Uint8Array(1), ok)).status).toBe("full");
    refusing.store.write = async () => Promise.reject(new Error("promo.write_failed"));
    expect((await addPicture(refusing.store, "a.png", new Uint8Array(1), ok)).status).toBe("failed");
  });

  it("names pictures by time and chance, within the rule", () => {
    expect(newPromoName("webp", 1_700_000_000_000, 0.5)).toBe(`promo-${(1_700_000_000_000).toString(36)}-${Math.floor(0.5 * 36 ** 8).toString(36)}.webp`);
    expect(newPromoName("jpg", 36 ** 17, 0.1)).toBe(`promo-${(36 ** 17).toString(36).slice(-16)}-0.jpg`);
  });
});
