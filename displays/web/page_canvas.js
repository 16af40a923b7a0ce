// SPDX-License-Identifier: MIT
// The console's canvas on the page (included in ORBFINE.js and ORBWIDE.js
// before page.js): the frames the program paints, the scale that fits the
// room the page's controls leave, the cursor's blink, and the frames the
// browser shows. The keys' input stands at the cursor: the canvas says
// where (the `follow` of start), the keys place it (page_typing.js).
'use strict';

var OrbitCanvas = (function() {
  var WIDTH = 640;
  var HEIGHT = 400;
  var CELL_WIDTH = 8;
  var CELL_HEIGHT = 16;
  // A whole-number scale is kept where it fills at least this share of the
  // width or the height there is, and gives letters at least so many CSS
  // pixels tall (unless fitting gives no larger ones); else the console is
  // scaled to fit.
  var WHOLE_SCALE_SHARE = 2 / 3;
  var MIN_LETTER_PX = 9;
  // On and off for this long each, as in the window. The canvas shows the
  // cursor lit; off, the cell without it covers it. A blink so changes one
  // small element, and a waiting entry costs the program nothing.
  var BLINK_HALF_PERIOD_MS = 500;

  var stats = null;    // the page's figures (window.orbitStats)
  var follow = null;   // hears where the cursor's cell stands
  var canvas = null;
  var context = null;
  var cell = null;     // the cursor's cell without the cursor, over the canvas
  var cellContext = null;
  var scale = 1;
  var cursor = {row: 0, column: 0};
  var blinkTimer = 0;
  var frameRequested = false;

  /*** The scale ***/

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
    var page = document.getElementById('page');
    page.classList.toggle('beside', beside);
    var stage = document.getElementById('stage');
    return scaleIn(stage.clientWidth, stage.clientHeight);
  }

  function fit() {
    var view = window.visualViewport;
    // The soft keyboard takes from the visual viewport.
    document.getElementById('page').style.height = (view ? view.height : window.innerHeight) + 'px';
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
    placeCell();
  }

  // The cursor's cell, and with it the keys' input, stand at the entry's
  // cursor.
  function placeCell() {
    if (!cell) return;
    var box = canvas.getBoundingClientRect();
    var row = cursor.row || 1;
    var column = cursor.column || 1;
    var place = {
      left: (box.left + window.scrollX + (column - 1) * CELL_WIDTH * scale) + 'px',
      top: (box.top + window.scrollY + (row - 1) * CELL_HEIGHT * scale) + 'px',
      height: CELL_HEIGHT * scale,  // CSS pixels
    };
    follow(place);
    cell.style.left = place.left;
    cell.style.top = place.top;
    cell.style.width = (CELL_WIDTH * scale) + 'px';
    cell.style.height = (CELL_HEIGHT * scale) + 'px';
  }

  /*** The cursor's blink ***/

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
      var waiting = afterShown;
      afterShown = [];
      waiting.forEach(function(fn) { fn(); });
    });
  }

  // Runs `fn` once the browser has taken the frame painted last for the
  // screen (at once if it has, or if none waits): from the animation
  // frame, so that what `fn` posts runs after the browser has drawn. A
  // loop on the page's thread that went on at once would keep the thread
  // from the browser's drawing, which then shows only some of the frames
  // (Firefox: about one in four). It goes on without the frame after a
  // frame and a half, as a browser slow to draw (a busy machine) would
  // otherwise hold it. A hidden page gets no animation frame
  // and shows nothing: it goes on at once, and the timer goes on for a page
  // hidden while it waits.
  var afterShown = [];
  var SHOWN_AT_THE_LATEST_MS = 25;  // a frame and a half
  function whenShown(fn) {
    if (!frameRequested || document.hidden) {
      fn();
      return;
    }
    var done = false;
    var once = function() {
      if (done) return;
      done = true;
      clearTimeout(timer);
      fn();
    };
    var timer = setTimeout(once, SHOWN_AT_THE_LATEST_MS);
    afterShown.push(once);
  }

  /*** The frames ***/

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
      placeCell();
    }
  }

  // `stats` takes the figures of the canvas; `follow(place)` hears where
  // the cursor's cell stands ({left, top} as CSS lengths, its height in
  // CSS pixels), whenever it is placed.
  function start(theStats, theFollow) {
    stats = theStats;
    follow = theFollow;
    canvas = document.getElementById('screen');
    context = canvas.getContext('2d', {alpha: false});
    cell = document.getElementById('cursor-cell');
    cellContext = cell.getContext('2d', {alpha: false});
    context.fillStyle = '#000';
    context.fillRect(0, 0, WIDTH, HEIGHT);
  }

  return {
    FRAME_BYTES: WIDTH * HEIGHT * 4,
    start: start,
    fit: fit,
    paint: paint,
    whenShown: whenShown,
    // Where the keys go shows: the console framed while it has them.
    showKeysHere: function(here) {
      canvas.classList.toggle('keys-here', here);
    },
    // The canvas holds the frame a picture shows: the screen as it stands,
    // the cursor lit. `received(blob)`, null if none could be made.
    picture: function(received) {
      canvas.toBlob(received, 'image/png');
    },
  };
})();
