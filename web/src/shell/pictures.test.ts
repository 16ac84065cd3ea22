import { afterEach, describe, expect, it } from "vitest";
import { BLANK_PICTURE, base64Of, inlinePictures, pictureMimeType, pictureNameOf, PICTURE_PREFIX } from "./pictures";
import { joinPicture } from "./useImageUrl";

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0]);
const WEBP = new Uint8Array([0x52, 0x49, 0x46, 0x46, 0, 0, 0, 0, 0x57, 0x45, 0x42, 0x50]);

describe("picture names", () => {
  it.each([
    ["prefixed", `${PICTURE_PREFIX}abc.png`, "abc.png"],
    ["bare", "abc.png", "abc.png"],
    ["dashes-and-underscores", `${PICTURE_PREFIX}1_a-b.webp`, "1_a-b.webp"],
    ["longest-stem", `${"a".repeat(101)}.jpeg`, `${"a".repeat(101)}.jpeg`],
    ["climbs-out", `${PICTURE_PREFIX}../x.png`, null],
    ["gif", "abc.gif", null],
    ["upper-case-extension", "abc.PNG", null],
    ["stem-of-102", `${"a".repeat(102)}.png`, null],
    ["starts-with-dash", "-abc.png", null],
    ["other-prefix", "file:images/abc.png", null],
  ])("%s", (_id, reference, name) => {
    expect(pictureNameOf(reference)).toBe(name);
  });
});

describe("picture content type", () => {
  it.each([
    ["png-under-jpg-name", PNG, "a.jpg", "image/png"],
    ["jpeg-under-png-name", JPEG, "a.png", "image/jpeg"],
    ["webp-signature", WEBP, "a.jpg", "image/webp"],
    ["unknown-bytes-png-name", new Uint8Array([1, 2]), "a.png", "image/png"],
    ["unknown-bytes-webp-name", new Uint8Array([1, 2]), "a.webp", "image/webp"],
    ["unknown-bytes-other", new Uint8Array([]), "a.jpeg", "image/jpeg"],
  ])("%s", (_id, bytes, name, type) => {
    expect(pictureMimeType(bytes, name)).toBe(type);
  });
});

describe("inlining pictures", () => {
  it("reads each picture once, replaces every reference, and blanks a missing one", async () => {
    const reads: string[] = [];
    const read = async (name: string) => {
      reads.push(name);
      if (name === "gone.png") throw new Error("image.not_found");
      return PNG;
    };
    const ref = `${PICTURE_PREFIX}logo.jpg`;
    const page = `<img src="${ref}"><img src="${ref}"><p>${ref}</p><img src="${PICTURE_PREFIX}gone.png">`;
    const data = `data:image/png;base64,${base64Of(PNG)}`;
    expect(await inlinePictures(page, read)).toBe(
      `<img src="${data}"><img src="${data}"><p>${data}</p><img src="${BLANK_PICTURE}">`,
    );
    expect(reads.sort()).toEqual(["gone.png", "logo.jpg"]);
  });

  it("leaves a reference followed by a further extension, and a text without references", async () => {
    const read = async () => PNG;
    const page = `<img src="${PICTURE_PREFIX}a.jpg.png"><img src="${PICTURE_PREFIX}b.png-x">`;
    expect(await inlinePictures(page, read)).toBe(page);
    expect(await inlinePictures("no pictures here", read)).toBe("no pictures here");
  });

  it("writes large pictures as whole Base64", () => {
    // More than one slice of the conversion.
    const big = new Uint8Array(40_000);
    for (let i = 0; i < big.length; i++) big[i] = i % 251;
    const back = atob(base64Of(big));
    expect(back.length).toBe(big.length);
    expect([...back].every((c, i) => c.charCodeAt(0) === big[i])).toBe(true);
    expect(base64Of(new Uint8Array([0xff, 0xd8, 0xff]))).toBe("/9j/");
  });
});

describe("shared picture addresses", () => {
  const revoked: string[] = [];
  const realRevoke = URL.revokeObjectURL;
  URL.revokeObjectURL = (url: string) => {
    revoked.push(url);
    realRevoke(url);
  };
  afterEach(() => {
    revoked.length = 0;
  });

  it("reads once for every user of a name and releases the address after the last one", async () => {
    let reads = 0;
    let release!: (bytes: Uint8Array) => void;
    const read = () => {
      reads++;
      return new Promise<Uint8Array>((resolve) => (release = resolve));
    };
    const heard: string[] = [];
    const leaveA = joinPicture("shared.png", (u) => heard.push(`a:${u}`), read);
    const leaveB = joinPicture("shared.png", (u) => heard.push(`b:${u}`), read);
    release(PNG);
    await new Promise((r) => setTimeout(r, 0));
    expect(reads).toBe(1);
    const url = heard[0].slice(2);
    expect(url).toMatch(/^blob:/);
    expect(heard).toEqual([`a:${url}`, `b:${url}`]);

    // A later user gets the address at once.
    const leaveC = joinPicture("shared.png", (u) => heard.push(`c:${u}`), read);
    expect(heard.at(-1)).toBe(`c:${url}`);
    leaveA();
    leaveB();
    expect(revoked).toEqual([]);
    leaveC();
    expect(revoked).toEqual([url]);

    // Joining again after the last user left reads again.
    joinPicture("shared.png", () => undefined, read)();
    expect(reads).toBe(2);
  });

  it("keeps an unreadable picture without an address", async () => {
    const heard: string[] = [];
    const leave = joinPicture("broken.png", (u) => heard.push(u), () => Promise.reject(new Error("image.not_found")));
    await new Promise((r) => setTimeout(r, 0));
    expect(heard).toEqual([]);
    leave();
    expect(revoked).toEqual([]);
  });
});
