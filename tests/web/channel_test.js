// SPDX-License-Identifier: MIT
// The memory a page shares with its program's worker (displays/web/channel.js),
// under node: the events come out as they went in, in order, across the
// ring's end and up to a full ring; the frame slots are handed back and
// forth without one being written while the page still reads it.
//
//   node tests/web/channel_test.js
'use strict';

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const source = fs.readFileSync(path.join(__dirname, '..', '..', 'displays', 'web', 'channel.js'), 'utf8');
const context = {TextEncoder, TextDecoder, SharedArrayBuffer, Atomics, Uint8Array, Int32Array,
                 Float64Array};
vm.runInNewContext(source + '\nthis.OrbitChannel = OrbitChannel;', context);
const {OrbitChannel} = context;

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok      ' : 'FAILED  ') + what);
  if (!ok) failures++;
  return ok;
}

// Everything pending; a ring that never empties (a broken tail) is cut
// short at far more than it can hold.
function drain(ch) {
  const out = [];
  for (let e = OrbitChannel.take(ch); e && out.length < 100000; e = OrbitChannel.take(ch)) out.push(e);
  return out;
}

// In order, each kind with its text: ASCII, Japanese, none.
{
  const ch = OrbitChannel.make();
  const events = [[0, '1.5'], [1, ''], [0, 'はい'], [8, ''], [0, '運動ベクトル'.repeat(50)]];
  events.forEach(([k, t]) => OrbitChannel.put(ch, k, t));
  check(OrbitChannel.pending(ch), 'an event put is pending');
  const out = drain(ch);
  check(JSON.stringify(out.map((e) => [e.kind, e.text])) === JSON.stringify(events),
        'the events come out in order, each kind with its text');
  check(!OrbitChannel.pending(ch), 'and then none is pending');
}

// Across the ring's end: records of every length from 0 to 700 bytes,
// put and taken a few at a time, so that their heads and texts straddle
// the end at every offset.
{
  const ch = OrbitChannel.make();
  let sent = 0, intact = 0, total = 0, rounds = 0;
  const expected = [];
  for (let round = 0; round < 2000; round++) {
    for (let i = 0; i < 3; i++) {
      const text = String.fromCharCode(65 + (sent % 26)).repeat(sent % 701);
      const head = Atomics.load(ch.ints, 3);
      if (OrbitChannel.put(ch, sent % 10, text)) expected.push([sent % 10, text]);
      if (Atomics.load(ch.ints, 3) < head) rounds++;
      sent++;
    }
    for (const e of drain(ch)) {
      const next = expected.shift();
      total++;
      if (next && e.kind === next[0] && e.text === next[1]) intact++;
    }
  }
  check(total > 5000 && intact === total && expected.length === 0,
        `${total} events across the ring's end, ${intact} intact, none lost`);
  check(rounds >= 10, `the ring went round ${rounds} times`);
}

// A full ring drops what does not fit, and takes again once read.
{
  const ch = OrbitChannel.make();
  const big = 'x'.repeat(60000);
  check(OrbitChannel.put(ch, 0, big), 'a 60000-byte paste fits an empty ring');
  check(!OrbitChannel.put(ch, 0, 'y'.repeat(6000)), 'one that does not fit is refused');
  check(OrbitChannel.put(ch, 1, ''), 'a key without text still fits');
  const out = drain(ch);
  check(out.length === 2 && out[0].text === big && out[1].kind === 1,
        'what was taken in comes out whole; the refused one not at all');
  check(OrbitChannel.put(ch, 0, 'y'.repeat(6000)), 'once read, the ring takes it');
  check(!OrbitChannel.put(ch, 0, 'z'.repeat(70000)), 'a text longer than the ring is refused');
}

// The frame slots: the worker writes only a slot the page has emptied.
{
  const ch = OrbitChannel.make();
  const a = OrbitChannel.freeSlot(ch);
  OrbitChannel.fillSlot(ch, a);
  const b = OrbitChannel.freeSlot(ch);
  check(a !== b, `a second frame goes to the other slot (${a}, then ${b})`);
  OrbitChannel.fillSlot(ch, b);
  OrbitChannel.emptySlot(ch, a);
  check(OrbitChannel.freeSlot(ch) === a, 'the slot the page emptied is the next one written');
  check(ch.slots[0].pixels.length === 640 * 400 * 4 && ch.slots[1].unlit.length === 640 * 400 * 4 &&
        ch.slots[0].unlit.byteOffset + ch.slots[0].unlit.length <= ch.slots[1].pixels.byteOffset,
        'each slot holds a frame and its unlit copy, apart from the other slot');
}

if (failures) {
  console.log(`\n${failures} check(s) failed`);
  process.exit(1);
}
console.log('\nall channel checks passed');
