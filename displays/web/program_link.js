// SPDX-License-Identifier: MIT
// The page's link to its program (included in ORBFINE.js and ORBWIDE.js
// before page.js): where the program runs, a worker of its own where the
// page is cross-origin isolated (the memory they share is
// displays/web/channel.js), else the page's own thread, and back to it
// when the worker's WebAssembly cannot run; and what the program is given
// wherever it runs: the keys, the answers of a link, the pace, the pause
// and whether the page is seen. What the worker shows goes to the page
// given at start.
'use strict';

var OrbitLink = (function() {
  // The kinds of displays/web/page.h.
  var KIND = {
    text: 0, enter: 1, backspace: 2, deletion: 3, left: 4, right: 5, home: 6, end: 7,
    brk: 8, other: 9,
  };
  // Keys typed while the loop runs wait for the next question; beyond this
  // many, more are dropped (a key held down for an hour).
  var MAX_EVENTS = 4096;
  // A paste is cut into events of at most this many characters (the C++
  // side takes 4096 bytes an event).
  var TEXT_CHUNK = 1000;

  // The page, once it has started: {program, stats, pace(), and where the
  // worker's messages go: showText, announce, beep, setRunning, runEnded,
  // fail}.
  var page = null;
  // On the page's thread: the events not yet taken, and the program's
  // wait for one ({wakeUp, timer}).
  var events = [];
  var waiting = null;
  var paused = false;
  var held = null;       // the loop's continuation, kept while paused
  var pauseSpan = {count: 0, startMs: 0, endMs: 0};
  var answers = [];      // the address's answers not yet typed
  var runAnswers = [];   // the answers of the run on screen
  // Where the program runs in a worker: the worker, and the memory shared
  // with it that the page writes keys, pace, pause and visibility into
  // (null otherwise).
  var worker = null;
  var shared = null;
  var onThePage = null;  // once the program is to run in a worker: runs it on the page's thread instead
  var answersGiven = [];  // the address's answers, handed to the worker
  // The frames of the worker, copied out of their slot (the canvas takes
  // no shared memory) into buffers of the page's own, made once.
  var slotCopy = null;
  var unlitSlotCopy = null;

  // Continuations run as tasks of their own through a message channel:
  // not clamped like timers, and never inside a key handler.
  var channel = new MessageChannel();
  var continuations = [];
  channel.port1.onmessage = function() {
    var next = continuations.shift();
    if (next) next();
  };
  function later(fn) {
    continuations.push(fn);
    channel.port2.postMessage(0);
  }

  // The loop goes on, unless it is paused: then at the resume.
  function goOn(fn) {
    if (paused) {
      held = fn;
    } else {
      later(fn);
    }
  }

  // Ends the program's wait for an event at once.
  function wake() {
    if (waiting) {
      var w = waiting;
      waiting = null;
      clearTimeout(w.timer);
      later(function() { w.wakeUp(1); });
    }
  }

  /*** Keys ***/

  function push(kind, text) {
    if (shared) {
      OrbitChannel.put(shared, kind, text);
      return;
    }
    if (events.length >= MAX_EVENTS) return;
    events.push({kind: kind, text: text || ''});
    wake();
  }

  function pushText(text) {
    for (var i = 0; i < text.length; i += TEXT_CHUNK) {
      push(KIND.text, text.slice(i, i + TEXT_CHUNK));
    }
  }

  // The program on the page's thread waits until an event is queued, the
  // page is shown again, or the time is up: `wakeUp(1)` or `wakeUp(0)`.
  function waitForEvent(timeoutMs, wakeUp) {
    if (events.length) {
      wakeUp(1);
      return;
    }
    var w = {wakeUp: wakeUp, timer: 0};
    w.timer = setTimeout(function() {
      if (waiting === w) waiting = null;
      wakeUp(0);
    }, timeoutMs);
    waiting = w;
  }

  // A page shown again is drawn at once (nothing is drawn while hidden).
  function visibilityChanged() {
    if (shared) {
      Atomics.store(shared.ints, OrbitChannel.HIDDEN, document.hidden ? 1 : 0);
      if (!document.hidden) OrbitChannel.wake(shared);
    } else if (!document.hidden) {
      wake();
    }
  }

  /*** The pace and the pause ***/

  function paceChanged(pace) {
    if (shared) Atomics.store(shared.ints, OrbitChannel.PACE, pace);
  }

  function pause() {
    paused = true;
    pauseSpan.startMs = Date.now();
    if (shared) {
      shared.floats[OrbitChannel.PAUSE_START] = pauseSpan.startMs;
      Atomics.store(shared.ints, OrbitChannel.PAUSED, 1);
    }
  }

  function resume() {
    paused = false;
    pauseSpan.endMs = Date.now();
    pauseSpan.count++;
    if (shared) {
      // The span first: the worker reads it once it sees the count.
      shared.floats[OrbitChannel.PAUSE_END] = pauseSpan.endMs;
      Atomics.store(shared.ints, OrbitChannel.PAUSE_COUNT, pauseSpan.count);
      Atomics.store(shared.ints, OrbitChannel.PAUSED, 0);
      Atomics.notify(shared.ints, OrbitChannel.PAUSED);
    }
    if (held) {
      var fn = held;
      held = null;
      later(fn);
    }
  }

  /*** The answers of a link ***/

  // ?answers=y,1,0,1,1: each answer percent-encoded, a comma between two.
  function readAnswers() {
    var found = /[?&]answers=([^&]*)/.exec(window.location.search);
    if (!found || found[1] === '') return [];
    return found[1].split(',').map(function(part) {
      try {
        return decodeURIComponent(part);
      } catch (err) {
        return part;
      }
    });
  }

  function runEnded(ended) {
    if (ended) {
      answers = [];  // a link's answers are for its own run
    } else {
      runAnswers = [];
    }
  }

  /*** The program in a worker ***/

  // Whether this page may run the program in a worker: the shared memory
  // it reads the page's keys from needs a cross-origin isolated page.
  function workerPossible() {
    return !!(window.crossOriginIsolated && typeof SharedArrayBuffer === 'function' &&
              typeof Atomics === 'object' && typeof Worker === 'function');
  }

  // `instead` runs the program on the page's thread: where the worker's
  // WebAssembly proves to be one this browser cannot run.
  function runInWorker(instead) {
    onThePage = instead;
    if (page) startWorker();
  }

  // The worker could not run its WebAssembly (a browser without
  // WebAssembly's own exceptions): the page runs the program itself, and
  // keeps what was typed meanwhile.
  function fallBackToPage(why) {
    worker.terminate();
    worker = null;
    for (var e = OrbitChannel.take(shared); e; e = OrbitChannel.take(shared)) events.push(e);
    shared = null;
    answers = answersGiven;
    page.stats.thread = 'page';
    page.stats.workerRefused = why;
    onThePage();
  }

  function paintSlot(slot, cursorRow, cursorColumn) {
    if (!slotCopy) {
      slotCopy = new Uint8Array(OrbitChannel.FRAME_BYTES);
      unlitSlotCopy = new Uint8Array(OrbitChannel.FRAME_BYTES);
    }
    slotCopy.set(shared.slots[slot].pixels);
    if (cursorRow) unlitSlotCopy.set(shared.slots[slot].unlit);
    OrbitChannel.emptySlot(shared, slot);
    OrbitCanvas.paint(slotCopy, cursorRow ? unlitSlotCopy : null, cursorRow, cursorColumn);
  }

  function startWorker() {
    if (worker) return;
    page.stats.thread = 'worker';
    shared = OrbitChannel.make();
    Atomics.store(shared.ints, OrbitChannel.PACE, page.pace());
    Atomics.store(shared.ints, OrbitChannel.HIDDEN, document.hidden ? 1 : 0);
    worker = new Worker(OrbitUpdates.versioned(page.program + '-worker.js'));
    var heard = false;
    worker.onmessage = function(e) {
      var m = e.data;
      if (!heard && m.type !== 'fail' && m.type !== 'unrunnable') {
        // Its WebAssembly runs: the service worker keeps what it took.
        heard = true;
        OrbitUpdates.loaded([page.program + '.js', page.program + '-worker.js', page.program + '-worker.wasm']);
      }
      switch (m.type) {
        case 'paint': paintSlot(m.slot, m.cursorRow, m.cursorColumn); break;
        case 'text': page.showText(m.rows); break;
        case 'announce': page.announce(m.text); break;
        case 'beep': page.beep(); break;
        case 'yield':
          page.stats.passes = m.passes;
          page.stats.yields++;
          break;
        case 'running': page.setRunning(m.running); break;
        case 'answered': runAnswers.push(m.text); break;
        case 'runEnded': page.runEnded(m.ended); break;
        case 'fail': page.fail(m.message); break;
        case 'unrunnable': fallBackToPage(m.why); break;
      }
    };
    // The worker died (an error it did not catch, its WebAssembly trapped).
    worker.onerror = function(e) {
      page.fail('The program stopped: ' + (e.message || 'its worker failed') + '.');
    };
    worker.postMessage({buffer: shared.buffer, program: page.program, version: OrbitUpdates.version,
                        answers: answers});
    answersGiven = answers;
    answers = [];  // the worker types them
  }

  // The page has started: the address's answers are read, and the
  // worker, if one is to run the program, starts.
  function start(thePage) {
    page = thePage;
    answers = readAnswers();
    if (onThePage) startWorker();
  }

  return {
    KIND: KIND,
    start: start,
    push: push,
    pushText: pushText,
    visibilityChanged: visibilityChanged,
    paceChanged: paceChanged,
    paused: function() {
      return paused;
    },
    pause: pause,
    resume: resume,
    // The program on the page's thread: its continuations, its waits and
    // what it takes.
    goOn: goOn,
    waitForEvent: waitForEvent,
    takeEvent: function() {
      return events.shift() || null;
    },
    nextAnswer: function() {
      return answers.length ? answers.shift() : null;
    },
    answered: function(text) {
      runAnswers.push(text);
    },
    runAnswers: function() {
      return runAnswers;
    },
    pauses: function() {
      return pauseSpan;
    },
    runEnded: runEnded,
    workerPossible: workerPossible,
    runInWorker: runInWorker,
  };
})();
