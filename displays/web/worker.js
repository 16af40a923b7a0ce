// SPDX-License-Identifier: MIT
// The program in a worker of its own (included in ORBFINE-worker.js and
// ORBWIDE-worker.js), where the page is cross-origin isolated: the main
// line runs as it does everywhere else, blocking, and never has to give
// the browser its thread back, so nothing of the loop's path is prepared
// for unwinding. What it shows goes to the page by postMessage; what the
// page says (keys, pace, pause, whether it is seen) it reads from the
// channel they share (displays/web/channel.js).
//
// The page starts the worker and sends it one message: {buffer, program,
// version, answers}. The worker then fetches its WebAssembly and runs.
'use strict';

var OrbitWorker = (function() {
  var channel = null;
  var answers = [];
  var running = null;

  function post(message) {
    self.postMessage(message);
  }

  // The page shows whether the loop runs (its pause button) as the
  // worker last said.
  function setRunning(now) {
    if (running === now) return;
    running = now;
    post({type: 'running', running: now});
  }

  function holdWhilePaused() {
    while (Atomics.load(channel.ints, OrbitChannel.PAUSED) === 1) {
      Atomics.wait(channel.ints, OrbitChannel.PAUSED, 1);
    }
  }

  return {
    start: function(message) {
      channel = OrbitChannel.open(message.buffer);
      answers = message.answers.slice();
    },
    post: post,
    paint: function(heap, address, unlitAddress, cursorRow, cursorColumn) {
      var slot = OrbitChannel.freeSlot(channel);
      var bytes = OrbitChannel.FRAME_BYTES;
      channel.slots[slot].pixels.set(heap.subarray(address, address + bytes));
      if (cursorRow) channel.slots[slot].unlit.set(heap.subarray(unlitAddress, unlitAddress + bytes));
      OrbitChannel.fillSlot(channel, slot);
      post({type: 'paint', slot: slot, cursorRow: cursorRow, cursorColumn: cursorColumn});
    },
    showText: function(rows) {
      post({type: 'text', rows: rows});
    },
    announce: function(text) {
      post({type: 'announce', text: text});
    },
    beep: function() {
      post({type: 'beep'});
    },
    // The loop's frame: the page hears of the passes; a pause holds the
    // loop here. Keys wait in the channel meanwhile.
    yieldNow: function(passes) {
      setRunning(true);
      post({type: 'yield', passes: passes});
      holdWhilePaused();
    },
    // Until an event is queued, the page is shown again, or the time is up.
    waitForEvent: function(timeoutMs) {
      setRunning(false);
      var seen = Atomics.load(channel.ints, OrbitChannel.WAKE);
      if (OrbitChannel.pending(channel)) return 1;
      Atomics.wait(channel.ints, OrbitChannel.WAKE, seen, timeoutMs);
      return OrbitChannel.pending(channel) ? 1 : 0;
    },
    sleep: function(ms) {
      setRunning(true);
      Atomics.wait(channel.ints, OrbitChannel.NAP, 0, ms);
      holdWhilePaused();
    },
    pace: function() {
      return Atomics.load(channel.ints, OrbitChannel.PACE);
    },
    hidden: function() {
      return Atomics.load(channel.ints, OrbitChannel.HIDDEN);
    },
    takeEvent: function() {
      return OrbitChannel.take(channel);
    },
    nextAnswer: function() {
      return answers.length ? answers.shift() : null;
    },
    answered: function(text) {
      post({type: 'answered', text: text});
    },
    pauses: function() {
      var count = Atomics.load(channel.ints, OrbitChannel.PAUSE_COUNT);
      return {count: count, startMs: channel.floats[OrbitChannel.PAUSE_START],
              endMs: channel.floats[OrbitChannel.PAUSE_END]};
    },
    runEnded: function(ended) {
      setRunning(false);
      if (ended) answers = [];  // a link's answers are for its own run
      post({type: 'runEnded', ended: ended});
    },
  };
})();

// What the calls of displays/web/host_library.js go to in the worker.
var OrbitHost = OrbitWorker;

Module['instantiateWasm'] = function(imports, receiveInstance) {
  self.onmessage = function(event) {
    self.onmessage = null;
    OrbitWorker.start(event.data);
    var name = event.data.program + '-worker.wasm';
    // Of the page's version (displays/web/service_worker.js).
    orbitLoadWasm(event.data.version ? name + '?v=' + event.data.version : name, imports, receiveInstance, function(message) {
      OrbitWorker.post({type: 'fail', message: message});
    }, function(why) {
      // Not one this browser can run (WebAssembly's own exceptions are
      // newer than shared memory): the page runs its own build instead.
      OrbitWorker.post({type: 'unrunnable', why: why});
    });
  };
  return {};
};

Module['onAbort'] = function(what) {
  OrbitWorker.post({type: 'fail', message: 'The program stopped: ' + what});
};

// The program runs from the promise that loaded its WebAssembly: what it
// does not catch (a trap of the WebAssembly, an error of a call it makes)
// ends there, where the page hears nothing of it unless told.
self.addEventListener('unhandledrejection', function(event) {
  OrbitWorker.post({type: 'fail', message: 'The program stopped: ' + String(event.reason) + '.'});
});
