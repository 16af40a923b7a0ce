// SPDX-License-Identifier: MIT
// The keys typed into the page (included in ORBFINE.js and ORBWIDE.js
// before page.js): the keyboard's keys, input methods and pasting, through
// an input that stands at the entry's cursor; they go to the program
// through displays/web/program_link.js.
'use strict';

var OrbitTyping = (function() {
  var KIND = OrbitLink.KIND;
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
  // Browsers zoom into a focused input whose letters are smaller.
  var MIN_INPUT_FONT_PX = 16;

  var input = null;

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
      OrbitLink.push(KIND.brk);
      e.preventDefault();
      return;
    }
    // The space bar pauses and resumes the running loop; at a question it
    // is a character of the entry.
    if (e.key === ' ' && OrbitControls.running() && !e.ctrlKey && !e.altKey && !e.metaKey) {
      OrbitControls.togglePause();
      e.preventDefault();
      return;
    }
    var kind = KEY_KINDS[e.key];
    if (kind !== undefined) {
      OrbitLink.push(kind);
      e.preventDefault();
      return;
    }
    if (IGNORED_KEYS[e.key] || e.ctrlKey || e.altKey || e.metaKey) return;
    // Printable keys come as text through the input's own events.
    if (e.key.length === 1) return;
    OrbitLink.push(KIND.other);
  }

  // What the input holds is typed text, a committed composition or a
  // paste: it goes to the program, and the input is emptied.
  function takeInput() {
    var text = input.value;
    if (text) {
      input.value = '';
      OrbitLink.pushText(text);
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
      OrbitLink.push(KIND.backspace);
      e.preventDefault();
    } else if (e.inputType === 'deleteContentForward') {
      OrbitLink.push(KIND.deletion);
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

  function start() {
    input = document.getElementById('keys');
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
    input.addEventListener('focus', function() { OrbitCanvas.showKeysHere(true); });
    input.addEventListener('blur', function() { OrbitCanvas.showKeysHere(false); });
    document.addEventListener('mousedown', function(e) {
      // A click anywhere gives the keys back to the console, but for the
      // controls and the links.
      if (inControls(e.target)) return;
      e.preventDefault();
      focusInput();
    });
  }

  return {
    start: start,
    focus: focusInput,
    // The input method's box stands at the cursor's cell (as
    // displays/web/page_canvas.js places it).
    placeAt: function(place) {
      if (!input) return;
      input.style.left = place.left;
      input.style.top = place.top;
      input.style.height = place.height + 'px';
      input.style.fontSize = Math.max(MIN_INPUT_FONT_PX, place.height * 0.8) + 'px';
    },
    // With the page's own keys the soft keyboard stays closed.
    softKeyboard: function(open) {
      input.setAttribute('inputmode', open ? 'text' : 'none');
    },
  };
})();
