// SPDX-License-Identifier: MIT
// The pages' copy for use with no network: every file of the site is kept
// when the worker is installed, and each answer of the server replaces its
// copy. A request goes to the server first, so that a new build is seen
// at once; when the server does not answer, the copy answers (the address
// without its ?answers=... and ?pace=..., which the page reads itself).
'use strict';

var CACHE = 'orbit-pages';
var FILES = [
  'index.html', 'icon-256.png', 'icon.svg',
  'ORBFINE.html', 'ORBFINE.js', 'ORBFINE.wasm', 'ORBFINE.webmanifest',
  'ORBWIDE.html', 'ORBWIDE.js', 'ORBWIDE.wasm', 'ORBWIDE.webmanifest',
];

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
    return response;
  }, function() {
    return caches.match(key).then(function(kept) {
      return kept || Response.error();
    });
  }));
});
