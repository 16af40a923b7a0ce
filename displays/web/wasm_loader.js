// SPDX-License-Identifier: MIT
// Fetching a program's WebAssembly (included in the page's script and the
// worker's): done here rather than by Emscripten's loader, so that a
// failure says which file, what the server answered and what to do.
'use strict';

// Fetches `name` and instantiates it with `imports`, then calls
// `received(instance, module)`. `failed(message)` hears a failure, said
// for the page; `unrunnable(why)`, where given, hears instead of it that
// the file is no WebAssembly this browser can run.
function orbitLoadWasm(name, imports, received, failed, unrunnable) {
  var notLoaded = function(what) {
    // (Named without the page's version, ?v=...)
    failed(name.replace(/\?.*$/, '') + ' could not be loaded: ' + what + '. Put it beside this page on the server ' +
           '(scripts/web.sh builds it into build-web/), then load the page again.');
  };
  fetch(name, {credentials: 'same-origin'}).then(function(response) {
    if (!response.ok) {
      notLoaded('the server answered HTTP ' + response.status +
                (response.statusText ? ' ' + response.statusText : ''));
      return;
    }
    var streaming = typeof WebAssembly.instantiateStreaming === 'function' &&
                    /^application\/wasm/.test(response.headers.get('Content-Type') || '');
    var made = streaming ? WebAssembly.instantiateStreaming(response, imports)
                         : response.arrayBuffer().then(function(bytes) {
                           return WebAssembly.instantiate(bytes, imports);
                         });
    return made.then(function(result) {
      received(result.instance, result.module);
    }, function(err) {
      var why = String(err.message || err);
      if (unrunnable) {
        unrunnable(why);
      } else {
        notLoaded('it is no WebAssembly this page can run (' + why + ')');
      }
    });
  }, function(err) {
    notLoaded('no answer from the server (' + err.message + ')');
  });
}
