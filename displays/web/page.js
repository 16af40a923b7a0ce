// The page around the console (included in ORBFINE.js and ORBWIDE.js):
// the canvas and its whole-number scale, the keys typed into the page
// (input methods and pasting included), letting the program run between
// the browser's own work, the beep, the note after a run, and the figures
// a test reads (window.orbitStats); the console's text is kept beside the
// canvas for screen readers and copying.
'use strict';

var OrbitPage = (function() {
  var WIDTH = 640;
  var HEIGHT = 400;
  var CELL_WIDTH = 8;
  var CELL_HEIGHT = 16;
  // Keys typed while the loop runs wait for the next question; beyond this
  // many, more are dropped (a key held down for an hour).
  var MAX_EVENTS = 4096;
  // A paste is cut into events of at most this many characters (the C++
  // side takes 4096 bytes an event).
  var TEXT_CHUNK = 1000;

  // The kinds of displays/web/page.h.
  var KIND = {
    text: 0, enter: 1, backspace: 2, deletion: 3, left: 4, right: 5, home: 6, end: 7,
    brk: 8, other: 9,
  };
  var KEY_KINDS = {
    Enter: KIND.enter, Backspace: KIND.backspace, Delete: KIND.deletion,
    ArrowLeft: KIND.left, ArrowRight: KIND.right, Home: KIND.home, End: KIND.end,
  };
  // Keys that are only held with others, or belong to the browser.
  var IGNORED_KEYS = {
    Shift: 1, Control: 1, Alt: 1, AltGraph: 1, Meta: 1, OS: 1, CapsLock: 1, NumLock: 1,
    ScrollLock: 1, Fn: 1, Dead: 1, Process: 1, Unidentified: 1, F5: 1, F11: 1, F12: 1,
  };

  var stats = {
    // Milliseconds from the start of the page's navigation.
    firstQuestionMs: null,
    paints: 0,    // frames the program painted
    frames: 0,    // frames the browser showed with a new picture
    yields: 0,    // times the main loop let the browser run
    passes: 0,    // passes of the main loop, as of the last yield
    runs: 1,
    ended: false,
  };
  window.orbitStats = stats;

  // The pace control beside the canvas: at most so many passes a second
  // (0: as fast as the machine can), chosen in steps of ten; a page
  // address ending in ?pace=N starts with N.
  var PACES = [0, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1];
  var MAX_PACE = 10000000;
  var pace = 0;

  var canvas = null;
  var context = null;
  var input = null;
  var note = null;
  var text = null;
  var scale = 1;
  var cursor = {row: 0, column: 0};
  var events = [];
  var waiting = null;  // {wakeUp, timer}
  var paintedSinceFrame = false;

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

  function push(kind, text) {
    if (events.length >= MAX_EVENTS) return;
    events.push({kind: kind, text: text || ''});
    if (waiting) {
      var w = waiting;
      waiting = null;
      clearTimeout(w.timer);
      later(function() { w.wakeUp(1); });
    }
  }

  function pushText(text) {
    for (var i = 0; i < text.length; i += TEXT_CHUNK) {
      push(KIND.text, text.slice(i, i + TEXT_CHUNK));
    }
  }

  /*** The canvas and its scale ***/

  // The largest whole scale, in device pixels, that fits beside the bar
  // below the canvas; at least 1.
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var bar = document.getElementById('bar');
    var availableWidth = window.innerWidth * ratio;
    var availableHeight = (window.innerHeight - (bar ? bar.offsetHeight : 0)) * ratio;
    scale = Math.max(1, Math.floor(Math.min(availableWidth / WIDTH, availableHeight / HEIGHT)));
    canvas.style.width = (WIDTH * scale / ratio) + 'px';
    canvas.style.height = (HEIGHT * scale / ratio) + 'px';
    placeInput();
  }

  // The input method's box stands at the entry's cursor.
  function placeInput() {
    if (!input) return;
    var ratio = window.devicePixelRatio || 1;
    var box = canvas.getBoundingClientRect();
    var row = cursor.row || 1;
    var column = cursor.column || 1;
    var cell = scale / ratio;
    input.style.left = (box.left + window.scrollX + (column - 1) * CELL_WIDTH * cell) + 'px';
    input.style.top = (box.top + window.scrollY + (row - 1) * CELL_HEIGHT * cell) + 'px';
    input.style.height = (CELL_HEIGHT * cell) + 'px';
    input.style.fontSize = (CELL_HEIGHT * cell * 0.8) + 'px';
  }

  function countFrames() {
    if (paintedSinceFrame) {
      stats.frames++;
      paintedSinceFrame = false;
    }
    requestAnimationFrame(countFrames);
  }

  /*** Keys ***/

  function focusInput() {
    if (input && document.activeElement !== input) input.focus({preventScroll: true});
  }

  function onKeyDown(e) {
    focusInput();
    // The input method has the key while it composes.
    if (e.isComposing || e.keyCode === 229) return;
    if (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === 'c' || e.key === 'C')) {
      push(KIND.brk);
      e.preventDefault();
      return;
    }
    var kind = KEY_KINDS[e.key];
    if (kind !== undefined) {
      push(kind);
      e.preventDefault();
      return;
    }
    if (IGNORED_KEYS[e.key] || e.ctrlKey || e.altKey || e.metaKey) return;
    // Printable keys come as text through the input's own events.
    if (e.key.length === 1) return;
    if (e.key === 'Tab') e.preventDefault();
    push(KIND.other);
  }

  // What the input holds is typed text, a committed composition or a
  // paste: it goes to the program, and the input is emptied.
  function takeInput() {
    var text = input.value;
    if (text) {
      input.value = '';
      pushText(text);
    }
  }

  // While an input method composes, its text shows at the cursor in a box
  // just as wide as the text.
  function fitComposition() {
    input.style.width = (input.value.length + 1) + 'em';
  }

  function onInput(e) {
    if (e.isComposing) {
      fitComposition();
      return;
    }
    takeInput();
  }

  function onCompositionStart() {
    input.classList.add('composing');
    fitComposition();
  }

  function onCompositionEnd() {
    input.classList.remove('composing');
    input.style.width = '';
    takeInput();
  }

  /*** The beep ***/

  var audio = null;
  var beepEnds = 0;
  function beep() {
    try {
      if (!audio) audio = new (window.AudioContext || window.webkitAudioContext)();
      var now = audio.currentTime;
      if (now < beepEnds) return;  // a beep already sounding is not lengthened
      var tone = audio.createOscillator();
      var gain = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 2000;
      gain.gain.value = 0.1;
      tone.connect(gain);
      gain.connect(audio.destination);
      tone.start(now);
      tone.stop(now + 0.1);
      beepEnds = now + 0.1;
    } catch (err) {
      // No sound in this browser: the entry simply takes nothing.
    }
  }

  function paceLabel(p) {
    return p === 0 ? 'as fast as it can' : p.toLocaleString('en-US') + ' a second';
  }

  function makePaceControl() {
    var asked = /[?&]pace=(\d+)/.exec(window.location.search);
    if (asked) {
      var n = Number(asked[1]);
      if (n >= 1 && n <= MAX_PACE) pace = Math.floor(n);
    }
    var label = document.createElement('label');
    label.textContent = 'passes: ';
    var select = document.createElement('select');
    select.id = 'pace';
    var paces = PACES.slice();
    if (paces.indexOf(pace) < 0) paces.push(pace);
    paces.sort(function(a, b) { return a === 0 ? -1 : b === 0 ? 1 : b - a; });
    paces.forEach(function(p) {
      var option = document.createElement('option');
      option.value = String(p);
      option.textContent = paceLabel(p);
      if (p === pace) option.selected = true;
      select.appendChild(option);
    });
    select.addEventListener('change', function() {
      pace = Number(select.value);
      focusInput();
    });
    label.appendChild(select);
    document.getElementById('controls').appendChild(label);
  }

  function start() {
    canvas = document.getElementById('screen');
    context = canvas.getContext('2d', {alpha: false});
    input = document.getElementById('keys');
    note = document.getElementById('note');
    text = document.getElementById('text');
    context.fillStyle = '#000';
    context.fillRect(0, 0, WIDTH, HEIGHT);
    input.addEventListener('keydown', onKeyDown);
    document.addEventListener('keydown', function(e) {
      if (e.target === input) return;
      // Keys for the controls beside the console stay theirs.
      if (e.target.closest && e.target.closest('#controls')) return;
      onKeyDown(e);
    });
    input.addEventListener('input', onInput);
    input.addEventListener('compositionstart', onCompositionStart);
    input.addEventListener('compositionend', onCompositionEnd);
    document.addEventListener('mousedown', function(e) {
      // A click anywhere gives the keys back to the console, but for the
      // controls beside it.
      if (e.target.closest && e.target.closest('#controls')) return;
      e.preventDefault();
      focusInput();
    });
    makePaceControl();
    window.addEventListener('focus', focusInput);
    window.addEventListener('resize', fit);
    fit();
    focusInput();
    requestAnimationFrame(countFrames);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }

  return {
    paint: function(heap, address, cursorRow, cursorColumn) {
      var pixels = new Uint8ClampedArray(heap.buffer, address, WIDTH * HEIGHT * 4);
      context.putImageData(new ImageData(pixels, WIDTH, HEIGHT), 0, 0);
      stats.paints++;
      paintedSinceFrame = true;
      if (cursorRow && stats.firstQuestionMs === null) stats.firstQuestionMs = performance.now();
      if (cursorRow !== cursor.row || cursorColumn !== cursor.column) {
        cursor.row = cursorRow;
        cursor.column = cursorColumn;
        placeInput();
      }
    },
    pace: function() {
      return pace;
    },
    showText: function(rows) {
      text.textContent = rows;
    },
    yieldThen: function(passes, wakeUp) {
      stats.passes = passes;
      stats.yields++;
      later(function() { wakeUp(0); });
    },
    waitForEvent: function(timeoutMs, wakeUp) {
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
    },
    takeEvent: function() {
      return events.shift() || null;
    },
    beep: beep,
    runEnded: function(ended) {
      stats.ended = ended;
      if (!ended) stats.runs++;
      note.hidden = !ended;
      fit();
    },
  };
})();

Module['onAbort'] = function(what) {
  var note = document.getElementById('note');
  note.textContent = 'The program stopped: ' + what;
  note.hidden = false;
};
