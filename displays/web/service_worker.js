// SPDX-License-Identifier: MIT
// The pages' copy for use with no network: every file of the site is kept
// when the worker is installed, and each answer of the server replaces its
// copy. A request goes to the server first, so that a new build is seen
// at once; when the server does not answer, the copy answers (the address
// without its ?answers=... and ?pace=..., which the page reads itself).
//
// Every answer it gives is cross-origin isolated, as the pages' own server
// makes them (scripts/serve_site.py): a page from a plain static server,
// which runs its program on the page's own thread, runs it in a worker of
// its own from its next visit on. The pages fetch nothing from elsewhere,
// which is all that isolation forbids.
'use strict';

var CACHE = 'orbit-pages';
var FILES = [
  'index.html', 'icon-256.png', 'icon.svg',
  'ORBFINE.html', 'ORBFINE.js', 'ORBFINE.wasm', 'ORBFINE-worker.js', 'ORBFINE-worker.wasm',
  'ORBFINE.webmanifest',
  'ORBWIDE.html', 'ORBWIDE.js', 'ORBWIDE.wasm', 'ORBWIDE-worker.js', 'ORBWIDE-worker.wasm',
  'ORBWIDE.webmanifest',
];

function isolated(response) {
  if (response.type === 'opaque' || response.status === 0) return response;
  var headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body, {status: response.status, statusText: response.statusText,
                                      headers: headers});
}

function withoutQuery(url) {
  var u = new URL(url);
  u.search = '';
  u.hash = '';
  return u.href;
}

self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(CACHE).then(function(cache) {
    return cache.addAll(FILES);
  }).then(function() {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function(event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function(event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  var key = withoutQuery(request.url);
  event.respondWith(fetch(request).then(function(response) {
    if (response.ok) {
      var copy = response.clone();
      event.waitUntil(caches.open(CACHE).then(function(cache) { return cache.put(key, copy); }));
    }
    return isolated(response);
  }, function() {
    return caches.match(key).then(function(kept) {
      return kept ? isolated(kept) : Response.error();
    });
  }));
});
