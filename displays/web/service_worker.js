// SPDX-License-Identifier: MIT
// The pages' copy for use with no network, one cache a version: the site's
// version and each file's SHA-256 below are written by stamp_site.cmake.
// Installed, it keeps the index, the pages, their icons and manifests and
// the licences; a program's script and the one build of it that this
// browser runs (the worker's where the page can be cross-origin isolated,
// else the page's own) are kept when a page loads them, or, on a first
// visit, which the service worker does not see, when the page names them
// (a 'keep' message). A file is kept only if its digest is this version's.
//
// Every file of a page comes from its own version: a page names its
// version in the address of what it loads (?v=VERSION), and that comes
// from that version's cache, or from the server if the server's copy is
// that version's; a file of another version is never given in its place
// (the page hears HTTP 409 and says to load it again). A page itself comes
// from this version's cache first, so that it opens at once with no
// network; the page asks for an update at each visit, and a new version
// takes over as soon as it is installed (the open pages keep their own
// version's files and say that a new one is ready). A version's cache goes
// once no open page is of that version.
//
// Every answer it gives is cross-origin isolated, as the pages' own server
// makes them (scripts/serve_site.py): a page from a plain static server,
// which runs its program on the page's own thread, runs it in a worker of
// its own from its next visit on. The pages fetch nothing from elsewhere,
// which is all that isolation forbids.
//
// An open page that was loaded without the service worker (the first
// visit) is taken over only when it asks (a 'claim' message), once this
// worker is activated: Firefox fails the fetches of an isolated page
// taken over while the worker is still activating.
'use strict';

var VERSION = '@VERSION@';
var FILES = {
  @FILES@
};
var PREFIX = 'orbit-';
var CACHE = PREFIX + VERSION;
// Each cache's table of digests and when it was installed, kept in it
// once the version is installed.
var DIGESTS = 'orbit-digests.json';
var INSTALLED = ['index.html', 'icon-256.png', 'icon.svg', 'LICENSE.txt', 'copyright.txt',
                 'ORBFINE.html', 'ORBFINE.webmanifest', 'ORBWIDE.html', 'ORBWIDE.webmanifest'];
// How long an open page has to say its version before its cache may go.
var ASK_MS = 1000;

var scope = new URL(self.registration.scope);

function address(name) {
  return new URL(name, scope).href;
}

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), function(b) {
    return (b < 16 ? '0' : '') + b.toString(16);
  }).join('');
}

// The answer as the page gets it: cross-origin isolated.
function isolated(bytes, from) {
  var headers = new Headers(from.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.delete('Content-Length');
  return new Response(bytes, {status: from.status, statusText: from.statusText, headers: headers});
}

// The server's copy of `name`: {response, bytes, digest}. A fresh request
// (asking the server whether its copy changed, or with `whole` the whole
// file: a server's "not modified" goes by the second), never the page's
// own; a program's files at the address a page of `version` loads them
// from, so that the browser's HTTP cache, which holds what a first visit
// loaded, can answer it.
function fetchFile(name, version, whole) {
  var at = address(name) + (version && INSTALLED.indexOf(name) < 0 ? '?v=' + version : '');
  return fetch(at, {cache: whole ? 'reload' : 'no-cache', credentials: 'same-origin'}).then(function(response) {
    return response.arrayBuffer().then(function(bytes) {
      return crypto.subtle.digest('SHA-256', bytes).then(function(digest) {
        return {response: response, bytes: bytes, digest: hex(digest)};
      });
    });
  });
}

function keep(cache, name, got) {
  var headers = new Headers(got.response.headers);
  headers.delete('Content-Length');
  return cache.put(address(name), new Response(got.bytes, {status: 200, headers: headers}));
}

// What the cache `cacheName` says of its version: {files, installed}, or
// null for none (not installed yet, or no such cache).
function recordOf(cacheName) {
  return caches.match(address(DIGESTS), {cacheName: cacheName}).then(function(kept) {
    return kept ? kept.json() : null;
  });
}

// The table of digests of `version` (null if none is kept).
function digestsOf(version) {
  if (version === VERSION) return Promise.resolve(FILES);
  return recordOf(PREFIX + version).then(function(record) {
    return record && record.files;
  });
}

self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(CACHE).then(function(cache) {
    return Promise.all(INSTALLED.map(function(name) {
      return fetchFile(name, null, true).then(function(got) {
        // The server has another version already: this one is not installed.
        if (!got.response.ok || got.digest !== FILES[name]) {
          throw new Error(name + ' is not of version ' + VERSION);
        }
        return keep(cache, name, got);
      });
    })).then(function() {
      return cache.put(address(DIGESTS), new Response(JSON.stringify({files: FILES, installed: Date.now()}),
                                                      {headers: {'Content-Type': 'application/json'}}));
    });
  }).then(function() {
    return self.skipWaiting();
  }).catch(function(err) {
    return caches.delete(CACHE).then(function() { throw err; });
  }));
});

// The pages that are open say their versions; the caches of older
// versions that none is of go (a newer one, maybe still installing, is
// never this worker's to drop).
function dropUnusedCaches() {
  return self.clients.matchAll({type: 'window', includeUncontrolled: true}).then(function(open) {
    return Promise.all(open.map(function(client) {
      return new Promise(function(resolve) {
        var channel = new MessageChannel();
        channel.port1.onmessage = function(e) { resolve(e.data && e.data.version); };
        client.postMessage({type: 'version?'}, [channel.port2]);
        // A page that does not answer keeps nothing (it was closed meanwhile).
        setTimeout(function() { resolve(null); }, ASK_MS);
      });
    }));
  }).then(function(versions) {
    return Promise.all([caches.keys(), recordOf(CACHE)]).then(function(got) {
      var own = got[1];
      if (!own) return null;
      return Promise.all(got[0].map(function(name) {
        var used = name === CACHE || versions.some(function(v) { return PREFIX + v === name; });
        if (name.indexOf(PREFIX) !== 0 || used) return null;
        return recordOf(name).then(function(record) {
          return record && record.installed < own.installed ? caches.delete(name) : null;
        });
      }));
    });
  });
}

self.addEventListener('activate', function(event) {
  // The open pages hear of the new version (they say that it is ready).
  event.waitUntil(self.clients.matchAll({type: 'window'}).then(function(open) {
    open.forEach(function(client) { client.postMessage({type: 'version', version: VERSION}); });
  }));
});

self.addEventListener('message', function(event) {
  var m = event.data || {};
  if (m.type === 'skip-waiting') {
    // A page that finds a version waiting asks it to take over (should
    // the skipWaiting of its install not have done so).
    event.waitUntil(self.skipWaiting());
  } else if (m.type === 'claim') {
    // (Not awaited: in Firefox the claim of a page running a worker of
    // its own may not settle, and the worker would never be idle, which
    // keeps a new version waiting.)
    self.clients.claim();
  } else if (m.type === 'keep' && m.version === VERSION) {
    // What a page of this version loaded before it was ours.
    event.waitUntil(caches.open(CACHE).then(function(cache) {
      return Promise.all(m.files.filter(function(name) { return name in FILES; }).map(function(name) {
        return cache.match(address(name)).then(function(kept) {
          if (kept) return null;
          return fetchFile(name, VERSION).then(function(got) {
            return got.response.ok && got.digest === FILES[name] ? keep(cache, name, got) : null;
          });
        });
      }));
    }).then(dropUnusedCaches));
  } else if (m.type === 'version?' && event.ports[0]) {
    event.ports[0].postMessage({version: VERSION});
  }
});

// `name` of `version`: from its cache, else from the server if the
// server's copy is of that version (and then kept).
function answer(name, version, navigation) {
  var cacheName = PREFIX + version;
  return caches.match(address(name), {cacheName: cacheName}).then(function(kept) {
    if (kept) return kept.arrayBuffer().then(function(bytes) { return isolated(bytes, kept); });
    return Promise.all([fetchFile(name, version), digestsOf(version)]).then(function(got) {
      var file = got[0], digests = got[1];
      var same = digests !== null && file.response.ok && digests[name] === file.digest;
      if (same) {
        return caches.open(cacheName).then(function(cache) {
          return keep(cache, name, file);
        }).then(function() {
          return isolated(file.bytes, file.response);
        });
      }
      // A page of a version not kept here (newer than this worker: it
      // came from the server) loads the server's files; a page itself is
      // the server's, whatever its version; a file the server lacks is its
      // answer.
      if (digests === null || navigation || !file.response.ok) return isolated(file.bytes, file.response);
      return new Response('This file has changed on the server since the page was loaded: ' +
                          'load the page again.', {status: 409, statusText: 'Conflict',
                                                   headers: {'Content-Type': 'text/plain'}});
    });
  }).catch(function() {
    return Response.error();  // no network, and no copy
  });
}

self.addEventListener('fetch', function(event) {
  var request = event.request;
  var url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== scope.origin || url.pathname.indexOf(scope.pathname) !== 0) {
    return;
  }
  var name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!(name in FILES)) return;
  var navigation = request.mode === 'navigate';
  // A page itself is this version's; what it loads is the version it names.
  var version = (!navigation && url.searchParams.get('v')) || VERSION;
  event.respondWith(answer(name, version, navigation));
});
