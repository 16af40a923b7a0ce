// SPDX-License-Identifier: MIT
// The page around the console (included in ORBFINE.js and ORBWIDE.js):
// where the program runs (a worker of its own where the page is
// cross-origin isolated, else the page's own thread), the canvas and its
// scale, the keys typed into the page (input methods
// and pasting included) or pressed on its own key row, letting the
// program run between the browser's own work, the pace and the pause, the
// answers of a link, the announcements for screen readers, the beep, the
// picture, the failures that keep the program from starting, and the
// figures a test reads (window.orbitStats). The console's text is kept
// beside the canvas for screen readers and copying.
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
  // A whole-number scale is kept where it fills at least this share of the
  // width or the height there is, and gives letters at least so many CSS
  // pixels tall (unless fitting gives no larger ones); else the console is
  // scaled to fit.
  var WHOLE_SCALE_SHARE = 2 / 3;
  var MIN_LETTER_PX = 9;
  // While the loop runs, the text beside the canvas is rewritten at most
  // this often (it is read on request, not followed frame by frame).
  var TEXT_INTERVAL_MS = 1000;
  // Browsers zoom into a focused input whose letters are smaller.
  var MIN_INPUT_FONT_PX = 16;

  // The kinds of displays/web/page.h.
  var KIND = {
    text: 0, enter: 1, backspace: 2, deletion: 3, left: 4, right: 5, home: 6, end: 7,
    brk: 8, other: 9,
  };
  var KEY_KINDS = {
    Enter: KIND.enter, Backspace: KIND.backspace, Delete: KIND.deletion,
    ArrowLeft: KIND.left, ArrowRight: KIND.right, Home: KIND.home, End: KIND.end,
  };
  // Keys that are only held with others, or belong to the browser (Tab
  // moves to the page's controls: the program has no use for it).
  var IGNORED_KEYS = {
    Shift: 1, Control: 1, Alt: 1, AltGraph: 1, Meta: 1, OS: 1, CapsLock: 1, NumLock: 1,
    ScrollLock: 1, Fn: 1, Dead: 1, Process: 1, Unidentified: 1, F5: 1, F11: 1, F12: 1, Tab: 1,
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
    said: [],     // what the live region announced, in order
    textWrites: 0,  // times the text beside the canvas was rewritten
    scale: 0,     // CSS pixels a pixel of the plane takes
    wholeScale: false,
    pictures: [],   // names of the pictures saved
    failure: null,  // why the program could not start
    thread: null,   // where the program runs: 'worker' or 'page'
    workerRefused: null,  // why the worker's WebAssembly could not run, if it could not
  };
  window.orbitStats = stats;

  /*** The pace ***/

  // At most so many passes a second (0: as fast as the machine can),
  // chosen on the control in steps of ten. The page starts at a pace that
  // shows the orbit form; the choice is remembered, and an address ending
  // in ?pace=N starts with N.
  var PACES = [0, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1];
  var MAX_PACE = 10000000;
  var DEFAULT_PACE = 1000;
  var PACE_STORE = 'orbit-pace';
  var pace = DEFAULT_PACE;

  function paceLabel(p) {
    return p === 0 ? 'as fast as it can' : p.toLocaleString('en-US') + ' a second';
  }

  // A pace as the address or the store gives it: a whole number from 0 to
  // MAX_PACE in decimal digits, else null.
  function paceOf(text) {
    if (typeof text !== 'string' || !/^\d{1,8}$/.test(text)) return null;
    var n = Number(text);
    return n <= MAX_PACE ? n : null;
  }

  /*** The state of the page ***/

  var program = '';
  var canvas = null;
  var context = null;
  var input = null;
  var scale = 1;
  var cursor = {row: 0, column: 0};
  var events = [];
  var waiting = null;  // {wakeUp, timer}
  var running = false;   // the main loop runs (not at a question or key wait)
  var paused = false;
  var held = null;       // the loop's continuation, kept while paused
  var pauseSpan = {count: 0, startMs: 0, endMs: 0};
  var frameRequested = false;
  var cell = null;           // the cursor's cell without the cursor, over the canvas
  var cellContext = null;
  var blinkTimer = 0;
  var answers = [];          // the address's answers not yet typed
  var runAnswers = [];       // the answers of the run on screen
  var pendingText = null;
  var textTimer = 0;
  var lastTextMs = -Infinity;
  // Where the program runs in a worker: the worker, and the memory shared
  // with it that the page writes keys, pace, pause and visibility into
  // (displays/web/channel.js; null otherwise).
  var worker = null;
  var shared = null;
  var onThePage = null;  // once the program is to run in a worker: runs it on the page's thread instead
  var answersGiven = [];  // the address's answers, handed to the worker
  var started = false;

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

  function byId(id) {
    return document.getElementById(id);
  }

  /*** The canvas and its scale ***/

  // The scale that fills the room beside the page's controls: a whole
  // number of device pixels a pixel where that fills enough of it (sharp,
  // every pixel the same size), else whatever fits, pixel for pixel the
  // nearest (image-rendering: pixelated).
  function scaleIn(width, height) {
    var ratio = window.devicePixelRatio || 1;
    var whole = Math.floor(Math.min(width * ratio / WIDTH, height * ratio / HEIGHT));
    var cssScale = whole / ratio;
    var fitted = Math.min(width / WIDTH, height / HEIGHT);
    var fills = WIDTH * cssScale >= WHOLE_SCALE_SHARE * width ||
                HEIGHT * cssScale >= WHOLE_SCALE_SHARE * height;
    var readable = CELL_HEIGHT * cssScale >= MIN_LETTER_PX || fitted <= cssScale;
    if (whole >= 1 && fills && readable) return {scale: cssScale, whole: true};
    return {scale: fitted, whole: false};
  }

  // The scale with the controls below the console, or beside it.
  function scaleWith(beside) {
    var page = byId('page');
    page.classList.toggle('beside', beside);
    var stage = byId('stage');
    return scaleIn(stage.clientWidth, stage.clientHeight);
  }

  function fit() {
    var view = window.visualViewport;
    // The soft keyboard takes from the visual viewport.
    byId('page').style.height = (view ? view.height : window.innerHeight) + 'px';
    // The canvas takes no room while the room is measured.
    canvas.style.width = canvas.style.height = '0';
    var chosen = scaleWith(false);
    var beside = scaleWith(true);
    if (beside.scale > chosen.scale) {
      chosen = beside;
    } else {
      scaleWith(false);
    }
    if (!(chosen.scale > 0)) return;
    var cssScale = chosen.scale;
    stats.wholeScale = chosen.whole;
    scale = cssScale;
    stats.scale = cssScale;
    canvas.style.width = (WIDTH * cssScale) + 'px';
    canvas.style.height = (HEIGHT * cssScale) + 'px';
    placeInput();
  }

  // The input method's box, and the cursor's cell, stand at the entry's
  // cursor.
  function placeInput() {
    if (!input) return;
    var box = canvas.getBoundingClientRect();
    var row = cursor.row || 1;
    var column = cursor.column || 1;
    var left = (box.left + window.scrollX + (column - 1) * CELL_WIDTH * scale) + 'px';
    var top = (box.top + window.scrollY + (row - 1) * CELL_HEIGHT * scale) + 'px';
    input.style.left = left;
    input.style.top = top;
    input.style.height = (CELL_HEIGHT * scale) + 'px';
    input.style.fontSize = Math.max(MIN_INPUT_FONT_PX, CELL_HEIGHT * scale * 0.8) + 'px';
    cell.style.left = left;
    cell.style.top = top;
    cell.style.width = (CELL_WIDTH * scale) + 'px';
    cell.style.height = (CELL_HEIGHT * scale) + 'px';
  }

  /*** The cursor's blink ***/

  // On and off for this long each, as in the window. The canvas shows the
  // cursor lit; off, the cell without it covers it. A blink so changes one
  // small element, and a waiting entry costs the program nothing.
  var BLINK_HALF_PERIOD_MS = 500;

  function blink() {
    // Nobody sees a hidden page: it blinks again when shown.
    if (!document.hidden) cell.style.opacity = cell.style.opacity === '1' ? '0' : '1';
  }

  // A new entry, or a key typed into one, shows the cursor lit at once.
  function restartBlink(waiting) {
    clearInterval(blinkTimer);
    blinkTimer = 0;
    cell.style.opacity = '0';
    if (waiting) blinkTimer = setInterval(blink, BLINK_HALF_PERIOD_MS);
  }

  // Counts the frames the browser shows with a new picture: one look at
  // the next frame after each paint, none while nothing is painted.
  function countFrame() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(function() {
      frameRequested = false;
      stats.frames++;
    });
  }

  /*** Keys ***/

  function focusInput() {
    if (input && document.activeElement !== input) input.focus({preventScroll: true});
  }

  // Whether an element belongs to the page's own controls, whose keys and
  // clicks stay theirs.
  function inControls(element) {
    return !!(element && element.closest && element.closest('#bar'));
  }

  function onKeyDown(e) {
    // The input method has the key while it composes.
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Tab') return;  // to the page's controls and back
    focusInput();
    if (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === 'c' || e.key === 'C')) {
      push(KIND.brk);
      e.preventDefault();
      return;
    }
    // The space bar pauses and resumes the running loop; at a question it
    // is a character of the entry.
    if (e.key === ' ' && running && !e.ctrlKey && !e.altKey && !e.metaKey) {
      togglePause();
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

  // Soft keyboards (Android's among them) send Backspace and Delete as
  // key 229 and an edit of the input, which is empty: the edit is the key.
  function onBeforeInput(e) {
    if (e.isComposing || input.value !== '') return;
    if (e.inputType === 'deleteContentBackward') {
      push(KIND.backspace);
      e.preventDefault();
    } else if (e.inputType === 'deleteContentForward') {
      push(KIND.deletion);
      e.preventDefault();
    }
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

  /*** The key row: the keys an answer needs, for touch screens ***/

  var KEYPAD = [
    ['1'], ['2'], ['3'], ['4'], ['5'], ['6'], ['7'], ['8'], ['9'], ['0'], ['.'], ['-'], ['E'],
    ['y'], ['n'],
    ['\u232B', 'Backspace', KIND.backspace], ['Enter', 'Enter', KIND.enter],
    ['Break', 'Break (CTRL+C)', KIND.brk],
  ];

  function makeKeypad() {
    var pad = byId('keypad');
    KEYPAD.forEach(function(k) {
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = k[0];
      if (k[1]) button.setAttribute('aria-label', k[1]);
      if (k[2] !== undefined) button.className = 'wide';
      // The key leaves the focus where it was: a touch on it does not
      // close the soft keyboard or move the focus from the console.
      button.addEventListener('mousedown', function(e) { e.preventDefault(); });
      button.addEventListener('click', function() {
        if (k[2] !== undefined) {
          push(k[2]);
        } else {
          push(KIND.text, k[0]);
        }
      });
      pad.appendChild(button);
    });
    var touch = (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) ||
                navigator.maxTouchPoints > 0 || /[?&]keys=1(&|$)/.test(window.location.search);
    showKeypad(touch);
    byId('keys-button').addEventListener('click', function() {
      showKeypad(byId('keypad').hidden);
    });
  }

  function showKeypad(shown) {
    byId('keypad').hidden = !shown;
    byId('keys-button').setAttribute('aria-pressed', shown ? 'true' : 'false');
    // With the page's keys the soft keyboard stays closed, leaving the
    // screen to the console.
    input.setAttribute('inputmode', shown ? 'none' : 'text');
    fit();
  }

  /*** The live region: what a screen reader is told ***/

  function announce(text) {
    var region = byId('said');
    stats.said.push(text);
    // Emptied first, so that the same words twice are said twice.
    region.textContent = '';
    setTimeout(function() { region.textContent = text; }, 50);
  }

  /*** The text beside the canvas ***/

  function writeText() {
    textTimer = 0;
    if (pendingText === null) return;
    byId('text').textContent = pendingText;
    pendingText = null;
    lastTextMs = performance.now();
    stats.textWrites++;
  }

  function showText(rows) {
    pendingText = rows;
    var since = performance.now() - lastTextMs;
    if (!running || since >= TEXT_INTERVAL_MS) {
      if (textTimer) clearTimeout(textTimer);
      writeText();
    } else if (!textTimer) {
      textTimer = setTimeout(writeText, TEXT_INTERVAL_MS - since);
    }
  }

  /*** The beep ***/

  var audio = null;
  var beepEnds = 0;
  function beep() {
    try {
      if (!audio) audio = new window.AudioContext();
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

  /*** The controls ***/

  function say(id, text) {
    var line = byId(id);
    line.textContent = text;
    line.hidden = !text;
  }

  function makePaceControl() {
    var asked = /[?&]pace=([^&]*)/.exec(window.location.search);
    var stored = null;
    try {
      stored = paceOf(window.localStorage.getItem(PACE_STORE));
    } catch (err) {
      // No storage (a private window that refuses it): the default.
    }
    if (stored !== null) pace = stored;
    if (asked) {
      var n = paceOf(decodeURIComponent(asked[1]));
      if (n === null) {
        say('pace-problem', 'pace=' + decodeURIComponent(asked[1]) + ' is refused: a pace is a ' +
            'whole number of passes a second from 1 to ' + MAX_PACE.toLocaleString('en-US') +
            ', or 0 for as fast as it can. ' + paceLabel(pace) + ' is used.');
      } else {
        pace = n;
      }
    }
    var select = byId('pace');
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
      if (shared) Atomics.store(shared.ints, OrbitChannel.PACE, pace);
      try {
        window.localStorage.setItem(PACE_STORE, String(pace));
      } catch (err) {
        // Not remembered; chosen all the same.
      }
    });
  }

  function showRunning() {
    var button = byId('pause-button');
    button.textContent = paused ? 'Resume' : 'Pause';
    button.setAttribute('aria-disabled', running ? 'false' : 'true');
  }

  function togglePause() {
    if (!running) return;
    if (!paused) {
      paused = true;
      pauseSpan.startMs = Date.now();
      if (shared) {
        shared.floats[OrbitChannel.PAUSE_START] = pauseSpan.startMs;
        Atomics.store(shared.ints, OrbitChannel.PAUSED, 1);
      }
      announce('Paused.');
    } else {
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
      announce('Running.');
      if (held) {
        var fn = held;
        held = null;
        later(fn);
      }
    }
    showRunning();
  }

  function setRunning(now) {
    if (running === now) return;
    running = now;
    showRunning();
    if (!running && pendingText !== null) writeText();
  }

  function launchLink() {
    var address = window.location.origin + window.location.pathname + '?answers=' +
                  runAnswers.map(encodeURIComponent).join(',') + '&pace=' + pace;
    return address;
  }

  function copyLink() {
    var address = launchLink();
    var shown = byId('link-shown');
    shown.href = address;
    shown.textContent = address;
    byId('link-line').hidden = false;
    stats.link = address;
    var copied = function() {
      byId('link-said').textContent = 'Copied: ';
      announce('The link to this launch is copied.');
    };
    var notCopied = function() {
      byId('link-said').textContent = 'The link to this launch: ';
      announce('The link to this launch is shown below the console.');
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(address).then(copied, notCopied);
    } else {
      notCopied();
    }
  }

  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }

  // NAME-YYYYMMDD-HHMMSS.png, as F12 names its pictures in the window.
  function pictureName(d) {
    return program + '-' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' +
           two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds()) + '.png';
  }

  // The canvas holds the frame a picture shows: the screen as it stands,
  // the cursor lit.
  function takePicture() {
    var name = pictureName(new Date());
    canvas.toBlob(function(blob) {
      if (!blob) return;
      var link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function() { URL.revokeObjectURL(link.href); }, 10000);
      stats.pictures.push(name);
      announce('Picture saved as ' + name + '.');
    }, 'image/png');
  }

  function makeFullscreenControl() {
    var button = byId('fullscreen-button');
    if (!document.fullscreenEnabled) {
      button.hidden = true;
      return;
    }
    button.addEventListener('click', function() {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else {
        document.documentElement.requestFullscreen().catch(function() {});
      }
    });
    document.addEventListener('fullscreenchange', function() {
      button.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
      fit();
    });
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

  /*** What the program shows ***/

  // A frame: 640 x 400 pixels, four bytes each (red, green, blue, 255);
  // `unlit`, while an entry waits, the same without the cursor.
  function paint(pixels, unlit, cursorRow, cursorColumn) {
    var clamped = function(bytes) {
      return new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length);
    };
    context.putImageData(new ImageData(clamped(pixels), WIDTH, HEIGHT), 0, 0);
    stats.paints++;
    countFrame();
    if (cursorRow) {
      // The cursor's cell without the cursor, for the blink.
      var x = (cursorColumn - 1) * CELL_WIDTH;
      var y = (cursorRow - 1) * CELL_HEIGHT;
      cellContext.putImageData(new ImageData(clamped(unlit), WIDTH, HEIGHT), -x, -y, x, y,
                               CELL_WIDTH, CELL_HEIGHT);
    }
    restartBlink(cursorRow !== 0);
    if (cursorRow && stats.firstQuestionMs === null) stats.firstQuestionMs = performance.now();
    if (cursorRow !== cursor.row || cursorColumn !== cursor.column) {
      cursor.row = cursorRow;
      cursor.column = cursorColumn;
      placeInput();
    }
  }

  function runEnded(ended) {
    stats.ended = ended;
    setRunning(false);
    if (ended) {
      answers = [];  // a link's answers are for its own run
    } else {
      stats.runs++;
      runAnswers = [];
    }
    byId('note').hidden = !ended;
    fit();
  }

  /*** The start ***/

  function start() {
    program = document.body.getAttribute('data-program');
    canvas = byId('screen');
    context = canvas.getContext('2d', {alpha: false});
    cell = byId('cursor-cell');
    cellContext = cell.getContext('2d', {alpha: false});
    input = byId('keys');
    context.fillStyle = '#000';
    context.fillRect(0, 0, WIDTH, HEIGHT);
    input.addEventListener('keydown', onKeyDown);
    document.addEventListener('keydown', function(e) {
      if (e.target === input) return;
      if (inControls(e.target)) return;
      onKeyDown(e);
    });
    input.addEventListener('input', onInput);
    input.addEventListener('beforeinput', onBeforeInput);
    input.addEventListener('compositionstart', onCompositionStart);
    input.addEventListener('compositionend', onCompositionEnd);
    // Where the keys go shows: the console framed while it has them.
    input.addEventListener('focus', function() { canvas.classList.add('keys-here'); });
    input.addEventListener('blur', function() { canvas.classList.remove('keys-here'); });
    document.addEventListener('mousedown', function(e) {
      // A click anywhere gives the keys back to the console, but for the
      // controls and the links.
      if (inControls(e.target)) return;
      e.preventDefault();
      focusInput();
    });
    makePaceControl();
    makeKeypad();
    makeFullscreenControl();
    byId('pause-button').addEventListener('click', togglePause);
    byId('link-button').addEventListener('click', copyLink);
    byId('picture-button').addEventListener('click', takePicture);
    showRunning();
    answers = readAnswers();
    window.addEventListener('resize', fit);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
    // A page shown again is drawn at once (nothing is drawn while hidden).
    document.addEventListener('visibilitychange', function() {
      if (shared) {
        Atomics.store(shared.ints, OrbitChannel.HIDDEN, document.hidden ? 1 : 0);
        if (!document.hidden) OrbitChannel.wake(shared);
      } else if (!document.hidden) {
        wake();
      }
    });
    fit();
    focusInput();
    started = true;
    if (onThePage) startWorker();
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
    if (started) startWorker();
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
    stats.thread = 'page';
    stats.workerRefused = why;
    onThePage();
  }

  // The frames of the worker, copied out of their slot (the canvas takes
  // no shared memory) into buffers of the page's own, made once.
  var slotCopy = null;
  var unlitSlotCopy = null;

  function paintSlot(slot, cursorRow, cursorColumn) {
    if (!slotCopy) {
      slotCopy = new Uint8Array(OrbitChannel.FRAME_BYTES);
      unlitSlotCopy = new Uint8Array(OrbitChannel.FRAME_BYTES);
    }
    slotCopy.set(shared.slots[slot].pixels);
    if (cursorRow) unlitSlotCopy.set(shared.slots[slot].unlit);
    OrbitChannel.emptySlot(shared, slot);
    paint(slotCopy, cursorRow ? unlitSlotCopy : null, cursorRow, cursorColumn);
  }

  function startWorker() {
    if (worker) return;
    stats.thread = 'worker';
    shared = OrbitChannel.make();
    Atomics.store(shared.ints, OrbitChannel.PACE, pace);
    Atomics.store(shared.ints, OrbitChannel.HIDDEN, document.hidden ? 1 : 0);
    worker = new Worker(program + '-worker.js');
    worker.onmessage = function(e) {
      var m = e.data;
      switch (m.type) {
        case 'paint': paintSlot(m.slot, m.cursorRow, m.cursorColumn); break;
        case 'text': showText(m.rows); break;
        case 'announce': announce(m.text); break;
        case 'beep': beep(); break;
        case 'yield':
          stats.passes = m.passes;
          stats.yields++;
          break;
        case 'running': setRunning(m.running); break;
        case 'answered': runAnswers.push(m.text); break;
        case 'runEnded': runEnded(m.ended); break;
        case 'fail': fail(m.message); break;
        case 'unrunnable': fallBackToPage(m.why); break;
      }
    };
    worker.onerror = function(e) {
      fail('The program stopped: ' + (e.message || 'its worker failed'));
    };
    worker.postMessage({buffer: shared.buffer, program: program, answers: answers});
    answersGiven = answers;
    answers = [];  // the worker types them
  }

  // What keeps the program from starting, said on the page in place of
  // the console; the controls go.
  function fail(message) {
    stats.failure = message;
    var show = function() {
      byId('bar').hidden = true;
      byId('stage').hidden = true;
      byId('keys').hidden = true;
      var problem = byId('problem');
      problem.textContent = message;
      problem.hidden = false;
      announce(message);
    };
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', show);
    } else {
      show();
    }
  }

  if (window.location.protocol === 'file:') {
    fail('This page cannot run opened as a file: the browser will not load its WebAssembly ' +
         'from one. Serve its folder and open it from there, for example: ' +
         'python3 -m http.server 8080 --bind 127.0.0.1 in this folder, then open ' +
         'http://127.0.0.1:8080/' + window.location.pathname.replace(/^.*\//, '') +
         ' (from the source tree: ./run.sh web).');
  } else {
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', start);
    } else {
      start();
    }
    if ('serviceWorker' in navigator) {
      window.addEventListener('load', function() {
        navigator.serviceWorker.register('service_worker.js').catch(function() {
          // No offline copy; the page runs all the same.
        });
      });
    }
  }

  return {
    fail: fail,
    filePage: window.location.protocol === 'file:',
    paint: function(heap, address, unlitAddress, cursorRow, cursorColumn) {
      var size = WIDTH * HEIGHT * 4;
      paint(new Uint8Array(heap.buffer, address, size),
            cursorRow ? new Uint8Array(heap.buffer, unlitAddress, size) : null, cursorRow,
            cursorColumn);
    },
    pace: function() {
      return pace;
    },
    hidden: function() {
      return document.hidden;
    },
    showText: showText,
    announce: announce,
    yieldThen: function(passes, wakeUp) {
      stats.passes = passes;
      stats.yields++;
      setRunning(true);
      goOn(function() { wakeUp(0); });
    },
    sleepThen: function(ms, wakeUp) {
      setRunning(true);
      setTimeout(function() { goOn(function() { wakeUp(0); }); }, ms);
    },
    waitForEvent: function(timeoutMs, wakeUp) {
      setRunning(false);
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
    nextAnswer: function() {
      return answers.length ? answers.shift() : null;
    },
    answered: function(text) {
      runAnswers.push(text);
    },
    pauses: function() {
      return pauseSpan;
    },
    beep: beep,
    runEnded: runEnded,
    workerPossible: workerPossible,
    runInWorker: runInWorker,
    runOnPage: function() {
      stats.thread = 'page';
    },
  };
})();

// What the calls of displays/web/host_library.js go to on the page's thread.
var OrbitHost = OrbitPage;

// The WebAssembly is fetched by orbitLoadWasm (displays/web/wasm_loader.js).
Module['instantiateWasm'] = function(imports, receiveInstance) {
  if (OrbitPage.filePage) return {};  // said already; nothing is loaded
  // In a worker, the program's own build (PROGRAM-worker.js) runs it;
  // this page's WebAssembly is fetched only if the worker's cannot run.
  if (OrbitPage.workerPossible()) {
    OrbitPage.runInWorker(function() { loadOnThePage(imports, receiveInstance); });
  } else {
    loadOnThePage(imports, receiveInstance);
  }
  return {};
};

function loadOnThePage(imports, receiveInstance) {
  OrbitPage.runOnPage();
  orbitLoadWasm(document.body.getAttribute('data-program') + '.wasm', imports, receiveInstance,
                OrbitPage.fail);
}

Module['onAbort'] = function(what) {
  OrbitPage.fail('The program stopped: ' + what);
};
