// The page's picture facade over the host's picture store: picture references and names,
// the picker, reading and writing the bytes, and inlining pictures into a page made by
// the worker. The database holds only references; the bytes live in the host.
import { invoke, invokeRaw } from "../services/hostCommands";

// The local folder prefix of every picture reference.
export const PICTURE_PREFIX = "vpos-desktop:images/";

const NAME = /^[A-Za-z0-9][A-Za-z0-9_-]{0,100}\.(jpg|jpeg|png|webp)$/;

// A 1 × 1 PNG, shown wherever a picture cannot be read while a page is inlined.
export const BLANK_PICTURE =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

/** The picture name of a reference (or of a bare name); null when it is no picture name. */
export function pictureNameOf(reference: string): string | null {
  const name = reference.startsWith(PICTURE_PREFIX) ? reference.slice(PICTURE_PREFIX.length) : reference;
  return NAME.test(name) ? name : null;
}

/** The content type by the bytes' signature, else by the name's extension. */
export function pictureMimeType(bytes: Uint8Array, name: string): string {
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return "image/jpeg";
  if (bytes.length >= 4 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) {
    return "image/png";
  }
  if (bytes.length >= 12 && String.fromCharCode(bytes[8], bytes[9], bytes[10], bytes[11]) === "WEBP") return "image/webp";
  const ext = name.slice(name.lastIndexOf(".") + 1).toLowerCase();
  if (ext === "png") return "image/png";
  if (ext === "webp") return "image/webp";
  return "image/jpeg";
}

/**
 * Lets the user choose a picture file and imports it into the picture store: the new
 * reference, or null when the dialog was cancelled. Host failures ("image.too_large")
 * reach the caller unchanged.
 */
export async function pickPicture(): Promise<string | null> {
  const path = await invoke("file_choose", {
    filter: { name: "Pictures", extensions: ["jpg", "jpeg", "png", "webp"] },
  });
  if (path === null) return null;
  const name = await invoke("image_import", { path });
  return PICTURE_PREFIX + name;
}

export function readPicture(name: string): Promise<Uint8Array> {
  return invoke("image_read", { name });
}

export async function writePicture(name: string, bytes: Uint8Array<ArrayBuffer>): Promise<void> {
  // Picture names hold only characters that need no encoding.
  await invokeRaw("image_write", bytes, { "x-name": name });
}

export function presentPictures(names: string[]): Promise<string[]> {
  return invoke("image_present", { names });
}

export function base64Of(bytes: Uint8Array): string {
  let text = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) {
    text += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(text);
}

// A reference: the prefix and a name not directly followed by a name character or ".".
const REFERENCE = /vpos-desktop:images\/([A-Za-z0-9][A-Za-z0-9_-]{0,100}\.(?:jpg|jpeg|png|webp))(?![A-Za-z0-9_.-])/g;

/**
 * The page text with every picture reference replaced by a data address of its picture;
 * each distinct picture is read once, all at the same time, and one that cannot be read
 * becomes the blank picture.
 */
export async function inlinePictures(
  text: string,
  read: (name: string) => Promise<Uint8Array> = readPicture,
): Promise<string> {
  const names = [...new Set(Array.from(text.matchAll(REFERENCE), (m) => m[1]))];
  if (names.length === 0) return text;
  const addresses = new Map(
    await Promise.all(
      names.map(async (name) => {
        try {
          const bytes = await read(name);
          return [name, `data:${pictureMimeType(bytes, name)};base64,${base64Of(bytes)}`] as const;
        } catch {
          return [name, BLANK_PICTURE] as const;
        }
      }),
    ),
  );
  return text.replace(REFERENCE, (_whole, name: string) => addresses.get(name)!);
}
