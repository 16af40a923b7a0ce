// SPDX-License-Identifier: MIT
// The page's controls beside the console (included in ORBFINE.js and
// ORBWIDE.js before page.js): the pace, the pause, full screen, the link
// to this launch and the picture. The program hears of the pace and the
// pause through displays/web/program_link.js.
'use strict';

var OrbitControls = (function() {
  // At most so many passes a second (0: as fast as the machine can),
  // chosen on the control in steps of ten. The page starts at a pace that
  // shows the orbit form; the choice is remembered, and an address ending
  // in ?pace=N starts with N.
  var PACES = [0, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1];
  var MAX_PACE = 10000000;
  var DEFAULT_PACE = 1000;
  var PACE_STORE = 'orbit-pace';

  // The page, once it has started: {program, stats, announce(text)}.
  var page = null;
  var pace = DEFAULT_PACE;
  var running = false;   // the main loop runs (not at a question or key wait)

  /*** The pace ***/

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

  function say(id, text) {
    var line = document.getElementById(id);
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
    var select = document.getElementById('pace');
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
      OrbitLink.paceChanged(pace);
      try {
        window.localStorage.setItem(PACE_STORE, String(pace));
      } catch (err) {
        // Not remembered; chosen all the same.
      }
    });
  }

  /*** The pause ***/

  function showRunning() {
    var button = document.getElementById('pause-button');
    button.textContent = OrbitLink.paused() ? 'Resume' : 'Pause';
    button.setAttribute('aria-disabled', running ? 'false' : 'true');
  }

  function togglePause() {
    if (!running) return;
    if (!OrbitLink.paused()) {
      OrbitLink.pause();
      page.announce('Paused.');
    } else {
      OrbitLink.resume();
      page.announce('Running.');
    }
    showRunning();
  }

  // Whether the loop runs, as the program last said; true when that
  // changed.
  function setRunning(now) {
    if (running === now) return false;
    running = now;
    showRunning();
    return true;
  }

  /*** Full screen ***/

  function makeFullscreenControl() {
    var button = document.getElementById('fullscreen-button');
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
      OrbitCanvas.fit();
    });
  }

  /*** The link to this launch ***/

  function launchLink() {
    var address = window.location.origin + window.location.pathname + '?answers=' +
                  OrbitLink.runAnswers().map(encodeURIComponent).join(',') + '&pace=' + pace;
    return address;
  }

  function copyLink() {
    var address = launchLink();
    var shown = document.getElementById('link-shown');
    shown.href = address;
    shown.textContent = address;
    document.getElementById('link-line').hidden = false;
    page.stats.link = address;
    var copied = function() {
      document.getElementById('link-said').textContent = 'Copied: ';
      page.announce('The link to this launch is copied.');
    };
    var notCopied = function() {
      document.getElementById('link-said').textContent = 'The link to this launch: ';
      page.announce('The link to this launch is shown below the console.');
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(address).then(copied, notCopied);
    } else {
      notCopied();
    }
  }

  /*** The picture ***/

  function two(n) {
    return (n < 10 ? '0' : '') + n;
  }

  // NAME-YYYYMMDD-HHMMSS.png, as F12 names its pictures in the window.
  function pictureName(d) {
    return page.program + '-' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) +
           '-' + two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds()) + '.png';
  }

  function takePicture() {
    var name = pictureName(new Date());
    OrbitCanvas.picture(function(blob) {
      if (!blob) return;
      var link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function() { URL.revokeObjectURL(link.href); }, 10000);
      page.stats.pictures.push(name);
      page.announce('Picture saved as ' + name + '.');
    });
  }

  function start(thePage) {
    page = thePage;
    makePaceControl();
    makeFullscreenControl();
    document.getElementById('pause-button').addEventListener('click', togglePause);
    document.getElementById('link-button').addEventListener('click', copyLink);
    document.getElementById('picture-button').addEventListener('click', takePicture);
    showRunning();
  }

  return {
    start: start,
    pace: function() {
      return pace;
    },
    running: function() {
      return running;
    },
    setRunning: setRunning,
    togglePause: togglePause,
  };
})();
