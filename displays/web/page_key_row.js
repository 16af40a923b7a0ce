// SPDX-License-Identifier: MIT
// The page's own key row (included in ORBFINE.js and ORBWIDE.js before
// page.js): the keys an answer needs, for touch screens, shown at first
// where the screen is touched (or the address has ?keys=1) and by the
// Keys control.
'use strict';

var OrbitKeyRow = (function() {
  var KIND = OrbitLink.KIND;
  var KEYPAD = [
    ['1'], ['2'], ['3'], ['4'], ['5'], ['6'], ['7'], ['8'], ['9'], ['0'], ['.'], ['-'], ['E'],
    ['y'], ['n'],
    ['\u232B', 'Backspace', KIND.backspace], ['Enter', 'Enter', KIND.enter],
    ['Break', 'Break (CTRL+C)', KIND.brk],
  ];

  function show(shown) {
    document.getElementById('keypad').hidden = !shown;
    document.getElementById('keys-button').setAttribute('aria-pressed', shown ? 'true' : 'false');
    // With the page's keys the soft keyboard stays closed, leaving the
    // screen to the console.
    OrbitTyping.softKeyboard(!shown);
    OrbitCanvas.fit();
  }

  // Whether the screen is touched, as the engine says: its main or any
  // pointer coarse (a finger), touch points, or touch events (which
  // Chromium, Firefox and WebKit offer only where there is a touch screen).
  function touchScreen() {
    var media = function(query) {
      return !!(window.matchMedia && window.matchMedia(query).matches);
    };
    return media('(pointer: coarse)') || media('(any-pointer: coarse)') || navigator.maxTouchPoints > 0 ||
           'ontouchstart' in window;
  }

  // Once the reader has shown or hidden the row with the Keys button, a
  // touch leaves it as it is.
  var shownOrHidden = false;

  function start() {
    var pad = document.getElementById('keypad');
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
          OrbitLink.push(k[2]);
        } else {
          OrbitLink.push(KIND.text, k[0]);
        }
      });
      pad.appendChild(button);
    });
    show(touchScreen() || /[?&]keys=1(&|$)/.test(window.location.search));
    // A touch the signals missed shows it at the first touch.
    var touched = function(e) {
      if (e.type === 'touchstart' || e.pointerType === 'touch') {
        window.removeEventListener('touchstart', touched, true);
        window.removeEventListener('pointerdown', touched, true);
        if (pad.hidden && !shownOrHidden) show(true);
      }
    };
    window.addEventListener('touchstart', touched, {capture: true, passive: true});
    window.addEventListener('pointerdown', touched, {capture: true, passive: true});
    document.getElementById('keys-button').addEventListener('click', function() {
      shownOrHidden = true;
      show(pad.hidden);
    });
  }

  return {start: start, touchScreen: touchScreen};
})();
