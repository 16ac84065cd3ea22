// A promo picture read with the window's key into an object address: an <img> pointed at the
// server's /promo/ route would send no key and be refused.
import { hostSession } from "../services/hostSession";

export async function loadPromo(name: string): Promise<string> {
  const res = await fetch(`/promo/${encodeURIComponent(name)}`, { headers: { Authorization: `Bearer ${hostSession().key}` } });
  if (!res.ok) throw new Error(`The picture ${name} could not be read (${res.status}).`);
  return URL.createObjectURL(await res.blob());
}
