import assert from 'node:assert/strict';
import { test } from 'node:test';

import { PAGE_SIZE, SyncError, SyncStore } from './sync_store.mjs';

const put = (id, cols, at, tbl = 'product') => ({ tbl, id, cols, at });
const gone = (id, at, tbl = 'product') => ({ tbl, id, deleted: true, at });

test('register: the first device gets no series, the next ones letters, each keeps its own', () => {
  const s = new SyncStore('shop-1');
  const got = ['pc-a', 'pc-b', 'pc-c', 'pc-a'].map((d) => s.register(d).series);
  assert.deepEqual(got, ['', 'A', 'B', '']);
  for (let i = 3; i < 28; i += 1) s.register(`pc-${i}`);
  assert.equal(s.register('pc-27').series, 'AA');
  s.push([put('p1', { name: 'Cable' }, 10)]);
  assert.deepEqual(s.register('pc-b'), { shopId: 'shop-1', series: 'A', head: 1 });
});

test('push: seq − accepted is the head before; the same push twice is accepted once', () => {
  const s = new SyncStore('shop');
  assert.deepEqual(s.push([put('p1', { name: 'Cable' }, 10), put('p2', { name: 'Plug' }, 11)]), { accepted: 2, seq: 2 });
  const again = s.push([put('p1', { name: 'Cable' }, 10), put('p2', { name: 'Plug' }, 11)]);
  assert.deepEqual(again, { accepted: 0, seq: 2 });
  const third = s.push([put('p3', { name: 'Fuse' }, 12)]);
  assert.equal(third.seq - third.accepted, 2);
});

test('push: one bad change refuses the whole push and changes nothing', () => {
  const cases = [
    ['no tbl', { id: 'x', cols: {}, at: 1 }],
    ['empty id', put('', { a: 1 }, 1)],
    ['no at', { tbl: 'product', id: 'x', cols: { a: 1 } }],
    ['object value', put('x', { a: { b: 1 } }, 1)],
    ['cols array', { tbl: 'product', id: 'x', cols: [1], at: 1 }],
  ];
  for (const [name, bad] of cases) {
    const s = new SyncStore('shop');
    assert.throws(() => s.push([put('ok', { name: 'A' }, 1), bad]), (e) => e instanceof SyncError && e.status === 400, name);
    assert.deepEqual(s.counts(), { counts: {}, head: 0 }, name);
  }
});

test('push: every column keeps its newest value, so a rename and a price change both survive', () => {
  const s = new SyncStore('shop');
  s.push([put('p1', { name: 'Cable', price: 100 }, 10)]);
  s.push([put('p1', { price: 150 }, 30)]); // B's price
  s.push([put('p1', { name: 'USB cable', price: 90 }, 20)]); // A's older edit of both
  assert.deepEqual(s.pull(0).rows[0].data, { name: 'USB cable', price: 150 });
});

test('push: removal and revival follow their times', () => {
  const s = new SyncStore('shop');
  s.push([put('p1', { name: 'Cable' }, 10)]);
  assert.equal(s.push([gone('p1', 5)]).accepted, 0, 'a removal older than the record is ignored');
  assert.equal(s.push([gone('p1', 20)]).accepted, 1);
  assert.equal(s.push([gone('p1', 20)]).accepted, 0, 'the same removal again');
  assert.deepEqual(s.counts().counts, {});
  assert.equal(s.pull(0).rows[0].deleted, true);
  assert.equal(s.push([put('p1', { name: 'Cable' }, 30)]).accepted, 1);
  assert.deepEqual(s.counts().counts, { product: 1 });
});

test('pull: the latest merged row per record, in order, with `more` exact', () => {
  const s = new SyncStore('shop');
  for (let i = 1; i <= 5; i += 1) s.push([put(`p${i}`, { n: i }, i)]);
  s.push([put('p2', { n: 20 }, 9)]); // p2 moves to seq 6
  const first = s.pull(0, 2);
  assert.deepEqual(first.rows.map((r) => [r.id, r.seq]), [['p1', 1], ['p3', 3]]);
  assert.equal(first.more, true);
  const second = s.pull(first.next, 3);
  assert.deepEqual(second.rows.map((r) => [r.id, r.seq]), [['p4', 4], ['p5', 5], ['p2', 6]]);
  assert.equal(second.more, false, 'a page that ends exactly at the head has no more');
  assert.deepEqual(second.rows[2].data, { n: 20 });
  assert.deepEqual(s.pull(second.next), { rows: [], next: 6, more: false });
  assert.throws(() => s.pull(-1), SyncError);
  assert.throws(() => s.pull(0, 0), SyncError);
});

test('pull: pages never exceed the page size', () => {
  const s = new SyncStore('shop');
  s.push(Array.from({ length: PAGE_SIZE + 1 }, (_, i) => put(`p${i}`, { n: i }, i)));
  const page = s.pull(0, PAGE_SIZE * 4);
  assert.equal(page.rows.length, PAGE_SIZE);
  assert.equal(page.more, true);
  assert.equal(s.pull(page.next).rows.length, 1);
});

test('counts: live records per table, parties by kind and documents by type, and the head', () => {
  const s = new SyncStore('shop');
  s.push([
    put('p1', { n: 1 }, 1), put('p2', { n: 1 }, 1), gone('p2', 5),
    put('c1', { kind: 'client' }, 1, 'party'), put('c2', { kind: 'client' }, 1, 'party'), put('s1', { kind: 'supplier' }, 1, 'party'),
    put('d1', { type: 'invoice' }, 1, 'document'), put('d2', { n: 1 }, 1, 'document'),
  ]);
  assert.deepEqual(s.counts(), {
    counts: { product: 1, 'party:client': 2, 'party:supplier': 1, 'document:invoice': 1, document: 1 },
    head: 8,
  });
});
