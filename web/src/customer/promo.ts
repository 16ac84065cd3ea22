// The promo pictures on the page's side: the store facade over the host's commands, how a
// chosen picture is shrunk and named before it is written, adding one picture, and keeping the
// promo folder in step with the slide list.
import { invoke, invokeRaw } from "../services/hostCommands";
import { SLIDES_MAX, isPromoName } from "./protocol";
import type { SettingsStore } from "./settings";

export const PROMO_MAX_BYTES = 1_500_000;
export const SOURCE_MAX_BYTES = 20_971_520;

export interface PromoFile {
  name: string;
  size: number;
}

export interface PromoStore {
  list(): Promise<PromoFile[]>;
  write(name: string, bytes: Uint8Array<ArrayBuffer>): Promise<void>;
  remove(name: string): Promise<void>;
}

export const hostPromoStore: PromoStore = {
  list: () => invoke("promo_list"),
  write: async (name, bytes) => {
    await invokeRaw("promo_write", bytes, { "x-name": name });
  },
  remove: async (name) => {
    await invoke("promo_delete", { name });
  },
};

export type PictureKind = "webp" | "jpg";
export type Prepared = { status: "ok"; bytes: Uint8Array<ArrayBuffer>; kind: PictureKind } | { status: "not_picture" | "too_large" };

/** Decoding and encoding, the platform's by default; tests give their own. */
export interface PictureCodec {
  decode(bytes: Uint8Array<ArrayBuffer>): Promise<{ width: number; height: number; close(): void; source: unknown }>;
  encode(image: { source: unknown }, width: number, height: number, quality: number): Promise<{ bytes: Uint8Array<ArrayBuffer>; kind: PictureKind }>;
}

export const browserCodec: PictureCodec = {
  async decode(bytes) {
    // createImageBitmap applies the orientation the file stores.
    const bitmap = await createImageBitmap(new Blob([bytes]), { imageOrientation: "from-image" });
    return { width: bitmap.width, height: bitmap.height, close: () => bitmap.close(), source: bitmap };
  },
  async encode(image, width, height, quality) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d")!.drawImage(image.source as ImageBitmap, 0, 0, width, height);
    const blob = (type: string) => new Promise<Blob | null>((done) => canvas.toBlob(done, type, quality));
    let out = await blob("image/webp");
    let kind: PictureKind = "webp";
    if (!out || out.type !== "image/webp") {
      out = await blob("image/jpeg");
      kind = "jpg";
    }
    if (!out) throw new Error("The picture could not be encoded.");
    return { bytes: new Uint8Array(await out.arrayBuffer()), kind };
  },
};

export function scaledSize(width: number, height: number, limit: number): [number, number] {
  const longer = Math.max(width, height);
  const side = Math.min(limit, longer);
  const f = side / longer;
  return [Math.max(1, Math.round(width * f)), Math.max(1, Math.round(height * f))];
}

export async function prepare(bytes: Uint8Array<ArrayBuffer>, codec: PictureCodec = browserCodec): Promise<Prepared> {
  if (bytes.byteLength > SOURCE_MAX_BYTES) return { status: "too_large" };
  let image: Awaited<ReturnType<PictureCodec["decode"]>>;
  try {
    image = await codec.decode(bytes);
  } catch {
    return { status: "not_picture" };
  }
  try {
    const longer = Math.max(image.width, image.height);
    for (const limit of [1920, 1280]) {
      const [w, h] = scaledSize(image.width, image.height, limit);
      for (const quality of [0.85, 0.7, 0.6]) {
        const out = await codec.encode(image, w, h, quality);
        if (out.bytes.byteLength <= PROMO_MAX_BYTES) return { status: "ok", ...out };
      }
      if (longer <= 1280) break;
    }
    return { status: "too_large" };
  } finally {
    image.close();
  }
}

export function newPromoName(kind: PictureKind, t: number = Date.now(), r: number = Math.random()): string {
  const time = t.toString(36);
  const name = `promo-${time}-${Math.floor(r * 36 ** 8).toString(36)}.${kind}`;
  return isPromoName(name) ? name : `promo-${time.slice(-16)}-0.${kind}`;
}

export type AddStatus = "added" | "not_picture" | "too_large" | "full" | "failed";
export interface AddResult {
  file: string;
  status: AddStatus;
  name?: string;
}

// Names this page wrote, with when: a sync never deletes a picture written in the last
// minute, whose name an add may still be saving into the slide list.
const recentWrites = new Map<string, number>();
const RECENT_MS = 60_000;

export async function addPicture(store: PromoStore, file: string, bytes: Uint8Array<ArrayBuffer>,
  codec: PictureCodec = browserCodec, now: () => number = Date.now): Promise<AddResult> {
  try {
    if ((await store.list()).length >= SLIDES_MAX) return { file, status: "full" };
    const prepared = await prepare(bytes, codec);
    if (prepared.status !== "ok") return { file, status: prepared.status };
    const name = newPromoName(prepared.kind, now());
    recentWrites.set(name, now());
    await store.write(name, prepared.bytes);
    return { file, status: "added", name };
  } catch (e) {
    const text = e instanceof Error ? e.message : String(e);
    const status: AddStatus = text === "promo.full" ? "full" : text === "promo.too_large" ? "too_large"
      : text === "promo.not_picture" ? "not_picture" : "failed";
    return { file, status };
  }
}

/**
 * Drops from the slide list the names the folder lacks, and removes the files the list lacks.
 * A record that is absent, unreadable or of another version deletes nothing (a lost record
 * must not take every picture with it), and neither does a picture written in the last minute.
 */
export async function syncPromo(store: PromoStore, settings: SettingsStore, now: () => number = Date.now): Promise<void> {
  try {
    const files = await store.list();
    const names = new Set(files.map((f) => f.name));
    if (settings.storedState() !== "ok") return;
    const slides = settings.get().slides;
    const kept = slides.filter((s) => names.has(s));
    if (kept.length !== slides.length) settings.update({ slides: kept });
    const at = now();
    await Promise.all(files
      .filter((f) => !kept.includes(f.name) && !(at - (recentWrites.get(f.name) ?? -Infinity) < RECENT_MS))
      .map((f) => store.remove(f.name).catch(() => undefined)));
  } catch {
    // the next start or panel opening tries again
  }
}
