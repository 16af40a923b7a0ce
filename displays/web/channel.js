// SPDX-License-Identifier: MIT
// What the page and the program's worker share when the program runs in a
// worker of its own (included in the page's script and the worker's): one
// SharedArrayBuffer holding the keys typed, the pace, the pause and
// whether the page is seen. The page writes it; the worker reads it
// between passes without giving up its thread, and waits on it
// (Atomics.wait) at a question, a sleep or a pause. Everything the worker
// tells the page (text, announcements, that a frame is ready) goes by
// postMessage; the frames themselves go through two slots of the same
// memory, so that no frame costs a new megabyte.
'use strict';

var OrbitChannel = (function() {
  // Whole numbers, each read and written with Atomics.
  var WAKE = 0;         // counts events written and other reasons to look again
  var PAUSED = 1;       // 1 while the page's pause holds the loop
  var HIDDEN = 2;       // 1 while nobody can see the page
  var HEAD = 3;         // where the page writes the next event in the ring
  var TAIL = 4;         // where the worker reads the next one
  var PACE = 5;         // passes a second at most, 0 for as fast as it can
  var PAUSE_COUNT = 6;  // pauses ended so far
  var NAP = 7;          // never changed: a sleep waits on it for its time
  var FRAMES = 8;       // counts frames the page has taken out of their slots
  var SLOT_STATE = 9;   // and 10: 1 while a slot holds a frame not yet taken
  var INTS = 12;
  // The latest pause's start and end (milliseconds since 1970): written
  // before the count that announces them, read after it.
  var PAUSE_START = 0;
  var PAUSE_END = 1;
  var FLOATS = 2;
  // The events: a kind byte, two bytes of length (low first), the UTF-8
  // text. A write that does not fit is dropped, as the page drops keys
  // beyond its limit.
  var RING = 65536;
  var RING_START = INTS * 4 + FLOATS * 8;
  // The frame slots: each a frame (640 x 400, four bytes a pixel) and, at
  // a question, the same frame without the cursor.
  var FRAME_BYTES = 640 * 400 * 4;
  var SLOTS = 2;
  var SLOTS_START = RING_START + RING;

  var encoder = new TextEncoder();
  var decoder = new TextDecoder();

  function open(buffer) {
    var slots = [];
    for (var i = 0; i < SLOTS; i++) {
      var at = SLOTS_START + i * 2 * FRAME_BYTES;
      slots.push({pixels: new Uint8Array(buffer, at, FRAME_BYTES),
                  unlit: new Uint8Array(buffer, at + FRAME_BYTES, FRAME_BYTES)});
    }
    return {
      buffer: buffer,
      ints: new Int32Array(buffer, 0, INTS),
      floats: new Float64Array(buffer, INTS * 4, FLOATS),
      ring: new Uint8Array(buffer, RING_START, RING),
      slots: slots,
    };
  }

  function make() {
    return open(new SharedArrayBuffer(SLOTS_START + SLOTS * 2 * FRAME_BYTES));
  }

  // The worker: a slot the page has emptied, waiting for one if both are
  // full (the page takes a frame within a few milliseconds of hearing of
  // it).
  function freeSlot(ch) {
    for (;;) {
      var seen = Atomics.load(ch.ints, FRAMES);
      for (var i = 0; i < SLOTS; i++) {
        if (Atomics.load(ch.ints, SLOT_STATE + i) === 0) return i;
      }
      Atomics.wait(ch.ints, FRAMES, seen, 100);
    }
  }

  function fillSlot(ch, slot) {
    Atomics.store(ch.ints, SLOT_STATE + slot, 1);
  }

  // The page: the frame of `slot` is taken; the worker may write it again.
  function emptySlot(ch, slot) {
    Atomics.store(ch.ints, SLOT_STATE + slot, 0);
    Atomics.add(ch.ints, FRAMES, 1);
    Atomics.notify(ch.ints, FRAMES);
  }

  function wake(ch) {
    Atomics.add(ch.ints, WAKE, 1);
    Atomics.notify(ch.ints, WAKE);
  }

  // The page: queues an event; false when the ring is full.
  function put(ch, kind, text) {
    var bytes = encoder.encode(text || '');
    if (bytes.length > 0xFFFF) return false;
    var head = Atomics.load(ch.ints, HEAD);
    var tail = Atomics.load(ch.ints, TAIL);
    var used = (head - tail + RING) % RING;
    if (3 + bytes.length > RING - 1 - used) return false;
    var at = head;
    var byte = function(b) {
      ch.ring[at] = b;
      at = (at + 1) % RING;
    };
    byte(kind);
    byte(bytes.length & 0xFF);
    byte(bytes.length >> 8);
    for (var i = 0; i < bytes.length; i++) byte(bytes[i]);
    Atomics.store(ch.ints, HEAD, at);
    wake(ch);
    return true;
  }

  // The worker: whether an event waits.
  function pending(ch) {
    return Atomics.load(ch.ints, HEAD) !== Atomics.load(ch.ints, TAIL);
  }

  // The worker: the oldest event, or null.
  function take(ch) {
    var head = Atomics.load(ch.ints, HEAD);
    var at = Atomics.load(ch.ints, TAIL);
    if (head === at) return null;
    var byte = function() {
      var b = ch.ring[at];
      at = (at + 1) % RING;
      return b;
    };
    var kind = byte();
    var length = byte();
    length |= byte() << 8;
    // TextDecoder takes no view of shared memory: a copy of its own.
    var bytes = new Uint8Array(length);
    for (var i = 0; i < length; i++) bytes[i] = byte();
    Atomics.store(ch.ints, TAIL, at);
    return {kind: kind, text: decoder.decode(bytes)};
  }

  return {
    WAKE: WAKE, PAUSED: PAUSED, HIDDEN: HIDDEN, PACE: PACE, PAUSE_COUNT: PAUSE_COUNT, NAP: NAP,
    PAUSE_START: PAUSE_START, PAUSE_END: PAUSE_END, FRAME_BYTES: FRAME_BYTES,
    open: open, make: make, wake: wake, put: put, pending: pending, take: take,
    freeSlot: freeSlot, fillSlot: fillSlot, emptySlot: emptySlot,
  };
})();
