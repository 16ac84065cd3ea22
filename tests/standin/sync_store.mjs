// The stand-in's record of one shop's synced data: what the hosted sync service keeps and
// answers, as plain data in memory. No HTTP here (sync.mjs puts it behind its routes).
//
// Rules it keeps:
// - register: the first device of a shop gets the series '', the next ones 'A', 'B', ...
//   ('Z' is followed by 'AA'); a device that registers again keeps its series. The answer
//   carries the shop's head, the sequence number of its latest accepted change.
// - push: every change is checked before any is applied (one bad change refuses the whole
//   push and changes nothing). A column takes an arriving value when its `at` is not older
//   than the one it holds; a removal holds when its `at` is not older than every column's. A
//   change that alters nothing is not accepted, so the same push sent twice is accepted once.
//   Each accepted change gets the next sequence number: the answer's seq − accepted is the
//   head before the push.
// - pull: the latest merged state of each record changed after `since`, in sequence order, at
//   most `limit` rows (the page size when absent); `more` is true exactly when rows past the
//   page remain; `next` is the last row's sequence (since, when there is none).
// - counts: the records of each table that are not removed, as the PCs count theirs (`party`
//   by its kind and `document` by its type: `party:client`, `document:invoice`), and the head.

export const PAGE_SIZE = 500;
// The tables whose counts are split by a column's value.
const SPLIT_BY = { party: 'kind', document: 'type' };
export const MAX_PUSH = 5000;

export class SyncError extends Error {
  constructor(status, code) {
    super(code);
    this.status = status;
    this.code = code;
  }
}

function seriesFor(index) {
  if (index === 0) return '';
  let n = index;
  let text = '';
  while (n > 0) {
    n -= 1;
    text = String.fromCharCode(65 + (n % 26)) + text;
    n = Math.floor(n / 26);
  }
  return text;
}

const isText = (v) => typeof v === 'string' && v.length > 0;
const isScalar = (v) => v === null || ['string', 'number', 'boolean'].includes(typeof v);

function checkChange(change) {
  if (!change || typeof change !== 'object' || Array.isArray(change)) return 'not an object';
  if (!isText(change.tbl)) return 'tbl';
  if (!isText(change.id)) return 'id';
  if (!Number.isFinite(change.at)) return 'at';
  if (change.deleted === true) return null;
  const cols = change.cols;
  if (!cols || typeof cols !== 'object' || Array.isArray(cols)) return 'cols';
  for (const v of Object.values(cols)) if (!isScalar(v)) return 'cols';
  return null;
}

export class SyncStore {
  constructor(shopId) {
    this.shopId = shopId;
    this.head = 0;
    this.devices = new Map(); // device id -> series
    this.records = new Map(); // `${tbl}\u0000${id}` -> {tbl, id, cols: {name: {value, at}}, deleted, deletedAt, seq}
  }

  register(deviceId) {
    if (!isText(deviceId)) throw new SyncError(400, 'bad_request');
    if (!this.devices.has(deviceId)) this.devices.set(deviceId, seriesFor(this.devices.size));
    return { shopId: this.shopId, series: this.devices.get(deviceId), head: this.head };
  }

  push(changes) {
    if (!Array.isArray(changes)) throw new SyncError(400, 'bad_request');
    if (changes.length > MAX_PUSH) throw new SyncError(413, 'too_large');
    for (const change of changes) if (checkChange(change)) throw new SyncError(400, 'bad_request');
    const before = this.head;
    let accepted = 0;
    for (const change of changes) {
      if (this.#apply(change)) accepted += 1;
    }
    return { accepted, seq: before + accepted };
  }

  #apply(change) {
    const key = `${change.tbl}\u0000${change.id}`;
    let record = this.records.get(key);
    const fresh = !record;
    if (fresh) record = { tbl: change.tbl, id: change.id, cols: {}, deleted: false, deletedAt: -Infinity, seq: 0 };
    let altered = false;
    if (change.deleted === true) {
      const newest = Math.max(-Infinity, ...Object.values(record.cols).map((c) => c.at));
      if (change.at >= newest && (!record.deleted || change.at > record.deletedAt)) {
        altered = !record.deleted || fresh;
        record.deleted = true;
        record.deletedAt = change.at;
      }
    } else {
      for (const [name, value] of Object.entries(change.cols)) {
        const held = record.cols[name];
        if (held && held.at > change.at) continue;
        if (!held || held.value !== value) altered = true;
        record.cols[name] = { value, at: held ? Math.max(held.at, change.at) : change.at };
      }
      // A change newer than the record's removal brings it back.
      if (record.deleted && change.at > record.deletedAt && Object.keys(change.cols).length > 0) {
        record.deleted = false;
        altered = true;
      }
    }
    if (!altered) return false;
    this.head += 1;
    record.seq = this.head;
    this.records.set(key, record);
    return true;
  }

  pull(since, limit) {
    if (!Number.isInteger(since) || since < 0) throw new SyncError(400, 'bad_request');
    if (limit !== undefined && (!Number.isInteger(limit) || limit < 1)) throw new SyncError(400, 'bad_request');
    const size = Math.min(limit ?? PAGE_SIZE, PAGE_SIZE);
    const after = [...this.records.values()].filter((r) => r.seq > since).sort((a, b) => a.seq - b.seq);
    const page = after.slice(0, size);
    const rows = page.map((r) => ({
      tbl: r.tbl,
      id: r.id,
      data: Object.fromEntries(Object.entries(r.cols).map(([k, c]) => [k, c.value])),
      deleted: r.deleted,
      seq: r.seq,
    }));
    return { rows, next: rows.length ? rows[rows.length - 1].seq : since, more: after.length > page.length };
  }

  counts() {
    const counts = {};
    for (const r of this.records.values()) {
      if (r.deleted) continue;
      const split = SPLIT_BY[r.tbl];
      const value = split ? r.cols[split]?.value : undefined;
      const key = typeof value === 'string' ? `${r.tbl}:${value}` : r.tbl;
      counts[key] = (counts[key] ?? 0) + 1;
    }
    return { counts, head: this.head };
  }
}
