// SPDX-License-Identifier: MIT
// The page around the console (included in ORBFINE.js and ORBWIDE.js,
// after the parts it puts together): the canvas (page_canvas.js), the
// keys typed (page_typing.js) or pressed on the page's own key row
// (page_key_row.js), the controls (page_controls.js), the link to the
// program, wherever it runs (program_link.js), and the page's version and
// service worker (page_updates.js). Here: what the program
// calls on the page's own thread (OrbitHost), the announcements for
// screen readers, the console's text kept beside the canvas for them and
// for copying, the beep, the failures that keep the program from starting,
// and the figures a test reads (window.orbitStats).
'use strict';

var OrbitPage = (function() {
  // While the loop runs, the text beside the canvas is rewritten at most
  // this often (it is read on request, not followed frame by frame).
  var TEXT_INTERVAL_MS = 1000;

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

  var pendingText = null;
  var textTimer = 0;
  var lastTextMs = -Infinity;
  var audio = null;
  var beepEnds = 0;
  var sleptSinceLook = false;  // the loop on this thread slept since it last let the browser run

  /*** The live region: what a screen reader is told ***/

  function announce(text) {
    var region = document.getElementById('said');
    stats.said.push(text);
    // Emptied first, so that the same words twice are said twice.
    region.textContent = '';
    setTimeout(function() { region.textContent = text; }, 50);
  }

  /*** The text beside the canvas ***/

  function writeText() {
    textTimer = 0;
    if (pendingText === null) return;
    document.getElementById('text').textContent = pendingText;
    pendingText = null;
    lastTextMs = performance.now();
    stats.textWrites++;
  }

  function showText(rows) {
    pendingText = rows;
    var since = performance.now() - lastTextMs;
    if (!OrbitControls.running() || since >= TEXT_INTERVAL_MS) {
      if (textTimer) clearTimeout(textTimer);
      writeText();
    } else if (!textTimer) {
      textTimer = setTimeout(writeText, TEXT_INTERVAL_MS - since);
    }
  }

  /*** The beep ***/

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

  /*** The run ***/

  // Whether the main loop runs (not at a question or key wait), as the
  // program last said.
  function setRunning(now) {
    if (OrbitControls.setRunning(now) && !now && pendingText !== null) writeText();
  }

  function runEnded(ended) {
    stats.ended = ended;
    setRunning(false);
    OrbitLink.runEnded(ended);
    if (!ended) stats.runs++;
    document.getElementById('note').hidden = !ended;
    OrbitCanvas.fit();
  }

  /*** The start ***/

  function start() {
    var program = document.body.getAttribute('data-program');
    OrbitCanvas.start(stats, OrbitTyping.placeAt);
    OrbitTyping.start();
    OrbitControls.start({program: program, stats: stats, announce: announce});
    OrbitKeyRow.start();
    OrbitGuide.start(OrbitCanvas.fit);
    OrbitUpdates.start(announce);
    window.addEventListener('resize', OrbitCanvas.fit);
    if (window.visualViewport) window.visualViewport.addEventListener('resize', OrbitCanvas.fit);
    document.addEventListener('visibilitychange', OrbitLink.visibilityChanged);
    OrbitCanvas.fit();
    OrbitTyping.focus();
    OrbitLink.start({
      program: program, stats: stats, pace: OrbitControls.pace, showText: showText,
      announce: announce, beep: beep, setRunning: setRunning, runEnded: runEnded, fail: fail,
    });
  }

  // What keeps the program from starting or stops it (its worker died, its
  // WebAssembly trapped), said on the page in place of the console, with a
  // button that loads the page again; the controls go.
  function fail(message) {
    stats.failure = message;
    var show = function() {
      document.getElementById('bar').hidden = true;
      document.getElementById('stage').hidden = true;
      document.getElementById('keys').hidden = true;
      var problem = document.getElementById('problem');
      problem.firstChild.textContent = message;
      problem.hidden = false;
      var again = document.getElementById('again-button');
      again.hidden = window.location.protocol === 'file:';
      again.onclick = function() { window.location.reload(); };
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
  }

  return {
    fail: fail,
    filePage: window.location.protocol === 'file:',
    paint: function(heap, address, unlitAddress, cursorRow, cursorColumn) {
      var size = OrbitCanvas.FRAME_BYTES;
      OrbitCanvas.paint(new Uint8Array(heap.buffer, address, size),
                        cursorRow ? new Uint8Array(heap.buffer, unlitAddress, size) : null,
                        cursorRow, cursorColumn);
    },
    pace: function() {
      return OrbitControls.pace();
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
      // A loop that runs flat out goes on once the frame painted for this
      // look is drawn; one that slept since its last look (a pace) has left
      // the browser its time to draw, and waits for nothing more (else it
      // would fall behind its pace).
      var slept = sleptSinceLook;
      sleptSinceLook = false;
      var goOn = function() {
        OrbitLink.goOn(function() { wakeUp(0); });
      };
      if (slept) {
        goOn();
      } else {
        OrbitCanvas.whenShown(goOn);
      }
    },
    sleepThen: function(ms, wakeUp) {
      sleptSinceLook = true;
      setRunning(true);
      setTimeout(function() { OrbitLink.goOn(function() { wakeUp(0); }); }, ms);
    },
    waitForEvent: function(timeoutMs, wakeUp) {
      setRunning(false);
      OrbitLink.waitForEvent(timeoutMs, wakeUp);
    },
    takeEvent: OrbitLink.takeEvent,
    nextAnswer: OrbitLink.nextAnswer,
    answered: OrbitLink.answered,
    pauses: OrbitLink.pauses,
    beep: beep,
    runEnded: runEnded,
    workerPossible: OrbitLink.workerPossible,
    runInWorker: OrbitLink.runInWorker,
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
  var program = document.body.getAttribute('data-program');
  orbitLoadWasm(OrbitUpdates.versioned(program + '.wasm'), imports, function(instance, module) {
    OrbitUpdates.loaded([program + '.js', program + '.wasm']);
    receiveInstance(instance, module);
  }, OrbitPage.fail);
}

Module['onAbort'] = function(what) {
  OrbitPage.fail('The program stopped: ' + what);
};
