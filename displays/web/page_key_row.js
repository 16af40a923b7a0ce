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
    var touch = (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) ||
                navigator.maxTouchPoints > 0 || /[?&]keys=1(&|$)/.test(window.location.search);
    show(touch);
    document.getElementById('keys-button').addEventListener('click', function() {
      show(pad.hidden);
    });
  }

  return {start: start};
})();
