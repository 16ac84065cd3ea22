// Turns a picture reference into an address the page can show. One shared entry per
// picture name: the first user starts the read, later users join it, and the last one
// to leave releases the object address.
import { useEffect, useState } from "react";
import { pictureMimeType, pictureNameOf, readPicture } from "./pictures";

interface Entry {
  users: number;
  listeners: Set<(url: string) => void>;
  url: string | null;
}

const entries = new Map<string, Entry>();

/** Joins the entry of a name; the listener hears its address once loaded. Answers the leave. */
export function joinPicture(
  name: string,
  listener: (url: string) => void,
  read: (name: string) => Promise<Uint8Array> = readPicture,
): () => void {
  let entry = entries.get(name);
  if (!entry) {
    const created: Entry = { users: 0, listeners: new Set(), url: null };
    entries.set(name, created);
    entry = created;
    read(name).then(
      (bytes) => {
        // A name left and joined again meanwhile has a new entry, which reads again.
        if (entries.get(name) !== created) return;
        created.url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: pictureMimeType(bytes, name) }));
        for (const tell of created.listeners) tell(created.url);
      },
      // A picture that cannot be read shows as empty.
      () => undefined,
    );
  }
  const joined = entry;
  joined.users += 1;
  joined.listeners.add(listener);
  if (joined.url !== null) listener(joined.url);
  let left = false;
  return () => {
    if (left) return;
    left = true;
    joined.listeners.delete(listener);
    joined.users -= 1;
    if (joined.users === 0 && entries.get(name) === joined) {
      entries.delete(name);
      if (joined.url !== null) URL.revokeObjectURL(joined.url);
    }
  };
}

/** The address of a picture reference; undefined while loading, unreadable or no picture. */
export function useImageUrl(reference: string | null | undefined): string | undefined {
  const name = reference ? pictureNameOf(reference) : null;
  const [loaded, setLoaded] = useState<{ name: string; url: string } | null>(null);
  useEffect(() => {
    if (!name) return;
    return joinPicture(name, (url) => setLoaded({ name, url }));
  }, [name]);
  return name && loaded?.name === name ? loaded.url : undefined;
}
