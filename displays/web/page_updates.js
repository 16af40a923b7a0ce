// SPDX-License-Identifier: MIT
// The page's version and its service worker (included in ORBFINE.js and
// ORBWIDE.js before page.js; displays/web/service_worker.js): the page
// names its version (its orbit-version meta, written by
// stamp_site.cmake) in the address of every file of its program it loads,
// so that they all come from one version; it registers the service worker
// and asks for an update at every visit; on a first visit it names the
// files it loaded for the service worker to keep, and has it take the
// page over once it is activated; and when a version other than its own
// takes over, it says that a new version is ready, with a button that
// loads it.
'use strict';

var OrbitUpdates = (function() {
  var meta = document.querySelector('meta[name="orbit-version"]');
  var version = (meta && meta.getAttribute('content')) || '';
  var announce = null;
  var loaded = [];    // the files of the program this page loaded
  var registered = false;
  var newVersion = null;

  // `name` of this page's version.
  function versioned(name) {
    return version ? name + '?v=' + version : name;
  }

  function showReady(other) {
    if (!other || other === version || newVersion === other) return;
    newVersion = other;
    var notice = document.getElementById('update');
    if (!notice) return;
    notice.hidden = false;
    if (announce) announce('A new version of this page is ready: the Load it button loads it.');
  }

  // The active service worker once it is activated (null if it never is).
  function activated() {
    return navigator.serviceWorker.ready.then(function(registration) {
      var w = registration.active;
      if (!w || w.state === 'activated') return w;
      return new Promise(function(resolve) {
        w.addEventListener('statechange', function changed() {
          if (w.state === 'activated' || w.state === 'redundant') {
            w.removeEventListener('statechange', changed);
            resolve(w.state === 'activated' ? w : null);
          }
        });
      });
    });
  }

  // The service worker, once active, hears what this page loaded; a page
  // it does not hold yet (a first visit) it takes over.
  function tell() {
    if (!registered || loaded.length === 0) return;
    activated().then(function(w) {
      if (!w) return;
      w.postMessage({type: 'keep', version: version, files: loaded.slice()});
      if (!navigator.serviceWorker.controller) w.postMessage({type: 'claim'});
    });
  }

  function register() {
    var sw = navigator.serviceWorker;
    sw.addEventListener('message', function(e) {
      var m = e.data || {};
      if (m.type === 'version?' && e.ports[0]) e.ports[0].postMessage({version: version});
      if (m.type === 'version') showReady(m.version);
    });
    sw.register('service_worker.js').then(function(registration) {
      registered = true;
      tell();
      // A version installed takes over at once (the service worker's
      // install asks for it too).
      var skip = function() {
        if (registration.waiting) registration.waiting.postMessage({type: 'skip-waiting'});
      };
      skip();
      registration.addEventListener('updatefound', function() {
        var w = registration.installing;
        if (w) w.addEventListener('statechange', skip);
      });
      // A visit under an older worker: it looks for a new version now.
      if (sw.controller) registration.update().catch(function() {});
      if (sw.controller) askVersion(sw.controller);
    }).catch(function() {
      // No offline copy; the page runs all the same.
    });
    sw.addEventListener('controllerchange', function() {
      if (sw.controller) askVersion(sw.controller);
    });
  }

  function askVersion(controller) {
    var channel = new MessageChannel();
    channel.port1.onmessage = function(e) { showReady(e.data && e.data.version); };
    controller.postMessage({type: 'version?'}, [channel.port2]);
  }

  return {
    version: version,
    versioned: versioned,
    // The page has started (`say` announces).
    start: function(say) {
      announce = say;
      var button = document.getElementById('update-button');
      if (button) button.addEventListener('click', function() { window.location.reload(); });
      if ('serviceWorker' in navigator) {
        if (document.readyState === 'complete') {
          register();
        } else {
          window.addEventListener('load', register);
        }
      }
    },
    // The program's files this page has loaded (its script is one).
    loaded: function(names) {
      loaded = loaded.concat(names);
      tell();
    },
    newVersion: function() {
      return newVersion;
    },
  };
})();
